// The unread badge: what numbers show, where the badge hangs on its parent,
// and what it draws.
#include <gmock/gmock.h>

#include <cmath>

#include "imkit/list/LMMessageBubbleTipView.h"
#include "platform/ui/Drawing.h"
#include "tests/ui/UiFixture.h"

namespace imkit {
namespace {

using platform::Rect;

class BadgeTest : public platform::testing::UiTest {};

TEST_F(BadgeTest, NumbersShowUpToNinetyNineThenDotsAndHideAtZeroOrLess) {
  struct Case {
    int number;
    bool hidden;
    std::string text;  // after a first "5"
  };
  for (const auto& c : std::vector<Case>{{1, false, "1"},
                                         {99, false, "99"},
                                         {100, false, "\u00B7\u00B7\u00B7"},
                                         {12345, false, "\u00B7\u00B7\u00B7"},
                                         {0, true, "5"},
                                         {-3, true, "5"}}) {
    SCOPED_TRACE(c.number);
    auto parent = std::make_shared<platform::View>(Rect(0, 0, 42, 42));
    auto badge = LMMessageBubbleTipView::initWithParentView(parent, 1);
    badge->setBubbleTipNumber(5);
    badge->setBubbleTipNumber(c.number);
    EXPECT_EQ(badge->isHidden(), c.hidden);
    EXPECT_EQ(badge->bubbleTipText().value_or(""), c.text);
    EXPECT_EQ(badge->superview(), parent);
  }
  // A hidden badge shows again with the next text.
  auto badge = std::make_shared<LMMessageBubbleTipView>();
  badge->setBubbleTipNumber(0);
  EXPECT_TRUE(badge->isHidden());
  badge->setBubbleTipNumber(3);
  EXPECT_FALSE(badge->isHidden());
  std::string described;
  badge->describeSelf(described);
  EXPECT_NE(described.find("badge=\"3\""), std::string::npos) << described;
}

// On a parent wider than high, so that a width taken for a height shows.
// Each alignment also keeps the badge on its point when the parent resizes:
// the margins away from that point are flexible.
TEST_F(BadgeTest, HangsItsCentreOnTheChosenPointOfTheReferenceSize) {
  struct Case {
    const char* name;
    int alignment;
    Rect reference;  // empty: the parent's 60 x 40
    double cx, cy;   // where the centre should be (before rounding)
    unsigned mask;   // flexible margins: 1 left, 4 right, 8 top, 32 bottom
  };
  for (const auto& c : std::vector<Case>{
           {"top left", 0, {}, 0, 0, 36},
           {"top right", 1, {}, 60, 0, 33},
           {"top centre", 2, {}, 30, 0, 37},
           {"centre left", 3, {}, 0, 20, 44},
           {"centre right", 4, {}, 60, 20, 41},
           {"bottom left", 5, {}, 0, 40, 12},
           {"bottom right", 6, {}, 60, 40, 9},
           {"bottom centre", 7, {}, 30, 40, 13},
           {"centre", 8, {}, 30, 20, 45},
           {"centre of a 100 x 30 reference", 8, Rect(7, 9, 100, 30), 50, 15, 45},
           {"bottom left of the reference", 5, Rect(0, 0, 100, 30), 0, 30, 12},
       }) {
    SCOPED_TRACE(c.name);
    auto parent = std::make_shared<platform::View>(Rect(0, 0, 60, 40));
    auto badge = LMMessageBubbleTipView::initWithParentView(parent, c.alignment);
    badge->frameToPositionInRelationWith = c.reference;
    badge->setBubbleTipNumber(7);
    badge->layoutSubviews();
    const double w = badge->sizeOfTextForCurrentSettings().width + 16;
    const Rect f = badge->frame();
    EXPECT_EQ(f.x(), std::floor(c.cx - w / 2));
    EXPECT_EQ(f.y(), std::floor(c.cy - 12));
    EXPECT_EQ(f.height(), 24);
    EXPECT_EQ(f.maxX(), std::ceil(c.cx + w / 2));
    EXPECT_EQ(badge->autoresizingMask(), c.mask);
  }
}

TEST_F(BadgeTest, KeepsItsOriginForAnUnknownAlignmentAndAddsTheAdjustment) {
  auto parent = std::make_shared<platform::View>(Rect(0, 0, 42, 42));
  auto badge = LMMessageBubbleTipView::initWithParentView(parent, 42);
  badge->setFrame(Rect(5, 6, 10, 10));
  badge->setBubbleTipText("12");
  badge->layoutSubviews();
  EXPECT_EQ(badge->frame().x(), 5);
  EXPECT_EQ(badge->frame().y(), 6);

  badge->setBubbleTipAlignment(0);
  badge->setBubbleTipPositionAdjustment({2, 3});
  badge->layoutSubviews();
  const double w = badge->sizeOfTextForCurrentSettings().width + 16;
  EXPECT_EQ(badge->frame().x(), std::floor(-w / 2 + 2));
  EXPECT_EQ(badge->frame().y(), -9);
  EXPECT_EQ(badge->autoresizingMask(), unsigned(platform::kFlexibleRightMargin | platform::kFlexibleBottomMargin));
}

TEST_F(BadgeTest, DrawsAGlossyRimmedPillWithCentredTextAndNothingWithoutText) {
  auto parent = std::make_shared<platform::View>(Rect(0, 0, 42, 42));
  auto badge = LMMessageBubbleTipView::initWithParentView(parent, 1);
  badge->setBubbleTipText("");
  badge->layoutSubviews();
  EXPECT_TRUE(badge->drawing().commands().empty());

  badge->setBubbleTipNumber(8);
  badge->layoutSubviews();
  using Kind = platform::DrawCommand::Kind;
  const auto& drawn = badge->drawing();
  const Rect body = badge->bounds().insetBy(4, 4);
  ASSERT_EQ(drawn.commandsOf(Kind::FillRoundedRect).size(), 1u);
  EXPECT_EQ(drawn.commandsOf(Kind::FillRoundedRect)[0].rect, body);
  EXPECT_EQ(drawn.commandsOf(Kind::FillRoundedRect)[0].color, platform::Color::red_());
  // The pill alone casts a shadow: black at 40 %, 3 points down, blur 1.
  const platform::DrawShadow pillShadow{{0, 3}, 1, platform::Color::black().withAlpha(0.4)};
  EXPECT_EQ(drawn.commandsOf(Kind::FillRoundedRect)[0].shadow, pillShadow);
  ASSERT_EQ(drawn.commandsOf(Kind::FillOval).size(), 1u);  // the gloss
  const auto gloss = drawn.commandsOf(Kind::FillOval)[0];
  // White at 30 %: an ellipse as large as the pill, raised by half the
  // pill's height, so that its lower half lightens the pill's upper half.
  EXPECT_EQ(gloss.color, platform::Color::white(1.0, 0.3));
  EXPECT_EQ(gloss.rect, Rect(body.x(), body.y() - body.height() / 2, body.width(), body.height()));
  // The gloss is clipped to the pill's rounded shape, casting no shadow.
  EXPECT_EQ(gloss.clip, body);
  EXPECT_EQ(gloss.clipRadius, 10);
  EXPECT_FALSE(gloss.shadow);
  EXPECT_EQ(drawn.commandsOf(Kind::StrokeRoundedRect)[0].lineWidth, 2);
  EXPECT_FALSE(drawn.commandsOf(Kind::StrokeRoundedRect)[0].shadow);
  EXPECT_FALSE(drawn.commandsOf(Kind::StrokeRoundedRect)[0].clip);
  ASSERT_EQ(drawn.commandsOf(Kind::Text).size(), 1u);
  EXPECT_EQ(drawn.commandsOf(Kind::Text)[0].text, "8");
  EXPECT_EQ(drawn.commandsOf(Kind::Text)[0].alignment, platform::TextAlignment::Center);
  // The text's line is centred in the pill's height, its top rounded up to
  // a whole point; by default its shadow is clear, at (0, 0), blur 1.
  const double th = badge->sizeOfTextForCurrentSettings().height;
  EXPECT_EQ(drawn.commandsOf(Kind::Text)[0].rect,
            Rect(body.x(), body.y() + std::ceil((body.height() - th) / 2), body.width(), th));
  EXPECT_EQ(drawn.commandsOf(Kind::Text)[0].shadow,
            (platform::DrawShadow{{0, 0}, 1, platform::Color::clear()}));
  // The screen's description shows the pill's shadow.
  EXPECT_THAT(platform::describeTree(*badge), ::testing::HasSubstr("badge=\"8\" shadow=\"(0x3) blur 1 #00000066\""));

  // The text's own shadow follows its settings at the next redraw.
  badge->setBubbleTipTextShadowColor(platform::Color::black());
  badge->setBubbleTipTextShadowOffset({1, 2});
  badge->layoutSubviews();
  ASSERT_EQ(badge->drawing().commandsOf(Kind::Text).size(), 1u);
  EXPECT_EQ(badge->drawing().commandsOf(Kind::Text)[0].shadow,
            (platform::DrawShadow{{1, 2}, 1, platform::Color::black()}));

  // A clear gloss colour draws no gloss at the next redraw.
  badge->bubbleTipOverlayColor = platform::Color::clear();
  badge->setBubbleTipText("9");
  EXPECT_TRUE(badge->drawing().commandsOf(Kind::FillOval).empty());
}

}  // namespace
}  // namespace imkit
