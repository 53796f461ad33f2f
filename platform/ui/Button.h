// Button: a control with a title, a title colour, an image and a background
// image per control state. A value not set for the current state falls back
// to the value for the normal state. Its title label and image view are
// subviews, laid out side by side (image, then title) in the content rect
// after the content, title and image insets. Its description holds its
// title and image, and the texts of other labels laid on it.
//
// Thread safety: main thread only.
#pragma once

#include <map>
#include <memory>
#include <optional>

#include "platform/ui/Control.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"

namespace platform {

enum class ButtonType { Custom, System, DetailDisclosure, InfoLight, InfoDark, ContactAdd };

class Button : public Control {
 public:
  explicit Button(ButtonType type = ButtonType::Custom);
  static std::shared_ptr<Button> make(ButtonType type = ButtonType::Custom, Rect frame = {});
  std::string className() const override { return "Button"; }
  ButtonType buttonType() const { return type_; }

  void setTitle(std::optional<std::string> title, unsigned state = kStateNormal);
  std::optional<std::string> title(unsigned state = kStateNormal) const;
  std::string currentTitle() const;
  void setTitleColor(std::optional<Color> color, unsigned state = kStateNormal);
  std::optional<Color> titleColor(unsigned state = kStateNormal) const;
  Color currentTitleColor() const;
  void setImage(std::shared_ptr<Image> image, unsigned state = kStateNormal);
  std::shared_ptr<Image> image(unsigned state = kStateNormal) const;
  std::shared_ptr<Image> currentImage() const;
  void setBackgroundImage(std::shared_ptr<Image> image, unsigned state = kStateNormal);
  std::shared_ptr<Image> backgroundImage(unsigned state = kStateNormal) const;
  std::shared_ptr<Image> currentBackgroundImage() const;

  std::shared_ptr<Label> titleLabel() const { return titleLabel_; }
  std::shared_ptr<ImageView> imageView() const { return imageView_; }

  EdgeInsets contentEdgeInsets() const { return contentInsets_; }
  void setContentEdgeInsets(EdgeInsets i) { contentInsets_ = i; setNeedsLayout(); }
  EdgeInsets titleEdgeInsets() const { return titleInsets_; }
  void setTitleEdgeInsets(EdgeInsets i) { titleInsets_ = i; setNeedsLayout(); }
  EdgeInsets imageEdgeInsets() const { return imageInsets_; }
  void setImageEdgeInsets(EdgeInsets i) { imageInsets_ = i; setNeedsLayout(); }
  bool adjustsImageWhenHighlighted() const { return adjustsImageWhenHighlighted_; }
  void setAdjustsImageWhenHighlighted(bool on) { adjustsImageWhenHighlighted_ = on; }
  bool showsTouchWhenHighlighted() const { return showsTouch_; }
  void setShowsTouchWhenHighlighted(bool on) { showsTouch_ = on; }

  void layoutSubviews() override;
  Size sizeThatFits(Size limit) const override;
  void describeSelf(std::string& out) const override;
  // Its title, image and the labels laid on it are in its own line; what
  // else lies on it (a count badge, an arrow) is described below it.
  bool describesSubview(const View& sub) const override;

 private:
  template <class T>
  static std::optional<T> lookup(const std::map<unsigned, T>& m, unsigned state) {
    if (auto it = m.find(state); it != m.end()) return it->second;
    if (auto it = m.find(kStateNormal); it != m.end()) return it->second;
    return std::nullopt;
  }
  void refresh();

  ButtonType type_;
  std::map<unsigned, std::optional<std::string>> titles_;
  std::map<unsigned, std::optional<Color>> titleColors_;
  std::map<unsigned, std::shared_ptr<Image>> images_;
  std::map<unsigned, std::shared_ptr<Image>> backgroundImages_;
  std::shared_ptr<Label> titleLabel_;
  std::shared_ptr<ImageView> imageView_;
  EdgeInsets contentInsets_;
  EdgeInsets titleInsets_;
  EdgeInsets imageInsets_;
  bool adjustsImageWhenHighlighted_ = true;
  bool showsTouch_ = false;
};

}  // namespace platform
