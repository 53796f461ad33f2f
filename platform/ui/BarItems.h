// Bar items: the navigation item of a controller (title, title view, left,
// right and back items), bar button items (title, image, system item such
// as a fixed space, or a custom view) and tab bar items (title, images,
// badge). Items are owned by their controller; their actions are plain
// functions.
//
// Thread safety: main thread only.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/image/Image.h"
#include "platform/ui/TextMetrics.h"
#include "platform/ui/View.h"

namespace platform {

class Button;

// Title text attributes of bars and bar items: TextAttributes (TextMetrics.h).
class BarButtonItem : public std::enable_shared_from_this<BarButtonItem> {
 public:
  enum class Style { Plain, Bordered, Done };
  enum class SystemItem { None, Done, Cancel, Edit, Save, Add, FlexibleSpace, FixedSpace, Action, Search, Refresh };

  static std::shared_ptr<BarButtonItem> withTitle(std::string title, Style style, std::function<void()> action);
  static std::shared_ptr<BarButtonItem> withImage(std::shared_ptr<Image> image, Style style,
                                                  std::function<void()> action);
  static std::shared_ptr<BarButtonItem> withSystemItem(SystemItem item, std::function<void()> action = {});
  static std::shared_ptr<BarButtonItem> withCustomView(std::shared_ptr<View> view);
  // A fixed space of `width` points.
  static std::shared_ptr<BarButtonItem> fixedSpace(double width);

  std::string title;
  std::shared_ptr<Image> image;
  Style style = Style::Plain;
  SystemItem systemItem = SystemItem::None;
  double width = 0;
  std::shared_ptr<View> customView;
  std::optional<Color> tintColor;
  bool enabled = true;
  int tag = 0;
  std::function<void()> action;
  std::map<unsigned, TextAttributes> titleTextAttributes;

  // The view that shows this item in a bar (the custom view, or a button
  // made once for a title or image item; none for spaces).
  std::shared_ptr<View> barView();
  // A user tap: runs the action when enabled (the custom view's own
  // controls handle taps on custom items).
  void tap();
  std::string describe() const;

  struct Appearance {
    // Offset of the back button's title (moved out of sight by the app).
    Point backButtonTitlePositionAdjustment;
    std::optional<Color> tintColor;
  };
  // App-wide defaults of bar button items.
  static Appearance& appearance();

 private:
  std::shared_ptr<Button> button_;
};

struct NavigationItem {
  std::string title;
  std::shared_ptr<View> titleView;
  std::string prompt;
  std::vector<std::shared_ptr<BarButtonItem>> leftBarButtonItems;
  std::vector<std::shared_ptr<BarButtonItem>> rightBarButtonItems;
  std::shared_ptr<BarButtonItem> backBarButtonItem;
  bool hidesBackButton = false;

  std::shared_ptr<BarButtonItem> leftBarButtonItem() const {
    return leftBarButtonItems.empty() ? nullptr : leftBarButtonItems.front();
  }
  void setLeftBarButtonItem(std::shared_ptr<BarButtonItem> item) {
    leftBarButtonItems.clear();
    if (item) leftBarButtonItems.push_back(std::move(item));
  }
  std::shared_ptr<BarButtonItem> rightBarButtonItem() const {
    return rightBarButtonItems.empty() ? nullptr : rightBarButtonItems.front();
  }
  void setRightBarButtonItem(std::shared_ptr<BarButtonItem> item) {
    rightBarButtonItems.clear();
    if (item) rightBarButtonItems.push_back(std::move(item));
  }
};

class TabBarItem {
 public:
  TabBarItem() = default;
  TabBarItem(std::string title, std::shared_ptr<Image> image, std::shared_ptr<Image> selectedImage)
      : title(std::move(title)), image(std::move(image)), selectedImage(std::move(selectedImage)) {}
  static std::shared_ptr<TabBarItem> make(std::string title, std::shared_ptr<Image> image,
                                          std::shared_ptr<Image> selectedImage) {
    return std::make_shared<TabBarItem>(std::move(title), std::move(image), std::move(selectedImage));
  }

  std::string title;
  std::shared_ptr<Image> image;
  std::shared_ptr<Image> selectedImage;
  // No badge when absent.
  std::optional<std::string> badgeValue;
  int tag = 0;
  bool enabled = true;
};

}  // namespace platform
