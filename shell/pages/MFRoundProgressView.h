// MFRoundProgressView: the level ring: a ring drawn to percent / 100 of its
// circle around a circular picture.
//
// Drawing (each layout) loads imageUrl into the inner picture with the
// default avatar as placeholder, so a value that is no usable URL leaves the
// default avatar.
//
// Thread safety: main thread only.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "platform/ui/ImageView.h"

namespace shell {

class MFRoundProgressView : public platform::View {
 public:
  MFRoundProgressView();
  std::string className() const override { return "MFRoundProgressView"; }

  // The level progress in percent, 0 to 100.
  double percent() const { return percent_; }
  void setPercent(double percent);
  const std::optional<std::string>& imageUrl() const { return imageUrl_; }
  void setImageUrl(std::optional<std::string> url);

  std::shared_ptr<platform::ImageView> imageView() const { return imageView_; }

  void layoutSubviews() override;
  void describeSelf(std::string& out) const override;

 private:
  double percent_ = 0;
  std::optional<std::string> imageUrl_;
  std::optional<std::string> drawnUrl_;
  bool drawn_ = false;
  std::shared_ptr<platform::ImageView> imageView_;
};

}  // namespace shell
