// The bottom bar's states, the input bar, the emoji keyboard and the
// extension panel.
#include "tests/imkit_screen/ChatFixture.h"

#include "platform/core/TextMetrics.h"
#include "platform/core/Utf8.h"
#include "platform/ui/Keyboard.h"

namespace imkit::testing {
namespace {

using platform::Driver;

// H: 480 - 64 under the navigation bar.
constexpr double kH = 416;

// Vertical positions of the extension panel, the emoji keyboard and the input bar, plus whether
// hold-to-talk shows and the emoji button is selected; placementOf reads all five from a chat
// screen.
struct Placement {
  double panelY, emojiY, barY;
  bool talkShown, emojiSelected;
};

Placement placementOf(LMChatViewController& s) {
  return {s.multiActionView()->frame().y(), s.emojiView()->frame().y(), s.msgInputBar()->frame().y(),
          !s.msgInputBar()->pressTalkButton->isHidden(), s.msgInputBar()->emojiBtn->isSelected()};
}

// Walks a fixed sequence of bar actions and checks, after each, the status number and the exact
// placement. With kH = 416, the 220-tall emoji keyboard puts the 48-tall bar at 148, the 100-tall
// panel puts it at 268, and with everything closed it sits at 368. The system keyboard is measured
// from the full 480: 480 − 216 − 48 − 64 = 152.
TEST_F(ChatTest, BottomBarFollowsItsTransitionTable) {
  open();
  auto bar = screen->msgInputBar();
  struct Step {
    const char* name;
    std::function<void()> act;
    // The value currentBottomBarStatus must return after the step's action.
    int state;
    Placement expected;
  };
  const std::vector<Step> steps = {
      {"emoji button", [&] { Driver::tap(bar->emojiBtn); }, 3, {kH, kH - 220, kH - 220 - 48, false, true}},
      {"add button while emoji open", [&] { Driver::tap(bar->additionalBtn); }, 2,
       {kH - 100, kH, kH - 100 - 48, false, false}},
      {"add button again", [&] { Driver::tap(bar->additionalBtn); }, 0, {kH, kH, kH - 48, false, false}},
      {"audio button", [&] { Driver::tap(bar->audioBtn); }, 4, {kH, kH, kH - 48, true, false}},
      {"panel in voice mode goes back to text", [&] { Driver::tap(bar->additionalBtn); }, 2,
       {kH - 100, kH, kH - 100 - 48, false, false}},
      {"tap on the list", [&] { Driver::tap(screen->chatListTableView()); }, 0, {kH, kH, kH - 48, false, false}},
      {"audio twice: text again", [&] {
         Driver::tap(bar->audioBtn);
         Driver::tap(bar->audioBtn);
       }, 4, {kH, kH, kH - 48, false, false}},
      {"emoji button", [&] { Driver::tap(bar->emojiBtn); }, 3, {kH, kH - 220, kH - 220 - 48, false, true}},
      {"keyboard over the emoji keyboard", [&] { Driver::tap(bar->msgColumnTextView); }, 1,
       {kH, kH, 480 - 216 - 48 - 64, false, false}},
      {"tap on the list closes the keyboard", [&] { Driver::tap(screen->chatListTableView()); }, 0,
       {kH, kH, kH - 48, false, false}},
  };
  for (const auto& step : steps) {
    SCOPED_TRACE(step.name);
    step.act();
    // Each step gets half a second before its placement is read.
    advance(0.5);
    EXPECT_EQ(screen->currentBottomBarStatus(), step.state);
    auto p = placementOf(*screen);
    EXPECT_EQ(p.panelY, step.expected.panelY);
    EXPECT_EQ(p.emojiY, step.expected.emojiY);
    EXPECT_EQ(p.barY, step.expected.barY);
    EXPECT_EQ(p.talkShown, step.expected.talkShown);
    EXPECT_EQ(p.emojiSelected, step.expected.emojiSelected);
    // The list ends at the bar.
    EXPECT_EQ(screen->chatListTableView()->frame().height(), p.barY);
  }
}

// With the navigation bar hidden, positions count from 480 instead of 416: the 100-tall panel sits
// at 380 and the 48-tall bar at 332.
TEST_F(ChatTest, WithoutANavigationBarTheBarMeasuresFromTheFullScreen) {
  open();
  nav->setNavigationBarHidden(true, false);
  screen->layoutBottomBarWithStatus(LMChatViewController::kBarExtension);
  EXPECT_EQ(screen->multiActionView()->frame().y(), 480 - 100);
  EXPECT_EQ(screen->msgInputBar()->frame().y(), 480 - 100 - 48);
}

// Sixty emoji push the text view to its 70-point cap. The bar is 16 taller, at 86, and grows
// upward, keeping its bottom edge where it was.
TEST_F(ChatTest, EmojiEditsGrowTheBarWithinItsClampAndDeleteWholeCharacters) {
  open();
  auto bar = screen->msgInputBar();
  Driver::tap(bar->emojiBtn);
  advance(0.5);
  const double bottom = bar->frame().maxY();
  for (int i = 0; i < 60; ++i) screen->didTouchEmoji(LMEmojiView::emojiTable()[0]);
  EXPECT_EQ(input()->frame().height(), 70);
  EXPECT_EQ(bar->frame().height(), 86);
  EXPECT_EQ(bar->frame().maxY(), bottom);

  struct Case {
    std::string before, after;
  };
  // A delete, sent as didTouchEmoji with no value, removes the last whole character: a surrogate
  // pair as one unit, a single-unit symbol, only the last of two emoji, one CJK character, and a
  // one-unit string emptied.
  const Case cases[] = {
      {"ab\U0001F60A", "ab"},            // two units
      {"ab\u263A", "ab"},                // one unit
      {"a\U0001F60A\U0001F60A", "a\U0001F60A"},
      {"中文", "中"},
      {"x", ""},  // shorter than two units: emptied
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.before);
    input()->setText(c.before);
    screen->didTouchEmoji(std::nullopt);
    EXPECT_EQ(input()->text(), c.after);
    // Valid UTF-8 afterwards means no half character was left behind.
    EXPECT_TRUE(platform::isValidUtf8(input()->text()));
  }
}

TEST_F(ChatTest, InputBarReturnSendsOrEmptiesAndGrowsOneEditBehind) {
  open();
  auto bar = screen->msgInputBar();
  Driver::tap(input());
  advance(0.5);
  const double base = bar->currentPosY;

  // Whitespace-only input is emptied by return and nothing is sent.
  Driver::typeText(" \t ");
  Driver::pressReturn();
  EXPECT_EQ(input()->text(), "");
  EXPECT_TRUE(client->sent.empty());

  // Several lines: the field follows the content height before each edit.
  Driver::typeText("一行一行一行一行一行一行一行一行一行一行一行一行一行一行一行一行一行一行一行一行一行一行");
  Driver::typeText("再来");
  const double h = input()->frame().height();
  EXPECT_GT(h, 32);
  EXPECT_LE(h, 70);
  EXPECT_EQ(bar->frame().height(), h + 16);
  // The bar rises by as much as the field grew: a field grown to 50 lifts the bar 18 above its
  // base.
  EXPECT_EQ(bar->frame().y(), base - (h - 32));

  Driver::pressReturn();
  ASSERT_EQ(client->sent.size(), 1u);
  EXPECT_EQ(input()->text(), "");
  EXPECT_EQ(input()->frame().height(), 32);
  EXPECT_EQ(bar->frame().height(), 48);
  EXPECT_EQ(bar->frame().y(), base);
}

// Calls the bar's should-change callback at the end of the text. 4999 plus one 'b' reaches exactly
// 5000 units and is accepted, and any further unit is refused. A 6000-unit paste is refused, yet
// the field ends with its first 5000, so the callback writes the cut text itself.
TEST_F(ChatTest, InputIsCutAtFiveThousandUnitsOnACharacterBoundary) {
  open();
  auto bar = screen->msgInputBar();
  const std::string a4999(4999, 'a');
  struct Case {
    std::string current, typed;
    bool accepted;
    std::string result;
  };
  const Case cases[] = {
      {a4999, "b", true, a4999 + "b"},
      {a4999 + "b", "c", false, a4999 + "b"},
      // The emoji's second unit would be the 5001st: it is not split.
      {a4999, "\U0001F60A", false, a4999},
      {"", std::string(6000, 'p'), false, std::string(5000, 'p')},
  };
  for (const auto& c : cases) {
    input()->setText(c.current);
    // The range is at the end with length 0, measured in UTF-16 units, so 4999 ASCII characters
    // give location 4999.
    const platform::TextRange end{platform::utf16Length(c.current), 0};
    const bool accepted = bar->textViewShouldChangeText(*input(), end, c.typed);
    EXPECT_EQ(accepted, c.accepted);
    if (accepted) input()->setText(c.current + c.typed);
    EXPECT_EQ(input()->text(), c.result);
    EXPECT_TRUE(platform::isValidUtf8(input()->text()));
  }
}

// With blockActionMenu set, paste, copy and select are all refused even though the pasteboard
// holds text; a tap on the view lifts the block.
TEST_F(ChatTest, BlockedTextViewOffersNoEditCommandUntilTouched) {
  open();
  platform::Pasteboard::general().setString("粘贴");
  input()->setText("字");
  input()->blockActionMenu = true;
  for (const char* action : {"paste", "copy", "select"}) EXPECT_FALSE(input()->canPerformAction(action)) << action;
  Driver::tap(input());
  EXPECT_FALSE(input()->blockActionMenu);
  EXPECT_TRUE(input()->canPerformAction("paste"));
}

// Toggling hides or shows the text view and swaps the audio button's accessibility label, while
// the typed text survives both ways.
TEST_F(ChatTest, PressTalkToggleKeepsTheText) {
  open();
  auto bar = screen->msgInputBar();
  input()->setText("留着");
  bar->showOrHidePressTalk(true);
  EXPECT_EQ(bar->audioBtn->accessibilityLabel(), "chat_setmode_key_btn_normal");
  EXPECT_TRUE(input()->isHidden());
  bar->showOrHidePressTalk(false);
  EXPECT_EQ(bar->audioBtn->accessibilityLabel(), "chat_setmode_voice_btn_normal");
  EXPECT_FALSE(input()->isHidden());
  EXPECT_EQ(input()->text(), "留着");
}

// Records each reported emoji, with no value meaning delete, and counts send-button taps.
class EmojiRecorder : public LMEmojiViewDelegate {
 public:
  void didTouchEmojiView(LMEmojiView&, const std::optional<std::string>& e) override { touched.push_back(e); }
  void didSendButtonEvent(LMEmojiView&, platform::Button&) override { ++sends; }
  std::vector<std::optional<std::string>> touched;
  int sends = 0;
};

// Each page holds three rows of the column count minus one slot for its delete key: 7×3−1 = 20 at
// 320, so the 128 emoji need 7 pages, while 8×3−1 = 23 at 375 needs 6. The delete-key count must
// match the page count. The margin is what is left of the width after the 44-point columns,
// halved: (320 − 308) / 2 = 6.
TEST_F(ChatTest, EmojiGridFollowsTheWidth) {
  struct Case {
    double width;
    int columns, margin, perPage, pages;
  };
  const Case cases[] = {
      {320, 7, 6, 20, 7}, {375, 8, 11, 23, 6}, {414, 9, 9, 26, 5}, {360, 7, 26, 20, 7}, {40, 1, 20, 2, 64},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.width);
    auto keys = LMEmojiView::make({0, 0, c.width, 220});
    EXPECT_EQ(keys->emojiColumn, c.columns);
    EXPECT_EQ(keys->emojiMariginHorizontalMin, c.margin);
    EXPECT_EQ(keys->emojiMaxCountPerPage, c.perPage);
    EXPECT_EQ(keys->emojiTotalPage, c.pages);
    int deleteKeys = 0;
    for (auto& v : keys->emojiBgView->subviews())
      if (v->accessibilityLabel() == "emoji_btn_delete") ++deleteKeys;
    EXPECT_EQ(deleteKeys, c.pages);
  }
  // 320: the last sheet holds emoji 120-127; its delete key is on row 2.
  auto keys = LMEmojiView::make({0, 0, 320, 220});
  std::shared_ptr<platform::View> last;
  for (auto& v : keys->emojiBgView->subviews())
    if (auto b = std::dynamic_pointer_cast<platform::Button>(v); b && b->title() == LMEmojiView::emojiTable()[127])
      last = b;
  ASSERT_TRUE(last);
  EXPECT_EQ(last->frame().x(), 6 + 44 * 0 + 4 + 6 * 320);
  EXPECT_EQ(last->frame().y(), 44 * 1 + 16);
}

