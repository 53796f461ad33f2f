/*
 * Implements the progress ring. Each setter stores its value and requests a redraw. setImageUrl
 * and setLevel also lay out and add their subviews from the current frame. drawRect paints the
 * background oval, the track, the arc and, while there is no avatar address, the percent number.
 * showUser feeds a JSON record through percentFromProcess in a fixed order. percentText guards the
 * 64-bit conversion for both drawRect and describeSelf, so the description lists a number only
 * when one is drawn.
 */
#include "shell/pages/MFRoundProgressView.h"

#include <cmath>
#include <limits>

#include "platform/core/JsonValue.h"
#include "platform/ui/Drawing.h"
#include "platform/ui/WebImage.h"
#include "shell/AppConstants.h"

namespace shell {

namespace {

constexpr const char* kProgressColor = "#40C74D";
constexpr const char* kLevelBackground = "level_bg";
constexpr const char* kPercentFont = "HelveticaNeue-Light";
// Each edge of the track circle lies this far inside the drawn rect; the avatar sits a little
// further in, inside the ring.
constexpr double kTrackInset = 7.5;
constexpr double kAvatarInset = 9;
// 2^63: the first double beyond a signed 64-bit integer.
constexpr double kInt64Limit = 9223372036854775808.0;

using platform::Rect;

}  // namespace

MFRoundProgressView::MFRoundProgressView()
    : progressColor_(platform::Color::hex(kProgressColor)),
      progressBackgroundColor_(platform::Color::rgba(1, 1, 1, 0.4)),
      imageView_(std::make_shared<platform::ImageView>(platform::Image::named("Avatar"))),
      lb_level_(platform::Button::make(platform::ButtonType::Custom)) {
  setBackgroundColor(platform::Color::clear());
}

void MFRoundProgressView::setPercent(double percent) {
  percent_ = percent;
  setNeedsDisplay();
}

void MFRoundProgressView::setProgressColor(const platform::Color& color) {
  progressColor_ = color;
  setNeedsDisplay();
}

void MFRoundProgressView::setProgressBackgroundColor(const platform::Color& color) {
  progressBackgroundColor_ = color;
  setNeedsDisplay();
}

void MFRoundProgressView::setProgressLineWidth(double width) {
  progressLineWidth_ = width;
  setNeedsDisplay();
}

void MFRoundProgressView::setImageUrl(std::optional<std::string> url) {
  imageUrl_ = std::move(url);
  // No address at all reads as an empty one.
  const std::string text = imageUrl_.value_or("");
  // A non-empty address hides the number whether or not the image loads.
  showPercent_ = text.empty();
  const double w = frame().width();
  const double h = frame().height();
  // Example: a 100x100 frame gives the avatar (9, 9, 82, 82).
  imageView_->setFrame(Rect(kAvatarInset, kAvatarInset, w - 2 * kAvatarInset, h - 2 * kAvatarInset));
  platform::setImageWithUrl(imageView_, text, defaultAvatarImage());
  imageView_->setClipsToBounds(true);
  // Half the avatar's width, 41 for that frame, which gives a circle only when the frame is
  // square.
  imageView_->layer().cornerRadius = (w - 2 * kAvatarInset) / 2;
  addSubview(imageView_);
  setNeedsDisplay();
}

void MFRoundProgressView::setLevel(int64_t level) {
  level_ = level;
  // A fixed badge frame, independent of the ring's size.
  lb_level_->setFrame(Rect(8, 5, 24, 24));
  lb_level_->setBackgroundImage(platform::Image::named(kLevelBackground));
  // Level 3 gives "lv.3".
  lb_level_->setTitle("lv." + std::to_string(level));
  lb_level_->titleLabel()->setFont(lb_level_->titleLabel()->font().withSize(10));
  lb_level_->setTitleColor(platform::Color::white());
  addSubview(lb_level_);
  setNeedsDisplay();
}

double MFRoundProgressView::percentFromProcess(double process) {
  // Narrowing a double beyond the float range is undefined: saturate first.
  constexpr double kFloatMax = std::numeric_limits<float>::max();
  // Example: 1e39 is above the float maximum, so it becomes infinity, and drawRect then draws
  // neither the arc nor the number. NaN passes through as NaN.
  float fraction = 0;
  if (std::isnan(process))
    fraction = std::numeric_limits<float>::quiet_NaN();
  else if (process > kFloatMax)
    fraction = std::numeric_limits<float>::infinity();
  else if (process < -kFloatMax)
    fraction = -std::numeric_limits<float>::infinity();
  else
    fraction = static_cast<float>(process);
  // The multiplication by 100 happens in float, and the result is only widened afterwards.
  return static_cast<double>(fraction * 100.0f);
}

void MFRoundProgressView::showUser(const platform::JsonValue& user) {
  setPercent(percentFromProcess(user.number("process")));
  setImageUrl(user.text("headImg"));
  setLevel(user.integer("level"));
}

std::optional<std::string> MFRoundProgressView::percentText(double percent) {
  // kInt64Limit is 2^63, so -2^63 is still accepted because it fits in int64_t. The cast truncates
  // toward zero: 42.9 gives "42" and -0.5 gives "0".
  if (!std::isfinite(percent) || percent >= kInt64Limit || percent < -kInt64Limit) return std::nullopt;
  return std::to_string(static_cast<int64_t>(percent));
}

void MFRoundProgressView::drawRect(const Rect& r, platform::DrawingContext& context) {
  // The view's own background colour, which the constructor sets to clear, or clear when there is
  // none.
  context.fillOval(r, backgroundColor().value_or(platform::Color::clear()));
  const Rect track(r.x() + kTrackInset, r.y() + kTrackInset, r.width() - 2 * kTrackInset,
                   r.height() - 2 * kTrackInset);
  context.strokeOval(track, progressBackgroundColor_, progressLineWidth_);
  if (std::isfinite(percent_)) {
    // The angle span is a full turn of 2π. Example: percent 50 gives -120° + 360° × 0.5 = 60°.
    const double end = kStartAngle + (kEndAngle - kStartAngle) * percent_ / 100;
    context.strokeArc({track.midX(), track.midY()}, track.width() / 2, kStartAngle, end, true, progressColor_,
                      progressLineWidth_, platform::LineCap::Round);
  }
  if (!showPercent_) return;
  const auto number = percentText(percent_);
  if (!number) return;
  // The font size is a third of the ring's width, so a 90-wide ring uses 30 points.
  const auto font = platform::Font::named(kPercentFont, r.width() / 3);
  // The height is measured at the ring's width and used to centre the text vertically.
  const double h = platform::TextMetrics::measure(*number, font, r.width()).height;
  // The clip is saved and restored, so it does not limit later drawing in this context.
  context.saveState();
  context.clipToRect(r);
  context.drawText(*number, Rect(r.x(), r.y() + (r.height() - h) / 2, r.width(), h), font,
                   platform::Color::rgba(1, 1, 1, 0.8), platform::TextAlignment::Center);
  context.restoreState();
}

void MFRoundProgressView::describeSelf(std::string& out) const {
  View::describeSelf(out);
  out += " percent=" + platform::doubleText(percent_);
  if (showPercent_)
    if (auto number = percentText(percent_)) out += " number=" + platform::quoted(*number);
}

}  // namespace shell
