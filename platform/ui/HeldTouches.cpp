#include "platform/ui/HeldTouches.h"

#include <algorithm>
#include <vector>

#include "platform/ui/View.h"

namespace platform {

namespace {
std::vector<std::weak_ptr<HeldTouches::Touch>>& tracked() {
  static std::vector<std::weak_ptr<HeldTouches::Touch>> touches;
  return touches;
}
}  // namespace

void HeldTouches::track(const std::shared_ptr<Touch>& touch) {
  std::erase_if(tracked(), [](const auto& t) { return t.expired(); });
  if (touch) tracked().push_back(touch);
}

void HeldTouches::untrack(const Touch& touch) {
  std::erase_if(tracked(), [&](const auto& t) {
    auto held = t.lock();
    return !held || held.get() == &touch;
  });
}

namespace {
// Cancels the tracked touches `covered` picks. Taken off the list before any
// is told: what a cancellation runs may move views again, and each touch is
// cancelled once.
template <class Covered>
void cancelWhere(Covered covered) {
  std::vector<std::shared_ptr<HeldTouches::Touch>> cancelled;
  std::erase_if(tracked(), [&](const auto& t) {
    auto held = t.lock();
    if (!held) return true;
    if (!covered(*held)) return false;
    cancelled.push_back(std::move(held));
    return true;
  });
  for (auto& touch : cancelled) touch->touchCancelled();
}
}  // namespace

void HeldTouches::cancelIn(const View& root) {
  cancelWhere([&](const Touch& touch) {
    auto view = touch.touchedView();
    return view && view->isDescendantOf(root);
  });
}

void HeldTouches::cancelAll() {
  cancelWhere([](const Touch&) { return true; });
}

}  // namespace platform
