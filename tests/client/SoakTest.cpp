// Three client cores in one process send one another texts (unique bodies,
// each side's alternately to the other two) through the local messaging
// service while it drops their connections at seeded random frames and the
// test kills clients at seeded random moments: a killed client's connection
// is cut at the service, the client is let go with everything it held in
// memory (held pushes, the record of what it handed on, queued results) and
// its store object closed, then a new client and store start on the same
// files. Each
// side behaves as the facade will (see ExchangeSide.h).
//
// At the end, per receiving store: a text missing is lost, a text stored
// more than once duplicated, a text the listener heard more than once
// handed twice, and a received text stored after one the server sent later
// in the same conversation misordered. Prints one line
//   SOAK <messages> messages <drops> drops <kills> kills <lost> lost
//        <dup> duplicated <twice> handed twice <misordered> misordered
// and expects the four counts 0. The sides resend what got no answer by
// themselves, as a user taps a failed mark; each message names itself to
// the service (its send identity), which acknowledges a repeat of one it
// took without routing it again, as it does for every client. A line
// "soak: resends: ..." before the SOAK line says how many. The size comes
// from LM_SOAK_MESSAGES,
// LM_SOAK_DROPS and LM_SOAK_KILLS (defaults: the CI size), the seed from
// LM_SOAK_SEED (default: a fresh one, printed, so that the draws of a
// failing run can be made again; thread timing still varies).
//
// Time is virtual, moved as in the exchange test.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "tests/client/ExchangeSide.h"

