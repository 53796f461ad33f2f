// Two client cores in one process exchange 10,000 messages (unique bodies)
// through the local messaging service while it drops their connections 100
// times at seeded random moments. Each side behaves as the facade will: it
// saves a message as sending before it sends it, connects again after the
// core gave the connection up (3001), and once a connection is back resends
// what its store marks failed. At the end each store holds every message of
// the other side once and its own once, marked sent; nothing stays sending;
// no sync time is past a message its store lacks; no message reached the
// listener twice; the service knew as repeats (by the send identity each
// message carries) only resends of what it had taken, never more than were
// in flight when the drops came.
//
// Time is virtual: it moves in steps of 10 ms while a thread waits on the
// clock (the pause before a reconnection, the pause between pulled
// messages); the clients' worker ticks are played with each step. When the
// test's thread is stuck in a store call behind a statement waiting out
// another connection's lock, time moves by that statement's pause.
#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <tuple>

#include "tests/client/ExchangeSide.h"

namespace {

using namespace std::chrono_literals;
using clienttest::Peer;
using clienttest::ServiceFixture;
using clienttest::Side;

constexpr int kPerClient = 5000;
constexpr int kDrops = 100;
constexpr int kWindow = 50;  // sends in flight at most, per side
constexpr uint64_t kSeed = 20261213;

class ExchangeTest : public ServiceFixture {
 protected:
  // The service as it always runs: the sides' resends name the messages
  // they repeat.
  void SetUp() override { StartService({}); }
};

TEST_F(ExchangeTest, TwoClientsExchangeTenThousandMessagesThroughAHundredDrops) {
  Peer& a = AddPeer(false);
  Peer& b = AddPeer(false);
  a.client->RegisterMessageType("LM:TxtMsg", 3);
  b.client->RegisterMessageType("LM:TxtMsg", 3);
  ASSERT_EQ(a.Connect(TokenOf("u10001")), "connect(0,u10001)");
  ASSERT_EQ(b.Connect(TokenOf("u10002")), "connect(0,u10002)");
  a.connects.Clear();
  b.connects.Clear();
  Side sideA(a, "u10001", {"u10002"}, TokenOf("u10001"), kPerClient, kWindow);
  Side sideB(b, "u10002", {"u10001"}, TokenOf("u10002"), kPerClient, kWindow);

  service->StartRandomDrops(kSeed, kDrops, 100);
  auto limit = std::chrono::steady_clock::now() + 240s;
  auto timeMovesWhileStuck = MoveTimeWhileStuck();
  auto received = [](Peer& p) { return p.received.Lines().size(); };
  // The clients' workers run a pass at every step, as a worker does when a
  // connect wakes it whatever the time (its catch-up pull), and time moves
  // while a thread waits on it.
  auto step = [&] {
    a.client->WorkerPass();
    b.client->WorkerPass();
    if (clock->awaitWaiters(1, 1ms)) (void)AdvanceClearOfRequests(10ms);
  };
  while (!(sideA.Done() && sideB.Done() && received(a) >= kPerClient &&
           received(b) >= kPerClient)) {
    ASSERT_LT(std::chrono::steady_clock::now(), limit)
        << "A received " << received(a) << ", B received " << received(b) << ", drops "
        << service->Drops() << "\nA: " << sideA.Status() << "\nB: " << sideB.Status();
    sideA.Step();
    sideB.Step();
    step();
  }
  // What still waits in a mailbox (pushed, not yet covered by a sync time)
  // is pulled: nothing new may arrive.
  for (Peer* p : {&a, &b}) p->client->StartSync(true);
  while (a.client->PullInFlight() || b.client->PullInFlight()) {
    ASSERT_LT(std::chrono::steady_clock::now(), limit) << "the last pulls did not end";
    step();
  }

  int lost = 0;
  int duplicated = 0;
  for (auto [peer, sender, side] : {std::tuple{&a, std::string("u10002"), &sideB},
                                    std::tuple{&b, std::string("u10001"), &sideA}}) {
    std::map<std::string, int> delivered;
    for (const auto& c : peer->received.Contents()) ++delivered[c];
    std::map<std::string, int> stored;
    for (const auto& c :
         peer->Rows("SELECT content FROM LMT_MESSAGE WHERE sender_id='" + sender + "'"))
      ++stored[c];
    for (int i = 0; i < kPerClient; ++i) {
      std::string body = side->Body(i);
      if (stored[body] == 0 || delivered[body] == 0) ++lost;
      if (stored[body] > 1 || delivered[body] > 1) ++duplicated;
    }
    EXPECT_EQ(delivered.size(), static_cast<size_t>(kPerClient)) << "only the other's messages";
    // Its own: each once, every one sent; none stays sending.
    EXPECT_EQ(peer->Rows("SELECT COUNT(*), COUNT(DISTINCT content) FROM LMT_MESSAGE "
                         "WHERE message_direction=0 AND send_status=30"),
              (std::vector<std::string>{std::to_string(kPerClient) + "|" +
                                        std::to_string(kPerClient)}))
        << ::testing::PrintToString(
               peer->Rows("SELECT message_direction, send_status, COUNT(*) FROM LMT_MESSAGE "
                          "GROUP BY 1, 2"));
    EXPECT_EQ(peer->Rows("SELECT COUNT(*) FROM LMT_MESSAGE WHERE send_status<>30"),
              (std::vector<std::string>{"0"}));
    // The sync time is at most the newest received message's time: with
    // every message of the other side stored, none lies behind it unstored.
    auto sync = peer->Rows("SELECT sync_time FROM LMT_SYNC");
    auto newest = peer->Rows("SELECT MAX(send_time) FROM LMT_MESSAGE WHERE message_direction=1");
    ASSERT_EQ(sync.size(), 1u);
    EXPECT_LE(std::stoll(sync[0]), std::stoll(newest.at(0)));
  }
  std::printf("EXCHANGE %d messages %d drops %d lost %d duplicated\n", 2 * kPerClient,
              service->Drops(), lost, duplicated);
  std::printf(
      "EXCHANGE resent %d (the service knew %d as repeats by their send identity); "
      "connected again after giving up: %d and %d\n",
      sideA.Resent() + sideB.Resent(), service->Resends(), sideA.ConnectsAgain(),
      sideB.ConnectsAgain());
  EXPECT_EQ(service->Drops(), kDrops);
  EXPECT_EQ(lost, 0);
  EXPECT_EQ(duplicated, 0);
  // A repeat reaches the service only when a drop cut off the answer of a
  // message in flight: at most the window of the dropped side per drop.
  EXPECT_LE(service->Resends(), kDrops * kWindow);
  EXPECT_LE(service->Resends(), sideA.Resent() + sideB.Resent());
}

}  // namespace
