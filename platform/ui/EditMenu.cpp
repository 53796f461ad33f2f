#include "platform/ui/EditMenu.h"

#include "platform/ui/View.h"

namespace platform {

std::shared_ptr<MenuController> MenuController::shared() {
  static auto menu = std::make_shared<MenuController>();
  return menu;
}

void MenuController::setTargetRect(const Rect& rect, const std::shared_ptr<View>& view) {
  targetRect_ = view ? view->convertRectTo(rect, nullptr) : rect;
  targetView_ = view;
}

void MenuController::hideIfTargetIn(const View& root) {
  if (!isShowing()) return;
  auto target = targetView_.lock();
  if (target && target->isDescendantOf(root)) removeOverlay();
}

void MenuController::setMenuVisible(bool visible, bool) {
  if (visible && !items_.empty())
    showOverlay();
  else
    removeOverlay();
}

void MenuController::reset() {
  removeOverlay();
  items_.clear();
  targetRect_ = {};
  targetView_.reset();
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
