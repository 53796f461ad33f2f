// Font and TextMetrics: the one deterministic text measuring model of the
// platform. Every size that depends on text (labels, buttons, size-to-fit,
// bounding rectangles, line layouts and hit tests) comes from here, so tests
// can compute the expected sizes by the same rules:
//
//   - a "wide" code point (CJK ideographs and symbols, Hangul, kana,
//     full-width forms, emoji) is 1.0 x the point size wide;
//   - every other code point is 0.5 x the point size wide (bold: 0.55 x);
//   - a line is 1.2 x the point size high: 1.0 x above its baseline
//     (ascent), 0.2 x below (descent);
//   - word wrapping breaks at "\n", else before the word (a run of narrow
//     non-blank code points) or the wide code point that would overflow;
//     a word longer than the width is broken where it overflows; blanks at
//     the end of a wrapped line take no room;
//   - character wrapping breaks at "\n", else before the code point that
//     would overflow;
//   - sizes are rounded up to whole points.
//
// Text positions: ranges and indexes into text are in UTF-16 code units
// (what text ranges index on the platform), over UTF-8 strings.
//
// Thread safety: pure functions and values.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/core/Utf8.h"
#include "platform/image/Color.h"
#include "platform/image/Geometry.h"

namespace platform {

struct Font {
  std::string name = "System";
  double pointSize = 17;
  bool bold = false;

  bool operator==(const Font&) const = default;
  static Font system(double size) { return {"System", size, false}; }
  static Font boldSystem(double size) { return {"System-Bold", size, true}; }
  static Font named(const std::string& name, double size) {
    return {name, size, name.find("Bold") != std::string::npos};
  }
  Font withSize(double size) const { return {name, size, bold}; }
  double lineHeight() const { return pointSize * 1.2; }
  double ascent() const { return pointSize; }
  double descent() const { return pointSize * 0.2; }
  std::string describe() const;
};

// A range of UTF-16 code units.
struct TextRange {
  size_t location = 0;
  size_t length = 0;

  bool operator==(const TextRange&) const = default;
  size_t end() const { return location + length; }
  bool contains(size_t index) const { return index >= location && index < location + length; }
  // This range cut to [0, textLength).
  TextRange clampedTo(size_t textLength) const;
};

// Attributes of a stretch of text (a bar's title, a run of attributed
// text). Unset fields leave what the text's owner draws by default.
struct TextAttributes {
  std::optional<Color> foregroundColor;
  std::optional<Font> font;
  // 0 none, 1 single line.
  int underlineStyle = 0;
  std::optional<Color> underlineColor;

  bool operator==(const TextAttributes&) const = default;
};

// Text with attributes over UTF-16 ranges. setAttributes() gives a range
// exactly the attributes given (what was there before in that range goes),
// so later settings win where they overlap.
class AttributedText {
 public:
  AttributedText() = default;
  explicit AttributedText(std::string text);

  const std::string& text() const { return text_; }
  // Length in UTF-16 code units.
  size_t length() const { return length_; }
  // Gives `range` (cut to the text) exactly `attributes`.
  void setAttributes(TextRange range, const TextAttributes& attributes);

  // A stretch of text with one set of attributes; the spans of a text
  // cover it whole, in order, with no two neighbours alike.
  struct Span {
    TextRange range;
    TextAttributes attributes;
    bool operator==(const Span&) const = default;
  };
  std::vector<Span> spans() const;
  TextAttributes attributesAt(size_t index) const;

 private:
  std::string text_;
  size_t length_ = 0;
  std::vector<Span> settings_;  // in the order they were made
};

enum class WrapMode { Word, Character };

// One line of a TextLayout.
struct TextLine {
  // The line's code units, trailing blanks and its line break included.
  TextRange range;
  // The baseline's left end, in the layout's coordinates (y down, the
  // first line's top at 0).
  Point origin;
  // Typographic width of what the line shows (trailing blanks excluded).
  double width = 0;
  double ascent = 0;
  double descent = 0;
  double top() const { return origin.y - ascent; }
  double bottom() const { return origin.y + descent; }
};

// The lines of one text in one font, wrapped within a width. Lines are
// aligned within the layout's width: the given width when wrapping, else
// the widest line.
class TextLayout {
 public:
  enum class Alignment { Left, Center, Right };

  TextLayout() = default;
  const std::vector<TextLine>& lines() const { return lines_; }
  // The widest line and the lines' total height, rounded up.
  Size size() const { return size_; }
  // The visible text of a line (trailing blanks and line break dropped).
  std::string lineText(size_t line) const;
  // The UTF-16 index of the character under `p` (layout coordinates), or
  // none: a point above or below every line, or beside a line's glyphs,
  // is over no character. Logarithmic in the number of lines, linear in
  // the length of the line hit.
  std::optional<size_t> characterIndexAt(Point p) const;

 private:
  friend class TextMetrics;
  std::shared_ptr<const std::u32string> codePoints_;
  // Per line: its first code point and the end of its shown code points.
  std::vector<std::pair<size_t, size_t>> lineCodePoints_;
  std::vector<TextLine> lines_;
  Font font_;
  Size size_;
};

class TextMetrics {
 public:
  // Width of one code point in `font`.
  static double advance(char32_t cp, const Font& font);
  static bool isWide(char32_t cp);
  // Width of a single line (newlines count as nothing), not rounded.
  static double lineWidth(const std::string& text, const Font& font);
  // The lines `text` breaks into within `maxWidth` (no limit when <= 0).
  static std::vector<std::string> wrap(const std::string& text, const Font& font, double maxWidth,
                                       WrapMode mode = WrapMode::Word);
  // Size of `text` in `font` wrapped within `maxWidth` (<= 0: no wrapping
  // except at "\n"), keeping at most `maxLines` lines (0: all), rounded up.
  static Size measure(const std::string& text, const Font& font, double maxWidth = 0, int maxLines = 0,
                      WrapMode mode = WrapMode::Word);
  // The line layout of `text`: wrapped within `maxWidth` (<= 0: only at
  // "\n"), at most `maxLines` lines (0: all). Linear in the text's length.
  static TextLayout layout(const std::string& text, const Font& font, double maxWidth, WrapMode mode = WrapMode::Word,
                           int maxLines = 0, TextLayout::Alignment alignment = TextLayout::Alignment::Left);
};

// UTF-16 positions in UTF-8 text, read by platform/core/Utf8.h (decoding
// into code points and back is there; UTF-16 lengths:
// platform/core/TextMetrics.h).
// The UTF-8 text of the UTF-16 range `range` of `text` (cut to the text; a
// bound inside a surrogate pair moves to the pair's end).
std::string utf16Substring(const std::string& text, TextRange range);
// The UTF-16 range of the UTF-8 byte range [byteBegin, byteEnd) of `text`.
TextRange utf16RangeOfBytes(const std::string& text, size_t byteBegin, size_t byteEnd);

}  // namespace platform
