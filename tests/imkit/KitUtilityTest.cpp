// Time texts, kit images and the new-message sound.
#include <gmock/gmock.h>

#include "platform/core/DateText.h"
#include "tests/imkit/KitFixture.h"

namespace imkit::testing {
namespace {

using ::testing::ElementsAre;

// Turns a date text into whole seconds since the epoch, the unit ConvertMessageTime and
// ConvertChatMessageTime take.
int64_t secondsAt(const std::string& local) {
  auto t = platform::parseDate(local);
  EXPECT_TRUE(t) << local;
  return std::chrono::duration_cast<std::chrono::seconds>(t->time_since_epoch()).count();
}

TEST_F(KitTest, TimeTextsFollowTheDeviceDay) {
  // Now is fixed at 10:00 on 3 June in Shanghai. The row form shows only the time for today and
  // "昨天" plus the time for yesterday, and a bare date for any other day. The band form keeps the
  // time in every case, for example 2015-06-01 14:30 gives the row "2015-06-01" and the band
  // "2015-06-01 14:30".
  setLocalNow("Asia/Shanghai", "2015-06-03 10:00:00.000");
  struct Case {
    const char* when;
    const char* row;
    const char* band;
  } cases[] = {
      {"2015-06-03 09:05:00.000", "09:05", "09:05"},
      // Midnight in Shanghai is the day before in UTC: the device's zone counts.
      {"2015-06-03 00:00:00.000", "00:00", "00:00"},
      {"2015-06-02 23:59:00.000", "昨天 23:59", "昨天 23:59"},
      {"2015-06-02 00:00:00.000", "昨天 00:00", "昨天 00:00"},
      {"2015-06-01 14:30:00.000", "2015-06-01", "2015-06-01 14:30"},
      // Later today is still today; tomorrow is "another day".
      {"2015-06-03 21:00:00.000", "21:00", "21:00"},
      {"2015-06-04 08:00:00.000", "2015-06-04", "2015-06-04 08:00"},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.when);
    EXPECT_EQ(LMKitUtility::ConvertMessageTime(secondsAt(c.when)), c.row);
    EXPECT_EQ(LMKitUtility::ConvertChatMessageTime(secondsAt(c.when)), c.band);
  }
}

TEST_F(KitTest, KitImagesComeFromTheKitBundleOnDisk) {
  // imageNamed returns null for an unknown name and for any bundle other than the kit's; a found
  // image is labelled with its name.
  auto back = LMKitUtility::imageNamed("navigator_btn_back", kLMKitBundleName);
  ASSERT_TRUE(back);
  EXPECT_TRUE(back->hasPixels());
  EXPECT_EQ(back->label(), "navigator_btn_back");
  EXPECT_FALSE(LMKitUtility::imageNamed("no_such_picture", kLMKitBundleName));
  EXPECT_FALSE(LMKitUtility::imageNamed("navigator_btn_back", "Other.bundle"));

  // createImageWithColor gives a 1x1 image of the colour.
  auto pixel = LMKitUtility::createImageWithColor(platform::Color::hex("#43D152"));
  EXPECT_EQ(pixel->size(), (platform::Size{1, 1}));
}

class SoundTest : public KitTest {
 protected:
  bool newMessage(unsigned type, const std::string& target) {
    return LMSoundPlayer::defaultPlayer().playForConversation(type, target);
  }
};

TEST_F(SoundTest, OneSoundPerBurstOnVirtualTime) {
  // The burst window belongs to the player, not to each conversation. The sound plays at t=0 and
  // is refused at 0.5 s for the same conversation and at 0.8 s for another one; at exactly 1.0 s
  // it plays again.
  EXPECT_TRUE(newMessage(1, "u10002"));
  advance(0.5);
  EXPECT_FALSE(newMessage(1, "u10002"));
  advance(0.3);  // 0.8 s after the sound, another conversation: still too close
  EXPECT_FALSE(newMessage(1, "u10003"));
  advance(0.2);
  EXPECT_TRUE(newMessage(1, "u10002"));
  auto& player = LMSoundPlayer::defaultPlayer();
  // After a play, stopTime equals startTime.
  EXPECT_DOUBLE_EQ(player.stopTime(), player.startTime());

  // The sound is the kit's file, made into a system sound once and reused.
  auto& sounds = platform::SystemSounds::shared();
  // Two plays but one created sound: the file becomes a system sound once and both plays reuse its
  // id.
  EXPECT_EQ(sounds.createdCount(), 1u);
  EXPECT_THAT(sounds.played(), ElementsAre(player.soundId(), player.soundId()));
  EXPECT_EQ(sounds.fileOf(player.soundId())->filename(), "sms-received.caf");
  EXPECT_THAT(platform::AudioSession::shared().log(),
              ::testing::IsSupersetOf({"category Playback", "route speaker", "active 1"}));
}

TEST_F(SoundTest, SilentInTheOpenConversationInTheBackgroundAndWhileACallRings) {
  auto& player = LMSoundPlayer::defaultPlayer();
  // The open conversation is matched on type and id together: type 3 with the same id still plays,
  // and advance(1) moves each play past the burst window.
  player.setOpenConversation(1, "u10002");
  EXPECT_FALSE(newMessage(1, "u10002"));
  EXPECT_TRUE(newMessage(3, "u10002"));  // same id, another type
  advance(1);
  // Type -1 with nullopt clears the open conversation, so sounds play for u10002 again.
  player.setOpenConversation(-1, std::nullopt);  // the chat screen has gone
  EXPECT_TRUE(newMessage(1, "u10002"));
  advance(1);

  // A foreground flag of 0 silences the sound, and so does setNeedsPlay(false) in the foreground.
  // Of the seven calls only three play.
  setKitForegroundFlag(0);
  EXPECT_FALSE(newMessage(1, "u10002"));
  setKitForegroundFlag(1);
  player.setNeedsPlay(false);
  EXPECT_FALSE(newMessage(1, "u10002"));
  player.setNeedsPlay(true);
  EXPECT_TRUE(newMessage(1, "u10002"));
  EXPECT_EQ(platform::SystemSounds::shared().played().size(), 3u);
}

TEST_F(SoundTest, WithoutItsFileTheSoundVibrates) {
  platform::Bundle bundle = platform::Bundle::main();
  // With the resource path pointing nowhere the sound file is not found, so the player plays
  // kSystemSoundVibrate and creates no system sound.
  bundle.resourcePath = "/nonexistent";
  platform::Bundle::setMain(bundle);
  EXPECT_TRUE(newMessage(1, "u10002"));
  EXPECT_THAT(platform::SystemSounds::shared().played(), ElementsAre(platform::kSystemSoundVibrate));
  EXPECT_EQ(platform::SystemSounds::shared().createdCount(), 0u);
}

}  // namespace
}  // namespace imkit::testing
