/*
 * Tracks the overlays shown above the app's screens in one OverlayCenter list, oldest first.
 * showOverlay and removeOverlay add to and remove from Application's center; a modal overlay
 * records the screen in front when it shows, and the center treats an overlay as covered once that
 * screen presents something, which decides what is in front and what is in reach.
 */
#include "platform/ui/Overlay.h"

#include <algorithm>

#include "platform/ui/Application.h"
#include "platform/ui/EditMenu.h"
#include "platform/ui/HeldTouches.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"

namespace platform {

namespace {

// The screen in front: the key window's root, or the front-most screen
// presented over it that is not on its way out.
std::shared_ptr<ViewController> screenInFront() {
  auto window = Application::shared().keyWindow();
  auto screen = window ? window->rootViewController() : nullptr;
  while (screen) {
    auto presented = screen->presentedViewController();
    // A screen on its way out stops the walk, so the one under it counts as in front.
    if (!presented || presented->isBeingDismissed()) break;
    screen = presented;
  }
  return screen;
}

}  // namespace

void Overlay::showOverlay() {
  if (showing_) return;
  showing_ = true;
  ++showings_;
  screen_.reset();
  // A non-modal overlay records no screen, so isCovered never reports it as covered.
  if (isModal()) screen_ = screenInFront();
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
  // The center's list may hold the last reference; keep stops removal from destroying this object
  // in the middle of the call.
  auto keep = shared_from_this();
  Application::shared().overlays().remove(this);
}

std::vector<std::shared_ptr<Overlay>> OverlayCenter::inFront() const {
  std::vector<std::shared_ptr<Overlay>> out;
  for (const auto& o : shown_)
    if (!isCovered(*o)) out.push_back(o);
  return out;
}

bool OverlayCenter::isCovered(const Overlay& o) const {
  auto screen = o.screen();
  return screen && screen->presentedViewController();
}

bool OverlayCenter::inReach(const Overlay& o) const {
  if (isCovered(o)) return false;
  // Walks from the front-most overlay back to o; any uncovered modal in front of it blocks it. An
  // o that is not in the list is checked against every entry.
  for (auto it = shown_.rbegin(); it != shown_.rend() && it->get() != &o; ++it)
    if ((*it)->isModal() && !isCovered(**it)) return false;
  return true;
}

bool OverlayCenter::modalShown() const {
  return std::any_of(shown_.begin(), shown_.end(), [this](const auto& o) { return o->isModal() && !isCovered(*o); });
}

std::shared_ptr<Overlay> OverlayCenter::withButton(const std::string& title) const {
  // Front to back; a modal overlay's own titles are checked before the search stops at it.
  for (auto it = shown_.rbegin(); it != shown_.rend(); ++it) {
    if (isCovered(**it)) continue;
    auto titles = (*it)->buttonTitles();
    if (std::find(titles.begin(), titles.end(), title) != titles.end()) return *it;
    // Nothing under a modal overlay is in reach.
    if ((*it)->isModal()) break;
  }
  return nullptr;
}

void OverlayCenter::add(std::shared_ptr<Overlay> o) { shown_.push_back(std::move(o)); }

void OverlayCenter::remove(const Overlay* o) {
  // Removes every entry that points at o.
  shown_.erase(std::remove_if(shown_.begin(), shown_.end(), [o](const auto& p) { return p.get() == o; }),
               shown_.end());
}

}  // namespace platform
