#include "shell/pages/MFRoundProgressView.h"

#include <algorithm>

#include "platform/core/JsonValue.h"
#include "platform/ui/WebImage.h"
#include "shell/AppConstants.h"

namespace shell {

MFRoundProgressView::MFRoundProgressView() : imageView_(std::make_shared<platform::ImageView>()) {
  setBackgroundColor(platform::Color::clear());
  imageView_->setClipsToBounds(true);
}

void MFRoundProgressView::setPercent(double percent) {
  percent_ = percent;
  setNeedsLayout();
}

void MFRoundProgressView::setImageUrl(std::optional<std::string> url) {
  imageUrl_ = std::move(url);
  setNeedsLayout();
}

void MFRoundProgressView::layoutSubviews() {
  // The picture sits inside the ring, inset by the ring's width.
  // The picture joins the view on its first drawing (a view cannot add
  // subviews while it is being made).
  if (!imageView_->superview()) addSubview(imageView_);
  const double ring = 4;
  auto b = bounds();
  double side = std::max(0.0, std::min(b.width(), b.height()) - 2 * ring);
  imageView_->setFrame(platform::Rect(b.midX() - side / 2, b.midY() - side / 2, side, side));
  imageView_->layer().cornerRadius = side / 2;
  // Load only when the address changed since the last drawing.
  if (!drawn_ || drawnUrl_ != imageUrl_) {
    drawn_ = true;
    drawnUrl_ = imageUrl_;
    platform::setImageWithUrl(imageView_, imageUrl_.value_or(""), defaultAvatarImage());
  }
}

void MFRoundProgressView::describeSelf(std::string& out) const {
  View::describeSelf(out);
  out += " percent=" + platform::doubleText(percent_);
}

}  // namespace shell
