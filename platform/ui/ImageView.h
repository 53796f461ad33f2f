// ImageView: shows one image (or its highlighted image while highlighted).
// Loading an image from a URL is in WebImage.h.
//
// Thread safety: main thread only.
#pragma once

#include <memory>

#include "platform/image/Image.h"
#include "platform/ui/View.h"

namespace platform {

class ImageView : public View {
 public:
  ImageView() { setUserInteractionEnabled(false); }
  explicit ImageView(Rect frame) : ImageView() { setFrame(frame); }
  explicit ImageView(std::shared_ptr<Image> image) : ImageView() {
    image_ = std::move(image);
    if (image_) setFrame(Rect({0, 0}, image_->size()));
  }
  std::string className() const override { return "ImageView"; }

  const std::shared_ptr<Image>& image() const { return image_; }
  void setImage(std::shared_ptr<Image> image) {
    image_ = std::move(image);
    placeholder_ = false;
  }
  // Shows `image` in place of a picture the view will not have (none to
  // load, or its load gave none): it reads as a placeholder, never as a
  // picture on its way. The next setImage ends that.
  void setPlaceholderImage(std::shared_ptr<Image> image) {
    image_ = std::move(image);
    placeholder_ = image_ != nullptr;
  }
  bool showsPlaceholder() const { return placeholder_; }
  const std::shared_ptr<Image>& highlightedImage() const { return highlightedImage_; }
  void setHighlightedImage(std::shared_ptr<Image> image) { highlightedImage_ = std::move(image); }
  bool isHighlighted() const { return highlighted_; }
  void setHighlighted(bool on) { highlighted_ = on; }
  // The image on screen now.
  std::shared_ptr<Image> shownImage() const { return highlighted_ && highlightedImage_ ? highlightedImage_ : image_; }

  Size sizeThatFits(Size) const override { return image_ ? image_->size() : Size{0, 0}; }
  void describeSelf(std::string& out) const override;

 private:
  std::shared_ptr<Image> image_;
  std::shared_ptr<Image> highlightedImage_;
  bool highlighted_ = false;
  bool placeholder_ = false;
};

}  // namespace platform
