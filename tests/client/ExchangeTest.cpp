// Two client cores in one process exchange 10,000 messages (unique bodies)
// through the local messaging service while it drops their connections 100
// times at seeded random moments. Each side behaves as the facade will: it
// saves a message as sending before it sends it, connects again after the
// core gave the connection up (3001), and once a connection is back resends
// what its store marks failed. At the end each store holds every message of
// the other side once and its own once, marked sent; nothing stays sending;
// no sync time is past a message its store lacks; no message reached the
// listener twice; the service took as resends only repeats of what it had
// accepted, never more than were in flight when the drops came.
//
// Time is virtual: it moves in steps of 10 ms while a thread waits on the
// clock (the pause before a reconnection, the pause between pulled
// messages); the clients' worker ticks are played with each step.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <map>
#include <mutex>
#include <set>
#include <tuple>

#include "tests/client/ServicePeer.h"

namespace {

using namespace std::chrono_literals;
using clienttest::Peer;
using clienttest::ServiceFixture;

constexpr int kPerClient = 5000;
constexpr int kDrops = 100;
constexpr int kWindow = 50;  // sends in flight at most, per side
constexpr uint64_t kSeed = 20261213;
// The answer of a send made while the connection is down.
constexpr int kRefusedAtOnce = 3001;

bool StartsWith(const std::string& line, const std::string& prefix) {
  return line.rfind(prefix, 0) == 0;
}

// One side of the exchange: its sends, their answers, what it must resend.
class Side {
 public:
  Side(Peer& peer, std::string self, std::string other, std::string token)
      : peer_(peer), self_(std::move(self)), other_(std::move(other)), token_(std::move(token)) {
    acks_.reserve(kPerClient);
    for (int i = 0; i < kPerClient; ++i) acks_.push_back({this, i});
  }

  std::string Body(int i) const {
    return "{\"content\":\"" + self_ + " #" + std::to_string(i) + "\"}";
  }

  // One step of the facade: connect again once the core gave up, resend
  // what failed once a connection is back, send more while the window
  // allows and nothing waits for a resend.
  void Step() {
    ReadEvents();
    if (needConnect_ && !peer_.client->IsConnected()) {
      needConnect_ = false;
      ++connectsAgain_;
      peer_.client->Connect(token_, &peer_.connects);
      return;
    }
    if (!peer_.client->IsConnected()) return;
    ResendFailed();
    std::lock_guard lock(mutex_);
    while (next_ < kPerClient && failed_.empty() && inFlight_.size() < kWindow) {
      int i = next_++;
      ids_.push_back(peer_.SaveSending(other_, Body(i)));
      idToIndex_[ids_.back()] = i;
      SendLocked(i);
    }
  }

  bool Done() {
    std::lock_guard lock(mutex_);
    return next_ == kPerClient && acked_.size() == static_cast<size_t>(kPerClient);
  }
  int Resent() const { return resent_; }
  // For a failure message: where the side stands.
  std::string Status() {
    std::lock_guard lock(mutex_);
    std::string s = "next " + std::to_string(next_) + ", in flight " +
                    std::to_string(inFlight_.size()) + ", acked " +
                    std::to_string(acked_.size()) + ", failed " +
                    std::to_string(failed_.size()) + ", epoch " + std::to_string(epoch_) +
                    (peer_.client->IsConnected() ? ", connected" : ", not connected") +
                    ", last event " + peer_.exceptions.Last() + " " + peer_.connects.Last();
    return s;
  }
  int ConnectsAgain() const { return connectsAgain_; }

 private:
  struct Ack final : lmsdk::PublishAckListener {
    Ack(Side* s, int i) : side(s), index(i) {}
    void OnResponse(int32_t status) override { side->Answered(index, status); }
    Side* side;
    int index;
  };

