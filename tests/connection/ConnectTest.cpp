// A channel navigates, connects once, logs in with CONNECT and reports the
// server's CONNACK; CONNACK and ping time limits on virtual time.
#include <gtest/gtest.h>

#include <filesystem>

#include "tests/connection/ChannelFixture.h"

using namespace std::chrono_literals;
using conntest::AnyError;
using conntest::IsError;
using conntest::IsStatus;
using lmnet::KMTP_CONNECT;
using lmnet::KMTP_DISCONNECT;
using lmnet::KMTP_PINGREQ;

namespace {

// Each test builds on ChannelFixture, which runs a fresh KMTP server and navigation server on
// virtual time and records the connect, status and publish callbacks.
class ConnectTest : public conntest::ChannelFixture {};

TEST_F(ConnectTest, NavigatesThenLogsInWithOneConnection) {
  lmnet::SetDevInfo("Apple", "iPhone7,2", "8.1-beta", "WIFI", "46000");
  kmtp->SetConnAck(0, "user-42");
  auto channel = open();
  ASSERT_TRUE(connectLog.await(IsError(0)));

  auto events = connectLog.events();
  // The connect log holds exactly two events: a "callme" event carrying the user name from the
  // CONNACK, then the success event; its text counts the channel's sockets from 0, and later tests
  // see "1" after a reconnection.
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[0].kind, "callme");
  EXPECT_EQ(events[0].text, "user-42");
  EXPECT_EQ(events[1].text, "0") << "first socket of a channel";
  EXPECT_TRUE(statuses.await(IsStatus(0)));

  auto requests = navi.requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].header("appId"), "app-key");
  EXPECT_EQ(requests[0].body, "token=token-1");

  auto connects = kmtp->FramesOfType(KMTP_CONNECT);
  ASSERT_EQ(connects.size(), 1u);
  const auto& c = connects[0].connect;
  EXPECT_EQ(c.protocolName, "Lucloud");
  EXPECT_EQ(c.flags, 0xE4);
  EXPECT_EQ(c.clientId, "device-1");
  EXPECT_EQ(c.userName, "app-key");
  EXPECT_EQ(c.password, "token-1");
  EXPECT_EQ(c.willTopic, "com.example.app");
  // The will message is built from SetDevInfo's fields joined by '|', between the prefix "iOS-"
  // and the suffix "-1.4.6"; the '-' in "8.1-beta" arrives as '_'.
  EXPECT_EQ(c.willMessage, "iOS-Apple|iPhone7,2|8.1_beta|WIFI|46000-1.4.6");
  EXPECT_EQ(kmtp->Accepted(), 1) << "one connection attempt per connect";
  EXPECT_EQ(channel->host, "127.0.0.1");
  EXPECT_EQ(channel->port, static_cast<uint32_t>(kmtp->port()));
}

TEST_F(ConnectTest, RefusedConnackCodesReachTheConnectCallback) {
  struct Case {
    uint16_t code;
    const char* text;
  } cases[] = {
      {1, "version is incorrect"},
      {2, "id reject"},
      {3, "server unavaliable"},
      {4, "username or password error"},
      {5, "not authorized"},
      {7, "package name is invalid"},
      {8, "APP is blocked or deleted"},
      {9, "current user is blocked"},
  };
  // Each case opens a new channel with its own token, and the awaited count equals the number of
  // refusals so far, so each await waits for that case's own event.
  int token = 0;
  for (const auto& c : cases) {
    kmtp->SetConnAck(c.code);
    auto channel = open("token-" + std::to_string(++token));
    ASSERT_TRUE(connectLog.await(AnyError(), static_cast<size_t>(token))) << c.code;
    auto last = connectLog.events().back();
    // A refused CONNACK code c reaches the callback as 2000 + c; for example, 4 gives 2004 with
    // the server's text.
    EXPECT_EQ(last.code, 2000 + c.code);
    EXPECT_EQ(last.text, c.text);
    auto socket = channel->Socket();
    ASSERT_NE(socket, nullptr);
    EXPECT_FALSE(socket->CloseAndDelete()) << "a refusal leaves the socket open";
    EXPECT_EQ(socket->ConnectState(), 2);
  }
  // Only an accepted CONNACK produces a "callme" event, so none of the refusals may produce one.
  EXPECT_EQ(connectLog.count([](const conntest::Event& e) { return e.kind == "callme"; }), 0u);
}

