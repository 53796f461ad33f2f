// Ill-formed UTF-8 reads the same in every text path: the code point
// helpers, the counts of the text model, the layout, the link detector and
// URL decoding all see one U+FFFD per maximal ill-formed part.
#include <gtest/gtest.h>

#include <string>

#include "platform/core/TextMetrics.h"
#include "platform/core/Url.h"
#include "platform/core/Utf8.h"
#include "platform/text/DataDetector.h"
#include "platform/ui/TextMetrics.h"

namespace platform {
namespace {

struct Row {
  const char* name;
  std::string bytes;
  std::u32string codePoints;
};

const std::vector<Row>& rows() {
  static const std::vector<Row> kRows = {
      {"well-formed text", "a矿😀", U"a矿😀"},
      {"a two-byte lead before an ASCII letter", "\xC3" "A", U"\uFFFD" "A"},
      {"a three-byte start cut by ASCII", "\xE4\xB8" "AB", U"\uFFFD" "AB"},
      {"an overlong slash", "\xC0\xAF", U"\uFFFD\uFFFD"},
      {"an encoded lone surrogate", "\xED\xA0\x80", U"\uFFFD\uFFFD\uFFFD"},
      {"a value past U+10FFFF", "\xF4\x90\x80\x80", U"\uFFFD\uFFFD\uFFFD\uFFFD"},
      {"a sequence cut at the end", "ab\xF0\x9F\x98", U"ab\uFFFD"},
      {"a stray continuation byte", "x\x80y", U"x\uFFFDy"},
  };
  return kRows;
}

// ASCII runs are checked a word at a time, before and after other code points:
// an ill-formed part is found wherever it falls against the words.
TEST(Utf8Test, LongTextsAreIllFormedWhereverTheBadPartFalls) {
  for (size_t at = 0; at <= 20; ++at) {
    SCOPED_TRACE(at);
    const std::string ascii(20, 'a');
    std::string text = ascii;
    text.insert(at, "矿");
    EXPECT_TRUE(isValidUtf8(text));
    for (const char* bad : {"\x80", "\xE7\x9F", "\xC0\xAF", "\xFF"}) {
      text = ascii;
      text.insert(at, bad);
      EXPECT_FALSE(isValidUtf8(text)) << "bad part at " << at;
      text.insert(0, "矿");  // not ASCII from the start
      EXPECT_FALSE(isValidUtf8(text)) << "bad part after a code point, at " << at;
    }
  }
}

size_t utf16UnitsOf(const std::u32string& cps) {
  size_t n = 0;
  for (char32_t cp : cps) n += cp > 0xFFFF ? 2 : 1;
  return n;
}

TEST(Utf8Test, EveryTextPathReadsIllFormedBytesAsOneReplacementPerPart) {
  const Font font = Font::system(10);
  const DataDetector links(kTextCheckingTypeLink);
  for (const Row& row : rows()) {
    SCOPED_TRACE(row.name);
    const bool wellFormed = row.codePoints.find(U'\uFFFD') == std::u32string::npos;
    const std::string valid = encodeUtf8(row.codePoints);
    const size_t units = utf16UnitsOf(row.codePoints);

    // The helper itself.
    EXPECT_EQ(decodeUtf8(row.bytes), row.codePoints);
    EXPECT_EQ(codePointCount(row.bytes), row.codePoints.size());
    EXPECT_EQ(utf8ToUtf16(row.bytes).size(), units);
    EXPECT_EQ(isValidUtf8(row.bytes), wellFormed);
    EXPECT_EQ(validUtf8(row.bytes), valid);

    // ICU's own conversion (lengths, cuts) agrees with the helper.
    EXPECT_EQ(utf16Length(row.bytes), units);
    EXPECT_EQ(codePointPrefix(row.bytes, row.codePoints.size() - 1),
              encodeUtf8(row.codePoints.substr(0, row.codePoints.size() - 1)));

    // The text model: widths, lengths, ranges and lines.
    double width = 0;
    for (char32_t cp : row.codePoints) width += TextMetrics::advance(cp, font);
    EXPECT_DOUBLE_EQ(TextMetrics::lineWidth(row.bytes, font), width);
    EXPECT_EQ(AttributedText(row.bytes).length(), units);
    EXPECT_EQ(utf16RangeOfBytes(row.bytes, 0, row.bytes.size()), (TextRange{0, units}));
    EXPECT_EQ(utf16Substring(row.bytes + "|", {units, 1}), "|");
    const TextLayout layout = TextMetrics::layout(row.bytes, font, 0);
    ASSERT_EQ(layout.lines().size(), 1u);
    EXPECT_EQ(layout.lines()[0].range, (TextRange{0, units}));
    EXPECT_EQ(layout.lineText(0), valid);

    // The link detector: ranges after the text, the closing "." trimmed.
    const auto found = links.matches(row.bytes + " http://a.cn/x.");
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].range(), (TextRange{units + 1, 13}));