// Taps made with no delegate set must report nothing later. With the recorder set, an emoji on the
// third sheet, that sheet's delete key and the send button give two reports and one send.
TEST_F(ChatTest, EmojiKeysReportTheirTextAndDeleteReportsNone) {
  auto keys = LMEmojiView::make({0, 0, 320, 220});
  auto recorder = std::make_shared<EmojiRecorder>();
  auto window = showWindow(std::make_shared<platform::ViewController>());
  window->addSubview(keys);
  auto deleteKeyOfSheet = [&](int sheet) {
    for (auto& v : keys->emojiBgView->subviews())
      if (v->accessibilityLabel() == "emoji_btn_delete" && v->frame().x() >= sheet * 320 &&
          v->frame().x() < (sheet + 1) * 320)
        return v;
    return std::shared_ptr<platform::View>();
  };
  // Without a delegate nothing is told.
  ASSERT_TRUE(Driver::tap(Driver::findText(LMEmojiView::emojiTable()[0], keys)));
  ASSERT_TRUE(Driver::tap(deleteKeyOfSheet(0)));
  keys->delegate = recorder;
  // Emoji 45 (one unit) is on the third sheet.
  keys->emojiBgView->userScroll({640, 0});
  EXPECT_EQ(keys->pageControl->currentPage(), 2);
  ASSERT_TRUE(Driver::tap(Driver::findText(LMEmojiView::emojiTable()[45], keys)));
  ASSERT_TRUE(Driver::tap(deleteKeyOfSheet(2)));
  ASSERT_TRUE(Driver::tap(keys->sendButton));
  ASSERT_EQ(recorder->touched.size(), 2u);
  EXPECT_EQ(recorder->touched[0], LMEmojiView::emojiTable()[45]);
  // Emoji 45 is a single UTF-16 unit, unlike the surrogate pairs tried elsewhere.
  EXPECT_EQ(platform::utf16Length(*recorder->touched[0]), 1u);
  EXPECT_EQ(recorder->touched[1], std::nullopt);
  EXPECT_EQ(recorder->sends, 1);
}

