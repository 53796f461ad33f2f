#include "platform/ui/Overlay.h"

#include <algorithm>

#include "platform/ui/Application.h"
#include "platform/ui/EditMenu.h"
#include "platform/ui/HeldTouches.h"

namespace platform {

void Overlay::showOverlay() {
  if (showing_) return;
  showing_ = true;
  ++showings_;
  auto keep = shared_from_this();
  Application::shared().overlays().add(keep);
  // What was under the finger is out of reach now.
  if (isModal()) {
    HeldTouches::cancelAll();
    MenuController::shared()->setMenuVisible(false);
  }
}

void Overlay::removeOverlay() {
  if (!showing_) return;
  showing_ = false;
  auto keep = shared_from_this();
  Application::shared().overlays().remove(this);
}

bool OverlayCenter::inReach(const Overlay& o) const {
  for (auto it = shown_.rbegin(); it != shown_.rend() && it->get() != &o; ++it)
    if ((*it)->isModal()) return false;
  return true;
}

bool OverlayCenter::modalShown() const {
  return std::any_of(shown_.begin(), shown_.end(), [](const auto& o) { return o->isModal(); });
}

std::shared_ptr<Overlay> OverlayCenter::withButton(const std::string& title) const {
  for (auto it = shown_.rbegin(); it != shown_.rend(); ++it) {
    auto titles = (*it)->buttonTitles();
    if (std::find(titles.begin(), titles.end(), title) != titles.end()) return *it;
    // Nothing under a modal overlay is in reach.
    if ((*it)->isModal()) break;
  }
  return nullptr;
}

void OverlayCenter::add(std::shared_ptr<Overlay> o) { shown_.push_back(std::move(o)); }

void OverlayCenter::remove(const Overlay* o) {
  shown_.erase(std::remove_if(shown_.begin(), shown_.end(), [o](const auto& p) { return p.get() == o; }),
               shown_.end());
}

}  // namespace platform