    // Strict URL decoding refuses what is not well formed.
    EXPECT_EQ(percentDecode(percentEscape(row.bytes, [](unsigned char) { return false; })).has_value(),
              wellFormed);
  }
}

TEST(Utf8Test, EncodingWritesOnlyScalarValuesAndPrefixesEndOnBoundaries) {
  EXPECT_EQ(encodeUtf8(U"a\U0010FFFF"), "a\xF4\x8F\xBF\xBF");
  EXPECT_EQ(encodeUtf8(std::u32string{U'a', char32_t{0xD800}, char32_t{0x110000}}), "a\xEF\xBF\xBD\xEF\xBF\xBD");

  struct Cut {
    std::string text;
    size_t maxBytes;
    std::string prefix;
  };
  const Cut cuts[] = {
      {"ab矿", 4, "ab"},          // the 3-byte character does not fit
      {"ab矿", 5, "ab矿"},        // it fits exactly
      {"a\xE4\xB8" "b", 2, "a"},  // an ill-formed part is cut whole
      {"a\xE4\xB8" "b", 3, "a\xE4\xB8"},
      {"abc", 9, "abc"},
  };
  for (const Cut& c : cuts) EXPECT_EQ(utf8PrefixOfBytes(c.text, c.maxBytes), c.prefix) << c.text << " " << c.maxBytes;
}

// What reaches a terminal: controls as visible escapes, each broken part as
// the one U+FFFD the reader makes of it, every other character as it is;
// already visible text unchanged.
TEST(Utf8Test, VisibleTextEscapesControlsAndShowsBrokenPartsAsReplacements) {
  struct Case {
    const char* what;
    std::string text;
    std::string kept;     // line breaks kept
    std::string oneLine;  // line breaks escaped
  };
  const Case cases[] = {
      {"Chinese text, emoji and a line break", "砖趣😀\n第二行", "砖趣😀\n第二行", R"(砖趣😀\n第二行)"},
      {"clear screen and a window title", "\x1B[2J\x1B]0;t\x07", R"(\x1B[2J\x1B]0;t\x07)", R"(\x1B[2J\x1B]0;t\x07)"},
      {"NUL, tab, CR and DEL", std::string("a\0b\tc\rd\x7F", 8), R"(a\x00b\x09c\x0Dd\x7F)", R"(a\x00b\x09c\x0Dd\x7F)"},
      {"C1 controls as code points", "\xC2\x80\xC2\x9B" "1m\xC2\x9F\xC2\xA0", R"(\u0080\u009B1m\u009F)" "\xC2\xA0",
       R"(\u0080\u009B1m\u009F)" "\xC2\xA0"},
      {"a lone C1 byte and a cut-short character", "a\x9B" "b\xE4\xB8", "a\uFFFDb\uFFFD", "a\uFFFDb\uFFFD"},
      {"an overlong form: two broken parts", "\xC0\xAF" "x\xFF", "\uFFFD\uFFFDx\uFFFD", "\uFFFD\uFFFDx\uFFFD"},
      {"U+FFFD written in the text", "\xEF\xBF\xBD", "\xEF\xBF\xBD", "\xEF\xBF\xBD"},
      {"backslashes stay", R"(a\x1B)", R"(a\x1B)", R"(a\x1B)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(visibleText(c.text), c.kept);
    EXPECT_EQ(visibleText(c.text, LineBreaks::Escape), c.oneLine);
    EXPECT_EQ(visibleText(c.kept), c.kept) << "visible text passes unchanged";
  }
}

}  // namespace
}  // namespace platform