TEST_F(ChatTest, TappingThePageIndicatorTurnsTheKeysAPageEitherWay) {
  auto keys = LMEmojiView::make({0, 0, 320, 220});
  auto window = showWindow(std::make_shared<platform::ViewController>());
  window->addSubview(keys);
  auto pages = keys->pageControl;
  // A finger on the indicator row, `dx` points from the current dot.
  auto tapBeside = [&](double dx) {
    platform::Point p{pages->indicatorX(pages->currentPage()) + dx, pages->bounds().midY()};
    return Driver::tapAt(pages->convertPointTo(p, nullptr));
  };
  // Six points right of the current dot turns one page forward, scrolling the keys by 320; six
  // points left turns one back.
  ASSERT_TRUE(tapBeside(6));
  advance(1);
  EXPECT_EQ(pages->currentPage(), 1);
  EXPECT_EQ(keys->emojiBgView->contentOffset().x, 320);
  ASSERT_TRUE(tapBeside(6));
  advance(1);
  EXPECT_EQ(pages->currentPage(), 2);
  EXPECT_EQ(keys->emojiBgView->contentOffset().x, 640);
  ASSERT_TRUE(tapBeside(-6));
  advance(1);
  EXPECT_EQ(pages->currentPage(), 1);
  EXPECT_EQ(keys->emojiBgView->contentOffset().x, 320);
  // The dots follow: the second one is the active dot.
  auto dot = std::dynamic_pointer_cast<platform::ImageView>(pages->subviews()[1]);
  ASSERT_TRUE(dot && dot->image());
  EXPECT_NE(dot->image()->label().find("emoji_pagecontrol_selected"), std::string::npos) << dot->image()->label();
}

