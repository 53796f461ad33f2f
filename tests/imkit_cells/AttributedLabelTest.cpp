// The label of chat texts: what it finds, how it shows it and what a tap
// on it reports.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "imkit/cells/LMAttributedLabel.h"
#include "platform/ui/Drawing.h"

namespace imkit {
namespace {

using platform::Color;
using platform::Point;
using platform::Rect;

constexpr uint64_t kLink = 32, kAnchor = 256, kMarkup = 1024, kPhone = 2048;
const Color kBlue = Color::rgba(0, 0, 1);

// A label as the text rows make it, in font 10 (narrow glyphs 5 wide,
// lines 12 high).
std::shared_ptr<LMAttributedLabel> makeLabel(const std::string& text, Rect frame = Rect(0, 0, 200, 60)) {
  auto label = std::make_shared<LMAttributedLabel>(frame);
  label->setFont(platform::Font::system(10));
  label->setNumberOfLines(0);
  label->setLineBreakMode(platform::LineBreakMode::WordWrap);
  label->setText(text);
  return label;
}

// A point over the character at UTF-16 `index` of the shown text, found
// the way a finger would: by trying the label's points.
std::optional<Point> pointOver(LMAttributedLabel& label, size_t index) {
  Rect b = label.bounds();
  for (double y = 0.5; y < b.height(); y += 1)
    for (double x = 0.5; x < b.width(); x += 1)
      if (label.characterIndexAtPoint({x, y}) == index) return Point{x, y};
  return std::nullopt;
}

std::optional<LMAttributedLabelClickedTextInfo> tapOn(LMAttributedLabel& label, const std::string& shownPart) {
  size_t at = label.text().find(shownPart);
  EXPECT_NE(at, std::string::npos) << shownPart;
  size_t unit = platform::utf16RangeOfBytes(label.text(), at, at).location;
  auto p = pointOver(label, unit);
  EXPECT_TRUE(p) << shownPart;
  return p ? label.textInfoAtPoint(*p) : std::nullopt;
}

std::vector<uint64_t> typesOf(const LMAttributedLabel& label) {
  std::vector<uint64_t> out;
  for (auto& r : label.attributedStrings()) out.push_back(r.type);
  return out;
}

LMAttributedLabelClickedTextInfo info(uint64_t type, std::optional<std::string> text) { return {type, text}; }

TEST(AttributedLabelTest, ANumberAndAnAddressAreTwoResultsThatTapAsTheirTexts) {
  auto label = makeLabel("call 13812345678 or www.brick.cn now");
  EXPECT_EQ(label->textCheckingTypes(), 2080u);
  EXPECT_EQ(typesOf(*label), (std::vector<uint64_t>{kPhone, kLink}));
  EXPECT_EQ(tapOn(*label, "13812345678"), info(kPhone, "13812345678"));
  EXPECT_EQ(tapOn(*label, "cn now"), info(kLink, "www.brick.cn"));
  EXPECT_EQ(tapOn(*label, "call"), std::nullopt);
  EXPECT_EQ(label->textRangeAtPoint(*pointOver(*label, 6)), (platform::TextRange{5, 11}));

  // Links and numbers are blue on the label's colour.
  auto spans = label->attributedText().spans();
  ASSERT_EQ(spans.size(), 5u);
  EXPECT_EQ(spans[1].range, (platform::TextRange{5, 11}));
  EXPECT_EQ(spans[1].attributes.foregroundColor, kBlue);
  EXPECT_FALSE(spans[2].attributes.foregroundColor);
  auto drawn = label->drawing().commandsOf(platform::DrawCommand::Kind::Text);
  ASSERT_GE(drawn.size(), 2u);
  EXPECT_EQ(drawn[0].text, "call ");
  EXPECT_EQ(drawn[0].color, Color::black());
  EXPECT_EQ(drawn[1].text, "13812345678");
  EXPECT_EQ(drawn[1].color, kBlue);
}

TEST(AttributedLabelTest, WithDetectionOffOrNoTypesNothingIsFoundOrReported) {
  auto label = makeLabel("13812345678 www.brick.cn");
  label->setText("13812345678 www.brick.cn", false);
  EXPECT_EQ(label->text(), "13812345678 www.brick.cn");
  EXPECT_TRUE(label->attributedStrings().empty());
  for (double x = 1; x < 120; x += 7) {
    EXPECT_EQ(label->textInfoAtPoint({x, 30}), std::nullopt);
    EXPECT_EQ(label->textRangeAtPoint({x, 30}), (platform::TextRange{0, 0}));
  }
  label->setText("13812345678 www.brick.cn");
  label->setTextCheckingTypes(kLink);
  EXPECT_EQ(typesOf(*label), (std::vector<uint64_t>{kLink}));
}

TEST(AttributedLabelTest, AnAnchorShowsItsPlainTextInBlueAndTapsAsItsLink) {
  auto label = makeLabel("see <a href=\"http://brick.cn/t/1\">the thread</a> or <A name=x>here</A>");
  EXPECT_EQ(label->text(), "see the thread or here");
  EXPECT_EQ(typesOf(*label), (std::vector<uint64_t>{kMarkup, kAnchor, kMarkup, kAnchor}));
  // The whole text is blue.
  auto spans = label->attributedText().spans();
  ASSERT_EQ(spans.size(), 1u);
  EXPECT_EQ(spans[0].attributes.foregroundColor, kBlue);
  EXPECT_EQ(tapOn(*label, "thread"), info(kAnchor, "http://brick.cn/t/1"));
  EXPECT_EQ(tapOn(*label, "here"), info(kAnchor, std::nullopt));  // no link in its markup
  EXPECT_EQ(tapOn(*label, "see"), std::nullopt);
}

TEST(AttributedLabelTest, TapsReadTheShownTextWhateverTheMarkupDecodesTo) {
  // Without an anchor the text is shown as it is, references and all.
  auto plain = makeLabel("tom &amp; jerry http://brick.cn/a&amp;b");
  EXPECT_EQ(plain->text(), "tom &amp; jerry http://brick.cn/a&amp;b");
  EXPECT_EQ(tapOn(*plain, "brick"), info(kLink, "http://brick.cn/a&amp;b"));

  // With one, everything is found in the plain text it is shown as: the
  // number after "&amp;" and the anchor taps exactly, never shifted.
  auto marked = makeLabel("&amp;&amp; 13812345678 <a href=\"http://x.cn\">x</a> www.brick.cn", Rect(0, 0, 300, 30));
  EXPECT_EQ(marked->text(), "&& 13812345678 x www.brick.cn");
  EXPECT_EQ(typesOf(*marked), (std::vector<uint64_t>{kPhone, kLink, kMarkup, kAnchor}));
  EXPECT_EQ(tapOn(*marked, "13812345678"), info(kPhone, "13812345678"));
  EXPECT_EQ(tapOn(*marked, "x www"), info(kAnchor, "http://x.cn"));
  EXPECT_EQ(tapOn(*marked, "cn"), info(kLink, "www.brick.cn"));
  // Every range lies within the shown text.
  size_t length = marked->attributedText().length();
  for (auto& r : marked->attributedStrings()) {
    if (r.type != kMarkup) {
      EXPECT_LE(r.range().end(), length);
    }
  }
}

TEST(AttributedLabelTest, OnlyTheShownLinesAndTheTextItselfTakeTaps) {
  // Five lines, two allowed, in a label taller than they are.
  auto label = makeLabel("13800000001\n13800000002\n13800000003\n13800000004\n13800000005", Rect(0, 0, 200, 100));
  label->setNumberOfLines(2);
  Rect text = label->textRect();
  EXPECT_EQ(text, Rect(0, 38, 55, 24));  // vertically centred
  EXPECT_EQ(label->textInfoAtPoint({10, 38 + 6}), info(kPhone, "13800000001"));
  EXPECT_EQ(label->textInfoAtPoint({10, 38 + 18}), info(kPhone, "13800000002"));
  EXPECT_EQ(label->textInfoAtPoint({10, 38 + 30}), std::nullopt);  // the third line is not shown

  // Centred text: above it, or beside it, is no character.
  auto centred = makeLabel("13812345678", Rect(0, 0, 200, 100));
  centred->setTextAlignment(platform::TextAlignment::Center);
  EXPECT_EQ(centred->textRect(), Rect(72.5, 44, 55, 12));
  EXPECT_EQ(centred->textInfoAtPoint({100, 20}), std::nullopt);
  EXPECT_EQ(centred->textInfoAtPoint({60, 50}), std::nullopt);
  EXPECT_EQ(centred->textInfoAtPoint({100, 50}), info(kPhone, "13812345678"));
  EXPECT_EQ(centred->characterIndexAtPoint({300, 50}), std::nullopt);  // outside the bounds
}

TEST(AttributedLabelTest, HighlightingTakesTheHighlightedAttributes) {
  auto label = makeLabel("www.brick.cn 13812345678");
  label->setTextHighlighted(true, *pointOver(*label, 2));
  EXPECT_EQ(label->rangeOfTextHighlighted(), (platform::TextRange{0, 12}));
  auto a = label->attributedText().attributesAt(0);
  EXPECT_EQ(a.foregroundColor, Color::rgba(0, 1, 0));
  EXPECT_EQ(a.underlineStyle, 1);
  EXPECT_EQ(label->attributedText().attributesAt(13).foregroundColor, kBlue);

  // With an attribute dictionary, highlights come from its highlighted twin.
  platform::TextAttributes blue;
  blue.foregroundColor = kBlue;
  LMAttributedLabel::AttributeDictionary blueLinks{{kLink, blue}, {kPhone, blue}};
  label->setAttributeDictionary(blueLinks);
  label->setHighlightedAttributeDictionary(blueLinks);
  EXPECT_EQ(label->attributedText().attributesAt(0).underlineStyle, 0);
  label->setTextHighlighted(false, {});
  EXPECT_EQ(label->rangeOfTextHighlighted(), (platform::TextRange{0, 0}));
}

TEST(AttributedLabelTest, AReceivedTextOfUnclosedAnchorsLaysOutAndTapsInLinearTime) {
  std::string text;
  for (int i = 0; i < 2500; ++i) text += "<a";
  text += " 13812345678";
  auto label = makeLabel(text, Rect(0, 0, 160, 2000));
  EXPECT_EQ(label->text(), text);  // no anchor: shown as received
  EXPECT_EQ(typesOf(*label), (std::vector<uint64_t>{kPhone}));
  auto lines = platform::TextMetrics::layout(text, label->font(), 160);
  ASSERT_GT(lines.lines().size(), 50u);
  const auto& last = lines.lines().back();
  Rect r = label->textRect();
  // The number ends the last line.
  EXPECT_EQ(label->textInfoAtPoint({last.origin.x + last.width - 2, r.y() + last.origin.y - 2}),
            info(kPhone, "13812345678"));
  EXPECT_EQ(label->textInfoAtPoint({5, r.y() + 5}), std::nullopt);
}

}  // namespace
}  // namespace imkit