namespace {

using namespace std::chrono_literals;
using clienttest::Peer;
using clienttest::ServiceFixture;
using clienttest::Side;

constexpr size_t kWindow = 50;  // sends in flight at most, per side

int64_t FromEnvironment(const char* name, int64_t fallback) {
  const char* text = std::getenv(name);
  return text != nullptr && *text != '\0' ? std::strtoll(text, nullptr, 10) : fallback;
}

struct Tally {
  int lost = 0;
  int duplicated = 0;
  int handedTwice = 0;
  int misordered = 0;
};

class SoakTest : public ServiceFixture {
 protected:
  // The service as it always runs: the sides' resends name the messages
  // they repeat.
  void SetUp() override { StartService({}); }
};

TEST_F(SoakTest, ThreeClientsLoseDuplicateRepeatAndMisorderNothingThroughDropsAndKills) {
  const int messages = static_cast<int>(FromEnvironment("LM_SOAK_MESSAGES", 10002));
  const int drops = static_cast<int>(FromEnvironment("LM_SOAK_DROPS", 300));
  const int kills = static_cast<int>(FromEnvironment("LM_SOAK_KILLS", 10));
  const uint64_t seed = static_cast<uint64_t>(FromEnvironment("LM_SOAK_SEED", std::random_device{}()));
  std::printf("soak: seed %llu (LM_SOAK_SEED=%llu draws the same drops and kills)\n",
              static_cast<unsigned long long>(seed), static_cast<unsigned long long>(seed));
  std::fflush(stdout);
  SCOPED_TRACE("seed " + std::to_string(seed));

  const std::vector<std::string> users = {"u10001", "u10002", "u10003"};
  const int perClient = (messages + 2) / 3;
  std::vector<Peer*> peers;
  std::vector<std::unique_ptr<Side>> sides;
  for (const auto& user : users) {
    Peer& p = AddPeer(false);
    p.client->RegisterMessageType("LM:TxtMsg", 3);
    ASSERT_EQ(p.Connect(TokenOf(user)), "connect(0," + user + ")");
    p.connects.Clear();
    std::vector<std::string> others;
    for (const auto& u : users)
      if (u != user) others.push_back(u);
    peers.push_back(&p);
    sides.push_back(std::make_unique<Side>(p, user, others, TokenOf(user), perClient, kWindow));
  }

  // Kill moments: after so many texts were sent in all, the victim.
  std::mt19937_64 random(seed);
  std::uniform_int_distribution<int> moment(3 * perClient / 20, 3 * perClient * 9 / 10);
  std::uniform_int_distribution<size_t> victim(0, users.size() - 1);
  std::vector<std::pair<int, size_t>> killAt;
  for (int k = 0; k < kills; ++k) killAt.emplace_back(moment(random), victim(random));
  std::sort(killAt.begin(), killAt.end());
  // About one client frame in messages / drops is dropped: a text takes
  // about one and a half client frames, so the drops are all made before
  // the end.
  service->StartRandomDrops(seed, drops, std::max(2, messages / std::max(1, drops)));

  auto limit = std::chrono::steady_clock::now() + 1h;
  auto timeMovesWhileStuck = MoveTimeWhileStuck();
  // The clients' workers run a pass at every step, as a worker does when a
  // connect wakes it whatever the time (its catch-up pull), and time moves
  // while a thread waits on it.
  auto step = [&] {
    for (Peer* p : peers)
      if (p->client) p->client->WorkerPass();  // none while one is killed
    if (clock->awaitWaiters(1, 1ms)) (void)AdvanceClearOfRequests(10ms);
  };
  auto sent = [&] {
    int n = 0;
    for (auto& s : sides) n += s->Sent();
    return n;
  };
  auto allDone = [&] {
    return std::all_of(sides.begin(), sides.end(), [](auto& s) { return s->Done(); });
  };
  size_t killed = 0;
  // A kill may come after its victim sent its last text: it still counts.
  while (!allDone() || killed < killAt.size()) {
    ASSERT_LT(std::chrono::steady_clock::now(), limit)
        << "sent " << sent() << ", drops " << service->Drops() << ", kills " << killed;
    if (killed < killAt.size() && sent() >= killAt[killed].first) {
      const size_t v = killAt[killed++].second;
      Peer& p = *peers[v];
      // Its connection dies with it; what its network thread is handing on
      // ends (the others go on meanwhile) before the new one opens the
      // files, as no two processes of one user run at once.
      service->DropUser(users[v]);
      auto dying = std::exchange(p.client, nullptr);
      p.store.reset();
      dying->Disconnect(4);
      while (dying.use_count() > 1) {
        ASSERT_LT(std::chrono::steady_clock::now(), limit) << "a killed client did not end";
        for (size_t k = 0; k < sides.size(); ++k)
          if (k != v) sides[k]->Step();
        step();
      }
      dying.reset();
      p.Start();
      p.client->RegisterMessageType("LM:TxtMsg", 3);
      sides[v]->Restarted();
    }
    for (auto& s : sides) s->Step();
    step();
  }
  // Every text was accepted. Pull until every mailbox is empty: the service
  // lets a message go only once a pull asked from a sync time at or past it,
  // and a client's sync time passes only what its store holds (a message it
  // passed without storing counts as lost below).
  auto drained = [&] {
    for (size_t v = 0; v < peers.size(); ++v) {
      const auto& c = peers[v]->client;
      if (service->Waiting(users[v]) != 0 || c->PullInFlight() || c->PushesWaitForPull())
        return false;
    }
    return true;
  };
  while (!drained()) {
    ASSERT_LT(std::chrono::steady_clock::now(), limit) << "the mailboxes did not empty";
    for (Peer* p : peers)
      if (p->client->IsConnected() && !p->client->PullInFlight()) p->client->StartSync(false);
    for (auto& s : sides) s->Step();
    step();
  }

  Tally tally;
  for (size_t r = 0; r < peers.size(); ++r) {
    Peer& receiver = *peers[r];
    std::map<std::string, int> stored;
    for (const auto& c : receiver.Rows("SELECT content FROM LMT_MESSAGE WHERE message_direction=1"))
      ++stored[c];
    for (size_t s = 0; s < sides.size(); ++s) {
      if (s == r) continue;
      for (int i = 0; i < perClient; ++i) {
        if (sides[s]->TargetOf(i) != users[r]) continue;
        const int n = stored[sides[s]->Body(i)];
        tally.lost += n == 0 ? 1 : 0;
        tally.duplicated += n > 1 ? n - 1 : 0;
      }
    }
    std::map<std::string, int> handed;
    for (const auto& c : receiver.received.Contents()) ++handed[c];
    for (const auto& [content, n] : handed) tally.handedTwice += n > 1 ? n - 1 : 0;
    // In id order per conversation, every received text was sent after the
    // ones before it.
    std::map<std::string, int64_t> newest;
    for (const auto& row : receiver.Rows("SELECT target_id || ' ' || send_time FROM LMT_MESSAGE "
                                         "WHERE message_direction=1 ORDER BY id")) {
      std::istringstream in(row);
      std::string conversation;
      int64_t time = 0;
      in >> conversation >> time;
      int64_t& last = newest[conversation];
      if (time < last) ++tally.misordered;
      last = std::max(last, time);
    }
    // Its own: each once, every one sent.
    EXPECT_EQ(receiver.Rows("SELECT COUNT(*), COUNT(DISTINCT content) FROM LMT_MESSAGE WHERE "
                            "message_direction=0 AND send_status=30"),
              (std::vector<std::string>{std::to_string(perClient) + "|" +
                                        std::to_string(perClient)}))
        << users[r];
  }
  int resent = 0;
  for (auto& side : sides) resent += side->Resent();
  std::printf(
      "soak: resends: the sides resent %d texts that got no answer; the service knew %d "
      "of them by their send identity for texts it had taken, and routed none again\n",
      resent, service->Resends());
  std::printf("SOAK %d messages %d drops %zu kills %d lost %d duplicated %d handed twice %d "
              "misordered\n",
              3 * perClient, service->Drops(), killed, tally.lost, tally.duplicated,
              tally.handedTwice, tally.misordered);
  EXPECT_EQ(service->Drops(), drops);
  EXPECT_EQ(killed, static_cast<size_t>(kills));
  EXPECT_EQ(tally.lost, 0);
  EXPECT_EQ(tally.duplicated, 0);
  EXPECT_EQ(tally.handedTwice, 0);
  EXPECT_EQ(tally.misordered, 0);
}

}  // namespace
