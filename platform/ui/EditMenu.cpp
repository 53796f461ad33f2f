#include "platform/ui/EditMenu.h"

#include "platform/ui/Application.h"
#include "platform/ui/View.h"
#include "platform/ui/ViewController.h"

namespace platform {

namespace {
// Whether `view` is on screen in a page that is not going out of sight: no
// modal overlay covers the screen and no controller whose view holds it has
// begun to disappear (a screen presented over it, another page pushed or tab
// chosen while the change runs).
bool inSight(const View& view) {
  if (!view.isVisible() || Application::shared().overlays().modalShown()) return false;
  std::shared_ptr<View> holder;
  for (const View* v = &view; v; v = holder.get()) {
    if (auto page = v->owningController(); page && page->appearance() == ViewController::Appearance::Disappearing)
      return false;
    holder = v->superview();
  }
  return true;
}
}  // namespace

std::shared_ptr<MenuController> MenuController::shared() {
  static auto menu = std::make_shared<MenuController>();
  return menu;
}

void MenuController::setTargetRect(const Rect& rect, const std::shared_ptr<View>& view) {
  targetRect_ = view ? view->convertRectTo(rect, nullptr) : rect;
  targetView_ = view;
  hasTargetView_ = view != nullptr;
}

void MenuController::hideIfTargetIn(const View& root) {
  if (!isShowing()) return;
  auto target = targetView_.lock();
  if (target && target->isDescendantOf(root)) removeOverlay();
}

void MenuController::setMenuVisible(bool visible, bool) {
  auto target = targetView_.lock();
  const bool targetInSight = !hasTargetView_ || (target && inSight(*target));
  if (visible && !items_.empty() && targetInSight)
    showOverlay();
  else
    removeOverlay();
}

void MenuController::reset() {
  removeOverlay();
  items_.clear();
  targetRect_ = {};
  targetView_.reset();
  hasTargetView_ = false;
}

std::string MenuController::describe() const {
  std::string out = "EditMenu";
  for (auto& item : items_) out += " [" + item.title + "]";
  return out;
}

std::vector<std::string> MenuController::buttonTitles() const {
  std::vector<std::string> titles;
  for (auto& item : items_) titles.push_back(item.title);
  return titles;
}

bool MenuController::tapButton(const std::string& title) {
  if (!isShowing()) return false;
  for (auto& item : items_) {
    if (item.title != title) continue;
    auto action = item.action;
    auto keep = shared_from_this();
    removeOverlay();
    if (action) action();
    return true;
  }
  return false;
}

Pasteboard& Pasteboard::general() {
  static Pasteboard board;
  return board;
}

}  // namespace platform
