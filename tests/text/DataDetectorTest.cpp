// Links and phone numbers the detector finds, and what it leaves alone.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/text/DataDetector.h"

namespace platform {
namespace {

// One match as the detector's type and the text it covers; the defaulted equality lets a case's
// expected list be checked in order with one EXPECT_EQ.
struct Found {
  uint64_t type;
  std::string text;
  bool operator==(const Found&) const = default;
};
// Lets gtest print a failing match as "type:text" instead of raw bytes.
void PrintTo(const Found& f, std::ostream* os) { *os << f.type << ":" << f.text; }

// The detector of the chat labels: Unicode word boundaries on.
class WordDetector : public DataDetector {
 public:
  using DataDetector::DataDetector;
  // This option is the only change from DataDetector; the test on Chinese text below shows a plain
  // detector finds no number that is glued to Chinese characters.
  uint64_t options() const override { return RegularExpression::kUseUnicodeWordBoundaries; }
};

// Ranges count UTF-16 units, not bytes, so each one is cut back out of the text with
// utf16Substring.
std::vector<Found> detect(const DataDetector& d, const std::string& text) {
  std::vector<Found> out;
  for (auto& r : d.matches(text)) out.push_back({r.type, utf16Substring(text, r.range())});
  return out;
}

constexpr uint64_t kLink = kTextCheckingTypeLink;
constexpr uint64_t kPhone = kTextCheckingTypePhoneNumber;

TEST(DataDetectorTest, FindsTheDocumentedLinkAndNumberForms) {
  WordDetector d(kLink | kPhone);
  ASSERT_TRUE(d.valid());
  struct Case {
    std::string text;
    std::vector<Found> found;
  };
  // A closing "." is trimmed, mail addresses and dotted words are no links, and dates, times, six
  // digits or digits inside a word are no numbers. A number inside a link stays part of the link,
  // and a later bare copy of it is found on its own.
  std::vector<Case> cases = {
      {"看这个http://example.com/a?b=1#c，好吗", {{kLink, "http://example.com/a?b=1#c"}}},
      {"HTTPS://Example.COM/x.", {{kLink, "HTTPS://Example.COM/x"}}},
      {"go to www.brick.cn:8080/p today", {{kLink, "www.brick.cn:8080/p"}}},
      {"(see brick.com)", {{kLink, "brick.com"}}},
      {"mail bob@brick.com", {}},
      {"a.b.c and file.txt", {}},
      {"电话13812345678吧", {{kPhone, "13812345678"}}},
      {"call 138 1234 5678, or 0755-12345678.", {{kPhone, "138 1234 5678"}, {kPhone, "0755-12345678"}}},
      {"+86 13812345678 and 400-123-4567", {{kPhone, "+86 13812345678"}, {kPhone, "400-123-4567"}}},
      {"room 1234567", {{kPhone, "1234567"}}},
      {"on 2015-06-01 at 12:30, id abc13812345678, 123456", {}},
      {"http://x.com/13812345678 then 13812345678",
       {{kLink, "http://x.com/13812345678"}, {kPhone, "13812345678"}}},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(detect(d, c.text), c.found);
  }
}

TEST(DataDetectorTest, LooksOnlyForTheTypesAskedFor) {
  std::string text = "www.brick.cn 13812345678";
  EXPECT_EQ(detect(WordDetector(kLink), text), (std::vector<Found>{{kLink, "www.brick.cn"}}));
  EXPECT_EQ(detect(WordDetector(kPhone), text), (std::vector<Found>{{kPhone, "13812345678"}}));
  // With no types asked for, nothing is found.
  EXPECT_TRUE(detect(WordDetector(0), text).empty());
}

TEST(DataDetectorTest, WithoutUnicodeWordBoundariesANumberInChineseTextIsNotAlone) {
  EXPECT_TRUE(detect(DataDetector(kPhone), "电话13812345678吧").empty());
  EXPECT_EQ(detect(WordDetector(kPhone), "电话13812345678吧").size(), 1u);
}

TEST(DataDetectorTest, RangesAreUtf16Units) {
  WordDetector d(kLink | kPhone);
  auto found = d.matches("😀😀 www.brick.cn");
  ASSERT_EQ(found.size(), 1u);
  // Each emoji is two UTF-16 units, so "😀😀 " is 5 units and the 12-unit link starts at 5.
  EXPECT_EQ(found[0].range(), (TextRange{5, 12}));
}

TEST(RegularExpressionTest, MatchesCarryTheirGroupsAndBadPatternsAreRefused) {
  auto re = RegularExpression::make("(a)|(b)", RegularExpression::kCaseInsensitive);
  ASSERT_TRUE(re);
  auto m = re->matches("xAb");
  ASSERT_EQ(m.size(), 2u);
  // Each match lists the whole match first, then one range per group; a group that took no part is
  // {kTextNotFound, 0}. In "xAb", "A" at 1 fills group 1 (case ignored) and "b" at 2 fills group
  // 2.
  EXPECT_EQ(m[0].ranges, (std::vector<TextRange>{{1, 1}, {1, 1}, {kTextNotFound, 0}}));
  EXPECT_EQ(m[1].ranges, (std::vector<TextRange>{{2, 1}, {kTextNotFound, 0}, {2, 1}}));
  std::string error;
  EXPECT_FALSE(RegularExpression::make("(unclosed", 0, &error));
  EXPECT_FALSE(error.empty());
  // The cut-short lead byte E4 becomes one U+FFFD, written as EF BF BD.
  EXPECT_EQ(wellFormedUtf8("a\xE4z"), "a\xEF\xBF\xBDz");
}

}  // namespace
}  // namespace platform
