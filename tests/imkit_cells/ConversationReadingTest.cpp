// A list holding one row of each kind reads, through the screen's
// description, as the conversation it shows.
#include <gmock/gmock.h>

#include "imkit/cells/LMImageMessageCell.h"
#include "imkit/cells/LMNoticeMessageCells.h"
#include "imkit/cells/LMRichContentMessageCell.h"
#include "imkit/cells/LMTextMessageCell.h"
#include "imkit/cells/LMVoiceMessageCell.h"
#include "imkit/core/LMKitUtility.h"
#include "imlib/model/LMImageMessage.h"
#include "imlib/model/LMLocationMessage.h"
#include "imlib/model/LMNotificationMessages.h"
#include "imlib/model/LMRichContentMessage.h"
#include "imlib/model/LMTextMessage.h"
#include "imlib/model/LMVoiceMessage.h"
#include "platform/image/ImageCodec.h"
#include "tests/imkit_cells/CellFixture.h"

namespace imkit::testing {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;
using platform::Driver;

std::shared_ptr<platform::Image> photo(int w, int h) {
  std::vector<uint8_t> rgba(static_cast<size_t>(w) * h * 4, 200);
  return platform::Image::fromPixels(w, h, 1, std::move(rgba));
}

TEST_F(CellTest, ARowOfEachKindReadsAsTheConversation) {
  auto tall = platform::Device::current();
  tall.screenHeight = 1400;
  platform::Device::setCurrent(tall);
  usePeer();
  // The card's picture stays on its way until the placeholder has been read.
  // Its row asks for it as soon as it is configured, so the hold comes first.
  peer->holdNext("/map.png");

  auto failed = message(imlib::LMTextMessage::messageWithContent("see www.brick.cn"), true, 1, 1,
                        imlib::SentStatus_FAILED);
  auto received = message(imlib::LMTextMessage::messageWithContent("hi there"), false, 1, 2);
  received->sentTime -= 3LL * 24 * 3600 * 1000;
  auto voiceIn = message(imlib::LMVoiceMessage::messageWithAudio({}, 3), false, 1, 3);
  voiceIn->receivedStatus = imlib::ReceivedStatus_UNREAD;
  auto voiceOut = message(imlib::LMVoiceMessage::messageWithAudio({}, 12), true, 1, 4, imlib::SentStatus_SENDING);
  auto pictureOut = message(imlib::LMImageMessage::messageWithImage(photo(480, 360)), true, 1, 5,
                            imlib::SentStatus_SENDING);
  auto place = message(imlib::LMLocationMessage::messageWithLocationImage(photo(360, 207), {31.2, 121.5}, "外滩"), false, 1, 6);
  auto card = message(imlib::LMRichContentMessage::messageWithTitle("新地图", "快来看", pictureUrl("map.png"),
                                                                    std::nullopt),
                      false, 1, 7);
  auto notice = message(
      imlib::LMInformationNotificationMessage::notificationWithMessage("您的消息已发出，但是被对方拒收。", std::nullopt),
      false, 1, 8);

  std::vector<std::shared_ptr<LMMessageCell>> rows{
      row<LMTextMessageCell>(failed),       row<LMTextMessageCell>(received),
      row<LMVoiceMessageCell>(voiceIn),     row<LMVoiceMessageCell>(voiceOut),
      row<LMImageMessageCell>(pictureOut),  row<LMLocationMessageCell>(place),
      row<LMRichContentMessageCell>(card),  row<LMInformationNotificationMessageCell>(notice)};
  auto cardRow = std::static_pointer_cast<LMRichContentMessageCell>(rows[6]);
  show(rows);
  postSendStatus(4, CONVERSATION_CELL_STATUS_SEND_BEGIN);
  postSendStatus(5, CONVERSATION_CELL_STATUS_SEND_BEGIN);
  postSendStatus(5, CONVERSATION_CELL_STATUS_SEND_PROGRESS, 42);

  std::string screenText = Driver::screen();
  SCOPED_TRACE(screenText);
  for (const std::string& shown : std::vector<std::string>{
           "text=\"see www.brick.cn\"", "text=\"hi there\"",
           // time bands: today's and the older one's
           "text=\"" + LMKitUtility::ConvertChatMessageTime(failed->sentTime / 1000) + "\"",
           "text=\"" + LMKitUtility::ConvertChatMessageTime(received->sentTime / 1000) + "\"",
           // the failed text, the voice being sent
           "image=message_send_fail_status", "ActivityIndicator (105,15.5,25,25) animating",
           // voice lengths and the unread dot
           "text=\"3''\"", "text=\"12''\"", "image=voice_unread",
           // the picture, half its size, under its veil
           "(135,10,120,90) image=image 240x180", "text=\"42%\"",
           // the place, the notice, the card's picture placeholder
           "text=\"外滩\"", "text=\"您的消息已发出，但是被对方拒收。\"", "text=\"新地图\"",
           "image=lm_richcontentmsg_placeholder"}) {
    EXPECT_THAT(screenText, HasSubstr(shown));
  }
  // Only the failed text shows the mark; the voice being sent spins instead.
  size_t marks = 0;
  for (size_t at = screenText.find("image=message_send_fail_status"); at != std::string::npos;
       at = screenText.find("image=message_send_fail_status", at + 1))
    ++marks;
  EXPECT_EQ(marks, 1u);

  // The card's picture arrives from the community's image host.
  ASSERT_TRUE(peer->waitForHeld(1));
  peer->release();
  auto picture = std::static_pointer_cast<LMURLImageView>(
      cardRow->bubbleBg()->subviews().back()->subviews().back()->subviews().front());
  ASSERT_TRUE(loop->runUntil([&] { return picture->hasLoadedImage(); }));
  EXPECT_THAT(Driver::screen(), HasSubstr("image=" + pictureUrl("map.png")));
  EXPECT_THAT(Driver::screen(), Not(HasSubstr("image=lm_richcontentmsg_placeholder")));
}

}  // namespace
}  // namespace imkit::testing