  // New lines of the exception and connect listeners: a connection given up
  // (3001, kicked, protocol error) or a refused connect asks for a new
  // Connect; a reconnection (10004) or an accepted connect opens a new epoch
  // in which what failed before may go again.
  void ReadEvents() {
    auto exceptions = peer_.exceptions.Lines();
    auto connects = peer_.connects.Lines();
    for (size_t k = seenExceptions_; k < exceptions.size(); ++k) {
      const auto& l = exceptions[k];
      if (StartsWith(l, "exception(10004,")) ++epoch_;
      if (StartsWith(l, "exception(3001,") || StartsWith(l, "exception(1001,") ||
          StartsWith(l, "exception(1003,"))
        needConnect_ = true;
    }
    for (size_t k = seenConnects_; k < connects.size(); ++k) {
      if (StartsWith(connects[k], "connect(0,"))
        ++epoch_;
      else
        needConnect_ = true;
    }
    seenExceptions_ = exceptions.size();
    seenConnects_ = connects.size();
  }

  // What the store marks failed goes again, marked sending first as the
  // facade does; what was refused at once for want of a connection only
  // once a connection came back since.
  void ResendFailed() {
    std::vector<int> due;
    {
      std::lock_guard lock(mutex_);
      for (auto [i, epoch] : failed_)
        if (epoch < epoch_) due.push_back(i);
    }
    if (due.empty()) return;
    std::set<int> marked;
    for (const auto& id : peer_.Rows("SELECT id FROM LMT_MESSAGE WHERE send_status=20"))
      marked.insert(idToIndex_.at(std::stoll(id)));
    std::lock_guard lock(mutex_);
    for (int i : due) {
      if (!marked.count(i)) continue;
      failed_.erase(i);
      peer_.store->SetSendStatus(ids_[static_cast<size_t>(i)], 10);
      ++resent_;
      SendLocked(i);
    }
  }

  // The answer may come before SendMessage returns, on this thread: the
  // lock is recursive for that.
  void SendLocked(int i) {
    inFlight_.insert(i);
    peer_.client->SendMessage(other_, 1, 3, "LM:TxtMsg", Body(i), nullptr,
                              ids_[static_cast<size_t>(i)], &acks_[static_cast<size_t>(i)]);
  }
  void Answered(int i, int status) {
    std::lock_guard lock(mutex_);
    inFlight_.erase(i);
    if (status == 0)
      acked_.insert(i);
    else if (status == kRefusedAtOnce)
      failed_[i] = epoch_;  // the connection is down: wait for it to come back
    else
      failed_[i] = -1;  // cut off or timed out: it may go again at once
  }

  Peer& peer_;
  const std::string self_;
  const std::string other_;
  const std::string token_;
  std::vector<Ack> acks_;
  // Written by the test thread only.
  std::vector<int64_t> ids_;
  std::map<int64_t, int> idToIndex_;
  int next_ = 0;
  int resent_ = 0;
  int connectsAgain_ = 0;
  bool needConnect_ = false;
  size_t seenExceptions_ = 0;
  size_t seenConnects_ = 0;
  std::atomic<int> epoch_{0};
  // Answers come on the network threads.
  std::recursive_mutex mutex_;
  std::set<int> inFlight_;
  std::set<int> acked_;
  std::map<int, int> failed_;  // index -> the epoch after which it may go again
};

class ExchangeTest : public ServiceFixture {};

TEST_F(ExchangeTest, TwoClientsExchangeTenThousandMessagesThroughAHundredDrops) {
  Peer& a = AddPeer(false);
  Peer& b = AddPeer(false);
  a.client->RegisterMessageType("LM:TxtMsg", 3);
  b.client->RegisterMessageType("LM:TxtMsg", 3);
  ASSERT_EQ(a.Connect(TokenOf("u10001")), "connect(0,u10001)");
  ASSERT_EQ(b.Connect(TokenOf("u10002")), "connect(0,u10002)");
  a.connects.Clear();
  b.connects.Clear();
  Side sideA(a, "u10001", "u10002", TokenOf("u10001"));
  Side sideB(b, "u10002", "u10001", TokenOf("u10002"));

  service->StartRandomDrops(kSeed, kDrops, 100);
  auto limit = std::chrono::steady_clock::now() + 240s;
  auto received = [](Peer& p) { return p.received.Lines().size(); };
  auto step = [&] {
    if (clock->awaitWaiters(1, 1ms) && AdvanceClearOfRequests(10ms)) {
      a.client->WorkerPass();
      b.client->WorkerPass();
    }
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
  std::printf("EXCHANGE resent %d (the service took %d as resends); connected again after "
              "giving up: %d and %d\n",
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
