// Picture and location rows: picture sizes, names per conversation type,
// the sending veil and what a tap on them does.
#include "imkit/cells/LMImageMessageCell.h"
#include "imlib/model/LMImageMessage.h"
#include "imlib/model/LMLocationMessage.h"
#include "tests/imkit_cells/CellFixture.h"

namespace imkit::testing {
namespace {

using platform::Driver;
using platform::Rect;
using platform::Size;

// With a size, the thumbnail is a scale-1 placeholder; without one the message has no thumbnail at
// all.
std::shared_ptr<imlib::LMImageMessage> picture(std::optional<Size> size) {
  auto m = std::make_shared<imlib::LMImageMessage>();
  if (size) m->thumbnailImage = platform::Image::placeholder(*size, 1, "thumb");
  return m;
}

// The snapshot is 360 x 207 at scale 2, or no snapshot when snapshot is false.
std::shared_ptr<imlib::LMLocationMessage> place(const std::string& name, bool snapshot = true) {
  return imlib::LMLocationMessage::messageWithLocationImage(
      snapshot ? platform::Image::placeholder({360, 207}, 2, "map") : nullptr, {31.2, 121.5}, name);
}

TEST_F(CellTest, ThumbnailsWiderThan121AreShownAtHalfSize) {
  struct Case {
    const char* name;
    std::optional<Size> thumbnail;
    Size shown;
    double rowHeight;
  };
  // Wide: 240 > 121, so it is halved to 120 x 90 at x 265 - 10 - 120 = 135, and the row is 90 + 55
  // = 145. Narrow: 121 stays full size, giving a row of 300 + 55 = 355. None: a zero picture still
  // gives a 100-high row.
  for (auto& c : std::vector<Case>{{"wide", Size{240, 180}, {120, 90}, 145},
                                   {"narrow", Size{121, 300}, {121, 300}, 355},
                                   {"none", std::nullopt, {0, 0}, 100}}) {
    SCOPED_TRACE(c.name);
    auto cell = row<LMImageMessageCell>(message(picture(c.thumbnail), true));
    Rect expected(265 - 10 - c.shown.width, 10, c.shown.width, c.shown.height);
    EXPECT_EQ(cell->pictureView()->frame(), expected);
    EXPECT_EQ(cell->bubbleBg()->frame(), expected);  // the bubble lies under the picture
    EXPECT_EQ(cell->frame().height(), c.rowHeight);
    EXPECT_EQ(cell->pictureView()->layer().cornerRadius, 4);
  }
}

TEST_F(CellTest, NamesShowForPicturesInEveryGroupChatButForLocationsNotInChatRooms) {
  struct Case {
    uint64_t type;
    bool pictureNamed;
    bool locationNamed;
  };
  // Private chats never name the sender. Chat rooms name pictures but not locations.
  for (auto c : std::vector<Case>{{imlib::ConversationType_PRIVATE, false, false},
                                  {imlib::ConversationType_DISCUSSION, true, true},
                                  {imlib::ConversationType_GROUP, true, true},
                                  {imlib::ConversationType_CHATROOM, true, false}}) {
    SCOPED_TRACE(c.type);
    auto image = row<LMImageMessageCell>(message(picture(Size{100, 80}), false, c.type));
    auto location = row<LMLocationMessageCell>(message(place("外滩"), false, c.type));
    EXPECT_EQ(image->nicknameLabel()->superview() != nullptr, c.pictureNamed);
    // The name pushes the picture from y 10 to 33, and the row grows by 23, from 135 to 158.
    EXPECT_EQ(image->pictureView()->frame(), Rect(65, c.pictureNamed ? 33 : 10, 100, 80));
    EXPECT_EQ(image->frame().height(), (c.pictureNamed ? 103 : 80) + 55);
    EXPECT_EQ(location->nicknameLabel()->superview() != nullptr, c.locationNamed);
    // The map frame is 180 x 103.5, which is the 360 x 207 snapshot at scale 2. Its row is 103.5 +
    // 55 = 158.5, or 181.5 with the name.
    EXPECT_EQ(location->pictureView()->frame(), Rect(65, c.locationNamed ? 33 : 10, 180, 103.5));
    EXPECT_EQ(location->frame().height(), c.locationNamed ? 181.5 : 158.5);
  }
  auto own = row<LMLocationMessageCell>(message(place("外滩"), true, imlib::ConversationType_GROUP, 1,
                                                imlib::SentStatus_FAILED));
  EXPECT_EQ(own->frame().height(), 158.5);
  // x is 265 - 190 - 30 = 45. y 49.25 centres the 25-high mark on the map: 10 + 103.5 / 2 - 12.5.
  // It shows because the message was built as failed.
  EXPECT_EQ(own->msgStatusView()->frame(), Rect(265 - 190 - 30, 49.25, 25, 25));
  EXPECT_FALSE(own->msgStatusView()->isHidden());
  EXPECT_EQ(own->locationNameLabel()->text(), "外滩");
  // The name sits on the map's bottom 20 points: 103.5 - 20 = 83.5.
  EXPECT_EQ(own->locationNameLabel()->frame(), Rect(0, 83.5, 180, 20));
  // Without a snapshot, the map shows the stretchable placeholder, with cap insets, in its place.
  auto blank = row<LMLocationMessageCell>(message(place("no map", false), true));
  ASSERT_TRUE(blank->pictureView()->image());
  EXPECT_EQ(blank->pictureView()->image()->label(), "lm_richcontentmsg_placeholder");
  EXPECT_TRUE(blank->pictureView()->image()->capInsets());
}

// The map is known by the place it shows: the snapshot of the run that sent
// it and the one a later run decodes from the store, which has no name.
TEST_F(CellTest, ALocationsMapIsNamedByItsPlace) {
  // A bare pixel image with no label of its own, like one decoded from the store.
  std::vector<uint8_t> rgba(36 * 20 * 4, 120);
  const std::pair<const char*, std::shared_ptr<platform::Image>> snapshots[] = {
      {"just taken", platform::Image::placeholder({360, 207}, 2, "map")},
      {"decoded in a later run", platform::Image::fromPixels(36, 20, 1, rgba)}};
  for (const auto& [when, snapshot] : snapshots) {
    SCOPED_TRACE(when);
    auto cell = row<LMLocationMessageCell>(
        message(imlib::LMLocationMessage::messageWithLocationImage(snapshot, {31.2, 121.5}, "外滩"), true));
    ASSERT_TRUE(cell->pictureView()->image());
    EXPECT_EQ(cell->pictureView()->image()->label(), "外滩");
  }
}

TEST_F(CellTest, AnOwnPictureBeingSentIsInertUntilItIsSent) {
  // Both messages share id 9; only the own one is sending.
  auto own = row<LMImageMessageCell>(message(picture(Size{100, 80}), true, 1, 9, imlib::SentStatus_SENDING));
  auto others = row<LMImageMessageCell>(message(picture(Size{100, 80}), false, 1, 9));
  show({own, others});
  PostedNotifications posted({KNotificaitonDidPreviewPiecture, KNotificationConversationMessageContentLongPressed});

  postSendStatus(9, CONVERSATION_CELL_STATUS_SEND_BEGIN);
  postSendStatus(9, CONVERSATION_CELL_STATUS_SEND_PROGRESS, 42);
  auto veil = own->progressView();
  // The veil covers the whole 100 x 80 picture and shows the progress given.
  EXPECT_EQ(veil->superview(), own->pictureView());
  EXPECT_EQ(veil->frame(), Rect(0, 0, 100, 80));
  EXPECT_EQ(veil->label()->text(), "42%");
  EXPECT_TRUE(veil->indicatorView()->isAnimating());
  EXPECT_TRUE(own->msgStatusView()->isHidden());
  // While sending, neither a tap nor a long press posts anything.
  Driver::tap(own->bubbleBg());
  Driver::longPress(own->bubbleBg());
  EXPECT_TRUE(posted.posted.empty());
  // Someone else's row with the same id is not being sent.
  EXPECT_EQ(others->progressView()->superview(), nullptr);
  EXPECT_TRUE(others->bubbleBg()->isUserInteractionEnabled());

  // Finishing removes the veil and marks the own message sent. The other row keeps the sent status
  // that message() gave it.
  postSendStatus(9, CONVERSATION_CELL_STATUS_SEND_FINISH);
  EXPECT_EQ(veil->superview(), nullptr);
  EXPECT_EQ(own->messageItem()->sentStatus, imlib::SentStatus_SENT);
  EXPECT_EQ(others->messageItem()->sentStatus, imlib::SentStatus_SENT);  // as it was built
  // Once sent, a tap posts the preview and a long press posts the long-press notification, in that
  // order.
  EXPECT_TRUE(Driver::tap(own->bubbleBg()));
  EXPECT_TRUE(Driver::longPress(own->bubbleBg()));
  EXPECT_EQ(posted.names(), (std::vector<std::string>{KNotificaitonDidPreviewPiecture,
                                                      KNotificationConversationMessageContentLongPressed}));

  // A failed send leaves the mark to resend with; the veil keeps its text.
  postSendStatus(9, CONVERSATION_CELL_STATUS_SEND_BEGIN);
  // Begin does not reset the veil's text, so it still reads 42% after the failure. The status mark
  // comes back enabled.
  postSendStatus(9, CONVERSATION_CELL_STATUS_SEND_FAIL);
  EXPECT_FALSE(own->msgStatusView()->isHidden());
  EXPECT_TRUE(own->msgStatusView()->isEnabled());
  EXPECT_EQ(veil->label()->text(), "42%");
}

TEST_F(CellTest, ALocationTapReportsThePlaceToTheChatScreen) {
  auto cell = row<LMLocationMessageCell>(message(place("外滩"), false));
  show({cell});
  EXPECT_TRUE(Driver::tap(cell->bubbleBg()));
  ASSERT_EQ(screen->gestures.size(), 1u);
  // A location tap is reported as clickedType 3, with the map view and no extra.
  EXPECT_EQ(screen->gestures[0].clickedType, 3);
  EXPECT_EQ(screen->gestures[0].view, cell->pictureView());
  EXPECT_FALSE(screen->gestures[0].extra.has_value());
}

TEST_F(CellTest, TheVeilKeepsItsPartsCentredWhateverItsSize) {
  // A fresh veil reads 0% at alpha 0.7.
  auto veil = LMImageMsgProgressView::make(Rect(0, 0, 106, 100));
  EXPECT_EQ(veil->label()->text(), "0%");
  EXPECT_EQ(veil->alpha(), 0.7);
  veil->setFrame(Rect(0, 0, 200, 60));
  // After resizing to 200 x 60, both parts centre on x 100, half the width, with the indicator at
  // y 17 above the label at y 43.
  EXPECT_EQ(veil->label()->center(), (platform::Point{100, 43}));
  EXPECT_EQ(veil->indicatorView()->center(), (platform::Point{100, 17}));
  // Progress is not clamped: 140 reads "140%".
  veil->setProgress(140);  // shown as given
  EXPECT_EQ(veil->label()->text(), "140%");
}

}  // namespace
}  // namespace imkit::testing
