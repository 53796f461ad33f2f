// The client core against the local messaging service on virtual time:
// connecting opens the user's store and pulls within a second; a
// reconnection reports 10004; a kick, a lost network and a protocol error
// leave it not connected with its sending messages failed; pulled batches
// arrive once; flags decide what is stored; pushes held for a catch-up pull
// arrive in order, also after a failed pull; a logout and a login during a
// paced delivery stop it, the same user then told the rest of it once and
// in order and another user nothing; chat rooms; every service request
// answered from the sample data.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>

#include "platform/core/PendingWork.h"
#include "protocol-stack/Sockets/KmtpCodec.h"
#include "tests/client/ServicePeer.h"

namespace {

using namespace std::chrono_literals;
using clienttest::Answers;
using clienttest::Peer;
using clienttest::ServiceFixture;
using lmsdk::TargetEntry;

class ServiceClientTest : public ServiceFixture {
 protected:
  // Waits until `pred` holds, moving virtual time in steps of 10 ms whenever
  // a thread besides the peers' workers waits on the clock (a reconnection
  // pause, the pause between delivered messages), but never so far that a
  // request still waiting for the service's answer would time out. Real
  // time bounds it.
  template <class Pred>
  bool Settle(Pred pred, int workers = 1, std::chrono::seconds limit = 20s) {
    auto end = std::chrono::steady_clock::now() + limit;
    while (!pred()) {
      if (std::chrono::steady_clock::now() > end) return false;
      if (clock->awaitWaiters(workers + 1, 2ms)) AdvanceClearOfRequests(10ms);
    }
    return true;
  }
  size_t Pulls() { return FramesOn("pullMsg"); }
  std::string Text(const std::string& text) { return "{\"content\":\"" + text + "\"}"; }
  void Send(Peer& from, const std::string& to, const std::string& text,
            const std::string& objectName = "LM:TxtMsg") {
    int64_t id = objectName == "LM:TxtMsg" ? from.SaveSending(to, Text(text)) : 0;
    from.client->SendMessage(to, 1, 3, objectName, Text(text), nullptr, id, &from.acks);
  }
  // `logout` false: the same token connects again after a plain
  // disconnect, as the facade does after a network change.
  void LogInDuringTheLastLoginsDelivery(const std::string& next, bool logout = true);
};

TEST_F(ServiceClientTest, ConnectingOpensTheUsersStoreAndPullsWithinASecond) {
  Peer& steve = AddPeer();
  EXPECT_EQ(steve.Connect(TokenOf("u10001")), "connect(0,u10001)");
  EXPECT_TRUE(steve.client->IsConnected());
  EXPECT_TRUE(steve.store->IsOpen());
  EXPECT_EQ(steve.store->UserId(), "u10001");
  EXPECT_EQ(steve.exceptions.Count(), 0u);

  // The accepted connection wakes the worker: its pull may be out already.
  ASSERT_TRUE(service->server().WaitForFrames(lmnet::KMTP_QUERYCON, 1)) << "pulled and answered";
  ASSERT_TRUE(Settle([&] { return !steve.client->PullInFlight(); }));
  EXPECT_EQ(Pulls(), 1u);

  Peer& nobody = AddPeer();
  EXPECT_EQ(nobody.Connect("not-a-token"), "connect(2004,username or password error)");
  EXPECT_FALSE(nobody.client->IsConnected());
}

TEST_F(ServiceClientTest, AConnectIsPendingWorkUntilItsFirstPullHasDeliveredOrItIsRefused) {
  Peer& alex = AddPeer();
  ASSERT_EQ(alex.Connect(TokenOf("u10002")), "connect(0,u10002)");
  // Nothing waits for alex: his first pull, which the accepted connection
  // sends at once, finds nothing and ends the work (it may have ended already).
  ASSERT_TRUE(Settle([&] { return platform::PendingWork::count() == 0; })) << "alex caught up";
  for (const char* t : {"one", "two"}) Send(alex, "u10001", t);
  ASSERT_TRUE(Settle([&] { return alex.acks.Count() == 2; }));

  // Connected, but the first pull is still handing on its messages (10 ms
  // apart on virtual time): still pending.
  Peer& steve = AddPeer();
  ASSERT_EQ(steve.Connect(TokenOf("u10001")), "connect(0,u10001)");
  EXPECT_EQ(platform::PendingWork::count(), 1u);
  // Connecting again with the same token joins that attempt and its pull.
  ASSERT_EQ(steve.Connect(TokenOf("u10001")), "connect(0,u10001)");
  EXPECT_EQ(platform::PendingWork::count(), 1u);
  ASSERT_TRUE(Settle([&] { return platform::PendingWork::count() == 0; }, 2));
  EXPECT_EQ(steve.received.Contents(), (std::vector<std::string>{Text("one"), Text("two")}))
      << "every pulled message was handed on before the work ended";

  // A refused connect ends with its answer; a disconnect ends a connect
  // still waiting for one.
  Peer& nobody = AddPeer();
  EXPECT_EQ(nobody.Connect("not-a-token"), "connect(2004,username or password error)");
  EXPECT_TRUE(Settle([&] { return platform::PendingWork::count() == 0; }, 3));
  service->server().Withhold(lmnet::KMTP_CONNECT);
  Peer& late = AddPeer();
  late.client->Connect(TokenOf("u10003"), &late.connects);
  EXPECT_EQ(platform::PendingWork::count(), 1u);
  late.client->Disconnect(4);
  EXPECT_EQ(platform::PendingWork::count(), 0u);
}

TEST_F(ServiceClientTest, AReconnectionIsReported10004) {
  Peer& steve = AddPeer();
  ASSERT_EQ(steve.Connect(TokenOf("u10001")), "connect(0,u10001)");
  ASSERT_TRUE(service->DropUser("u10001"));
  ASSERT_TRUE(Settle([&] { return steve.exceptions.Count() > 0; }));
  EXPECT_EQ(steve.exceptions.Lines(), (std::vector<std::string>{"exception(10004,连接通知)"}));
  EXPECT_TRUE(steve.client->IsConnected());
  EXPECT_EQ(steve.connects.Count(), 1u) << "the connect listener was answered once";
}

TEST_F(ServiceClientTest, KickLostNetworkAndProtocolErrorLeaveSendingMessagesFailed) {
  struct Case {
    const char* what;
    int code;
    std::function<void(Peer&)> cause;
  };
  const Case cases[] = {
      {"kicked", 1001, [&](Peer&) { service->server().SendDisconnect(1); }},
      {"protocol error", 1003,
       [&](Peer&) {
         uint8_t payload[2] = {0, 1};
         auto frame = lmnet::BuildFrame(lmnet::MakeHeader(lmnet::KMTP_PUBACK, 0), payload, 2);
         frame[1] ^= 0x5A;  // checksum
         service->server().SendRaw(frame);
       }},
      {"network lost for good", 3001,
       [&](Peer& p) {
         // Every reconnection is dropped until the channel gives up.
         for (int i = 0; i < 5; ++i) {
           ASSERT_TRUE(Settle([&] { return service->ConnectionOf("u10001") != 0; }));
           service->DropUser("u10001");
           ASSERT_TRUE(Settle([&] {
             return service->ConnectionOf("u10001") == 0 || p.exceptions.Count() > 0;
           }));
         }
       }},
  };
  for (const auto& c : cases) {
    Peer& steve = AddPeer();
    ASSERT_EQ(steve.Connect(TokenOf("u10001")), "connect(0,u10001)") << c.what;
    int64_t id = steve.SaveSending("u10002", Text(std::string("before ") + c.what));
    ASSERT_EQ(steve.Rows("SELECT send_status FROM LMT_MESSAGE WHERE id=" + std::to_string(id)),
              (std::vector<std::string>{"10"}));
    c.cause(steve);
    ASSERT_TRUE(Settle([&] {
      for (const auto& l : steve.exceptions.Lines())
        if (l.rfind("exception(" + std::to_string(c.code) + ",", 0) == 0) return true;
      return false;
    })) << c.what;
    EXPECT_FALSE(steve.client->IsConnected()) << c.what;
    EXPECT_EQ(steve.Rows("SELECT send_status FROM LMT_MESSAGE WHERE id=" + std::to_string(id)),
              (std::vector<std::string>{"20"}))
        << c.what;
    steve.client->Disconnect(4);
  }
}

TEST_F(ServiceClientTest, MessagesWaitingWhileOfflineArriveOnceInBatches) {
  StartService(WithPullBatch(1));  // one message per answer
  Peer& alex = AddPeer();
  ASSERT_EQ(alex.Connect(TokenOf("u10002")), "connect(0,u10002)");
  alex.client->RegisterMessageType("LM:TxtMsg", 3);
  for (const char* t : {"one", "two", "three"}) Send(alex, "u10001", t);
  ASSERT_TRUE(Settle([&] { return alex.acks.Count() == 3; }));
  EXPECT_EQ(alex.acks.Lines(), (std::vector<std::string>(3, "OnResponse(0)")));

  Peer& steve = AddPeer();
  ASSERT_EQ(steve.Connect(TokenOf("u10001")), "connect(0,u10001)");
  // The announcement on connecting starts a pull; each answer that leaves
  // more behind is followed by another announcement and one more pull.
  ASSERT_TRUE(Settle([&] { return steve.received.Lines().size() == 3; }, 2));
  EXPECT_EQ(steve.received.Contents(),
            (std::vector<std::string>{Text("one"), Text("two"), Text("three")}));
  // And one that finds nothing more: only then may a push be stored at once
  // (see TextsPushedWhileAPullCatchesUpAreStoredAfterTheOlderOnes). Between
  // two pulls none is in flight, so the wait is for the fourth to be over.
  ASSERT_TRUE(Settle([&] {
    return FramesOn("pullMsg", service->ConnectionOf("u10001")) >= 4 && !steve.client->PullInFlight();
  }, 2));
  EXPECT_EQ(FramesOn("pullMsg", service->ConnectionOf("u10001")), 4u);
  // Not registered here: stored and counted by the flags the sender's type gave.
  EXPECT_EQ(steve.Rows("SELECT content, extra_column1 FROM LMT_MESSAGE ORDER BY id"),
            (std::vector<std::string>{Text("one") + "|0", Text("two") + "|0",
                                      Text("three") + "|0"}));
}

// A backlog of 3,000 texts is pulled and delivered 10 ms apart on the
// network thread; texts sent and a request made meanwhile are answered by the
// service at once, and their answers are read between two delivered
// messages: every send is answered sent, and stored sent, while the delivery
// still runs. A message pushed meanwhile arrives once.
TEST_F(ServiceClientTest, SendsDuringALongDeliveryAreAnsweredSentBeforeItEnds) {
  constexpr size_t kBacklog = 3000;
  constexpr int kSends = 20;
  Peer& alex = AddPeer();
  ASSERT_EQ(alex.Connect(TokenOf("u10002")), "connect(0,u10002)");
  for (size_t i = 0; i < kBacklog; ++i) {
    alex.client->SendMessage("u10001", 1, 3, "LM:TxtMsg", Text("backlog " + std::to_string(i)),
                             nullptr, 0, &alex.acks);
  }
  ASSERT_TRUE(Settle([&] { return alex.acks.Count() == kBacklog; }, 1, 120s));

  Peer& steve = AddPeer();
  ASSERT_EQ(steve.Connect(TokenOf("u10001")), "connect(0,u10001)");
  ASSERT_TRUE(Settle([&] { return steve.received.Lines().size() >= 100; }, 2, 120s));
  std::vector<int64_t> ids;
  for (int i = 0; i < kSends; ++i) {
    ids.push_back(steve.SaveSending("u10002", Text("meanwhile " + std::to_string(i))));
    steve.client->SendMessage("u10002", 1, 3, "LM:TxtMsg", Text("meanwhile " + std::to_string(i)),
                              nullptr, ids.back(), &steve.acks);
  }
  Answers requests;
  steve.client->GetUserInfo("u10002", true, &requests);
  ASSERT_TRUE(Settle([&] { return steve.acks.Count() == kSends && requests.Count() == 1; }, 2,
                     240s));
  EXPECT_LT(steve.received.Lines().size(), kBacklog) << "answered while the delivery ran";
  EXPECT_EQ(steve.acks.Lines(), std::vector<std::string>(kSends, "OnResponse(0)"));
  EXPECT_EQ(requests.Lines()[0].rfind("OnResponse(u10002,", 0), 0u) << requests.Lines()[0];
  EXPECT_EQ(steve.Rows("SELECT send_status, COUNT(*) FROM LMT_MESSAGE WHERE message_direction = 0 "
                       "GROUP BY send_status"),
            (std::vector<std::string>{"30|" + std::to_string(kSends)}));

  Send(alex, "u10001", "pushed meanwhile");
  ASSERT_TRUE(Settle([&] { return steve.received.Lines().size() == kBacklog + 1; }, 2, 240s));
  // Whether it lands inside a delivery or between two pulled batches of the
  // backlog depends on timing; which frames wait for a delivery is pinned by
  // SessionTest.AnswersArrivingDuringADeliveryAreHandledBeforeItEnds.
  const auto contents = steve.received.Contents();
  EXPECT_EQ(std::count(contents.begin(), contents.end(), Text("pushed meanwhile")), 1);
  ASSERT_TRUE(Settle([&] { return alex.received.Lines().size() == kSends; }, 2, 60s));
}

TEST_F(ServiceClientTest, FlagsDecideWhatIsStoredAndNothingIsDeliveredTwice) {
  Peer& steve = AddPeer();
  Peer& alex = AddPeer();
  ASSERT_EQ(steve.Connect(TokenOf("u10001")), "connect(0,u10001)");
  ASSERT_EQ(alex.Connect(TokenOf("u10002")), "connect(0,u10002)");
  steve.client->RegisterMessageType("LM:TxtMsg", 1);  // stored, not counted
  alex.client->RegisterMessageType("LM:TxtMsg", 3);

  // Steve's acknowledgements of pushes never reach the service: only the
  // first push may move his sync time, so what follows it comes again by
  // pull after a lost connection.
  service->server().Withhold(lmnet::KMTP_PUBACK);
  Send(alex, "u10001", "typing", "LM:TypSts");  // no persistent flag anywhere
  Send(alex, "u10001", "registered");
  ASSERT_TRUE(Settle([&] { return steve.received.Lines().size() == 2; }, 2));
  auto lines = steve.received.Lines();
  EXPECT_EQ(lines[0], "0:0:u10002:u10002:" + Text("typing")) << "delivered, not stored";
  EXPECT_EQ(lines[1], "1:0:u10002:u10002:" + Text("registered"));
  // Registered here as stored but not counted: the receiver's flags win
  // over the sender's (3).
  EXPECT_EQ(steve.Rows("SELECT content, extra_column1 FROM LMT_MESSAGE"),
            (std::vector<std::string>{Text("registered") + "|1"}));

  // The same text again on the same connection is sent again on purpose:
  // a message of its own, stored beside the first.
  ASSERT_TRUE(Settle([&] { return alex.acks.Count() == 2; }, 2));
  alex.client->SendMessage("u10001", 1, 3, "LM:TxtMsg", Text("registered"), nullptr, 0,
                           &alex.acks);
  ASSERT_TRUE(Settle([&] { return alex.acks.Count() == 3; }, 2));
  EXPECT_EQ(alex.acks.Lines(), (std::vector<std::string>(3, "OnResponse(0)")));
  EXPECT_EQ(service->Resends(), 0);
  ASSERT_TRUE(Settle([&] { return steve.received.Lines().size() == 3; }, 2));

  // A lost connection: the pull after it brings both "registered" again
  // (the store finds them and nothing is delivered) and what came meanwhile.
  service->server().Withhold(lmnet::KMTP_PUBACK, false);
  size_t pullsBefore = Pulls();
  ASSERT_TRUE(service->DropUser("u10001"));
  Send(alex, "u10001", "after the drop");
  ASSERT_TRUE(Settle([&] { return steve.received.Lines().size() >= 4; }, 2));
  ASSERT_TRUE(Settle([&] { return Pulls() > pullsBefore && !steve.client->PullInFlight(); }, 2));
  EXPECT_EQ(steve.received.Contents(), (std::vector<std::string>{Text("typing"), Text("registered"),
                                                                 Text("registered"), Text("after the drop")}));
  EXPECT_EQ(steve.Rows("SELECT COUNT(*) FROM LMT_MESSAGE"), (std::vector<std::string>{"3"}));
}

// After a lost connection the service pushes what is new at once, while
// what waited meanwhile comes by pull, one message per answer here: the
// pushes wait until the pulls have caught up, so the store's ids (the order
// chat pages read and page by) follow the order the texts were sent, and
// each text reaches the listener once.
TEST_F(ServiceClientTest, TextsPushedWhileAPullCatchesUpAreStoredAfterTheOlderOnes) {
  StartService(WithPullBatch(1));
  Peer& alex = AddPeer();
  Peer& steve = AddPeer();
  ASSERT_EQ(alex.Connect(TokenOf("u10002")), "connect(0,u10002)");
  ASSERT_EQ(steve.Connect(TokenOf("u10001")), "connect(0,u10001)");
  steve.client->RegisterMessageType("LM:TxtMsg", 3);
  ASSERT_TRUE(Settle([&] { return !steve.client->PullInFlight(); }, 2));

  // Steve's connection drops; his network thread waits (on the clock,
  // which stands still) before it connects again, so these queue up.
  ASSERT_TRUE(service->DropUser("u10001"));
  std::vector<std::string> sent;
  for (int i = 0; i < 8; ++i) {
    sent.push_back(Text("queued " + std::to_string(i)));
    alex.client->SendMessage("u10001", 1, 3, "LM:TxtMsg", sent.back(), nullptr, 0, &alex.acks);
  }
  ASSERT_TRUE(alex.acks.Await(8));
  ASSERT_TRUE(Settle([&] { return steve.exceptions.Count() == 1; }, 2)) << "connected again";
  // Connected and pulling: these are pushed while older texts still wait.
  for (int i = 0; i < 8; ++i) {
    sent.push_back(Text("new " + std::to_string(i)));
    alex.client->SendMessage("u10001", 1, 3, "LM:TxtMsg", sent.back(), nullptr, 0, &alex.acks);
  }
  ASSERT_TRUE(alex.acks.Await(16));
  ASSERT_TRUE(Settle([&] { return steve.received.Lines().size() >= sent.size(); }, 2));
  ASSERT_TRUE(Settle([&] { return !steve.client->PullInFlight(); }, 2));
  EXPECT_EQ(steve.exceptions.Lines(), (std::vector<std::string>{"exception(10004,连接通知)"}));
  EXPECT_EQ(steve.received.Contents(), sent);
  EXPECT_EQ(steve.Rows("SELECT content FROM LMT_MESSAGE ORDER BY id"), sent);
  EXPECT_EQ(steve.Rows("SELECT COUNT(*) FROM LMT_MESSAGE WHERE id < (SELECT MAX(id) FROM "
                       "LMT_MESSAGE m WHERE m.send_time < LMT_MESSAGE.send_time)"),
            (std::vector<std::string>{"0"}))
      << "no text stored before an older one";
}

// A connect's catch-up pull that the service fails leaves the pushes that
// follow waiting for a pull: the next one goes a second later (the worker's
// retry), not at the 180-s rule, and brings the text, which is stored and
// handed on once.
TEST_F(ServiceClientTest, APushHeldAfterAFailedCatchUpPullArrivesAtTheNextRetry) {
  Peer& alex = AddPeer();
  Peer& steve = AddPeer();
  steve.client->RegisterMessageType("LM:TxtMsg", 3);
  ASSERT_EQ(alex.Connect(TokenOf("u10002")), "connect(0,u10002)");
  ASSERT_TRUE(Settle([&] { return Pulls() == 1 && !alex.client->PullInFlight(); }, 2));

  service->FailNextPulls(1, 500);
  ASSERT_EQ(steve.Connect(TokenOf("u10001")), "connect(0,u10001)");
  const int connection = service->ConnectionOf("u10001");
  // The accepted connection pulls at once; the clock stands still until the
  // service has failed that pull.
  ASSERT_TRUE(service->server().WaitFor([&](const std::deque<lmpeer::ClientFrame>& frames) {
    return std::count_if(frames.begin(), frames.end(), [&](const lmpeer::ClientFrame& f) {
             return f.topic == "pullMsg" && f.connection == connection;
           }) == 1;
  }));
  auto limit = std::chrono::steady_clock::now() + 10s;
  while (steve.client->PullInFlight() && std::chrono::steady_clock::now() < limit)
    std::this_thread::sleep_for(1ms);
  ASSERT_FALSE(steve.client->PullInFlight()) << "the failed pull has ended";

  Send(alex, "u10001", "are you there");
  ASSERT_TRUE(alex.acks.Await(1));
  // Steve has the push (he acknowledged it) and holds it.
  ASSERT_TRUE(service->server().WaitFor([&](const std::deque<lmpeer::ClientFrame>& frames) {
    return std::any_of(frames.begin(), frames.end(), [&](const lmpeer::ClientFrame& f) {
      return f.type == lmnet::KMTP_PUBACK && f.connection == connection;
    });
  }));
  EXPECT_TRUE(steve.received.Lines().empty()) << "held until a pull has caught up";

  // Well short of the 180-s rule (the next pull without a retry), with room
  // for however far time moves while the retry's answer is on its way.
  const auto failedAt = clock->now();
  ASSERT_TRUE(
      Settle([&] { return !steve.received.Lines().empty() || clock->now() - failedAt > 30s; }, 1))
      << "time moves whenever both workers wait";
  ASSERT_TRUE(Settle([&] { return !steve.client->PullInFlight(); }, 1));
  EXPECT_EQ(FramesOn("pullMsg", connection), 2u) << "the failed pull and one retry";
  EXPECT_EQ(steve.received.Contents(), (std::vector<std::string>{Text("are you there")}));
  EXPECT_EQ(steve.Rows("SELECT content FROM LMT_MESSAGE"),
            (std::vector<std::string>{Text("are you there")}));
}

// A logout and a login (or a disconnect and a connect with the same token)
// while the last login's first pull is still handing on its batch, asleep
// between two texts: once the login is accepted the old pull stops,
// handing on nothing more, and its end leaves the new login's own catch-up
// alone (its pull, held by the service, still in
// flight and the only one; pushes still held; the connect still pending).
// What the old pull stored stays in the old user's store with its sync
// time; the new user's store holds only its own texts, in the order they
// were sent, once its catch-up (more than one pull) has ended. The same
// user is then told the rest of the old batch (stored, the sync time past
// it) ahead of what the new pulls bring: every text once, in order; another
// user hears nothing of it.
void ServiceClientTest::LogInDuringTheLastLoginsDelivery(const std::string& next, bool logout) {
  StartService(WithPullBatch(1536));  // some 24 texts a pull
  Peer& alex = AddPeer();
  ASSERT_EQ(alex.Connect(TokenOf("u10002")), "connect(0,u10002)");
  std::vector<std::string> forSteve;
  std::vector<std::string> forNext;
  auto sendTexts = [&](const std::string& to, int n, const std::string& prefix,
                       std::vector<std::string>& sent) {
    for (int i = 0; i < n; ++i) {
      sent.push_back(Text(prefix + std::to_string(i)));
      alex.client->SendMessage(to, 1, 3, "LM:TxtMsg", sent.back(), nullptr, 0, &alex.acks);
    }
  };
  sendTexts("u10001", 60, "for steve ", forSteve);
  if (next != "u10001") sendTexts(next, 40, "for the next ", forNext);
  ASSERT_TRUE(alex.acks.Await(forSteve.size() + forNext.size()));

  Peer& phone = AddPeer();
  phone.client->RegisterMessageType("LM:TxtMsg", 3);
  ASSERT_EQ(phone.Connect(TokenOf("u10001")), "connect(0,u10001)");
  ASSERT_TRUE(Settle([&] { return phone.received.Lines().size() >= 3; }, 2));
  // Time stands still: the delivery sleeps between two texts meanwhile.
  const auto oldChannel = phone.client->Channel();
  service->HoldPulls(true);
  if (logout) {
    phone.client->Logout();
  } else {
    phone.client->Disconnect(2);  // push delivery kept
  }
  ASSERT_EQ(phone.Connect(TokenOf(next)), "connect(0," + next + ")");
  // Whatever the old login was handed (a text its last step of time let
  // through included) was handed before the new one was accepted.
  const size_t handed = phone.received.Lines().size();
  const int connection = service->ConnectionOf(next);
  ASSERT_TRUE(service->server().WaitFor([&](const std::deque<lmpeer::ClientFrame>& frames) {
    return std::any_of(frames.begin(), frames.end(), [&](const lmpeer::ClientFrame& f) {
      return f.topic == "pullMsg" && f.connection == connection;
    });
  })) << "the new login's catch-up pull is out";
  ASSERT_TRUE(Settle([&] { return oldChannel->Ended(); }, 2)) << "the old pull has ended";

  EXPECT_EQ(phone.received.Lines().size(), handed) << "nothing more of the old pull";
  EXPECT_TRUE(phone.client->PullInFlight());
  EXPECT_EQ(FramesOn("pullMsg", connection), 1u) << "the new login's pull, no other";
  EXPECT_TRUE(phone.client->PushesWaitForPull());
  EXPECT_EQ(platform::PendingWork::count(), 1u) << "the new login still catches up";
  const std::string syncTimeIsNewest =
      "SELECT (SELECT sync_time FROM LMT_SYNC) = (SELECT MAX(send_time) FROM LMT_MESSAGE)";
  // The old pull stored its whole batch before it began to hand it on.
  const auto steveStored = phone.Rows("SELECT content FROM LMT_MESSAGE ORDER BY id", "u10001");
  ASSERT_GT(steveStored.size(), handed) << "the logout came during the delivery";
  ASSERT_LT(steveStored.size(), forSteve.size());
  EXPECT_EQ(steveStored, std::vector<std::string>(forSteve.begin(),
                                                  forSteve.begin() + steveStored.size()));
  EXPECT_EQ(phone.Rows(syncTimeIsNewest, "u10001"), std::vector<std::string>{"1"});
  if (next != "u10001") {
    EXPECT_EQ(phone.Rows("SELECT COUNT(*) FROM LMT_MESSAGE", next),
              std::vector<std::string>{"0"});
    EXPECT_EQ(phone.Rows("SELECT COUNT(*) FROM LMT_SYNC", next),
              std::vector<std::string>{"0"});
  }

  // Pushed while the catch-up waits for its answer: handed on after it.
  // The same user hears the rest of the old batch first, then what its own
  // pulls bring; another user hears only its own.
  const auto toldBefore = forSteve.begin() + static_cast<std::ptrdiff_t>(handed);
  std::vector<std::string> expected(forSteve.begin(), toldBefore);
  if (next == "u10001") {
    expected.insert(expected.end(), toldBefore, forSteve.end());
  } else {
    expected.insert(expected.end(), forNext.begin(), forNext.end());
  }
  expected.push_back(Text("news"));
  Send(alex, next, "news");
  ASSERT_TRUE(alex.acks.Await(forSteve.size() + forNext.size() + 1));
  service->HoldPulls(false);
  ASSERT_TRUE(Settle([&] {
    return phone.received.Lines().size() >= expected.size() && !phone.client->PullInFlight() &&
           !phone.client->PushesWaitForPull();
  }, 2));
  EXPECT_EQ(phone.received.Contents(), expected);
  std::vector<std::string> stored = next == "u10001" ? forSteve : forNext;
  stored.push_back(Text("news"));
  EXPECT_EQ(phone.Rows("SELECT content FROM LMT_MESSAGE ORDER BY id", next), stored);
  EXPECT_EQ(phone.Rows(syncTimeIsNewest, next), std::vector<std::string>{"1"});
  if (next != "u10001") {
    EXPECT_EQ(phone.Rows("SELECT content FROM LMT_MESSAGE ORDER BY id", "u10001"),
              steveStored)
        << "the old user's store as the logout left it";
  }
}

TEST_F(ServiceClientTest, ALoginAsAnotherUserDuringAPacedDeliveryGetsNothingOfIt) {
  LogInDuringTheLastLoginsDelivery("u10003");
}

TEST_F(ServiceClientTest, ALoginAsTheSameUserDuringAPacedDeliveryIsToldTheRestOfItFirst) {
  LogInDuringTheLastLoginsDelivery("u10001");
}

TEST_F(ServiceClientTest, AReconnectionDuringAPacedDeliveryIsToldTheRestOfItFirst) {
  LogInDuringTheLastLoginsDelivery("u10001", false);
}

TEST_F(ServiceClientTest, ChatRoomJoinPullAndQuit) {
  Peer& steve = AddPeer();
  ASSERT_EQ(steve.Connect(TokenOf("u10001")), "connect(0,u10001)");
  steve.client->JoinChatRoom("chatroom1", 4, 10, &steve.acks);
  ASSERT_TRUE(Settle([&] { return steve.received.Lines().size() == 3; }));
  EXPECT_EQ(steve.acks.Lines(), (std::vector<std::string>{"OnResponse(0)"}));
  EXPECT_EQ(steve.client->ChatRoomId(), "chatroom1");
  EXPECT_EQ(steve.received.Contents(),
            (std::vector<std::string>{Text("大家晚上好"), Text("今晚有人一起挖矿吗"),
                                      Text("我在建城堡，欢迎参观")}));
  EXPECT_EQ(steve.Rows("SELECT COUNT(*) FROM LMT_MESSAGE WHERE category_id=4"),
            (std::vector<std::string>{"3"}));

  Peer& alex = AddPeer();
  ASSERT_EQ(alex.Connect(TokenOf("u10002")), "connect(0,u10002)");
  alex.client->JoinChatRoom("chatroom1", 4, 0, &alex.acks);
  ASSERT_TRUE(Settle([&] { return alex.acks.Count() == 1; }, 2));
  alex.client->SendMessage("chatroom1", 4, 3, "LM:TxtMsg", Text("room news"), nullptr, 0,
                           &alex.acks);
  ASSERT_TRUE(Settle([&] { return steve.received.Lines().size() == 4; }, 2));
  EXPECT_EQ(steve.received.Contents().back(), Text("room news"));

  steve.client->QuitChatRoom("chatroom1", 4, &steve.acks);
  ASSERT_TRUE(Settle([&] { return steve.acks.Count() == 2; }, 2));
  EXPECT_EQ(steve.acks.Last(), "OnResponse(0)");
  EXPECT_EQ(steve.client->ChatRoomId(), "");
  EXPECT_EQ(steve.Rows("SELECT COUNT(*) FROM LMT_MESSAGE WHERE category_id=4"),
            (std::vector<std::string>{"0"}));
}

TEST_F(ServiceClientTest, EveryServiceRequestIsAnsweredFromTheSampleData) {
  Peer& steve = AddPeer();
  ASSERT_EQ(steve.Connect(TokenOf("u10001")), "connect(0,u10001)");
  auto alex = *service->UserById("u10002");
  auto& a = steve.acks;
  auto& c = *steve.client;
  const TargetEntry groups[] = {TargetEntry::Make("g1002", "红石研究所"),
                                TargetEntry::Make("g1001", "砖趣建筑群")};
  const TargetEntry invitees[] = {TargetEntry::Make("u10003")};
  struct Case {
    std::function<void()> call;
    std::string answer;
  };
  const Case cases[] = {
      {[&] { c.GetUserInfo("u10002", true, &a); },
       "OnResponse(u10002," + alex.name + "," + alex.portrait + ")"},
      {[&] { c.getBlacklist(&a); }, "OnResponse(u10005)"},
      {[&] { c.getBlacklistStatus("u10005", &a); }, "OnResponse(0,101)"},
      {[&] { c.getBlacklistStatus("u10002", &a); }, "OnResponse(0,0)"},
      {[&] { c.QueryPushSetting(&a); }, "OnResponse(22:00:00,480)"},
      {[&] { c.GetBlockPush("g1002", 3, 1, &a); }, "OnResponse(0,100)"},
      {[&] { c.GetBlockPush("g1001", 3, 1, &a); }, "OnResponse(0,0)"},
      {[&] { c.SyncGroups(groups, 2, &a); }, "OnResponse(0)"},
      {[&] { c.GetDiscussionInfo("d1001", 2, true, &a); },
       "OnResponse(d1001,周末联机,u10001,u10001\nu10002\nu10004)"},
      {[&] { c.InviteMemberToDiscussion("d1001", invitees, 1, &a); }, "OnResponse(0)"},
      {[&] { c.RenameDiscussion("d1001", "周末联机2", &a); }, "OnResponse(0)"},
      {[&] { c.SetInviteStatus("d1001", 1, &a); }, "OnResponse(0)"},
      {[&] { c.RemoveMemberFromDiscussion("d1001", "u10003", &a); }, "OnResponse(0)"},
      {[&] { c.CreateInviteDiscussion("新讨论", invitees, 1, &a); }, "OnResponse(d1002)"},
      {[&] { c.QuitDiscussion("d1002", &a); }, "OnResponse(0)"},
      {[&] { c.JoinGroup(TargetEntry::Make("g1003", "新群"), &a); }, "OnResponse(0)"},
      {[&] { c.QuitGroup(TargetEntry::Make("g1003", "新群"), &a); }, "OnResponse(0)"},
      {[&] { c.addToBlacklist("u10003", &a); }, "OnResponse(0)"},
      {[&] { c.removeFromBlacklist("u10003", &a); }, "OnResponse(0)"},
      {[&] { c.BlockGroup("g1001", 3, 1, &a); }, "OnResponse(0,100)"},
      {[&] { c.AddPushSetting("23:00:00", 60, &a); }, "OnResponse(0)"},
      {[&] { c.QueryPushSetting(&a); }, "OnResponse(23:00:00,60)"},
      {[&] { c.RemovePushSetting(&a); }, "OnResponse(0)"},
  };
  // The discussion's changes mail notices to steve too. Pushed, they are
  // handed on at once; but when his catch-up pull goes out after one was
  // mailed (the worker it wakes on connecting ran late), that pull delivers
  // them 10 ms apart on the clock. Time moves only while a delivery waits
  // on it, as it would go on for a phone; never while an answer is all that
  // is awaited, so an answer lost still fails here.
  for (size_t i = 0; i < std::size(cases); ++i) {
    cases[i].call();
    ASSERT_TRUE(Settle([&] { return a.Count() > i; })) << "request " << i << " was not answered";
    EXPECT_EQ(a.Lines()[i], cases[i].answer) << "request " << i;
  }
  EXPECT_EQ(steve.Rows("SELECT group_name, member_ids FROM LMT_GROUP WHERE group_id='d1001'"),
            (std::vector<std::string>{"周末联机2|u10001\nu10002\nu10004"}));
}

}  // namespace