// Shown buttons sit on 80-point steps from 15. Hiding location moves the call button into its slot
// at 175. A hidden call button keeps its frame at 255 and is simply left out of the shown
// positions.
TEST_F(ChatTest, ExtensionPanelPlacesItsItems) {
  struct Case {
    bool callHidden, locationHidden;
    std::vector<double> shownX;
    double callX;
  };
  const Case cases[] = {
      {false, false, {15, 95, 175, 255}, 255},
      {false, true, {15, 95, 175}, 175},
      {true, false, {15, 95, 175}, 255},
      {true, true, {15, 95}, 255},
  };
  for (const auto& c : cases) {
    auto panel = LMMultiActionView::make({0, 0, 320, 100});
    panel->setPhonecallBtnHidden(c.callHidden);
    panel->setLocationBtnHidden(c.locationHidden);
    std::vector<double> xs;
    for (auto& b : {panel->albumBtn, panel->cameraBtn, panel->locationBtn, panel->phoneCallBtn})
      if (!b->isHidden()) xs.push_back(b->frame().x());
    std::sort(xs.begin(), xs.end());
    EXPECT_EQ(xs, c.shownX);
    EXPECT_EQ(panel->phoneCallBtn->frame().x(), c.callX);
    // The label tagged kCallLabelTag must move with the call button.
    EXPECT_EQ(panel->viewWithTag(LMMultiActionView::kCallLabelTag)->frame().x(), c.callX);
  }
}

}  // namespace
}  // namespace imkit::testing
