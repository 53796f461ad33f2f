// The kit data centre: providers, the open chat-screen cache, voice playback
// with the proximity sensor, and the picker's person record.
#include <gmock/gmock.h>

#include <cstring>

#include "imkit/screen/LMChatViewController.h"
#include "tests/imkit/KitFixture.h"

namespace imkit::testing {
namespace {

using ::testing::ElementsAre;

// A test provider for both friends and user info. It knows only u10002 and counts how often the
// friends list is requested in `asked`.
class Friends : public LMIMFriendsFetcherDelegate, public LMIMUserInfoFetcherDelegagte {
 public:
  std::vector<imlib::LMUserInfo> getFriends() override {
    ++asked;
    return {imlib::LMUserInfo("u10002", "redstone", "")};
  }
  void getUserInfoWithUserId(const std::string& userId, Completion completion) override {
    // Calls the completion at once, with nullopt for any other id.
    completion(userId == "u10002" ? std::optional(imlib::LMUserInfo("u10002", "redstone", "")) : std::nullopt);
  }
  int asked = 0;
};

// `sending` marks the screen as busy sending. In OpenChatScreenCache, that mark is what keeps a
// screen through removeOtherController.
std::shared_ptr<LMChatViewController> chatScreen(const std::string& target, unsigned type, bool sending = false) {
  auto c = std::make_shared<LMChatViewController>();
  c->currentTarget = target;
  c->conversationType = type;
  c->setSendingCount(sending);
  return c;
}

// A WAVE file of `seconds` of silence, mono 16-bit at 8 kHz.
std::vector<uint8_t> silence(double seconds) {
  // Mono 16-bit at 8 kHz is 16000 data bytes a second. For example, 5 s gives 80000 data bytes and
  // an 80044-byte file with the 44-byte header.
  uint32_t bytes = static_cast<uint32_t>(seconds * 16000);
  std::vector<uint8_t> b(44 + bytes, 0);
  auto put32 = [&](size_t at, uint32_t v) { std::memcpy(&b[at], &v, 4); };
  std::memcpy(&b[0], "RIFF", 4);
  // The RIFF size counts everything after its first 8 bytes: the remaining 36 header bytes plus
  // the data.
  put32(4, 36 + bytes);
  std::memcpy(&b[8], "WAVEfmt ", 8);
  put32(16, 16);
  b[20] = 1;   // PCM
  b[22] = 1;   // mono
  put32(24, 8000);
  // The byte rate is 16000, the block align is 2 bytes and there are 16 bits per sample.
  put32(28, 16000);
  b[32] = 2;
  b[34] = 16;
  std::memcpy(&b[36], "data", 4);
  put32(40, bytes);
  return b;
}

TEST_F(KitTest, ProvidersAreAskedEachTimeKeptUntilReplacedAndMissingOnesAnswerNothing) {
  auto& center = LMKitDataCenter::shareData();
  EXPECT_FALSE(center.friendList());
  int answers = 0;
  // With no user-info provider, the completion is never called.
  LMKitDataCenter::getUserInfoFromProviderWithUserId("u10002", [&](auto) { ++answers; });
  EXPECT_EQ(answers, 0);

  auto friends = std::make_shared<Friends>();
  LMKitDataCenter::setFriendsProvider(friends);
  LMKitDataCenter::setUserInfoProvider(friends);
  EXPECT_EQ(center.friendList()->size(), 1u);
  EXPECT_EQ(center.friendList()->front().name(), "redstone");
  EXPECT_EQ(friends->asked, 2);
  std::optional<imlib::LMUserInfo> got;
  LMKitDataCenter::getUserInfoFromProviderWithUserId("u10002", [&](auto user) { got = user; });
  ASSERT_TRUE(got);
  EXPECT_EQ(got->name(), "redstone");

  // The kit keeps a provider nobody else holds until another replaces it;
  // cleared, it answers nothing.
  friends.reset();
  // The test dropped its own pointer, yet the kit still holds the provider and answers from it.
  EXPECT_EQ(center.friendList()->size(), 1u);
  LMKitDataCenter::setFriendsProvider(nullptr);
  LMKitDataCenter::setUserInfoProvider(nullptr);
  EXPECT_FALSE(center.friendList());
  EXPECT_FALSE(center.mainUser());
}

TEST_F(KitTest, OpenChatScreenCache) {
  auto& center = LMKitDataCenter::shareData();
  auto privateA = chatScreen("a", 1);
  auto groupA = chatScreen("a", 3, /*sending=*/true);
  auto privateAAgain = chatScreen("a", 1);
  auto privateB = chatScreen("b", 1);
  for (auto& c : {privateA, groupA, privateAAgain, privateB}) center.addConversationController(c);

  // For two screens with the same target and type, the one added first is returned.
  EXPECT_EQ(center.getConversationController("a", 1), privateA);  // the earlier of two
  EXPECT_EQ(center.getConversationController("a", 3), groupA);
  EXPECT_EQ(center.getConversationController("a", 2), nullptr);

  // Screens of targets other than "b" are dropped unless they are sending. The order of addition
  // is kept.
  center.removeOtherController("b");  // a's idle screens go, a's sending one stays
  EXPECT_THAT(center.conversationControllerList(), ElementsAre(groupA, privateB));
  // The second pass removes privateB, which is not sending, and leaves only the sending group
  // screen.
  center.removeInactiveController();
  EXPECT_THAT(center.conversationControllerList(), ElementsAre(groupA));
}

TEST_F(KitTest, VoicePlaysOnTheSpeakerAndTheEarMovesItToTheEarpieceOnceASecond) {
  auto& center = LMKitDataCenter::shareData();
  auto& session = platform::AudioSession::shared();
  auto& sensor = platform::ProximitySensor::shared();

  // Junk bytes fail to play, but the player object is still created.
  EXPECT_FALSE(center.playAudio({'j', 'u', 'n', 'k'}, {}));
  ASSERT_TRUE(center.audioPlayer());  // kept although it cannot play
  center.stopPlayAudio();
  EXPECT_TRUE(center.audioPlayer());  // not playing: stays

  // The steps below advance 4 s in all, less than this 5 s recording, so it is still playing when
  // stopped at the end.
  ASSERT_TRUE(center.playAudio(silence(5), {}));
  EXPECT_TRUE(center.audioPlayer()->isPlaying());
  EXPECT_TRUE(sensor.isMonitoringEnabled());
  EXPECT_TRUE(session.isRoutedToSpeaker());
  EXPECT_EQ(session.category(), platform::AudioCategory::Playback);

  // Three changes within a second make one check, a second after the first.
  sensor.sensorReads(true);
  advance(0.3);
  sensor.sensorReads(false);
  advance(0.3);
  sensor.sensorReads(true);
  auto before = session.log().size();
  advance(0.39);
  EXPECT_EQ(session.log().size(), before);
  advance(0.01);
  EXPECT_EQ(session.log().size(), before + 1);
  EXPECT_EQ(session.category(), platform::AudioCategory::PlayAndRecord);
  advance(2);
  EXPECT_EQ(session.log().size(), before + 1);
  // Away from the ear again: back to playback.
  sensor.sensorReads(false);
  advance(1);
  EXPECT_EQ(session.category(), platform::AudioCategory::Playback);

  // Stopping a player that is playing drops it. Disabling monitoring also removes the proximity
  // observer.
  center.stopPlayAudio();
  EXPECT_FALSE(center.audioPlayer());
  LMKitDataCenter::disableProximityMonitoring();
  EXPECT_FALSE(sensor.isMonitoringEnabled());
  EXPECT_EQ(platform::NotificationCenter::defaultCenter().observerCount(
                platform::kDeviceProximityStateDidChangeNotification),
            0u);
}

TEST(KitUserInfoTest, DescriptionPutsEachValueOnItsLineAndMissingOnesEmpty) {
  LMKitUserInfo full{"u10002", "redstone", "http://x/a.png", "redstone", nullptr};
  // The order is userId, the name field, the fourth field and then the URL, each on its own line;
  // a missing value leaves an empty line.
  EXPECT_EQ(full.description(), "{\nu10002\nredstone\nredstone\nhttp://x/a.png\n}");
  LMKitUserInfo partial;
  partial.userId = "u10003";
  EXPECT_EQ(partial.description(), "{\nu10003\n\n\n\n}");
}

}  // namespace
}  // namespace imkit::testing
