// Notice rows: a centred grey tip sized to its text, inert to everything.
#include "imkit/cells/LMNoticeMessageCells.h"
#include "imlib/model/LMNotificationMessages.h"
#include "imlib/model/LMTextMessage.h"
#include "tests/imkit_cells/CellFixture.h"

namespace imkit::testing {
namespace {

using platform::Driver;
using platform::Rect;

// An information notice carrying the text and no extra.
std::shared_ptr<imlib::LMInformationNotificationMessage> info(const std::string& text) {
  return imlib::LMInformationNotificationMessage::notificationWithMessage(text, std::nullopt);
}

// The tip's frame in the window.
Rect onScreen(const std::shared_ptr<platform::View>& v) { return v->convertRectTo(v->bounds(), nullptr); }

TEST_F(CellTest, ANoticeIsACentredTipAsWideAsItsTextUpToTheContentWidthLess60) {
  // The observer count for send-status notifications is taken before the rows are built and
  // compared afterwards, showing that notice rows add no such observer.
  size_t observers = platform::NotificationCenter::defaultCenter().observerCount(
      KNotificationConversationCellReceiveNotification);
  auto shortTip = row<LMInformationNotificationMessageCell>(message(info("hello"), false, 1, 1));
  auto longTip = row<LMInformationNotificationMessageCell>(message(info(std::string(60 * 3, 'x')), false, 1, 2));
  EXPECT_EQ(platform::NotificationCenter::defaultCenter().observerCount(
                KNotificationConversationCellReceiveNotification),
            observers);
  // A freshly built row is 320 x 44 whatever its text, since the list sets its height.
  EXPECT_EQ(shortTip->frame(), Rect(0, 0, 320, 44));  // the list sets the row's height
  // 260 is the 320-wide row less 30 on each side, as the constraint shows.
  EXPECT_EQ(shortTip->labelMaxWidth(), 260);
  EXPECT_EQ(shortTip->constraints().back(), "H:|-30-[messageLabel(<=labelMaxWidth)]-30-| labelMaxWidth=260");
  show({shortTip, longTip});

  // 12.5-point text: "hello" is 31.25 wide, so the tip is 42 x 25.
  auto tip = shortTip->messageLabel();
  Rect r = onScreen(tip);
  EXPECT_EQ(r.size, (platform::Size{42, 25}));
  // A midX of 160 is half the 320-wide window, so the tip is centred across it and on the row
  // vertically.
  EXPECT_EQ(r.midX(), 160);
  EXPECT_EQ(r.midY(), onScreen(shortTip).midY());
  EXPECT_EQ(tip->text(), "hello");
  EXPECT_FALSE(shortTip->msgtimeLabel());
  EXPECT_FALSE(shortTip->isShowTimeLabel);

  // 180 narrow glyphs (1125 wide) wrap by characters within 250 + margins.
  auto wide = longTip->messageLabel();
  EXPECT_EQ(onScreen(wide).width(), 260);
  // The 1125-wide text in 250 needs 4.5 lines, so it takes five: 5 x 15 + 10 = 85 high.
  EXPECT_EQ(wide->sizeThatFits({260, 0}).height, 5 * 15 + 10);
  EXPECT_EQ(longTip->frame().height(), 44);  // the text does not grow the row

  // Neither a tap nor a long press on the tip posts a preview or long-press notification, or
  // reaches the chat screen.
  PostedNotifications posted({KNotificaitonDidPreviewPiecture, KNotificationConversationMessageContentLongPressed});
  Driver::tap(tip);
  Driver::longPress(tip);
  EXPECT_TRUE(posted.posted.empty());
  EXPECT_TRUE(screen->log.empty());
}

TEST_F(CellTest, DiscussionNoticesReadAsTheirSentenceAndOtherContentsLeaveTheRowEmpty) {
  // The operator is "me", the fixture's current user.
  auto renamed = imlib::LMDiscussionNotification::notificationWithType(3, "me", "Team");
  auto discussion = row<LMNotificationMessageCell>(message(renamed, false, imlib::ConversationType_DISCUSSION));
  ASSERT_TRUE(discussion->messageLabel());
  EXPECT_EQ(discussion->messageLabel()->text(), "您修改讨论组为\"Team\"");

  // An information notice given to the discussion notice row, an information notice without text,
  // and a text content in a notice row all leave the row without a label.
  auto wrongKind = row<LMNotificationMessageCell>(message(info("hello"), false));
  EXPECT_FALSE(wrongKind->messageLabel());
  auto noText = row<LMInformationNotificationMessageCell>(
      message(imlib::LMInformationNotificationMessage::notificationWithMessage(std::nullopt, std::nullopt), false));
  EXPECT_FALSE(noText->messageLabel());
  auto textual = row<LMInformationNotificationMessageCell>(
      message(imlib::LMTextMessage::messageWithContent("hi"), false));
  EXPECT_FALSE(textual->messageLabel());
}

}  // namespace
}  // namespace imkit::testing
