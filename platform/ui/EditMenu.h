// The shared edit menu and the general pasteboard.
//
// MenuController: the one edit menu of the app (copy, paste, a screen's own
// items). A screen sets its items (title + action), points it at a target
// rectangle of a view, and makes it visible; while visible it is an overlay
// whose buttons are the item titles, so the test driver and the terminal tap
// them like any overlay button. A tap hides the menu, then runs the item's
// action. Hiding it (or a new target) leaves the items as they are; setting
// the items to none removes them.
//
// As on a phone the menu is no modal overlay and never outlives what it
// points at: it shows only while its target view is on screen and the page
// holding it in sight, it hides when a finger lands anywhere but on its
// items (Driver), when its target view leaves the window, when the page
// holding that view begins to disappear (another page comes in front: a
// push, a presented screen, another tab, the side menu), and when a modal
// overlay (an alert, a sheet) comes over the screen, under which it does not
// show. Its items act only while it shows.
//
// Pasteboard: the general pasteboard's string and how often it was set.
//
// Thread safety: main thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/image/Geometry.h"
#include "platform/ui/Overlay.h"

namespace platform {

class View;

struct MenuItem {
  std::string title;
  std::function<void()> action;
};

class MenuController : public Overlay {
 public:
  static std::shared_ptr<MenuController> shared();

  void setMenuItems(std::vector<MenuItem> items) { items_ = std::move(items); }
  const std::vector<MenuItem>& menuItems() const { return items_; }
  // The rectangle the menu points at, in `view`'s coordinates (kept in the
  // window's coordinates); the menu shows only while `view` does. With no
  // view the rectangle is in the window's coordinates and always in sight.
  void setTargetRect(const Rect& rect, const std::shared_ptr<View>& view);
  const Rect& targetRect() const { return targetRect_; }
  // Shows the menu when it has items and its target view is on screen in a
  // page that is not going out of sight; hides it otherwise.
  void setMenuVisible(bool visible, bool animated = true);
  bool isMenuVisible() const { return isShowing(); }
  // Hides the menu when its target view is `root` or lies inside it (that
  // view leaves the screen, or its page goes out of sight).
  void hideIfTargetIn(const View& root);
  // Forgets items, target and visibility (tests).
  void reset();

  std::string kind() const override { return "EditMenu"; }
  std::string describe() const override;
  std::vector<std::string> buttonTitles() const override;
  bool tapButton(const std::string& title) override;

 private:
  std::vector<MenuItem> items_;
  Rect targetRect_;
  std::weak_ptr<View> targetView_;
  bool hasTargetView_ = false;
};

class Pasteboard {
 public:
  static Pasteboard& general();
  const std::optional<std::string>& string() const { return string_; }
  void setString(std::optional<std::string> s) {
    string_ = std::move(s);
    ++changeCount_;
  }
  // Grows with every setString, also of the same text again: tells that
  // something was copied.
  uint64_t changeCount() const { return changeCount_; }

 private:
  std::optional<std::string> string_;
  uint64_t changeCount_ = 0;
};

}  // namespace platform
