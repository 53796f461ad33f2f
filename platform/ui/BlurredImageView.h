// BlurredImageView: an image view that shows a box-blurred copy of the
// image it is given (box size and number of passes as set).
//
// Thread safety: main thread only.
#pragma once

#include "platform/ui/ImageView.h"

namespace platform {

class BlurredImageView : public ImageView {
 public:
  using ImageView::ImageView;
  std::string className() const override { return "BlurredImageView"; }
  int boxSize = 8;
  int passes = 1;
  // Shows `image` blurred; the original stays readable.
  void setImageToBlur(std::shared_ptr<Image> image) {
    original_ = std::move(image);
    setImage(original_ ? boxBlur(*original_, boxSize, passes) : nullptr);
  }
  const std::shared_ptr<Image>& originalImage() const { return original_; }

 private:
  std::shared_ptr<Image> original_;
};

}  // namespace platform
