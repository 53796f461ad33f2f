/*
 * Builds bar button items through factory functions and makes the view that shows each one in a
 * bar. Title and image items copy the app-wide appearance tint when made; system items, custom
 * views and spaces do not. barView() returns the custom view, nothing for spaces, or one lazily
 * made button that it restyles from the item's fields on each call.
 */
#include "platform/ui/BarItems.h"

#include "platform/ui/Button.h"

namespace platform {

BarButtonItem::Appearance& BarButtonItem::appearance() {
  // A function-local static is one shared instance made on first call; changing its tint affects
  // only items made afterwards.
  static Appearance a;
  return a;
}

std::shared_ptr<BarButtonItem> BarButtonItem::withTitle(std::string title, Style style, std::function<void()> action) {
  auto i = std::make_shared<BarButtonItem>();
  i->title = std::move(title);
  i->style = style;
  i->action = std::move(action);
  i->tintColor = appearance().tintColor;
  return i;
}

std::shared_ptr<BarButtonItem> BarButtonItem::withImage(std::shared_ptr<Image> image, Style style,
                                                        std::function<void()> action) {
  auto i = std::make_shared<BarButtonItem>();
  i->image = std::move(image);
  i->style = style;
  i->action = std::move(action);
  i->tintColor = appearance().tintColor;
  return i;
}

std::shared_ptr<BarButtonItem> BarButtonItem::withSystemItem(SystemItem item, std::function<void()> action) {
  auto i = std::make_shared<BarButtonItem>();
  i->systemItem = item;
  i->action = std::move(action);
  return i;
}

std::shared_ptr<BarButtonItem> BarButtonItem::withCustomView(std::shared_ptr<View> view) {
  auto i = std::make_shared<BarButtonItem>();
  i->customView = std::move(view);
  return i;
}

std::shared_ptr<BarButtonItem> BarButtonItem::fixedSpace(double width) {
  auto i = withSystemItem(SystemItem::FixedSpace);
  i->width = width;
  return i;
}

std::shared_ptr<View> BarButtonItem::barView() {
  if (customView) return customView;
  if (systemItem == SystemItem::FixedSpace || systemItem == SystemItem::FlexibleSpace) return nullptr;
  if (!button_) {
    button_ = Button::make(ButtonType::System);
    // The button's handler holds the item only weakly, so the item owning its button forms no
    // cycle, and a tap after the item is gone does nothing.
    std::weak_ptr<BarButtonItem> weak = weak_from_this();
    button_->addAction(kTouchUpInside, [weak] {
      if (auto i = weak.lock()) i->tap();
    });
  }
  std::string t = title;
  // The text falls back to a system word only when the item has neither title nor image; other
  // system items get an empty title.
  if (t.empty() && !image) {
    switch (systemItem) {
      case SystemItem::Done: t = "Done"; break;
      case SystemItem::Cancel: t = "Cancel"; break;
      case SystemItem::Edit: t = "Edit"; break;
      case SystemItem::Save: t = "Save"; break;
      case SystemItem::Add: t = "+"; break;
      default: break;
    }
  }
  button_->setTitle(t);
  button_->setImage(image);
  if (tintColor) button_->setTitleColor(*tintColor);
  button_->setEnabled(enabled);
  // Example: a fitting size of 15×18 with width 0 gives a 22×30 frame, and a set width of 40 gives
  // 40×30.
  Size s = button_->sizeThatFits({1e9, 1e9});
  double w = width > 0 ? width : std::max(s.width, 22.0);
  button_->setFrame(Rect(0, 0, w, std::max(s.height, 30.0)));
  return button_;
}

void BarButtonItem::tap() {
  if (!enabled) return;
  // Holds the item alive while the action runs, even if the action drops the last other reference
  // to it.
  auto keep = shared_from_this();
  if (action) action();
}

std::string BarButtonItem::describe() const {
  // The order of checks decides the label: a custom view wins over a space, and a title over an
  // image.
  if (customView) return "custom " + customView->className();
  if (systemItem == SystemItem::FixedSpace) return "space " + formatNumber(width);
  if (systemItem == SystemItem::FlexibleSpace) return "flexible space";
  if (!title.empty()) return quoted(title);
  if (image) return "image " + image->describe();
  return "item";
}

}  // namespace platform
