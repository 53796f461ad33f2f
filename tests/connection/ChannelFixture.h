// A channel against the local services: the navigation server points at the
// local KMTP server; time is virtual; the connect, status and publish
// callbacks are recorded.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>

#include "platform/core/Clock.h"
#include "protocol-stack/Sockets/KmtpCodec.h"
#include "protocol-stack/Sockets/connection/CLmSocket.h"
#include "protocol-stack/Sockets/connection/Channel.h"
#include "protocol-stack/lmsdk/VerboseLog.h"
#include "testpeers/messaging/KmtpTestServer.h"
#include "testpeers/messaging/navi/NaviServer.h"
#include "tests/connection/Recorders.h"
#include "tests/support/TempDir.h"

namespace conntest {

class ChannelFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::Clock::setShared(clock);
    if (getenv("CONN_VERBOSE")) lmsdk::SetVerboseLogging(true);
    kmtp = std::make_unique<lmpeer::KmtpTestServer>(clock);
    navi.setNavi("127.0.0.1:" + std::to_string(kmtp->port()), "", "127.0.0.1:9");
    std::ofstream(dir.path() / "setting") << "[url]\nnav=" << navi.url() << "\n";
    lmnet::SetStatusCallback([this](int code, const char* text) {
      statuses.add({"status", code, text ? text : ""});
    });
    lmnet::SetPublishArrivedCallback([this](const std::shared_ptr<lmnet::KmtpWork>&,
                                            const char* topic, const char* target, int qos, bool,
                                            const char* body, int length, int) {
      publishes.add(
          {"publish", 0, std::string(body, static_cast<size_t>(length)), topic, target, qos});
    });
    connect = std::make_shared<RecordingCallback>(connectLog, "connect");
  }

  void TearDown() override {
    lmnet::DestroyChannel(4);
    EXPECT_TRUE(lmnet::WaitForChannelThreads());
    EXPECT_EQ(kmtp->BadTags(), 0) << "a PUBLISH or QUERY went out with a wrong tag";
    lmnet::SetStatusCallback(nullptr);
    lmnet::SetPublishArrivedCallback(nullptr);
    kmtp.reset();
    platform::Clock::setShared(nullptr);
  }

  std::shared_ptr<lmnet::KmtpWork> open(const std::string& token = "token-1") {
    return lmnet::CreateAChannel("com.example.app", dir.str(), "device-1", "app-key", token,
                                 connect);
  }

  // Opens a channel and waits until the server has accepted its CONNECT.
  std::shared_ptr<lmnet::KmtpWork> openAccepted(const std::string& token = "token-1") {
    size_t before = connectLog.count(IsError(0));
    auto channel = open(token);
    EXPECT_TRUE(connectLog.await(IsError(0), before + 1));
    return channel;
  }

  // Moves virtual time and waits until the network thread has run its
  // periodic checks at the new time. The wake-up plays the end of the
  // thread's one-second wait, which a pass that began during the move would
  // otherwise only see a second of virtual time later.
  void advance(const std::shared_ptr<lmnet::KmtpWork>& channel, platform::Clock::Duration d) {
    clock->advance(d);
    channel->WakeUp();
    ASSERT_TRUE(channel->AwaitChecksAt(clock->now()));
  }

  // The network thread's pause before a reconnection: wait for it, end it.
  void passReconnectPause() {
    ASSERT_TRUE(clock->awaitWaiters(1));
    clock->advance(std::chrono::seconds(1));
  }

  std::shared_ptr<platform::VirtualClock> clock = std::make_shared<platform::VirtualClock>();
  lmtest::TempDir dir;
  testpeers::NaviServer navi;
  std::unique_ptr<lmpeer::KmtpTestServer> kmtp;
  EventLog connectLog;
  EventLog statuses;
  EventLog publishes;
  EventLog answers;
  std::shared_ptr<RecordingCallback> connect;
};

}  // namespace conntest
