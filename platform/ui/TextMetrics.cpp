/*
 * Decodes UTF-8 into code points, gives each one a width from the font's point size, and groups
 * them into wrapped lines in breakLines. Those lines then become strings (wrap), a rounded size
 * (measure) or a TextLayout (layout). A TextLayout keeps the decoded code points in shared storage
 * together with each line's code-point bounds, which lineText and characterIndexAt read back.
 * AttributedText records attribute settings in order over UTF-16 ranges and resolves overlaps when
 * asked, and two free functions map between UTF-16 positions and UTF-8 bytes.
 */
#include "platform/ui/TextMetrics.h"

#include <algorithm>
#include <cmath>

namespace platform {

std::string Font::describe() const { return name + " " + formatNumber(pointSize); }

bool TextMetrics::isWide(char32_t cp) {
  // True when cp falls in any of these inclusive ranges; a plain chain of comparisons with no
  // table.
  return (cp >= 0x1100 && cp <= 0x115F) || (cp >= 0x2E80 && cp <= 0xA4CF) || (cp >= 0xAC00 && cp <= 0xD7A3) ||
         (cp >= 0xF900 && cp <= 0xFAFF) || (cp >= 0xFE30 && cp <= 0xFE4F) || (cp >= 0xFF00 && cp <= 0xFF60) ||
         (cp >= 0xFFE0 && cp <= 0xFFE6) || (cp >= 0x1F300 && cp <= 0x1FAFF) || (cp >= 0x20000 && cp <= 0x3FFFD);
}

double TextMetrics::advance(char32_t cp, const Font& font) {
  // A newline has no width, so it adds nothing to a line's width or to a unit measured in
  // breakLines.
  if (cp == U'\n') return 0;
  if (isWide(cp)) return font.pointSize;
  // Example at 17 points: a narrow code point is 8.5 wide, or 9.35 in bold; a wide one is 17.
  return font.pointSize * (font.bold ? 0.55 : 0.5);
}

double TextMetrics::lineWidth(const std::string& text, const Font& font) {
  double w = 0;
  // Newlines count as nothing, so multi-line text gives the sum of all its lines, not the widest.
  for (char32_t cp : decodeUtf8(text)) w += advance(cp, font);
  return w;
}

namespace {

// Tolerance for comparing sums of advances, so a line that fits exactly still fits despite
// rounding, and ceil of an exact whole number is not pushed up by one.
constexpr double kEpsilon = 1e-9;

// Code points above 0xFFFF take a surrogate pair in UTF-16.
size_t utf16Units(char32_t cp) { return cp > 0xFFFF ? 2 : 1; }

// One wrapped line in code points: [begin, end) with its line break, the
// shown code points [begin, shownEnd).
struct CpLine {
  size_t begin = 0;
  size_t shownEnd = 0;
  // One past the line break, or the index where the next line starts; begin of each line equals
  // end of the one before it.
  size_t end = 0;
};

// Walks the code points once, measuring units and adding them to the current line's width; flush
// closes a line. The lines are contiguous, the first begins at 0 and the last ends at n.
std::vector<CpLine> breakLines(const std::u32string& cps, const Font& font, double maxWidth, WrapMode mode) {
  std::vector<CpLine> lines;
  size_t lineBegin = 0;
  double width = 0;
  // Only shownEnd is trimmed, so trailing blanks stay in the line's range but not in its width.
  auto flush = [&](size_t shownEnd, size_t end) {
    // Blanks at the end of a wrapped line take no room.
    while (shownEnd > lineBegin && cps[shownEnd - 1] == U' ') --shownEnd;
    lines.push_back({lineBegin, shownEnd, end});
    lineBegin = end;
    width = 0;
  };
  // A maxWidth of zero or less turns wrapping off; lines then break only at "\n".
  const bool wraps = maxWidth > 0;
  size_t i = 0, n = cps.size();
  while (i < n) {
    char32_t cp = cps[i];
    if (cp == U'\n') {
      // The newline belongs to the line it ends: end is past it, while shownEnd stops before it.
      flush(i, i + 1);
      ++i;
      continue;
    }
    // The next unit: a word of narrow non-blank code points, or one code point.
    size_t j = i + 1;
    // In Character mode every code point is its own unit, and so is a blank or wide code point in
    // Word mode.
    if (mode == WrapMode::Word && !TextMetrics::isWide(cp) && cp != U' ')
      while (j < n && cps[j] != U'\n' && cps[j] != U' ' && !TextMetrics::isWide(cps[j])) ++j;
    double unitWidth = 0;
    for (size_t k = i; k < j; ++k) unitWidth += TextMetrics::advance(cps[k], font);
    // Breaks before the unit only when the line already holds something, so no line is closed
    // empty here. A blank never causes a break; it stays at the line's end where flush trims it.
    // Example: 17 points, maxWidth 60, "abcd efgh": 34, then 42.5, then 76.5 > 60, so the line
    // [0,5) shows [0,4).
    if (wraps && width + unitWidth > maxWidth + kEpsilon && i > lineBegin && cp != U' ') flush(i, i);
    // Example: maxWidth 20, 17 points, word "abcdef" at 8.5 each: the break comes before c and e,
    // giving "ab", "cd" and "ef".
    if (wraps && unitWidth > maxWidth + kEpsilon) {
      // A unit wider than a line is broken where it overflows.
      for (size_t k = i; k < j; ++k) {
        double a = TextMetrics::advance(cps[k], font);
        if (width + a > maxWidth + kEpsilon && k > lineBegin) flush(k, k);
        width += a;
      }
    } else {
      width += unitWidth;
    }
    i = j;
  }
  // Closes the last line when code points remain. Empty text gets one empty line, and text ending
  // in "\n" gets a trailing empty line: "a\n" gives [0,2) and [2,2).
  if (n > lineBegin || lines.empty() || (n > 0 && cps.back() == U'\n')) flush(n, n);
  return lines;
}

double widthOf(const std::u32string& cps, size_t begin, size_t end, const Font& font) {
  double w = 0;
  for (size_t k = begin; k < end; ++k) w += TextMetrics::advance(cps[k], font);
  return w;
}

}  // namespace

std::vector<std::string> TextMetrics::wrap(const std::string& text, const Font& font, double maxWidth,
                                           WrapMode mode) {
  std::u32string cps = decodeUtf8(text);
  std::vector<std::string> out;
  for (const CpLine& l : breakLines(cps, font, maxWidth, mode))
    out.push_back(encodeUtf8(cps.substr(l.begin, l.shownEnd - l.begin)));
  return out;
}

Size TextMetrics::measure(const std::string& text, const Font& font, double maxWidth, int maxLines, WrapMode mode) {
  // Empty text is 0 by 0 here, although breakLines would give it one line.
  if (text.empty()) return {0, 0};
  std::u32string cps = decodeUtf8(text);
  auto lines = breakLines(cps, font, maxWidth, mode);
  if (maxLines > 0 && lines.size() > static_cast<size_t>(maxLines)) lines.resize(static_cast<size_t>(maxLines));
  double w = 0;
  for (auto& l : lines) w = std::max(w, widthOf(cps, l.begin, l.shownEnd, font));
  // A code point wider than maxWidth still cannot make the width exceed it.
  if (maxWidth > 0) w = std::min(w, maxWidth);
  // Example: two lines at 17 points are 40.8 high, rounded to 41; a width of exactly 34 stays 34.
  return {std::ceil(w - kEpsilon), std::ceil(lines.size() * font.lineHeight() - kEpsilon)};
}

TextLayout TextMetrics::layout(const std::string& text, const Font& font, double maxWidth, WrapMode mode,
                               int maxLines, TextLayout::Alignment alignment) {
  TextLayout out;
  out.font_ = font;
  // Copies of the layout share one decoded string through this pointer.
  auto cps = std::make_shared<std::u32string>(decodeUtf8(text));
  out.codePoints_ = cps;
  if (cps->empty()) return out;
  auto lines = breakLines(*cps, font, maxWidth, mode);
  if (maxLines > 0 && lines.size() > static_cast<size_t>(maxLines)) lines.resize(static_cast<size_t>(maxLines));

  double widest = 0;
  std::vector<double> widths;
  widths.reserve(lines.size());
  for (auto& l : lines) {
    widths.push_back(widthOf(*cps, l.begin, l.shownEnd, font));
    widest = std::max(widest, widths.back());
  }
  double boxWidth = maxWidth > 0 ? std::min(widest, maxWidth) : widest;
  // Center and Right alignment with wrapping align within the whole given width, not just the
  // widest line.
  if (maxWidth > 0 && alignment != TextLayout::Alignment::Left) boxWidth = maxWidth;

  // UTF-16 positions of the line bounds, in one pass over the code points.
  size_t unit = 0, cp = 0;
  // A single forward cursor; targets must not decrease, which holds because each line starts where
  // the last one ended.
  auto unitAt = [&](size_t target) {
    for (; cp < target; ++cp) unit += utf16Units((*cps)[cp]);
    return unit;
  };
  for (size_t k = 0; k < lines.size(); ++k) {
    const CpLine& l = lines[k];
    TextLine line;
    size_t begin = unitAt(l.begin);
    line.range = {begin, unitAt(l.end) - begin};
    line.width = widths[k];
    line.ascent = font.ascent();
    line.descent = font.descent();
    double x = 0;
    // Example: box 100, line width 34, Center gives x = 33.
    if (alignment == TextLayout::Alignment::Center) x = (boxWidth - line.width) / 2;
    if (alignment == TextLayout::Alignment::Right) x = boxWidth - line.width;
    line.origin = {x, k * font.lineHeight() + font.ascent()};
    out.lines_.push_back(line);
    out.lineCodePoints_.push_back({l.begin, l.shownEnd});
  }
  out.size_ = {std::ceil(std::min(widest, maxWidth > 0 ? maxWidth : widest) - kEpsilon),
               std::ceil(lines.size() * font.lineHeight() - kEpsilon)};
  return out;
}

std::string TextLayout::lineText(size_t line) const {
  // A line number past the last line gives an empty string.
  if (line >= lines_.size() || !codePoints_) return {};
  auto [begin, shownEnd] = lineCodePoints_[line];
  return encodeUtf8(codePoints_->substr(begin, shownEnd - begin));
}

std::optional<size_t> TextLayout::characterIndexAt(Point p) const {
  if (lines_.empty()) return std::nullopt;
  // The last line whose top is at or above the point.
  auto it = std::upper_bound(lines_.begin(), lines_.end(), p.y,
                             [](double y, const TextLine& l) { return y < std::floor(l.top()); });
  // The point lies above the first line's top.
  if (it == lines_.begin()) return std::nullopt;
  const TextLine& line = *(it - 1);
  if (p.y > std::ceil(line.bottom())) return std::nullopt;
  if (p.x < line.origin.x || p.x > line.origin.x + line.width) return std::nullopt;
  size_t k = static_cast<size_t>(it - 1 - lines_.begin());
  auto [begin, shownEnd] = lineCodePoints_[k];
  double x = line.origin.x;
  size_t unit = line.range.location;
  // Returns the UTF-16 index of the first glyph whose right edge is past p.x. Example: "ab" at 17
  // points, origin 0, p.x 10: a covers [0,8.5), so b's index is returned. An empty line runs no
  // step and gives none.
  for (size_t c = begin; c < shownEnd; ++c) {
    char32_t cp = (*codePoints_)[c];
    double a = TextMetrics::advance(cp, font_);
    // The right edge of the last glyph still belongs to it.
    if (p.x < x + a || c + 1 == shownEnd) return unit;
    x += a;
    unit += utf16Units(cp);
  }
  return std::nullopt;
}

TextRange TextRange::clampedTo(size_t textLength) const {
  size_t begin = std::min(location, textLength);
  // Example over 8 units: {5,10} becomes {5,3}, and {12,2} becomes {8,0}.
  size_t end = location + std::min(length, textLength - begin);
  return {begin, std::min(end, textLength) - begin};
}

AttributedText::AttributedText(std::string text) : text_(std::move(text)) {
  for (char32_t cp : decodeUtf8(text_)) length_ += utf16Units(cp);
}

void AttributedText::setAttributes(TextRange range, const TextAttributes& attributes) {
  range = range.clampedTo(length_);
  // Only non-empty ranges inside the text are stored, which the fills in spans() rely on.
  if (range.length == 0) return;
  settings_.push_back({range, attributes});
}

std::vector<AttributedText::Span> AttributedText::spans() const {
  std::vector<Span> out;
  if (length_ == 0) return out;
  // Which setting owns each code unit: the last one that covers it.
  std::vector<int> owner(length_, -1);
  for (size_t s = 0; s < settings_.size(); ++s) {
    const TextRange& r = settings_[s].range;
    std::fill(owner.begin() + static_cast<std::ptrdiff_t>(r.location),
              owner.begin() + static_cast<std::ptrdiff_t>(r.end()), static_cast<int>(s));
  }
  static const TextAttributes kNone;
  auto attrsOf = [&](int s) -> const TextAttributes& { return s < 0 ? kNone : settings_[static_cast<size_t>(s)].attributes; };
  size_t begin = 0;
  // i runs to length_ inclusive so the last span is pushed. Neighbours are compared by attribute
  // value, so two settings with equal attributes on [0,3) and [3,6) merge into one span {0,6}.
  for (size_t i = 1; i <= length_; ++i) {
    if (i < length_ && attrsOf(owner[i]) == attrsOf(owner[begin])) continue;
    out.push_back({{begin, i - begin}, attrsOf(owner[begin])});
    begin = i;
  }
  return out;
}

TextAttributes AttributedText::attributesAt(size_t index) const {
  for (auto it = settings_.rbegin(); it != settings_.rend(); ++it)
    if (it->range.contains(index)) return it->attributes;
  return {};
}

std::string utf16Substring(const std::string& text, TextRange range) {
  size_t unit = 0, n = text.size();
  size_t byteBegin = n, byteEnd = n;
  bool begun = false;
  Utf8Reader reader(text);
  for (char32_t cp = 0;;) {
    const size_t at = reader.offset();
    // Start and end bytes are the first code point boundaries at or past range.location and
    // range.end(), so a bound inside a surrogate pair moves past the pair. A location at or past
    // the text's end gives no start.
    if (!begun && unit >= range.location && at < n) {
      byteBegin = at;
      begun = true;
    }
    if (begun && unit >= range.end()) {
      byteEnd = at;
      break;
    }
    if (!reader.next(cp)) break;
    unit += utf16Units(cp);
  }
  if (!begun) return {};
  return text.substr(byteBegin, byteEnd - byteBegin);
}

TextRange utf16RangeOfBytes(const std::string& text, size_t byteBegin, size_t byteEnd) {
  size_t unit = 0, begin = 0;
  bool begun = false;
  // Only the bytes before byteEnd are read. begin is the UTF-16 count at the first boundary at or
  // past byteBegin, and the length runs from there to the cut end.
  Utf8Reader reader(std::string_view(text).substr(0, std::min(text.size(), byteEnd)));
  for (char32_t cp = 0;;) {
    if (!begun && reader.offset() >= byteBegin) {
      begin = unit;
      begun = true;
    }
    if (!reader.next(cp)) break;
    unit += utf16Units(cp);
  }
  // byteBegin lies past the cut text: the range is empty at its end.
  if (!begun) begin = unit;
  return {begin, unit - begin};
}

}  // namespace platform
