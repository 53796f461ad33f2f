// Line layouts, hit tests and attributed text of the one text model.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "platform/ui/Label.h"
#include "platform/ui/TextMetrics.h"

namespace platform::testing {
namespace {

// Font 10: narrow code points 5 wide, wide ones 10; lines 12 high with the
// baseline 10 below their top.
const Font kFont = Font::system(10);

// A comparable snapshot of one laid-out line: its text, UTF-16 range, origin x, baseline y and
// width, so that a whole layout can be checked against a list with a single EXPECT_EQ.
struct LineView {
  std::string text;
  TextRange range;
  double x;
  double baseline;
  double width;
  bool operator==(const LineView&) const = default;
};
// Gives failing LineView values a readable form in gtest messages, showing the range as
// [location,length).
void PrintTo(const LineView& l, std::ostream* os) {
  *os << "{" << l.text << " [" << l.range.location << "," << l.range.length << ") x" << l.x << " y" << l.baseline
      << " w" << l.width << "}";
}

// Walks the layout's lines by index, since lineText takes the index, and stores each origin.y as
// the baseline.
std::vector<LineView> linesOf(const TextLayout& layout) {
  std::vector<LineView> out;
  for (size_t k = 0; k < layout.lines().size(); ++k) {
    const TextLine& l = layout.lines()[k];
    out.push_back({layout.lineText(k), l.range, l.origin.x, l.origin.y, l.width});
  }
  return out;
}

TEST(TextLayoutTest, LinesCarryTheirUtf16RangesOriginsAndWidths) {
  struct Case {
    const char* name;
    std::string text;
    double width;
    WrapMode mode;
    int maxLines;
    TextLayout::Alignment alignment;
    std::vector<LineView> lines;
  };
  using A = TextLayout::Alignment;
  // Width 0 leaves lines unbounded. Baselines step by the line height: 10, 22, 34. For "ab cdefg"
  // at width 20, "ab " spans units 0 to 3, but its trailing blank adds no width (10). "cdefg" is
  // 25 wide, so it breaks after "cdef" (20). Centred: "ab" at width 40 sits at x (40 − 10) / 2 =
  // 15. Right-aligned with width 0: "ab" sits at 20 − 10 = 10 inside the 20-wide "abcd".
  std::vector<Case> cases = {
      {"line break kept in the range", "ab cd\nef", 0, WrapMode::Word, 0, A::Left,
       {{"ab cd", {0, 6}, 0, 10, 25}, {"ef", {6, 2}, 0, 22, 10}}},
      {"words: the blank hangs at the line's end", "ab cdefg", 20, WrapMode::Word, 0, A::Left,
       {{"ab", {0, 3}, 0, 10, 10}, {"cdef", {3, 4}, 0, 22, 20}, {"g", {7, 1}, 0, 34, 5}}},
      {"characters: break where the line is full", "ab cdefg", 20, WrapMode::Character, 0, A::Left,
       {{"ab c", {0, 4}, 0, 10, 20}, {"defg", {4, 4}, 0, 22, 20}}},
      {"an emoji is two code units", "a😀b\n矿", 0, WrapMode::Word, 0, A::Left,
       {{"a😀b", {0, 5}, 0, 10, 20}, {"矿", {5, 1}, 0, 22, 10}}},
      {"line limit", "ab cd ef gh", 20, WrapMode::Word, 2, A::Left,
       {{"ab", {0, 3}, 0, 10, 10}, {"cd", {3, 3}, 0, 22, 10}}},
      {"centred within the width", "ab\nabcd", 40, WrapMode::Word, 0, A::Center,
       {{"ab", {0, 3}, 15, 10, 10}, {"abcd", {3, 4}, 10, 22, 20}}},
      {"right-aligned within the widest line", "ab\nabcd", 0, WrapMode::Word, 0, A::Right,
       {{"ab", {0, 3}, 10, 10, 10}, {"abcd", {3, 4}, 0, 22, 20}}},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto layout = TextMetrics::layout(c.text, kFont, c.width, c.mode, c.maxLines, c.alignment);
    EXPECT_EQ(linesOf(layout), c.lines);
    // The layout's size is what measuring the same text gives.
    if (c.alignment == A::Left) {
      EXPECT_EQ(layout.size(), TextMetrics::measure(c.text, kFont, c.width, c.maxLines, c.mode));
    }
  }
}

TEST(TextLayoutTest, TheCharacterUnderAPointIsTheGlyphWhoseBoxHoldsIt) {
  // "a😀b" on line 1 (x 0-5, 5-15, 15-20), "矿工" on line 2 (y 12-24).
  auto layout = TextMetrics::layout("a😀b\n矿工", kFont, 0);
  struct Case {
    Point p;
    std::optional<size_t> index;
  };
  // After the newline at unit 4, 矿 is unit 5 and 工 is unit 6. x 12 falls in 工's box (10 to 20) on
  // the second line. x 15 on the first line starts 'b', which follows the emoji's two units 1 to
  // 2.
  std::vector<Case> cases = {
      {{1, 5}, 0},             {{5, 5}, 1},  {{14.9, 5}, 1}, {{15, 5}, 3},
      {{20, 5}, 3},            // the right edge still belongs to the last glyph
      {{21, 5}, std::nullopt},  // beside the line's glyphs
      {{12, 13}, 6},           {{3, 23}, 5},
      {{3, -1}, std::nullopt},  // above the first line
      {{3, 25}, std::nullopt},  // below the last line
  };
  for (auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << "(" << c.p.x << "," << c.p.y << ")");
    EXPECT_EQ(layout.characterIndexAt(c.p), c.index);
  }
  // An empty layout has no glyphs, so no point maps to a character.
  EXPECT_EQ(TextMetrics::layout("", kFont, 0).characterIndexAt({0, 0}), std::nullopt);
}

TEST(TextLayoutTest, LaterAttributesWinWhereTheyOverlap) {
  AttributedText text("hello world");
  TextAttributes red, blue;
  red.foregroundColor = Color::rgba(1, 0, 0);
  blue.foregroundColor = Color::rgba(0, 0, 1);
  blue.underlineStyle = 1;
  text.setAttributes({0, 5}, red);
  text.setAttributes({3, 5}, blue);
  text.setAttributes({9, 100}, red);  // cut to the text
  // Blue overrides red from unit 3, so red keeps only 0 to 3. Unit 8 lies between blue's end and
  // the last red, so it gets empty attributes. Red from 9 is cut to the 11-unit text, leaving
  // length 2.
  EXPECT_EQ(text.spans(), (std::vector<AttributedText::Span>{
                              {{0, 3}, red}, {{3, 5}, blue}, {{8, 1}, {}}, {{9, 2}, red}}));
  EXPECT_EQ(text.attributesAt(4), blue);
}

TEST(TextLayoutTest, Utf16PositionsOverUtf8Text) {
  // In bytes, 矿 is 0 to 2, 'a' is 3, the emoji is 4 to 7 and 'b' is 8. So bytes 3 to 8 map to
  // units 1 to 4, a range of length 3.
  std::string text = "矿a😀b";  // units: 矿 0, a 1, 😀 2-3, b 4
  EXPECT_EQ(utf16Substring(text, {1, 3}), "a😀");
  EXPECT_EQ(utf16Substring(text, {4, 10}), "b");
  EXPECT_EQ(utf16Substring(text, {9, 1}), "");
  EXPECT_EQ(utf16RangeOfBytes(text, 3, 8), (TextRange{1, 3}));
  // clampedTo keeps the range inside the length. {3,10} shortens to end at 5, and a location past
  // the end moves to 5 with length 0.
  EXPECT_EQ((TextRange{3, 10}.clampedTo(5)), (TextRange{3, 2}));
  EXPECT_EQ((TextRange{7, 1}.clampedTo(5)), (TextRange{5, 0}));
}

TEST(TextLayoutTest, CharacterWrappingLabelsMeasureByCharacters) {
  Label label;
  label.setFont(kFont);
  label.setNumberOfLines(0);
  label.setText("ab cdefg");
  // Word wrap at width 20 gives three 12-high lines ("ab", "cdef", "g"), so the height is 36.
  // Character wrap fills "ab c" and "defg", two lines, so the height is 24.
  EXPECT_EQ(label.sizeThatFits({20, 0}), (Size{20, 36}));
  label.setLineBreakMode(LineBreakMode::CharWrap);
  EXPECT_EQ(label.sizeThatFits({20, 0}), (Size{20, 24}));
}

}  // namespace
}  // namespace platform::testing
