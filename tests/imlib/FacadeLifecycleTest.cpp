// Network changes and the application's background and foreground, on
// virtual time, against the local messaging service.
#include "platform/system/NetworkReachability.h"
#include "platform/ui/Application.h"
#include "protocol-stack/Sockets/KmtpCodec.h"
#include "tests/imlib/FacadeFixture.h"

using namespace facadetest;
using namespace imlib;
using platform::NetworkConditions;

namespace {
constexpr uint32_t kWiFi = platform::kReachabilityReachable | platform::kReachabilityIsDirect;
}

class FacadeLifecycleTest : public FacadeFixture {
 protected:
  void SetUp() override {
    FacadeFixture::SetUp();
    NetworkConditions::reset();
    lmsdk::SetLogSink([this](const std::string& line) {
      const auto at = line.find("EnvironmentChangeNotify() code[");
      if (at != std::string::npos) {
        environment.add({"event", std::stoi(line.substr(at + 31)), ""});
      }
    });
    lmsdk::SetVerboseLogging(true);
  }
  void TearDown() override {
    FacadeFixture::TearDown();
    lmsdk::SetLogSink(nullptr);
  }

  // Moves virtual time in one-second steps, running the main loop's timers and
  // letting the network thread run its checks at each step.
  void advance(std::chrono::seconds total) {
    for (auto s = std::chrono::seconds(0); s < total; s += std::chrono::seconds(1)) {
      loop->advance(std::chrono::seconds(1));
      if (auto channel = lmnet::CurrentChannel()) {
        channel->WakeUp();
        channel->AwaitChecksAt(clock->now());
      }
    }
  }

  void networkIs(uint32_t flags) {
    NetworkConditions::setFlags(flags);
    loop->runUntilIdle();
  }

  std::vector<int> events() const {
    std::vector<int> out;
    for (const auto& e : environment.events()) out.push_back(e.code);
    return out;
  }

  EventLog environment;
};

TEST_F(FacadeLifecycleTest, NetworkBackWhileConnectedReconnectsOnceASecondLater) {
  connectAs("u10001");
  client().setReconnectionStatusDelegate(recorder);
  advance(std::chrono::seconds(3));  // past the channel's reuse window
  const int accepted = service->server().Accepted();

  networkIs(0);
  EXPECT_EQ(log.count(Is("status", 1)), 1u) << "network unavailable";
  networkIs(0);  // the same status again: nothing
  EXPECT_EQ(log.count(Is("status")), 1u);

  networkIs(kWiFi);
  EXPECT_EQ(log.count(Is("status", 5)), 1u) << "Wi-Fi";
  EXPECT_EQ(events(), (std::vector<int>{101, 101}));
  EXPECT_EQ(service->server().Accepted(), accepted) << "not before a second has passed";
  loop->advance(std::chrono::seconds(1));
  ASSERT_TRUE(log.await(Is("reconnect", 0)));
  EXPECT_EQ(service->server().Accepted(), accepted + 1);
  advance(std::chrono::seconds(5));
  EXPECT_EQ(log.count(Is("reconnect")), 1u) << "one reconnect";
}

TEST_F(FacadeLifecycleTest, NoReconnectAfterBeingPutOff) {
  connectAs("u10001");
  client().setReconnectionStatusDelegate(recorder);
  service->server().SendDisconnect(1);  // the server puts the user off
  ASSERT_TRUE(log.await(Is("status", 6)));
  EXPECT_EQ(client().lastConnectionStatus(), 1001);
  advance(std::chrono::seconds(3));
  const int accepted = service->server().Accepted();
  networkIs(0);
  networkIs(kWiFi);
  advance(std::chrono::seconds(3));
  EXPECT_EQ(log.count(Is("reconnect")), 0u);
  EXPECT_EQ(service->server().Accepted(), accepted);
}

TEST_F(FacadeLifecycleTest, ShortBackgroundGivesOnlyBackgroundAndForeground) {
  connectAs("u10001");
  auto& center = platform::NotificationCenter::defaultCenter();
  center.post(platform::kApplicationDidEnterBackgroundNotification);
  EXPECT_TRUE(platform::UserDefaults::standard()->date(kSuspendDelayDateKey));
  advance(std::chrono::seconds(60));
  center.post(platform::kApplicationWillEnterForegroundNotification);
  advance(std::chrono::seconds(70));
  EXPECT_EQ(events(), (std::vector<int>{102, 103}));
  EXPECT_EQ(service->server().FrameCount(lmnet::KMTP_DISCONNECT), 0u);
}

TEST_F(FacadeLifecycleTest, LongBackgroundDisconnectsKeepingPush) {
  connectAs("u10001");
  platform::NotificationCenter::defaultCenter().post(
      platform::kApplicationDidEnterBackgroundNotification);
  advance(std::chrono::seconds(119));
  EXPECT_EQ(events(), (std::vector<int>{102}));
  advance(std::chrono::seconds(11));
  EXPECT_EQ(events(), (std::vector<int>{102, 107}));
  ASSERT_TRUE(service->server().WaitForFrames(lmnet::KMTP_DISCONNECT, 1));
  EXPECT_EQ(service->server().FramesOfType(lmnet::KMTP_DISCONNECT)[0].messageId, 2)
      << "reason 2: keep push delivery";
}
