/*
 * Keeps the enabled, selected and highlighted flags, and each setter asks for a new layout.
 * Actions are stored as targets, each with an event mask and an id taken from a counter that
 * starts at 1. sendActions runs a copy of that list and sets the touch time for the length of the
 * run. The simulated taps send touch down and then a touch-up event, switching the highlight on
 * and off around them.
 */
#include "platform/ui/Control.h"

#include <algorithm>
#include <utility>

namespace platform {

void Control::setEnabled(bool on) {
  enabled_ = on;
  setNeedsLayout();
}
void Control::setSelected(bool on) {
  selected_ = on;
  setNeedsLayout();
}
void Control::setHighlighted(bool on) {
  highlighted_ = on;
  setNeedsLayout();
}

// Combines the flags into one mask. A disabled, selected control gives
// kStateDisabled|kStateSelected = 6.
unsigned Control::state() const {
  unsigned s = kStateNormal;
  if (highlighted_) s |= kStateHighlighted;
  if (!enabled_) s |= kStateDisabled;
  if (selected_) s |= kStateSelected;
  return s;
}

Control::ActionId Control::addTarget(unsigned events, Action action) {
  ActionId id = nextId_++;
  targets_.push_back({id, events, std::move(action)});
  return id;
}

Control::ActionId Control::addAction(unsigned events, std::function<void()> action) {
  return addTarget(events, [a = std::move(action)](Control&) {
    if (a) a();
  });
}

void Control::removeTarget(ActionId id) {
  targets_.erase(std::remove_if(targets_.begin(), targets_.end(), [id](const Target& t) { return t.id == id; }),
                 targets_.end());
}

// Clears only the given bits from each target, and drops a target once it has no events left. A
// target registered for touch down and value changed survives the removal of touch down.
void Control::removeAllTargets(unsigned events) {
  for (auto& t : targets_) t.events &= ~events;
  targets_.erase(std::remove_if(targets_.begin(), targets_.end(), [](const Target& t) { return t.events == 0; }),
                 targets_.end());
}

size_t Control::actionCount(unsigned events) const {
  return static_cast<size_t>(
      std::count_if(targets_.begin(), targets_.end(), [events](const Target& t) { return (t.events & events) != 0; }));
}

void Control::sendActions(unsigned events) { sendActions(events, Clock::shared()->now()); }

void Control::sendActions(unsigned events, Clock::TimePoint at) {
  // Keeps the control alive while its actions run, in case an action releases the last other
  // owner.
  auto keep = shared_from_this();
  // An action may send this control's events again: the outer touch's time
  // comes back once they are done.
  const auto outer = std::exchange(touchTime_, at);
  // Copy: an action may add or remove actions.
  std::vector<Target> targets = targets_;
  for (auto& t : targets)
    if ((t.events & events) && t.action) t.action(*this);
  touchTime_ = outer;
}

void Control::simulateTap(Point) {
  if (!enabled_) return;
  auto keep = shared_from_this();
  setHighlighted(true);
  sendActions(kTouchDown);
  setHighlighted(false);
  sendActions(kTouchUpInside);
}

void Control::simulateTapReleasedOutside() {
  if (!enabled_) return;
  auto keep = shared_from_this();
  setHighlighted(true);
  sendActions(kTouchDown);
  setHighlighted(false);
  sendActions(kTouchUpOutside);
}

void Control::describeSelf(std::string& out) const {
  View::describeSelf(out);
  if (!enabled_) out += " disabled";
  if (selected_) out += " selected";
  if (highlighted_) out += " highlighted";
}

}  // namespace platform
