// The life of channels: automatic reconnections and their limit, the server's
// kick, replacement by a new channel, teardown, and many channels made and
// destroyed in a row.
#include <gtest/gtest.h>

#include "tests/connection/ChannelFixture.h"

using namespace std::chrono_literals;
using conntest::IsError;
using conntest::IsStatus;
using lmnet::KMTP_CONNECT;
using lmnet::KMTP_DISCONNECT;
using lmnet::KMTP_PUBLISH;

namespace {

class LifecycleTest : public conntest::ChannelFixture {
 protected:
  // The reason of each DISCONNECT the server received, by connection.
  std::vector<std::pair<int, int>> disconnects() {
    std::vector<std::pair<int, int>> out;
    for (const auto& f : kmtp->FramesOfType(KMTP_DISCONNECT))
      out.emplace_back(f.connection, f.messageId);
    return out;
  }
};

TEST_F(LifecycleTest, ReconnectsFourTimesThenGivesUp) {
  auto channel = openAccepted();
  for (int drop = 1; drop <= 4; ++drop) {
    kmtp->CloseConnection(drop);
    passReconnectPause();
    ASSERT_TRUE(connectLog.await(IsError(0), static_cast<size_t>(drop) + 1)) << drop;
    EXPECT_EQ(connectLog.events().back().text, "1") << "a re-created socket reports 1";
  }
  kmtp->CloseConnection(5);
  passReconnectPause();
  ASSERT_TRUE(connectLog.await(IsError(3001)));
  EXPECT_EQ(connectLog.events().back().text, "net_unavaliable");
  EXPECT_TRUE(channel->AwaitEnded());
  EXPECT_EQ(kmtp->Accepted(), 5);
  EXPECT_EQ(navi.requests().size(), 1u) << "reconnections use the navigated address";
  EXPECT_EQ(lmnet::CurrentChannel(), nullptr);
}

TEST_F(LifecycleTest, KickStopsReconnecting) {
  auto channel = openAccepted();
  kmtp->SendDisconnect(1);
  ASSERT_TRUE(statuses.await(IsStatus(1001)));
  EXPECT_EQ(statuses.events().back().text, "server disconnect kick");
  kmtp->CloseConnection(1);
  EXPECT_TRUE(channel->AwaitEnded()) << "in the foreground the thread ends at once";
  EXPECT_EQ(kmtp->Accepted(), 1);
}

// A client's own newer connection takes its older one's place at the
// service, which puts the older one off (DISCONNECT reason 1). The client has
// let that channel go (a network switch replaced it): between its release
// and its teardown's own DISCONNECT, nothing that channel reads is reported
// as a status, so the client is never put off by its own older connection.
TEST_F(LifecycleTest, AChannelLetGoReportsNoStatus) {
  auto older = openAccepted();
  older->released = true;  // let go by its set, its teardown not yet under way
  kmtp->SendDisconnect(1, 1);
  kmtp->SendDisconnect(2, 1);
  kmtp->Push("s_msg", "u1", "after the kicks", 0, 1);
  // Read in order: the kicks were read before the push.
  ASSERT_TRUE(publishes.await([](const conntest::Event& e) { return e.text == "after the kicks"; }));
  EXPECT_EQ(statuses.count(IsStatus(1001)) + statuses.count(IsStatus(1002)), 0u);
}

TEST_F(LifecycleTest, KickInTheBackgroundEndsAfterThePause) {
  auto channel = openAccepted();
  lmnet::NotifyEnvironmentChange(channel, 102, nullptr, 0, nullptr);
  kmtp->SendDisconnect(2);
  ASSERT_TRUE(statuses.await(IsStatus(1002)));
  kmtp->CloseConnection(1);
  passReconnectPause();
  EXPECT_TRUE(channel->AwaitEnded());
  EXPECT_EQ(kmtp->Accepted(), 1);
}

TEST_F(LifecycleTest, NewTokenGetsANewChannelAndTheOldOneHearsDisconnect3) {
  auto first = openAccepted("token-1");
  EXPECT_EQ(open("token-1"), first) << "same token within 2 s: the same channel";
  EXPECT_EQ(kmtp->Accepted(), 1);

  auto second = openAccepted("token-2");
  EXPECT_NE(second, first);
  ASSERT_TRUE(kmtp->WaitFor([](const auto& frames) {
    for (const auto& f : frames)
      if (f.type == KMTP_DISCONNECT && f.connection == 1) return true;
    return false;
  }));
  EXPECT_EQ(disconnects(), (std::vector<std::pair<int, int>>{{1, 3}}));
  EXPECT_TRUE(first->AwaitEnded());
  auto connects = kmtp->FramesOfType(KMTP_CONNECT);
  ASSERT_EQ(connects.size(), 2u);
  EXPECT_EQ(connects[1].connect.password, "token-2");

  // The same token, 3 s later: replaced as well.
  advance(second, 3s);
  auto third = openAccepted("token-2");
  EXPECT_NE(third, second);
  ASSERT_TRUE(kmtp->WaitFor([](const auto& frames) {
    for (const auto& f : frames)
      if (f.type == KMTP_DISCONNECT && f.connection == 2) return true;
    return false;
  }));
  EXPECT_EQ(disconnects(), (std::vector<std::pair<int, int>>{{1, 3}, {2, 3}}));
  EXPECT_EQ(lmnet::CurrentChannel(), third);
}

TEST_F(LifecycleTest, DisconnectSendsItsReasonAndAnswersWaitingCallers) {
  auto channel = openAccepted();
  kmtp->Withhold(KMTP_PUBLISH);
  auto waiting = std::make_shared<conntest::RecordingCallback>(answers, "waiting");
  lmnet::SendPublish(channel, "ppMsgP", "x", 1, 0, "b", 1, waiting);
  ASSERT_TRUE(kmtp->WaitForFrames(KMTP_PUBLISH, 1));
  lmnet::DestroyChannel(4);
  EXPECT_EQ(lmnet::CurrentChannel(), nullptr);
  ASSERT_TRUE(kmtp->WaitForFrames(KMTP_DISCONNECT, 1));
  EXPECT_EQ(disconnects(), (std::vector<std::pair<int, int>>{{1, 4}}));
  EXPECT_TRUE(channel->AwaitEnded());
  ASSERT_TRUE(answers.await(IsError(900)));
  EXPECT_TRUE(kmtp->WaitForClosed(1));
  EXPECT_EQ(answers.events().size(), 1u);
}

TEST_F(LifecycleTest, TwoHundredChannelsMadeAndDestroyed) {
  for (int i = 0; i < 200; ++i) {
    auto channel = open("token-" + std::to_string(i));
    if (i % 2 == 0) {
      auto caller = std::make_shared<conntest::RecordingCallback>(answers, "c");
      lmnet::SendPublish(channel, "ppMsgP", "x", 1, 0, "b", 1, caller);
    }
    if (i % 10 == 0) lmnet::NotifyEnvironmentChange(channel, 102, nullptr, 0, nullptr);
    lmnet::DestroyChannel(i % 2 ? 2 : 4);
  }
  ASSERT_TRUE(lmnet::WaitForChannelThreads(std::chrono::seconds(120)));
  EXPECT_EQ(lmnet::CurrentChannel(), nullptr);

  // The process still connects afterwards.
  connectLog.clear();
  auto last = open("token-final");
  EXPECT_TRUE(connectLog.await(IsError(0), 1, std::chrono::seconds(60))) << [&] {
    std::string seen;
    for (const auto& e : connectLog.events()) seen += e.kind + " " + std::to_string(e.code) + "; ";
    return seen;
  }();
}

}  // namespace
