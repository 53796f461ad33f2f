/*
 * Every size and line list of a label goes through TextMetrics with the mode from wrapMode(); only
 * the width and line limit passed in differ.
 */
#include "platform/ui/Label.h"

namespace platform {

WrapMode Label::wrapMode() const {
  return lineBreakMode_ == LineBreakMode::CharWrap ? WrapMode::Character : WrapMode::Word;
}

Size Label::sizeThatFits(Size limit) const {
  // A one-line label ignores limit.width and passes 0 as the width.
  double maxWidth = numberOfLines_ == 1 ? 0 : limit.width;
  Size s = TextMetrics::measure(text_, font_, maxWidth, numberOfLines_, wrapMode());
  return s;
}

Size Label::sizeOfMultiLineText() const {
  return TextMetrics::measure(text_, font_, frame().width(), 0, wrapMode());
}

std::vector<std::string> Label::visibleLines() const {
  auto lines = TextMetrics::wrap(text_, font_, numberOfLines_ == 1 ? 0 : frame().width(), wrapMode());
  // Example: text that wraps to 5 lines with numberOfLines 2 keeps the first 2; a limit of 0 keeps
  // all 5.
  if (numberOfLines_ > 0 && lines.size() > static_cast<size_t>(numberOfLines_))
    lines.resize(static_cast<size_t>(numberOfLines_));
  return lines;
}

void Label::describeSelf(std::string& out) const {
  View::describeSelf(out);
  out += " text=" + quoted(text_);
}

}  // namespace platform
