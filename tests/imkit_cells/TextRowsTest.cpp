// Text rows and rich cards: bubble sizes, names in group chats, the send
// status of one's own texts, and taps on links, numbers and cards.
#include "imkit/cells/LMRichContentMessageCell.h"
#include "imkit/cells/LMTextMessageCell.h"
#include "imlib/model/LMRichContentMessage.h"
#include "imlib/model/LMTextMessage.h"
#include "tests/imkit_cells/CellFixture.h"

namespace imkit::testing {
namespace {

using platform::Driver;
using platform::Rect;

std::shared_ptr<imlib::LMTextMessage> text(const std::string& t) { return imlib::LMTextMessage::messageWithContent(t); }

// Font 16: narrow glyphs 8 wide, wide ones 16, lines 19.2 high.
TEST_F(CellTest, TextBubblesFitTheShownTextWithinTheirLimits) {
  struct Case {
    const char* name;
    std::string text;
    Rect bubble;  // own row: right edge 10 left of the portrait (x 265)
    platform::Size label;
  };
  // At 8 per glyph the 240-wide word breaks at 160, so it takes two lines of 20 and 10 glyphs.
  std::string longWord(30, 'x');  // breaks at 160: two lines, 20 and 10
  // The label is the text width plus 5, and the bubble is the label plus 35, at least 50. "hello"
  // is 40 wide, so the label is 45, the bubble 80, and x is 265 - 10 - 80 = 175. A one-line label
  // is 25 high in a 35 bubble; two lines are 44 in 54.
  for (auto& c : std::vector<Case>{
           {"empty", "", Rect(205, 10, 50, 35), {5, 5}},
           {"one narrow glyph", "a", Rect(205, 10, 50, 35), {13, 25}},
           {"a word", "hello", Rect(175, 10, 80, 35), {45, 25}},
           {"wide glyphs", "你好", Rect(183, 10, 72, 35), {37, 25}},
           {"wrapped at 160", longWord, Rect(55, 10, 200, 54), {165, 44}},
           // The label shows the anchor's plain text, and the row measures that.
           {"an anchor", "<a href=\"http://x.cn/a/very/long/path\">hi</a>", Rect(199, 10, 56, 35), {21, 25}},
       }) {
    SCOPED_TRACE(c.name);
    auto cell = row<LMTextMessageCell>(message(text(c.text), true));
    EXPECT_EQ(cell->bubbleBg()->frame(), c.bubble);
    EXPECT_EQ(cell->msgContentLabel()->frame(), Rect({14, 4.5}, c.label));
    EXPECT_EQ(cell->msgContentLabel()->textColor(), platform::Color::white());
    // The row is max(bubble, 45) + 55: 35 gives 100 and 54 gives 109.
    EXPECT_EQ(cell->frame().height(), std::max(c.bubble.height(), 45.0) + 20 + 35);
  }
}

TEST_F(CellTest, OthersTextsInGroupChatsShowTheSendersNameAboveTheBubble) {
  struct Case {
    const char* name;
    uint64_t conversationType;
    bool own;
    bool named;
    double rowHeight;
  };
  // Only others' rows outside private chats get a name. The name moves the bubble from y 10 to 33
  // and raises the row from 100 to 113.
  for (auto& c : std::vector<Case>{{"private", imlib::ConversationType_PRIVATE, false, false, 100},
                                   {"discussion", imlib::ConversationType_DISCUSSION, false, true, 113},
                                   {"group", imlib::ConversationType_GROUP, false, true, 113},
                                   {"chat room", imlib::ConversationType_CHATROOM, false, true, 113},
                                   {"own in a group", imlib::ConversationType_GROUP, true, false, 100}}) {
    SCOPED_TRACE(c.name);
    auto cell = row<LMTextMessageCell>(message(text("hi"), c.own, c.conversationType));
    EXPECT_EQ(cell->nicknameLabel()->superview() != nullptr, c.named);
    EXPECT_EQ(cell->bubbleBg()->frame().y(), c.named ? 33 : 10);
    if (c.named) {
      EXPECT_EQ(cell->nicknameLabel()->frame(), Rect(65, 10, 150, 20));
    }
    if (!c.own) {
      // Others' text sits at 19,5 in its bubble, against 14,4.5 in an own bubble.
      EXPECT_EQ(cell->msgContentLabel()->frame().origin, (platform::Point{19, 5}));
    }
    EXPECT_EQ(cell->frame().height(), c.rowHeight);
  }
}

TEST_F(CellTest, SendNotificationsToggleOnlyTheirOwnRowAndNeverItsStatus) {
  auto sending = row<LMTextMessageCell>(message(text("one"), true, 1, 7, imlib::SentStatus_SENDING));
  auto other = row<LMTextMessageCell>(message(text("two"), true, 1, 8, imlib::SentStatus_SENDING));
  auto sent = row<LMTextMessageCell>(message(text("three"), true, 1, 9, imlib::SentStatus_SENT));
  show({sending, other, sent});
  // Summarises a row as the status mark's visibility and enabled state, plus whether the progress
  // spinner is both animating and visible.
  auto state = [](const std::shared_ptr<LMMessageCell>& c) {
    std::string s = c->msgStatusView()->isHidden() ? "mark hidden" : "mark shown";
    if (!c->msgStatusView()->isEnabled()) s += " disabled";
    if (c->msgProgressView()->isAnimating() && !c->msgProgressView()->isHidden()) s += ", spinning";
    return s;
  };
  // Built while still sending: offered for resending.
  EXPECT_EQ(state(sending), "mark shown");
  EXPECT_EQ(state(sent), "mark hidden");

  struct Step {
    const char* type;
    std::string after;
  };
  for (auto& step : std::vector<Step>{{CONVERSATION_CELL_STATUS_SEND_BEGIN, "mark hidden disabled, spinning"},
                                      {CONVERSATION_CELL_STATUS_SEND_PROGRESS, "mark hidden disabled, spinning"},
                                      {CONVERSATION_CELL_STATUS_SEND_FAIL, "mark shown"},
                                      {CONVERSATION_CELL_STATUS_SEND_BEGIN, "mark hidden disabled, spinning"},
                                      {CONVERSATION_CELL_STATUS_SEND_FINISH, "mark hidden"}}) {
    SCOPED_TRACE(step.type);
    // Every step targets id 7 and passes progress 50, even for types other than progress. The
    // other sending row, id 8, never changes.
    postSendStatus(7, step.type, 50);
    EXPECT_EQ(state(sending), step.after);
    EXPECT_EQ(state(other), "mark shown");
  }
  // For text rows the notifications change only the views; the messages keep the status they were
  // built with.
  EXPECT_EQ(sending->messageItem()->sentStatus, imlib::SentStatus_SENDING);
  EXPECT_EQ(other->messageItem()->sentStatus, imlib::SentStatus_SENDING);
}

TEST_F(CellTest, ATapOnALinkOrNumberOfATextGoesToTheChatScreen) {
  auto cell = row<LMTextMessageCell>(message(text("call 13812345678 now"), false));
  show({cell});
  auto label = cell->msgContentLabel();
  // "call " is 5 glyphs of 8: the number starts at x 40 of the label.
  auto tapLabelAt = [&](double x) { return Driver::tapAt(label->convertPointTo({x, 10}, nullptr)); };
  // The 11-digit number covers x 40 to 128, so x 60 lands on it while x 10 falls in "call".
  EXPECT_TRUE(tapLabelAt(60));
  EXPECT_TRUE(tapLabelAt(10));  // not a number: reported to nobody
  ASSERT_EQ(screen->gestures.size(), 1u);
  auto& g = screen->gestures[0];
  EXPECT_EQ(g.cell, cell.get());
  EXPECT_EQ(g.clickedType, 2);
  EXPECT_EQ(g.view, label);
  // The extra carries the phone-number checking type and the digits that were tapped.
  EXPECT_EQ(std::any_cast<LMAttributedLabelClickedTextInfo>(g.extra),
            (LMAttributedLabelClickedTextInfo{platform::kTextCheckingTypePhoneNumber, "13812345678"}));
}

TEST_F(CellTest, ACardTapGoesToTheChatScreenThenToTheDigestsLinks) {
  auto rich = imlib::LMRichContentMessage::messageWithTitle("Title", "13812345678", std::nullopt, std::nullopt);
  auto own = row<LMRichContentMessageCell>(message(rich, true, imlib::ConversationType_GROUP, 1));
  auto others = row<LMRichContentMessageCell>(message(rich, false, imlib::ConversationType_GROUP, 2));
  // Others' card is 23 higher than the own one, 208 against 185, because of the sender's name in a
  // group.
  EXPECT_EQ(own->frame().height(), 185);
  EXPECT_EQ(others->frame().height(), 208);
  EXPECT_EQ(others->bubbleBg()->frame(), Rect(65, 33, 203.5, 130));
  show({own, others});

  // The digest (86.5, 40, 98 x 74.5 in the card, font 12) holds the number
  // on one line around the label's middle.
  auto digest = others->digestLabel();
  // The tap at y 37 hits the number and logs "didTap" then "gesture 2", so the card is reported
  // before the link. The tap at y 5 misses the text and logs only "didTap".
  EXPECT_TRUE(Driver::tapAt(digest->convertPointTo({20, 37}, nullptr)));
  EXPECT_TRUE(Driver::tapAt(digest->convertPointTo({20, 5}, nullptr)));
  EXPECT_EQ(screen->log, (std::vector<std::string>{"didTap", "gesture 2", "didTap"}));
  ASSERT_EQ(screen->tapped.size(), 2u);
  // The first tap reports others' card message.
  EXPECT_EQ(screen->tapped[0], others->messageItem());
  EXPECT_EQ(std::any_cast<LMAttributedLabelClickedTextInfo>(screen->gestures[0].extra).text, "13812345678");
}

}  // namespace
}  // namespace imkit::testing