TEST_F(ConnectTest, UnknownConnackCodeOnlyEndsTheWait) {
  // Code 12 is neither success nor a refusal in the table above. The test checks that the channel
  // reports nothing and keeps reading.
  kmtp->SetConnAck(12);
  auto channel = open();
  ASSERT_TRUE(kmtp->WaitForFrames(KMTP_CONNECT, 1));
  // A publish read after the CONNACK shows that the socket is still being served.
  kmtp->Push("s_msg", "someone", "after the connack", 0);  // arrives after the CONNACK
  ASSERT_TRUE(publishes.await([](auto&) { return true; }));
  EXPECT_EQ(channel->Socket()->ConnectState(), 2);
  // Ten seconds is the CONNACK limit, so this shows that the wait ended when the unknown code
  // came.
  advance(channel, 10s);
  EXPECT_TRUE(connectLog.events().empty()) << "no CONNACK time-out once a CONNACK came";
}

TEST_F(ConnectTest, RedirectDropsTheCacheAndNavigatesAgain) {
  kmtp->SetConnAck(6);
  auto channel = open();
  ASSERT_TRUE(connectLog.await(IsError(2006)));
  EXPECT_EQ(connectLog.events().back().text, "request redirected");
  // A redirect removes the navigation cache, so the next connection cannot reuse the redirected
  // address.
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "navcache"));
  EXPECT_TRUE(channel->renavigate);
  ASSERT_TRUE(kmtp->WaitForClosed(1)) << "a redirected socket closes";

  kmtp->SetConnAck(0);
  passReconnectPause();
  ASSERT_TRUE(connectLog.await(IsError(0)));
  EXPECT_EQ(connectLog.events().back().text, "1");
  EXPECT_EQ(navi.requests().size(), 2u) << "navigated again, not from the cache";
  EXPECT_TRUE(std::filesystem::exists(dir.path() / "navcache"));

  // Every later reconnection navigates again.
  std::filesystem::remove(dir.path() / "navcache");
  // Connections are counted from 1, so 2 is the connection accepted after the redirect.
  kmtp->CloseConnection(2);
  passReconnectPause();
  ASSERT_TRUE(connectLog.await(IsError(0), 2));
  EXPECT_EQ(navi.requests().size(), 3u);
}

TEST_F(ConnectTest, RedirectsThatNeverEndInALoginEndTheChannel) {
  const size_t bound = lmnet::kMaxRedirectsWithoutLogin;
  size_t redirects = 0;
  int connection = 0;
  // The server redirects connection after connection; each one closes and
  // the channel navigates again after its usual pause.
  auto redirected = [&] {
    ++connection;
    ++redirects;
    ASSERT_TRUE(connectLog.await(IsError(2006), redirects)) << connection;
    ASSERT_TRUE(kmtp->WaitForClosed(connection)) << connection;
  };
  kmtp->SetConnAck(6);
  auto channel = open();
  // This loop and the redirect after it make bound - 1 redirects; for example, with a bound of 5
  // the loop runs for i = 1..3, plus one more, making 4, one short of ending the channel.
  for (size_t i = 1; i < bound - 1; ++i) {
    redirected();
    passReconnectPause();
  }
  redirected();
  // A login in between starts the count again.
  kmtp->SetConnAck(0);
  passReconnectPause();
  ASSERT_TRUE(connectLog.await(IsError(0)));
  // The accepted login used a connection of its own, so it is counted before being closed.
  ++connection;
  kmtp->SetConnAck(6);
  // Redirects are set again before the close, so every connection after the login is redirected.
  kmtp->CloseConnection(connection);
  passReconnectPause();
  // Starting at 2 again gives bound - 1 redirects since the login, the same count that did not end
  // the channel before it.
  for (size_t i = 2; i < bound; ++i) {
    redirected();
    passReconnectPause();
  }
  redirected();
  EXPECT_EQ(connectLog.count(IsError(3001)), 0u);
  // The end comes at the pause after the last allowed redirect, not with the redirect itself.
  passReconnectPause();
  ASSERT_TRUE(connectLog.await(IsError(3001)));
  EXPECT_EQ(connectLog.events().back().text, "net_unavaliable");
  EXPECT_TRUE(channel->AwaitEnded());
  // No connection is attempted after the channel ends.
  EXPECT_EQ(kmtp->Accepted(), connection);
}

