// MFRoundProgressView: a user's avatar as a circle inside a level-progress
// ring, with the level badge ("lv.<level>") at its top left.
//
// The view draws the ring itself (drawRect): a track circle inset 7.5 points,
// and the progress arc clockwise from the 11 o'clock position over percent /
// 100 of a full turn, with round caps. While the ring has no avatar address
// (empty, or none) it also draws the percent as a whole number in its
// middle; an avatar, once added, lies above that text. The avatar and the
// badge are subviews, added by the first setImageUrl / setLevel and brought
// to the front by each later one; each lays its subview out from the ring's
// frame at that moment (a later resize does not move them).
//
// Callers set percent, then imageUrl, then level, so the badge ends above
// the avatar. A percent that is not finite, or too large for a 64-bit whole
// number, is drawn without the number (and a non-finite one without an arc).
//
// Thread safety: main thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "platform/core/JsonValue.h"
#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"

namespace shell {

class MFRoundProgressView : public platform::View {
 public:
  static constexpr double kStartAngle = -2 * 3.14159265358979323846 / 3;  // -120 degrees
  static constexpr double kEndAngle = 4 * 3.14159265358979323846 / 3;     // 240 degrees

  MFRoundProgressView();
  std::string className() const override { return "MFRoundProgressView"; }

  // The level progress in percent (50 for a new ring).
  double percent() const { return percent_; }
  void setPercent(double percent);
  // The avatar's URL text; none or empty shows the default avatar and the
  // percent text.
  const std::optional<std::string>& imageUrl() const { return imageUrl_; }
  void setImageUrl(std::optional<std::string> url);
  int64_t level() const { return level_; }
  void setLevel(int64_t level);

  const platform::Color& progressColor() const { return progressColor_; }
  void setProgressColor(const platform::Color& color);
  const platform::Color& progressBackgroundColor() const { return progressBackgroundColor_; }
  void setProgressBackgroundColor(const platform::Color& color);
  double progressLineWidth() const { return progressLineWidth_; }
  void setProgressLineWidth(double width);

  // Shows a user record, in this order: percent from "process" (a fraction;
  // see percentFromProcess), imageUrl "headImg", level "level".
  void showUser(const platform::JsonValue& user);
  // A level fraction as the ring's percent: the fraction in single
  // precision times 100, computed in single precision (0.35 gives
  // 35.0000014...). Beyond the single-precision range it is infinite.
  static double percentFromProcess(double process);

  std::shared_ptr<platform::ImageView> imageView() const { return imageView_; }
  std::shared_ptr<platform::Button> levelBadge() const { return lb_level_; }
  bool showsPercent() const { return showPercent_; }

  // The number the ring draws for `percent`: its whole part in decimal
  // digits; none when it is not finite or beyond a 64-bit integer.
  static std::optional<std::string> percentText(double percent);

  void drawRect(const platform::Rect& rect, platform::DrawingContext& context) override;
  void describeSelf(std::string& out) const override;

 private:
  double percent_ = 50.0;
  std::optional<std::string> imageUrl_;
  platform::Color progressColor_;
  platform::Color progressBackgroundColor_;
  double progressLineWidth_ = 2.0;
  int64_t level_ = 0;
  std::shared_ptr<platform::ImageView> imageView_;
  bool showPercent_ = true;
  std::shared_ptr<platform::Button> lb_level_;
};

}  // namespace shell
