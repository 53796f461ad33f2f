/*
 * Builds the grey tip label and makes its measuring and drawing honour marginInsets: sizeThatFits
 * narrows the width limit by the side margins before asking Label and adds every margin back, and
 * drawRect wraps the text into the inset rectangle and centres its lines vertically.
 */
#include "imkit/cells/LMMessageTipLabel.h"

#include "platform/ui/Drawing.h"

namespace imkit {

std::shared_ptr<LMMessageTipLabel> LMMessageTipLabel::greyTipLabel() {
  auto label = std::make_shared<LMMessageTipLabel>();
  label->marginInsets = {5, 5, 5, 5};
  label->setTextColor(platform::Color::white());
  label->setNumberOfLines(0);
  label->setLineBreakMode(platform::LineBreakMode::CharWrap);
  label->setTextAlignment(platform::TextAlignment::Center);
  label->setFont(platform::Font::system(12.5));
  label->setClipsToBounds(true);
  label->layer().cornerRadius = 5;
  label->setBackgroundColor(platform::Color::white(187.0 / 255));
  return label;
}

platform::Size LMMessageTipLabel::sizeThatFits(platform::Size limit) const {
  double sides = marginInsets.left + marginInsets.right;
  // A width of 0 or less means no limit and passes 0 on; otherwise at least 1, so a limit narrower
  // than the margins still wraps. Example: limit 100 with 5-point margins lets the text wrap
  // within 90 and returns its width plus 10.
  double width = limit.width > 0 ? std::max(1.0, limit.width - sides) : 0;
  platform::Size text = Label::sizeThatFits({width, limit.height});
  return {text.width + sides, text.height + marginInsets.top + marginInsets.bottom};
}

platform::Size LMMessageTipLabel::intrinsicContentSize() const { return sizeThatFits({0, 0}); }

platform::Rect LMMessageTipLabel::textDrawingRect() const { return marginInsets.apply(bounds()); }

void LMMessageTipLabel::drawRect(const platform::Rect& rect, platform::DrawingContext& context) {
  (void)rect;
  platform::Rect inner = textDrawingRect();
  auto lines = platform::TextMetrics::wrap(text(), font(), inner.width(), wrapMode());
  // Centres the block of lines: two 15-point lines in a 40-tall inner rectangle start 5 below its
  // top; text taller than the rectangle starts above it.
  double y = inner.y() + (inner.height() - lines.size() * font().lineHeight()) / 2;
  for (auto& line : lines) {
    context.drawText(line, platform::Rect(inner.x(), y, inner.width(), font().lineHeight()), font(), textColor(),
                     textAlignment());
    y += font().lineHeight();
  }
}

}  // namespace imkit