TEST_F(ConnectTest, ConnackNotAnsweredWithinTenSeconds) {
  // The server never answers the CONNECT, so no CONNACK comes.
  kmtp->Withhold(KMTP_CONNECT);
  auto channel = open();
  ASSERT_TRUE(kmtp->WaitForFrames(KMTP_CONNECT, 1));
  advance(channel, 9s);
  EXPECT_TRUE(connectLog.events().empty());
  // The timeout fires when the tenth second of virtual time passes, not before.
  advance(channel, 1s);
  ASSERT_TRUE(connectLog.await(IsError(900)));
  EXPECT_EQ(connectLog.events().back().text, "ack timeout");
  EXPECT_TRUE(kmtp->WaitForClosed(1));
}

TEST_F(ConnectTest, PingEvery181SecondsAndCloseWithoutPingResp) {
  auto channel = openAccepted();
  // Withholding PINGREQ keeps the server from answering, so the test itself sends the PINGRESP.
  kmtp->Withhold(KMTP_PINGREQ);
  advance(channel, 180s);
  EXPECT_EQ(kmtp->FramesOfType(KMTP_PINGREQ).size(), 0u);
  advance(channel, 1s);
  ASSERT_TRUE(kmtp->WaitForFrames(KMTP_PINGREQ, 1));

  // An answered ping keeps the connection; the publish behind the PINGRESP
  // shows that the client has read it.
  kmtp->SendRaw(lmpeer::PingRespFrame());
  kmtp->Push("s_msg", "server", "after the pingresp", 0);
  ASSERT_TRUE(publishes.await([](auto&) { return true; }));
  // The next ping is due 181 s after the first, not 181 s after the PINGRESP.
  advance(channel, 180s);
  EXPECT_EQ(kmtp->FramesOfType(KMTP_PINGREQ).size(), 1u);
  EXPECT_EQ(statuses.count(IsStatus(3001)), 0u);
  advance(channel, 1s);
  ASSERT_TRUE(kmtp->WaitForFrames(KMTP_PINGREQ, 2));

  // No PINGRESP: 29 s leave the socket open, at 30 s it closes.
  advance(channel, 29s);
  EXPECT_EQ(statuses.count(IsStatus(3001)), 0u);
  advance(channel, 1s);
  ASSERT_TRUE(statuses.await(IsStatus(3001)));
  EXPECT_EQ(statuses.events().back().text, "ping no response.");
  EXPECT_TRUE(kmtp->WaitForClosed(1));

  // The channel reconnects after its pause.
  kmtp->Withhold(KMTP_PINGREQ, false);
  passReconnectPause();
  ASSERT_TRUE(connectLog.await(IsError(0), 2));
  EXPECT_EQ(connectLog.events().back().text, "1");
}

TEST_F(ConnectTest, ConnectFailureAndNavigationFailure) {
  kmtp.reset();  // nothing listens on the navigated port any more
  auto channel = open();
  ASSERT_TRUE(connectLog.await(IsError(2003)));
  EXPECT_EQ(connectLog.events().back().text, "server unavaliable");
  EXPECT_TRUE(statuses.await(IsStatus(2003)));
  // The first channel must end before the second opens, because both share the settings directory
  // and the callbacks.
  lmnet::DestroyChannel(4);
  ASSERT_TRUE(lmnet::WaitForChannelThreads());

  navi.setStatus(500);
  // Without the cache, the second channel must ask the navigation server, which now fails with
  // status 500.
  std::filesystem::remove(dir.path() / "navcache");
  auto failing = open("token-2");
  ASSERT_TRUE(connectLog.await(IsError(3002)));
  EXPECT_EQ(connectLog.events().back().text, "nav error.");
  EXPECT_TRUE(failing->AwaitEnded()) << "the network thread ends after a navigation failure";
  // TearDown reads kmtp's BadTags(), so a server must exist again.
  kmtp = std::make_unique<lmpeer::KmtpTestServer>(clock);
}

}  // namespace
