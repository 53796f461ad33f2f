// Views: autoresizing as the platform does it, hit testing and point
// conversion, ordering of subviews, and the text description of the screen.
#include <gmock/gmock.h>

#include <ostream>

#include "platform/ui/Button.h"
#include "platform/ui/Driver.h"
#include "platform/ui/GestureRecognizer.h"
#include "platform/ui/Label.h"
#include "platform/ui/ScrollView.h"
#include "tests/ui/UiFixture.h"

namespace platform::testing {
namespace {

struct ResizeCase {
  const char* name;
  // An autoresizing mask made from the kFlexible… flags, or kAutoresizingNone.
  unsigned mask;
  Rect child;     // in a 320x480 parent
  Size newParent;
  Rect expected;
};
// Test names show the case, not its bytes.
inline void PrintTo(const ResizeCase& c, std::ostream* os) { *os << c.name; }


class AutoresizingTest : public UiTest, public ::testing::WithParamInterface<ResizeCase> {};

// The parent's frame changes after the child is added, so the child is resized by the parent. The
// frames are compared as text, which is the form in which the expected width 353.23 matches 300 +
// 55 × 300 / 310 = 353.2258.
TEST_P(AutoresizingTest, SharesTheChangeBetweenFlexibleParts) {
  const auto& c = GetParam();
  auto parent = std::make_shared<View>(Rect(0, 0, 320, 480));
  auto child = std::make_shared<View>(c.child);
  child->setAutoresizingMask(c.mask);
  parent->addSubview(child);
  parent->setFrame(Rect({0, 0}, c.newParent));
  EXPECT_EQ(toString(child->frame()), toString(c.expected)) << c.name;
}

// Growing 480 to 667 adds 187. Margins of 47.5 and 480 − 47.5 − 385 = 47.5 each take 93.5, so y
// becomes 141. A flexible left margin takes all of 375 − 320 = 55: x goes from 270 to 325. Two
// zero-length margins split 60 equally, so x is 30.
INSTANTIATE_TEST_SUITE_P(
    Cases, AutoresizingTest,
    ::testing::Values(
        ResizeCase{"none keeps the frame", kAutoresizingNone, Rect(10, 10, 100, 50), {375, 667}, Rect(10, 10, 100, 50)},
        ResizeCase{"flexible width takes the whole change", kFlexibleWidth, Rect(10, 0, 300, 40), {375, 480},
                   Rect(10, 0, 355, 40)},
        ResizeCase{"flexible height", kFlexibleHeight, Rect(0, 45, 320, 275), {320, 667}, Rect(0, 45, 320, 462)},
        // Top and bottom margins share 187 in proportion 47.5 : 47.5.
        ResizeCase{"top and bottom margins centre", kFlexibleTopMargin | kFlexibleBottomMargin,
                   Rect(0, 47.5, 320, 385), {320, 667}, Rect(0, 141, 320, 385)},
        // Width 300 and right margin 10 share 55 as 300:10.
        ResizeCase{"width and right margin in proportion", kFlexibleWidth | kFlexibleRightMargin,
                   Rect(10, 0, 300, 40), {375, 480}, Rect(10, 0, 353.23, 40)},
        ResizeCase{"left margin pins to the right edge", kFlexibleLeftMargin, Rect(270, 0, 40, 40), {375, 480},
                   Rect(325, 0, 40, 40)},
        ResizeCase{"flexible parts of length 0 share equally", kFlexibleLeftMargin | kFlexibleRightMargin,
                   Rect(0, 0, 320, 40), {380, 480}, Rect(30, 0, 320, 40)},
        ResizeCase{"shrinking", kFlexibleWidth | kFlexibleHeight, Rect(0, 0, 320, 480), {160, 240},
                   Rect(0, 0, 160, 240)}),
    [](const auto& info) { return "Case" + std::to_string(info.index); });

// mid grows to 375x667. leaf's flexible top margin takes the 187 added height: y goes from 430 to
// 617, and its width follows 320 to 375. When the root shrinks back, mid is still resized, but
// with autoresizesSubviews off, leaf keeps its frame.
TEST_F(UiTest, AutoresizingReachesGrandchildrenThroughResizedChildren) {
  auto root = std::make_shared<View>(Rect(0, 0, 320, 480));
  auto mid = std::make_shared<View>(Rect(0, 0, 320, 480));
  mid->setAutoresizingMask(kFlexibleWidth | kFlexibleHeight);
  auto leaf = std::make_shared<View>(Rect(0, 430, 320, 50));
  leaf->setAutoresizingMask(kFlexibleWidth | kFlexibleTopMargin);
  root->addSubview(mid);
  mid->addSubview(leaf);
  root->setFrame(Rect(0, 0, 375, 667));
  EXPECT_EQ(leaf->frame(), Rect(0, 617, 375, 50));
  // A parent that does not resize its subviews leaves them alone.
  mid->setAutoresizesSubviews(false);
  root->setFrame(Rect(0, 0, 320, 480));
  EXPECT_EQ(leaf->frame(), Rect(0, 617, 375, 50));
}

TEST_F(UiTest, SubviewOrderAndMovingBetweenParents) {
  auto a = std::make_shared<View>(), b = std::make_shared<View>(), c = std::make_shared<View>();
  auto p = std::make_shared<View>(Rect(0, 0, 100, 100));
  p->addSubview(a);
  p->addSubview(b);
  // Index 0 puts c at the back. The subview list runs from back to front.
  p->insertSubview(c, 0);
  EXPECT_THAT(p->subviews(), ::testing::ElementsAre(c, a, b));
  p->bringSubviewToFront(c);
  EXPECT_THAT(p->subviews(), ::testing::ElementsAre(a, b, c));
  p->sendSubviewToBack(b);
  EXPECT_THAT(p->subviews(), ::testing::ElementsAre(b, a, c));
  // b goes directly above a, just below c.
  p->insertSubviewAbove(b, a);
  EXPECT_THAT(p->subviews(), ::testing::ElementsAre(a, b, c));
  auto other = std::make_shared<View>();
  // Adding b to another view takes it out of p's subviews.
  other->addSubview(b);
  EXPECT_THAT(p->subviews(), ::testing::ElementsAre(a, c));
  EXPECT_EQ(b->superview(), other);
  // A view cannot become a subview of its own descendant.
  b->addSubview(other);
  EXPECT_EQ(other->superview(), nullptr);
  EXPECT_TRUE(b->subviews().empty());
  a->setTag(7);
  EXPECT_EQ(p->viewWithTag(7), a);
}

TEST_F(UiTest, HitTestingSkipsHiddenTransparentAndNonInteractiveViews) {
  auto root = std::make_shared<View>(Rect(0, 0, 320, 480));
  auto back = std::make_shared<View>(Rect(0, 0, 100, 100));
  auto front = std::make_shared<View>(Rect(50, 50, 100, 100));
  root->addSubview(back);
  root->addSubview(front);
  EXPECT_EQ(root->hitTest({60, 60}), front);  // the front-most wins
  EXPECT_EQ(root->hitTest({10, 10}), back);
  front->setHidden(true);
  EXPECT_EQ(root->hitTest({60, 60}), back);
  front->setHidden(false);
  // An alpha of 0.01 is treated as transparent, so the hit passes through to back.
  front->setAlpha(0.01);
  EXPECT_EQ(root->hitTest({60, 60}), back);
  front->setAlpha(1);
  front->setUserInteractionEnabled(false);
  EXPECT_EQ(root->hitTest({60, 60}), back);
  // A point outside the root's bounds hits nothing.
  EXPECT_EQ(root->hitTest({400, 10}), nullptr);
}

TEST_F(UiTest, PointConversionFollowsFramesAndScrollOffsets) {
  auto root = std::make_shared<View>(Rect(0, 0, 320, 480));
  auto scroll = std::make_shared<ScrollView>(Rect(0, 100, 320, 200));
  scroll->setContentSize({320, 1000});
  auto inner = std::make_shared<View>(Rect(10, 300, 50, 50));
  root->addSubview(scroll);
  scroll->addSubview(inner);
  scroll->setContentOffset({0, 250});
  // inner's origin in the scroll content is (10,300). The scroll view sits at y 100 and is
  // scrolled by 250, so the point (5,5) becomes (0 + 10 + 5, 100 + 300 − 250 + 5) = (15,155) in
  // root coordinates.
  EXPECT_EQ(inner->convertPointTo({5, 5}, root.get()), (Point{15, 155}));
  EXPECT_EQ(inner->convertPointFrom({15, 155}, root.get()), (Point{5, 5}));
  EXPECT_EQ(root->hitTest({15, 155}), inner);
}

TEST_F(UiTest, DescriptionListsVisibleViewsWithTheirTextsAndStates) {
  auto root = std::make_shared<ViewController>();
  auto w = showWindow(root);
  auto label = std::make_shared<Label>(Rect(10, 20, 100, 20));
  label->setText("你好");
  auto button = Button::make(ButtonType::Custom, Rect(10, 50, 80, 30));
  button->setTitle("登录");
  button->setSelected(true);
  auto hidden = std::make_shared<Label>(Rect(0, 0, 10, 10));
  hidden->setText("secret");
  hidden->setHidden(true);
  root->view()->addSubview(label);
  root->view()->addSubview(button);
  root->view()->addSubview(hidden);
  // Each level of depth indents by two spaces. The hidden label is left out, and the button lists
  // its selected state before its title.
  EXPECT_EQ(w->describe(),
            "Window (0,0,320,480)\n"
            "  View (0,0,320,480) bg=#FFFFFF\n"
            "    Label (10,20,100,20) text=\"你好\"\n"
            "    Button (10,50,80,30) selected title=\"登录\"\n");
}

TEST_F(UiTest, ContentScrolledOutOfAClippingParentIsNotOnScreen) {
  auto root = std::make_shared<ViewController>();
  auto w = showWindow(root);
  auto scroll = std::make_shared<ScrollView>(Rect(0, 0, 320, 200));
  scroll->setContentSize({320, 1000});
  auto far = std::make_shared<Label>(Rect(10, 500, 100, 20));
  far->setText("下面");
  scroll->addSubview(far);
  root->view()->addSubview(scroll);
  // The label at y 500 lies outside the 200-high visible part of the scroll view. After scrolling
  // to 400, rows 400 to 600 are in view, which takes in 500 to 520. The description gives the
  // frame in content coordinates.
  EXPECT_FALSE(Driver::isShown("下面"));
  EXPECT_THAT(w->describe(), ::testing::Not(::testing::HasSubstr("下面")));
  Driver::scrollTo(scroll, {0, 400});
  EXPECT_TRUE(Driver::isShown("下面"));
  EXPECT_THAT(w->describe(), ::testing::HasSubstr("Label (10,500,100,20) text=\"下面\""));
}

TEST_F(UiTest, DriverTapsReachControlsAndRecognisersButNotCoveredOrDisabledOnes) {
  auto root = std::make_shared<ViewController>();
  auto w = showWindow(root);
  auto button = Button::make(ButtonType::Custom, Rect(10, 10, 100, 40));
  button->setTitle("发送");
  int sends = 0, outside = 0;
  button->addAction(kTouchUpInside, [&] { ++sends; });
  button->addAction(kTouchUpOutside, [&] { ++outside; });
  root->view()->addSubview(button);
  auto label = std::make_shared<Label>(Rect(10, 100, 100, 20));
  label->setText("头像");
  int taps = 0;
  label->addGestureRecognizer(std::make_shared<TapGestureRecognizer>([&](GestureRecognizer&) { ++taps; }));
  root->view()->addSubview(label);

  EXPECT_TRUE(Driver::tapText("发送"));
  EXPECT_EQ(sends, 1);
  // Labels take no touches until user interaction is on.
  EXPECT_FALSE(Driver::tapText("头像"));
  label->setUserInteractionEnabled(true);
  EXPECT_TRUE(Driver::tapText("头像"));
  EXPECT_EQ(taps, 1);
  button->setEnabled(false);
  EXPECT_FALSE(Driver::tap(button));
  button->setEnabled(true);
  auto cover = std::make_shared<View>(Rect(0, 0, 320, 480));
  root->view()->addSubview(cover);
  // The full-screen cover is front-most and has no action, so it takes the tap and the button
  // never sees it.
  EXPECT_FALSE(Driver::tap(button));
  EXPECT_EQ(sends, 1);
  // Releasing outside fires only kTouchUpOutside, so the send count stays 1.
  button->simulateTapReleasedOutside();
  EXPECT_EQ(outside, 1);
  EXPECT_EQ(sends, 1);
}

}  // namespace
}  // namespace platform::testing
