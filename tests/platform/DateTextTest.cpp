#include "platform/core/DateText.h"
#include "platform/core/TextMetrics.h"

#include <gtest/gtest.h>

#include "platform/core/Device.h"

using namespace platform;

namespace {

struct InZone {
  explicit InZone(const char* zone) : saved(Device::current()) {
    auto p = saved;
    p.timeZone = zone;
    Device::setCurrent(p);
  }
  ~InZone() { Device::setCurrent(saved); }
  DeviceProfile saved;
};

int64_t millis(WallTime t) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(t.time_since_epoch()).count();
}

TEST(DateTextTest, ServiceTimesAreReadInTheDeviceZone) {
  InZone zone("Asia/Shanghai");
  // 2015-03-01 12:30:45.123 in UTC+8 is 04:30:45.123 UTC.
  auto t = parseDate("2015-03-01 12:30:45.123");
  ASSERT_TRUE(t);
  EXPECT_EQ(millis(*t), 1425184245123);
  EXPECT_EQ(formatDate(*t), "2015-03-01 12:30:45.123");
  // A one-digit fraction, as some replies carry it, still reads.
  auto short_ = parseDate("2015-03-01 12:30:45.1");
  ASSERT_TRUE(short_);
  EXPECT_EQ(millis(*short_) % 1000, 100);
  {
    InZone utc("UTC");
    EXPECT_EQ(formatDate(*t), "2015-03-01 04:30:45.123");
  }
}

TEST(DateTextTest, MalformedTimesAreRefused) {
  InZone zone("UTC");
  for (const char* bad : {"", "2015-03-01", "2015-13-01 00:00:00.000", "2015-02-30 00:00:00.000",
                          "2015-03-01 25:00:00.000", "2015-03-01 12:30:45.123 extra", "刚刚"})
    EXPECT_FALSE(parseDate(bad)) << bad;
  EXPECT_TRUE(parseDate("12:05", "HH:mm"));
}

// The last column: the byte offset of the last character (what a Backspace
// takes back).
TEST(DateTextTest, TextLengthsCountUtf16UnitsAndGraphemes) {
  struct Case { const char* text; size_t utf16; size_t graphemes; size_t lastStart; } cases[] = {
      {"", 0, 0, 0},
      {"abc", 3, 3, 2},
      {"砖趣", 2, 2, 3},
      {"😀", 2, 1, 0},                      // one character outside the BMP
      {"👍🏽", 4, 1, 0},                      // emoji with a skin-tone modifier
      {"e👍🏽", 5, 2, 1},
      {"e\xCC\x81", 2, 1, 0},              // e + combining acute accent
      {"ae\xCC\xA3\xCC\x82", 4, 2, 1},      // e + two combining marks
      {"👨‍👩‍👧", 8, 1, 0},                     // a family joined with zero-width joiners
      {"a👨‍👩‍👧", 9, 2, 1},
      {"🇨🇳🇯🇵", 8, 2, 8},                    // two flags: pairs of regional indicators
      {"\xFF" "a", 2, 2, 1},               // an invalid byte counts as one character
      {"a\xFF", 2, 2, 1},
      {"截\xE6\x88", 2, 2, 3},              // a character cut short: one U+FFFD
  };
  for (const auto& c : cases) {
    EXPECT_EQ(utf16Length(c.text), c.utf16) << c.text;
    EXPECT_EQ(graphemeCount(c.text), c.graphemes) << c.text;
    EXPECT_EQ(lastGraphemeStart(c.text), c.lastStart) << c.text;
  }
}

TEST(DateTextTest, CutsAndSplicesByUtf16UnitsNeverSplitACharacter) {
  struct Prefix { const char* text; size_t units; const char* out; } prefixes[] = {
      {"abc", 5, "abc"},
      {"abc", 2, "ab"},
      {"a😀b", 2, "a"},     // the pair would be cut: it goes whole
      {"a😀b", 3, "a😀"},
      {"砖趣", 0, ""},
  };
  for (const auto& c : prefixes) EXPECT_EQ(utf16Prefix(c.text, c.units), c.out) << c.text << " " << c.units;

  struct Points { const char* text; size_t count; const char* out; } points[] = {
      {"a😀b", 2, "a😀"},
      {"砖趣世界", 3, "砖趣世"},
      {"ab", 5, "ab"},
  };
  for (const auto& c : points) EXPECT_EQ(codePointPrefix(c.text, c.count), c.out) << c.text << " " << c.count;

  struct Splice { const char* text; size_t at, length; const char* with; const char* out; } splices[] = {
      {"abc", 1, 1, "XY", "aXYc"},
      {"abc", 3, 0, "d", "abcd"},
      {"abc", 9, 4, "d", "abcd"},        // a range past the end is cut to the text
      {"😀b", 1, 0, "x", "😀xb"},        // a bound inside the pair moves to its end
      {"a😀b", 1, 1, "", "ab"},          // so does an end inside it
  };
  for (const auto& c : splices)
    EXPECT_EQ(replacingUtf16Range(c.text, c.at, c.length, c.with), c.out) << c.text << " " << c.at << "+" << c.length;
}

}  // namespace
