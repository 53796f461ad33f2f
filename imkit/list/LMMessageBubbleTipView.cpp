/*
 * Draws a text or count badge as a rounded pill with a drop shadow and a white outline, placed at
 * one of nine anchor points of a reference frame. The setters store a value and then request
 * layout or display. layoutSubviews sizes the frame from the measured text plus margins and
 * positions it by alignment and adjustment. drawRect then paints the shadowed fill, an optional
 * overlay highlight, the outline and the shadowed text inside an inset. The reference frame is
 * frameToPositionInRelationWith when it has area; otherwise it is the superview's frame.
 */
#include "imkit/list/LMMessageBubbleTipView.h"

#include <cmath>

#include "platform/ui/Drawing.h"

namespace imkit {

namespace {

// This is the frame height; the pill itself is kHeight minus 2·kInset, which is 16 points.
constexpr double kHeight = 24;
// Padding on each side of the text, added twice to the frame width.
constexpr double kMargin = 8;
// The gap between the frame edge and the pill on every side; the shadow and the outline are drawn
// within it.
constexpr double kInset = 4;
// The same radius is used to fill, clip and stroke the pill.
constexpr double kCornerRadius = 10;
// Under the pill: black at 40 %, 3 points down, blurred by 1 point.
const platform::DrawShadow kPillShadow{{0, 3}, 1, platform::Color::black().withAlpha(0.4)};
// "···": three middle dots.
constexpr const char* kManyText = "\u00B7\u00B7\u00B7";

// The autoresizing mask that keeps a badge on its corner or edge; 0 for an
// alignment that has none.
unsigned maskFor(int alignment) {
  using namespace platform;
  // Each mask leaves flexible the margins away from the badge's anchor, so resizing the parent
  // keeps the badge in its place. For example, case 0 (top-left, per layoutSubviews) frees the
  // right and bottom margins.
  switch (alignment) {
    case 0: return kFlexibleRightMargin | kFlexibleBottomMargin;
    case 1: return kFlexibleLeftMargin | kFlexibleBottomMargin;
    case 2: return kFlexibleLeftMargin | kFlexibleRightMargin | kFlexibleBottomMargin;
    case 3: return kFlexibleRightMargin | kFlexibleTopMargin | kFlexibleBottomMargin;
    case 4: return kFlexibleLeftMargin | kFlexibleTopMargin | kFlexibleBottomMargin;
    case 5: return kFlexibleRightMargin | kFlexibleTopMargin;
    case 6: return kFlexibleLeftMargin | kFlexibleTopMargin;
    case 7: return kFlexibleLeftMargin | kFlexibleRightMargin | kFlexibleTopMargin;
    case 8: return kFlexibleLeftMargin | kFlexibleRightMargin | kFlexibleTopMargin | kFlexibleBottomMargin;
    default: return 0;
  }
}

}  // namespace

LMMessageBubbleTipView::LMMessageBubbleTipView() : platform::View(platform::Rect()) {
  setBackgroundColor(platform::Color::clear());
  // Applies the mask for the initial alignment_; initWithParentView may change it right after.
  setAutoresizingMask(maskFor(alignment_));
  // Touches pass through the badge to the views beneath it.
  setUserInteractionEnabled(false);
}

std::shared_ptr<LMMessageBubbleTipView> LMMessageBubbleTipView::initWithParentView(
    const std::shared_ptr<platform::View>& parent, int alignment) {
  auto badge = std::make_shared<LMMessageBubbleTipView>();
  badge->setBubbleTipAlignment(alignment);
  // With a null parent the badge stays unattached, and layout then measures against
  // frameToPositionInRelationWith or a zero size.
  if (parent) parent->addSubview(badge);
  return badge;
}

void LMMessageBubbleTipView::setBubbleTipNumber(int number) {
  // Zero or below hides the badge but keeps text_. Example: 99 shows "99", while 100 or more shows
  // the three dots.
  if (number <= 0) {
    setHidden(true);
    return;
  }
  setBubbleTipText(number >= 100 ? std::string(kManyText) : std::to_string(number));
}

void LMMessageBubbleTipView::setBubbleTipText(std::optional<std::string> text) {
  // Any text call, even one with nullopt, un-hides the badge; drawRect then paints nothing for
  // missing or empty text.
  setHidden(false);
  text_ = std::move(text);
  setAccessibilityLabel(text_.value_or(""));
  setNeedsDisplay();
}

void LMMessageBubbleTipView::setBubbleTipAlignment(int alignment) {
  // The same value returns early with no relayout. A value outside 0–8 is stored but keeps the
  // previous mask, and layoutSubviews then leaves the origin where it was.
  if (alignment == alignment_) return;
  alignment_ = alignment;
  if (alignment >= 0 && alignment <= 8) setAutoresizingMask(maskFor(alignment));
  setNeedsLayout();
}

void LMMessageBubbleTipView::setBubbleTipPositionAdjustment(platform::Point adjustment) {
  adjustment_ = adjustment;
  setNeedsLayout();
}

void LMMessageBubbleTipView::setBubbleTipTextColor(const platform::Color& color) {
  // An unchanged colour skips the redraw; the font, shadow colour and background setters work the
  // same way.
  if (color == textColor_) return;
  textColor_ = color;
  setNeedsDisplay();
}

void LMMessageBubbleTipView::setBubbleTipTextShadowColor(const platform::Color& color) {
  if (color == textShadowColor_) return;
  textShadowColor_ = color;
  setNeedsDisplay();
}

void LMMessageBubbleTipView::setBubbleTipTextShadowOffset(platform::Size offset) {
  textShadowOffset_ = offset;
  setNeedsDisplay();
}

void LMMessageBubbleTipView::setBubbleTipTextFont(const platform::Font& font) {
  if (font == font_) return;
  font_ = font;
  setNeedsDisplay();
}

void LMMessageBubbleTipView::setBubbleTipBackgroundColor(const platform::Color& color) {
  if (color == background_) return;
  background_ = color;
  setNeedsDisplay();
}

platform::Size LMMessageBubbleTipView::sizeOfTextForCurrentSettings() const {
  return platform::TextMetrics::measure(text_.value_or(""), font_);
}

void LMMessageBubbleTipView::layoutSubviews() {
  // A reference frame with zero width or height falls back to the superview's frame, and then to a
  // zero size when there is no superview.
  platform::Size reference;
  if (frameToPositionInRelationWith.width() > 0 && frameToPositionInRelationWith.height() > 0)
    reference = frameToPositionInRelationWith.size;
  else if (auto parent = superview())
    reference = parent->frame().size;
  const double pw = reference.width, ph = reference.height;
  // Example: text 20 points wide gives w = 36. Alignment 1 in a 200-wide parent then puts x at 182
  // and y at −12, so the badge straddles the top-right corner.
  const double w = sizeOfTextForCurrentSettings().width + 2 * kMargin;
  double x = frame().x(), y = frame().y();
  // Cases 0–2 sit on the top edge, 3–4 at mid-height, 5–7 on the bottom edge and 8 in the centre.
  // Cases 0, 3 and 5 are on the left, 1, 4 and 6 on the right, and 2, 7 and 8 centred across.
  switch (alignment_) {
    case 0: x = -w / 2, y = -kHeight / 2; break;
    case 1: x = pw - w / 2, y = -kHeight / 2; break;
    case 2: x = (pw - w) / 2, y = -kHeight / 2; break;
    case 3: x = -w / 2, y = (ph - kHeight) / 2; break;
    case 4: x = pw - w / 2, y = (ph - kHeight) / 2; break;
    case 5: x = -w / 2, y = ph - kHeight / 2; break;
    case 6: x = pw - w / 2, y = ph - kHeight / 2; break;
    case 7: x = (pw - w) / 2, y = ph - kHeight / 2; break;
    case 8: x = (pw - w) / 2, y = (ph - kHeight) / 2; break;
    default: break;
  }
  x += adjustment_.x;
  y += adjustment_.y;
  // Edges rounded outwards to whole points.
  const double x0 = std::floor(x), y0 = std::floor(y);
  const double x1 = std::ceil(x + w), y1 = std::ceil(y + kHeight);
  setFrame(platform::Rect(x0, y0, x1 - x0, y1 - y0));
  setNeedsDisplay();
}

void LMMessageBubbleTipView::drawRect(const platform::Rect& rect, platform::DrawingContext& context) {
  if (!text_ || text_->empty()) return;
  // With the usual 24-point frame the pill is 16 points high.
  const platform::Rect body = rect.insetBy(kInset, kInset);
  context.saveState();
  context.setShadow(kPillShadow);
  context.fillRoundedRect(body, kCornerRadius, background_);
  context.restoreState();
  // An overlay equal to clear counts as none.
  if (bubbleTipOverlayColor && !(*bubbleTipOverlayColor == platform::Color::clear())) {
    // Only the ellipse's lower half falls inside the pill: its upper half
    // is lightened, corners and all.
    const double h2 = std::ceil(body.height() / 2);
    context.saveState();
    context.clipToRoundedRect(body, kCornerRadius);
    context.fillOval(platform::Rect(body.x(), body.y() - h2, body.width(), body.height()), *bubbleTipOverlayColor);
    context.restoreState();
  }
  context.saveState();
  // The 2-point white outline is drawn after the fill and overlay, so it sits over both.
  context.strokeRoundedRect(body, kCornerRadius, platform::Color::white(), 2);
  context.restoreState();
  const double th = sizeOfTextForCurrentSettings().height;
  // The text box is centred vertically and rounded down by ceil. Example: a 16-point pill and
  // 14-point text give top = body.y + 1.
  const double top = body.y() + std::ceil((body.height() - th) / 2);
  context.saveState();
  context.setShadow(platform::DrawShadow{textShadowOffset_, 1, textShadowColor_});
  context.drawText(*text_, platform::Rect(body.x(), top, body.width(), th), font_, textColor_,
                   platform::TextAlignment::Center);
  context.restoreState();
}

// The badge text is appended even when empty, while the shadow only appears when drawRect would
// draw, that is, for non-empty text.
void LMMessageBubbleTipView::describeSelf(std::string& out) const {
  platform::View::describeSelf(out);
  if (text_) out += " badge=\"" + *text_ + "\"";
  // The pill's drop shadow, as it is drawn.
  if (text_ && !text_->empty())
    out += " shadow=\"" + platform::toString(kPillShadow.offset) + " blur " +
           std::to_string(static_cast<int>(kPillShadow.blur)) + " " + kPillShadow.color.toHex() + "\"";
}

}  // namespace imkit
