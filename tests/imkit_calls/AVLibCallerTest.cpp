// The media engine wrapper: the engine calls of a call's start, mute and
// end, in order and with their arguments; where the media leaves from.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "imkit/voip/LMAVLibCaller.h"
#include "platform/core/Console.h"
#include "platform/system/NetworkInterfaces.h"
#include "tests/imkit_calls/CallsFixture.h"

namespace imkit {
namespace {

using ::testing::ElementsAre;
using platform::InterfaceAddress;

// The caller is the process-wide shared instance, so its local port and engine state carry over
// from one test to the next. engine comes from CallsTest.
class AVLibCallerTest : public testing::CallsTest {
 protected:
  LMAVLibCaller& caller = LMAVLibCaller::sharedAVLibCaller();
};

TEST_F(AVLibCallerTest, CallStartMuteAndEndDriveTheEngineInOrder) {
  platform::NetworkInterfaces::shared().setAddresses({{"en0", true, "10.0.0.2", true}});
  caller.setVoipLocalPort(12000);
  // A relay port above 65535 goes on in its low 16 bits.
  caller.createAvLibLinkWithUserId("bob", "s1", "10.0.0.9", 70000);
  // Set-up order: engine init, local audio, send codec, loudspeaker off, transport from the wifi
  // address and local port to the relay, then remote audio, receiving and finally sending.
  EXPECT_THAT(engine->calls(), ElementsAre("init", "createLocalAudio 1", "selectSendCodec 1 22", "loudspeaker 0",
                                           "startTransport 10.0.0.2:12000 -> 10.0.0.9:4464", "createRemoteAudio 1",
                                           "startReceiving 1", "startSending 1"));
  engine->clearCalls();

  // Muting stops sending before it mutes, and unmuting starts sending again before it unmutes.
  // Each returns 0 while the engine runs.
  EXPECT_EQ(caller.setAudioMute(true), 0);
  EXPECT_EQ(caller.setAudioMute(false), 0);
  EXPECT_EQ(caller.SetLoudSpeakerEnable(true), 0);
  // Tear-down stops and deletes the local side, then the remote side, and finalises the engine
  // last.
  caller.UnInitAVSDK();
  EXPECT_THAT(engine->calls(), ElementsAre("stopSending 1", "mute 1", "startSending 1", "mute 0", "loudspeaker 1",
                                           "stopSending 1", "deleteLocalAudio 1", "stopReceiving 1",
                                           "deleteRemoteAudio 1", "fini"));
  EXPECT_FALSE(engine->isInitialised());
  EXPECT_FALSE(engine->isTransportRunning());

  // Without a running engine every operation answers -1 and nothing breaks.
  engine->clearCalls();
  caller.UnInitAVSDK();
  EXPECT_EQ(caller.setAudioMute(true), -1);
  // Pins exactly how many engine calls a second tear-down and a mute still record once the engine
  // is down.
  EXPECT_EQ(engine->calls().size(), 7u);
}

TEST_F(AVLibCallerTest, MediaLeavesFromWifiBeforeCellular) {
  struct Case {
    const char* what;
    std::optional<std::vector<InterfaceAddress>> list;
    std::string address;
  };
  // Wifi (en0) beats cellular (pdp_ip0) whatever the list order, and loopback is never chosen.
  // When two entries qualify, the later one wins. IPv6-only, empty and unreadable lists all yield
  // the literal string "error".
  const std::vector<Case> cases = {
      {"both up", {{{"pdp_ip0", true, "10.1.1.1", true}, {"en0", true, "192.168.1.5", true}}}, "192.168.1.5"},
      {"cellular only", {{{"lo0", true, "127.0.0.1", true}, {"pdp_ip0", true, "10.1.1.1", true}}}, "10.1.1.1"},
      {"a later entry wins", {{{"en0", true, "192.168.1.5", true}, {"en0", true, "192.168.1.6", true}}},
       "192.168.1.6"},
      {"IPv6 only", {{{"en0", false, "fe80::1", true}}}, "error"},
      {"nothing", std::vector<InterfaceAddress>{}, "error"},
      {"unreadable", std::nullopt, "error"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // A case with no list makes the interface read fail, which is different from an empty list.
    if (c.list)
      platform::NetworkInterfaces::shared().setAddresses(*c.list);
    else
      platform::NetworkInterfaces::shared().setUnreadable();
    EXPECT_EQ(caller.getIPAddress(), c.address);
  }
}

TEST_F(AVLibCallerTest, WithoutALocalAddressTheTransportIsNotStarted) {
  platform::ConsoleCapture console;
  platform::NetworkInterfaces::shared().setAddresses({});
  caller.InitAVSDK();
  // With no IPv4 address to bind, the tunnel returns -1 and the engine is left with only its init.
  EXPECT_EQ(caller.CreateTransferTunnel("", "10.0.0.9", 5000), -1);
  EXPECT_FALSE(engine->isTransportRunning());
  EXPECT_THAT(engine->calls(), ElementsAre("init"));
  EXPECT_TRUE(console.contains("audio transport not started: no local IPv4 address"));
  caller.UnInitAVSDK();
}

TEST_F(AVLibCallerTest, EngineTraceAndTransportFailureGoToTheConsole) {
  platform::ConsoleCapture console;
  caller.setVoipLocalPort(12000);
  caller.createAvLibLinkWithUserId("bob", "s1", "127.0.0.1", 5000);
  // Engine trace lines go to the console tagged with their level, and each line ends in "\r".
  EXPECT_TRUE(console.contains("level:[4]-init\r"));
  EXPECT_TRUE(engine->fireTransportFailure());
  EXPECT_TRUE(console.contains("audio connect failed\r"));
  caller.UnInitAVSDK();
}

}  // namespace
}  // namespace imkit
