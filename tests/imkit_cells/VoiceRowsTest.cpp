// Voice rows: their size and length, the unread dot, and one voice playing
// at a time across every row.
#include "imkit/cells/LMVoiceMessageCell.h"
#include "imlib/model/LMVoiceMessage.h"
#include "platform/core/Console.h"
#include "platform/ui/Application.h"
#include "tests/imkit_cells/CellFixture.h"

namespace imkit::testing {
namespace {

using platform::Driver;
using platform::Rect;

// A WAVE file of `seconds` of silence: 8 kHz, mono, 16-bit.
std::vector<uint8_t> wav(int seconds) {
  uint32_t data = static_cast<uint32_t>(seconds) * 16000;
  std::vector<uint8_t> out;
  auto text = [&](const char* s) { out.insert(out.end(), s, s + 4); };
  auto u32 = [&](uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
  };
  auto u16 = [&](uint16_t v) {
    out.push_back(static_cast<uint8_t>(v));
    out.push_back(static_cast<uint8_t>(v >> 8));
  };
  text("RIFF");
  u32(36 + data);
  text("WAVE");
  text("fmt ");
  u32(16);
  u16(1);
  u16(1);
  u32(8000);
  u32(16000);
  u16(2);
  u16(16);
  text("data");
  u32(data);
  out.resize(out.size() + data, 0);
  return out;
}

std::shared_ptr<imlib::LMVoiceMessage> voice(int64_t seconds, std::vector<uint8_t> data) {
  return imlib::LMVoiceMessage::messageWithAudio(std::move(data), seconds);
}

std::string icon(const std::shared_ptr<LMVoiceMessageCell>& c) {
  auto image = c->playVoiceView()->image();
  return image ? image->label() : "";
}

bool playing() {
  auto& player = LMKitDataCenter::shareData().audioPlayer();
  return player && player->isPlaying();
}

TEST_F(CellTest, ABubbleGrowsTwoPointsASecondUpToAMinuteAndTheLabelSaysHowLong) {
  struct Case {
    int64_t seconds;
    double width;
    const char* label;
  };
  for (auto c : std::vector<Case>{{1, 62, "1''"}, {60, 180, "60''"}, {3600, 180, "3600''"}, {-5, 60, "-5''"}}) {
    SCOPED_TRACE(c.seconds);
    auto cell = row<LMVoiceMessageCell>(message(voice(c.seconds, wav(1)), false));
    EXPECT_EQ(cell->bubbleBg()->frame(), Rect(65, 10, c.width, 36));
    EXPECT_EQ(cell->voiceDuraionLabel()->frame(), Rect(65 + c.width + 5, 10, 36, 36));
    EXPECT_EQ(cell->voiceDuraionLabel()->text(), c.label);
    EXPECT_EQ(icon(cell), "from_voice_play");
  }
  auto own = row<LMVoiceMessageCell>(message(voice(1, wav(1)), true, 1, 1, imlib::SentStatus_SENDING));
  EXPECT_EQ(own->bubbleBg()->frame(), Rect(193, 10, 62, 36));
  EXPECT_EQ(own->voiceDuraionLabel()->frame(), Rect(157, 10, 36, 36));
  EXPECT_EQ(own->msgStatusView()->frame(), Rect(127, 15.5, 25, 25));
  EXPECT_FALSE(own->msgStatusView()->isHidden());
  EXPECT_EQ(own->playVoiceView()->frame(), Rect(22, 10, 16, 16));
  EXPECT_EQ(icon(own), "to_voice_play");
}

TEST_F(CellTest, OthersVoiceInAGroupShowsTheNameAboveTheBubble) {
  auto cell = row<LMVoiceMessageCell>(message(voice(10, wav(1)), false, imlib::ConversationType_GROUP));
  EXPECT_EQ(cell->nicknameLabel()->frame(), Rect(65, 10, 150, 20));
  EXPECT_EQ(cell->bubbleBg()->frame(), Rect(65, 33, 80, 36));
  EXPECT_EQ(cell->frame().height(), 59 + 20 + 35);
  auto own = row<LMVoiceMessageCell>(message(voice(10, wav(1)), true, imlib::ConversationType_GROUP));
  EXPECT_EQ(own->frame().height(), 45 + 20 + 35);
}

TEST_F(CellTest, TheFirstTapRemovesTheUnreadDotAndMarksItListenedEvenWhenNothingPlays) {
  auto unread = message(voice(3, {'j', 'u', 'n', 'k'}), false, 1, 21);
  unread->receivedStatus = imlib::ReceivedStatus_UNREAD;
  auto cell = row<LMVoiceMessageCell>(unread);
  auto listened = message(voice(3, wav(3)), false, 1, 22);
  listened->receivedStatus = imlib::ReceivedStatus_LISTENED;
  auto heard = row<LMVoiceMessageCell>(listened);
  show({cell, heard});
  EXPECT_EQ(heard->voiceUnreadTagView()->superview(), nullptr);
  auto dot = cell->voiceUnreadTagView();
  ASSERT_EQ(dot->superview(), cell->messageContentView());
  EXPECT_EQ(dot->frame(), Rect(65 + 66 + 5 + 36 + 2, 10 + 12.5, 11, 11));
  EXPECT_EQ(dot->image()->label(), "voice_unread");

  EXPECT_TRUE(Driver::tap(cell->bubbleBg()));
  EXPECT_FALSE(playing());
  EXPECT_FALSE(LMVoiceMessageCell::isPlaying());
  EXPECT_EQ(dot->superview(), nullptr);
  EXPECT_EQ(client->receivedStatuses, (std::vector<std::pair<int64_t, uint64_t>>{{21, 2}}));
  EXPECT_EQ(unread->receivedStatus, imlib::ReceivedStatus_LISTENED);
  // A start that failed leaves no side behind: the next tap tries again.
  EXPECT_EQ(LMVoiceMessageCell::lastSide(), -1);
  EXPECT_TRUE(Driver::tap(heard->bubbleBg()));
  EXPECT_TRUE(playing());
}

TEST_F(CellTest, OneVoicePlaysAtATime) {
  auto a = row<LMVoiceMessageCell>(message(voice(2, wav(2)), false, 1, 1));
  auto b = row<LMVoiceMessageCell>(message(voice(2, wav(2)), false, 1, 2));
  auto own = row<LMVoiceMessageCell>(message(voice(2, wav(2)), true, 1, 3));
  show({a, b, own});
  platform::ConsoleCapture console;
  auto tap = [](const std::shared_ptr<LMVoiceMessageCell>& c) { EXPECT_TRUE(Driver::tap(c->bubbleBg())); };
  auto stopAll = [] {
    platform::NotificationCenter::defaultCenter().post(KNotificationConcersationCellReceiveStopPalyNotification);
  };
  struct Step {
    const char* name;
    std::function<void()> act;
    bool playing;
    int lastSide;
  };
  for (auto& step : std::vector<Step>{
           {"a received voice plays", [&] { tap(a); }, true, 0},
           {"another received one only stops it", [&] { tap(b); }, false, -1},
           {"tapped again, it plays", [&] { tap(b); }, true, 0},
           {"an own voice switches", [&] { tap(own); }, true, 1},
           {"the same side stops", [&] { tap(own); }, false, -1},
           {"a received voice plays again", [&] { tap(a); }, true, 0},
           {"the chat screen stops it", stopAll, false, -1},
           {"the same side then plays", [&] { tap(b); }, true, 0},
           {"the background stops it", [] { platform::Application::shared().enterBackground(); }, false, -1},
           {"the same side plays once more", [&] { tap(a); }, true, 0},
           {"until its end", [&] { advance(2.5); }, false, -1},
       }) {
    SCOPED_TRACE(step.name);
    step.act();
    EXPECT_EQ(playing(), step.playing);
    EXPECT_EQ(LMVoiceMessageCell::isPlaying(), step.playing);
    EXPECT_EQ(LMVoiceMessageCell::lastSide(), step.lastSide);
  }
  EXPECT_TRUE(console.contains("self.isowner >>1, __lastOwner >0"));
  EXPECT_EQ(icon(a), "from_voice_play3");
  EXPECT_EQ(icon(own), "to_voice_play3");
}

TEST_F(CellTest, TheSpeakerAnimatesEveryHalfSecondWhileItPlays) {
  auto cell = row<LMVoiceMessageCell>(message(voice(3, wav(3)), false));
  show({cell});
  Driver::tap(cell->bubbleBg());
  std::vector<std::string> frames{icon(cell)};
  for (int i = 0; i < 5; ++i) {
    advance(0.5);
    frames.push_back(icon(cell));
  }
  EXPECT_EQ(frames, (std::vector<std::string>{"from_voice_play1", "from_voice_play1", "from_voice_play2",
                                              "from_voice_play3", "from_voice_play0", "from_voice_play1"}));
  platform::NotificationCenter::defaultCenter().post(KNotificationConcersationCellReceiveStopPalyNotification);
  EXPECT_EQ(icon(cell), "from_voice_play3");
  advance(1);
  EXPECT_EQ(icon(cell), "from_voice_play3");  // the timer went with the playback
}

TEST_F(CellTest, OwnVoiceRowsFollowTheirSendStatus) {
  auto cell = row<LMVoiceMessageCell>(message(voice(3, wav(3)), true, 1, 12, imlib::SentStatus_SENT));
  show({cell});
  EXPECT_TRUE(cell->msgStatusView()->isHidden());
  postSendStatus(12, CONVERSATION_CELL_STATUS_SEND_BEGIN);
  EXPECT_TRUE(cell->msgProgressView()->isAnimating());
  postSendStatus(12, CONVERSATION_CELL_STATUS_SEND_FAIL);
  EXPECT_FALSE(cell->msgProgressView()->isAnimating());
  EXPECT_FALSE(cell->msgStatusView()->isHidden());
}

}  // namespace
}  // namespace imkit::testing
