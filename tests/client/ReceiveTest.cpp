// What the client core does with what the server sends: "s_msg" publishes
// stored and delivered by their flags, malformed bodies dropped, "s_ntf"
// starting pulls, pulled batches stored in one transaction and delivered 10 ms
// apart, the sync time moved only past what the store holds, every end of a
// pull letting the next one start, a pull that fails while pushes wait
// for it tried again after a pause, and a pull of an ended connection
// changing nothing.
#include <gtest/gtest.h>

#include <functional>
#include <thread>
#include <vector>

#include "protocol-stack/lmsdk/proto/messages.pb.h"
#include "tests/client/ClientFixture.h"
#include "tests/client/Received.h"

namespace {

namespace pb = com::lucloud::sdk;
using clienttest::ClientFixture;

pb::DownStreamMessage Message(const std::string& sender, const std::string& content,
                              int64_t sendTime, int64_t flags = 0x31, int type = 1,
                              const std::string& channel = "",
                              const std::string& objectName = "LM:TxtMsg") {
  pb::DownStreamMessage m;
  m.set_senderid(sender);
  m.set_type(static_cast<pb::ChannelType>(type));
  if (!channel.empty()) m.set_channelid(channel);
  m.set_objectname(objectName);
  m.set_content(content);
  m.set_sendtime(sendTime);
  m.set_flags(flags);
  return m;
}

std::string Batch(const std::vector<pb::DownStreamMessage>& messages, int64_t syncTime) {
  pb::DownStreamMessages reply;
  for (const auto& m : messages) *reply.add_messages() = m;
  reply.set_synctime(syncTime);
  return reply.SerializePartialAsString();
}

pb::SyncRequestMsg Parse(const std::string& body) {
  pb::SyncRequestMsg r;
  r.ParseFromString(body);
  return r;
}

std::string Notify(int type, int64_t time) {
  pb::NotifyMsg n;
  n.set_type(type);
  n.set_time(time);
  return n.SerializeAsString();
}

class ReceiveTest : public ClientFixture {
 protected:
  void SetUp() override {
    ClientFixture::SetUp();
    client->SetMessageListener(&received);
  }
  void push(const std::string& topic, const std::string& body) {
    client->OnPublishArrived(topic, body.data(), static_cast<int>(body.size()));
  }
  int64_t syncTime() {
    int64_t t = 0;
    store->GetSyncTime(t);
    return t;
  }
  std::vector<std::string> stored() {
    return Rows("SELECT content || '|' || extra_column1 || '|' || message_direction || '|' || "
                "send_status FROM LMT_MESSAGE ORDER BY id");
  }
  size_t pulls() {
    size_t n = 0;
    for (const auto& r : port->Sent()) n += r.topic == "pullMsg" ? 1 : 0;
    return n;
  }
  void answerPull(const std::string& body) {
    WithTimeMoving([&] { port->AnswerLast(0, 0, body); });
  }
  // u1's text `content` sent at `time`, as an earlier run of the app stored
  // it: in the store, unknown to the record of handed messages.
  void storeAsAnEarlierRun(const std::string& content, int64_t time) {
    lmsdk::NewMessage row;
    row.target = "u1";
    row.objectName = "LM:TxtMsg";
    row.senderId = "u1";
    row.content = content;
    row.sendTime = time;
    ASSERT_EQ(store->InsertMessages({row}).size(), 1u);
  }
  // A way the last pull ends: what its request is answered.
  struct PullEnd {
    const char* what;
    std::function<void()> end;
  };
  // Ends that bring no batch: a server status, an answer without a payload,
  // no network.
  std::vector<PullEnd> endsWithoutBatch() {
    return {{"server status", [this] { port->AnswerLast(5, 0, "x"); }},
            {"no payload", [this] { port->AnswerLast(0); }},
            {"no network", [this] { port->Fail(port->Count() - 1, 3001, "net unavaliable."); }}};
  }

  clienttest::Received received;
};

TEST_F(ReceiveTest, ServerMessagesAreStoredAndDeliveredByTheirFlags) {
  client->RegisterMessageType("LM:Read", 1);
  client->RegisterMessageType("LM:Unread", 3);
  struct Case {
    const char* what;
    pb::DownStreamMessage message;
    const char* delivered;  // without the id
    const char* row;        // content|not counted|direction|status; "" when not stored
  };
  const Case cases[] = {
      {"registered, stored, not counted", Message("u1", "r", 1000, 0, 1, "", "LM:Read"),
       ":0:u1:u1:r", "r|1|1|30"},
      {"registered, stored and counted", Message("u1", "c", 1001, 0, 1, "", "LM:Unread"),
       ":0:u1:u1:c", "c|0|1|30"},
      {"unregistered, flags say neither", Message("u1", "n", 1002, 0, 1, "", "LM:Other"),
       "0:0:u1:u1:n", ""},
      {"unregistered, flags say stored", Message("u1", "s", 1003, 0x10, 1, "", "LM:Other"),
       ":0:u1:u1:s", "s|1|1|30"},
      {"group message targets the group", Message("u2", "g", 1004, 0x30, 3, "g1"),
       ":0:g1:u2:g", "g|0|1|30"},
      {"own chat-room message", Message("me", "own", 1005, 0x30, 4, "room1"),
       ":0:room1:me:own:own", "own|1|0|30"},
  };
  for (const auto& c : cases) {
    size_t rowsBefore = stored().size();
    received.Clear();
    push("s_msg", c.message.SerializeAsString());
    auto lines = received.Lines();
    ASSERT_EQ(lines.size(), 1u) << c.what;
    EXPECT_NE(lines[0].find(c.delivered), std::string::npos) << c.what << ": " << lines[0];
    auto rows = stored();
    if (std::string(c.row).empty()) {
      EXPECT_EQ(rows.size(), rowsBefore) << c.what;
    } else {
      ASSERT_EQ(rows.size(), rowsBefore + 1) << c.what;
      EXPECT_EQ(rows.back(), c.row) << c.what;
      EXPECT_EQ(lines[0].substr(0, lines[0].find(':')), std::to_string(rows.size())) << c.what;
    }
  }
}

TEST_F(ReceiveTest, AConversationTypeOutsideTheEnumReadsAsPrivate) {
  auto m = Message("u3", "seven", 1006, 0x30, 3, "g9");
  m.clear_type();
  push("s_msg", m.SerializePartialAsString() + "\x10\x07");  // type 7
  EXPECT_EQ(received.Lines(), (std::vector<std::string>{"1:0:u3:u3:seven"}))
      << "its target is the sender, not the channel";
}

TEST_F(ReceiveTest, AServerMessageArrivingTwiceIsDeliveredOnce) {
  auto m = Message("u1", "twice", 2000).SerializeAsString();
  push("s_msg", m);
  push("s_msg", m);
  EXPECT_EQ(received.Lines().size(), 1u);
  EXPECT_EQ(stored().size(), 1u);
}

// A message the store holds already but this client never handed on (an
// earlier run of the app stored it, so the record of handed messages does
// not know it) is not handed on again, pushed or pulled; a new message
// beside it is.
TEST_F(ReceiveTest, AMessageTheStoreHoldsAlreadyIsNotHandedOnAgain) {
  const struct {
    const char* what;
    bool pulled;
  } cases[] = {{"pushed", false}, {"pulled", true}};
  int64_t time = 2100;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    received.Clear();
    const std::string earlier = std::string("stored earlier, ") + c.what;
    const std::string fresh = std::string("new, ") + c.what;
    ASSERT_NO_FATAL_FAILURE(storeAsAnEarlierRun(earlier, time));
    const size_t rowsBefore = stored().size();
    if (c.pulled) {
      client->StartSync(true);
      answerPull(Batch({Message("u1", earlier, time), Message("u1", fresh, time + 1)}, time + 1));
    } else {
      push("s_msg", Message("u1", earlier, time).SerializeAsString());
      push("s_msg", Message("u1", fresh, time + 1).SerializeAsString());
    }
    EXPECT_EQ(received.Contents(), std::vector<std::string>{fresh});
    EXPECT_EQ(stored().size(), rowsBefore + 1) << "only the new one is written";
    time += 100;
  }
}

// Status messages (typing, call signals) are not stored, so the store's
// content check cannot catch their repeats: the same push twice, a push that
// a pull brings again, and two pulls asked from one sync time (two connects
// with one token) whose answers are handed on at the same time.
TEST_F(ReceiveTest, AMessageOfAKindNotStoredIsHandedOnOnceHoweverOftenItArrives) {
  const auto typing = [](const std::string& text, int64_t time) {
    return Message("u1", text, time, 0x00, 1, "", "LM:TypSts");
  };
  push("s_msg", typing("t1", 100).SerializeAsString());
  push("s_msg", typing("t1", 100).SerializeAsString());
  client->StartSync(true);
  answerPull(Batch({typing("t1", 100), typing("t2", 101)}, 101));
  EXPECT_EQ(received.Contents(), (std::vector<std::string>{"t1", "t2"}));

  client->StartSync(true);
  client->StartSync(true);
  ASSERT_EQ(pulls(), 3u);
  for (size_t i : {1u, 2u}) EXPECT_EQ(Parse(port->Sent()[i].body).synctime(), 101);
  const std::string batch = Batch({typing("t3", 102), typing("t4", 103), typing("t5", 104)}, 104);
  WithTimeMoving([&] {
    std::thread first([&] { port->Answer(1, 0, 0, batch); });
    port->Answer(2, 0, 0, batch);
    first.join();
  });
  EXPECT_EQ(received.Contents(), (std::vector<std::string>{"t1", "t2", "t3", "t4", "t5"}));
  EXPECT_TRUE(stored().empty());
}

TEST_F(ReceiveTest, MalformedServerMessagesAreDroppedNotStoredWithDefaults) {
  auto whole = Message("u1", "whole", 3000).SerializeAsString();
  auto without = [](auto clear) {
    auto m = Message("u1", "x", 3001);
    clear(m);
    return m.SerializePartialAsString();
  };
  const std::pair<const char*, std::string> cases[] = {
      {"truncated", whole.substr(0, whole.size() - 3)},
      {"no sender", without([](auto& m) { m.clear_senderid(); })},
      {"no object name", without([](auto& m) { m.clear_objectname(); })},
      {"no content", without([](auto& m) { m.clear_content(); })},
      {"no send time", without([](auto& m) { m.clear_sendtime(); })},
      {"not a message", "\xff\xff\xff"},
  };
  for (const auto& [what, body] : cases) push("s_msg", body);
  EXPECT_TRUE(received.Lines().empty());
  EXPECT_TRUE(stored().empty());
  EXPECT_EQ(syncTime(), 0) << "nothing moved the sync time";
  push("s_msg", whole);
  EXPECT_EQ(received.Lines().size(), 1u);
}

TEST_F(ReceiveTest, APushedMessageMovesTheSyncTimeOnlyOnceStored) {
  clock->advance(std::chrono::seconds(100));
  push("s_msg", Message("u1", "advances", 5000, 0x31).SerializeAsString());
  EXPECT_EQ(syncTime(), 5000);
  EXPECT_GT(client->LastPullTime(), 0) << "the periodic pull waits 180 s more";
  push("s_msg", Message("u1", "older", 4000, 0x31).SerializeAsString());
  EXPECT_EQ(syncTime(), 5000) << "never backwards";
  // A message the store can never take (a NUL in its text) is dropped and
  // moves it; one the file refuses for now does not.
  push("s_msg", Message("u1", std::string("nul\0inside", 10), 6000, 0x31).SerializeAsString());
  EXPECT_EQ(syncTime(), 6000);
  ASSERT_TRUE(store->Execute("CREATE TRIGGER refuse BEFORE INSERT ON LMT_MESSAGE BEGIN SELECT "
                             "RAISE(ABORT,'disk full'); END"));
  push("s_msg", Message("u1", "refused for now", 7000, 0x31).SerializeAsString());
  EXPECT_EQ(syncTime(), 6000);
  EXPECT_EQ(received.Contents(), (std::vector<std::string>{"advances", "older"}))
      << "neither is delivered";
}

TEST_F(ReceiveTest, APullStoresItsBatchThenDeliversEachNewMessage) {
  push("s_msg", Message("u1", "second", 7002, 0x30).SerializeAsString());
  received.Clear();
  client->StartSync(true);
  ASSERT_EQ(pulls(), 1u);
  EXPECT_EQ(port->Sent().back().body, [] {
    pb::SyncRequestMsg r;
    r.set_synctime(0);
    r.set_field2(false);
    return r.SerializeAsString();
  }());
  answerPull(Batch({Message("u1", "first", 7001), Message("u1", "second", 7002),
                    Message("u2", "third", 7003)},
                   7003));
  auto lines = received.Lines();
  ASSERT_EQ(lines.size(), 2u) << "the stored second is not delivered again";
  EXPECT_EQ(lines[0], "2:1:u1:u1:first");
  EXPECT_EQ(lines[1], "3:0:u2:u2:third");
  EXPECT_EQ(syncTime(), 7003);
  EXPECT_FALSE(client->PullInFlight());

  // A reply whose sync time is older leaves the stored one; its messages come.
  client->StartSync(true);
  answerPull(Batch({Message("u3", "late", 7004)}, 10));
  EXPECT_EQ(syncTime(), 7003);
  EXPECT_EQ(received.Lines().size(), 3u);
}

// A pulled message the client has already, whether the record of handed
// messages knows it (pushed and handed on before) or only the store does
// (stored by an earlier run), is not handed on again, and the sync time
// still moves to the reply's: the next pull asks from past it, so it does
// not bring the same batch again.
TEST_F(ReceiveTest, APulledDuplicateLetsTheSyncTimeMovePastIt) {
  const struct {
    const char* what;
    bool handedBefore;
  } cases[] = {{"handed on before", true}, {"stored by an earlier run", false}};
  int64_t time = 5000;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    received.Clear();
    const std::string known = std::string("known, ") + c.what;
    if (c.handedBefore) {
      // Flags without bit 0: the push itself moves no sync time.
      push("s_msg", Message("u1", known, time, 0x30).SerializeAsString());
      ASSERT_EQ(received.Contents(), std::vector<std::string>{known});
      received.Clear();
    } else {
      ASSERT_NO_FATAL_FAILURE(storeAsAnEarlierRun(known, time));
    }
    ASSERT_LT(syncTime(), time);
    client->StartSync(true);
    answerPull(Batch({Message("u1", known, time)}, time));
    EXPECT_TRUE(received.Contents().empty()) << "handed on again";
    EXPECT_EQ(syncTime(), time);
    client->StartSync(true);
    EXPECT_EQ(Parse(port->Sent().back().body).synctime(), time)
        << "the next pull asks from past it";
    answerPull(Batch({}, time));
    time += 100;
  }
}

// A pulled message that is not stored: one the store can never take (a NUL
// in its text) is dropped and the sync time moves past it, so the next pull
// does not bring it again; one the file refuses for now (a full disk) keeps
// the sync time, and the next pull brings it again.
TEST_F(ReceiveTest, APulledMessageNotStoredHoldsTheSyncTimeOnlyWhenItMayBeStoredLater) {
  const struct {
    const char* what;
    std::string second;        // the content of the middle message
    bool refusedForNow;        // the file refuses it until the next pull
    int64_t syncAfter;         // the sync time after the pull
  } cases[] = {
      {"a NUL byte, never storable", std::string("t\0wo", 4), false, 8003},
      {"a full disk, storable later", "two", true, 0},
  };
  int64_t base = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    received.Clear();
    const int64_t start = syncTime();
    if (c.refusedForNow) {
      ASSERT_TRUE(store->Execute("CREATE TRIGGER refuse BEFORE INSERT ON LMT_MESSAGE WHEN "
                                 "NEW.content = 'two' BEGIN SELECT RAISE(ABORT,'disk full'); END"));
    }
    const auto batch = [&] {
      return Batch({Message("u1", "one", base + 8001), Message("u1", c.second, base + 8002),
                    Message("u1", "three", base + 8003)},
                   base + 8003);
    };
    client->StartSync(true);
    EXPECT_EQ(Parse(port->Sent().back().body).synctime(), start);
    answerPull(batch());
    EXPECT_EQ(received.Contents(), (std::vector<std::string>{"one", "three"}));
    EXPECT_EQ(syncTime(), c.syncAfter == 0 ? start : base + c.syncAfter);
    if (c.refusedForNow) {
      ASSERT_TRUE(store->Execute("DROP TRIGGER refuse"));
    }

    // The next pull asks from the sync time; the server brings what lies
    // after it (what was stored comes again as duplicates).
    client->StartSync(true);
    const int64_t asked = Parse(port->Sent().back().body).synctime();
    EXPECT_EQ(asked, syncTime());
    if (asked < base + 8003) {
      answerPull(batch());
      EXPECT_EQ(received.Contents(), (std::vector<std::string>{"one", "three", "two"}));
    } else {
      answerPull(Batch({}, asked));
      EXPECT_EQ(received.Contents(), (std::vector<std::string>{"one", "three"}));
    }
    EXPECT_EQ(syncTime(), base + 8003);
    base += 1000;
  }
  EXPECT_EQ(Rows("SELECT content FROM LMT_MESSAGE ORDER BY id"),
            (std::vector<std::string>{"one", "three", "one", "three", "two"}));
}

TEST_F(ReceiveTest, MalformedPulledElementsAreDroppedAndACutReplyKeepsTheSyncTime) {
  auto noSender = Message("u1", "x", 9002);
  noSender.clear_senderid();
  client->StartSync(true);
  answerPull(Batch({Message("u1", "good", 9001), noSender}, 9002));
  EXPECT_EQ(received.Contents(), (std::vector<std::string>{"good"}));
  EXPECT_EQ(Rows("SELECT content FROM LMT_MESSAGE"), (std::vector<std::string>{"good"}));

  std::string whole = Batch({Message("u1", "a", 9101), Message("u1", "b", 9102)}, 9102);
  client->StartSync(true);
  answerPull(whole.substr(0, whole.size() - 4));
  EXPECT_EQ(received.Contents(), (std::vector<std::string>{"good", "a"}));
  EXPECT_EQ(syncTime(), 9002) << "the cut reply's sync time is not taken";
}

TEST_F(ReceiveTest, NotificationsDuringAPullLeadToOneMorePull) {
  push("s_ntf", Notify(1, 0));
  EXPECT_EQ(pulls(), 0u) << "not later than the stored sync time";
  push("s_ntf", Notify(1, 500));
  ASSERT_EQ(pulls(), 1u);
  for (int64_t t : {600, 900, 700}) push("s_ntf", Notify(1, t));
  EXPECT_EQ(pulls(), 1u) << "queued while the pull is in flight";
  answerPull(Batch({Message("u1", "m", 650)}, 650));
  ASSERT_EQ(pulls(), 2u) << "the newest queued time (900) is later than 650";
  answerPull(Batch({Message("u1", "n", 900)}, 900));
  EXPECT_EQ(pulls(), 2u) << "nothing left queued";
  EXPECT_FALSE(client->PullInFlight());
}

TEST_F(ReceiveTest, EveryEndOfAPullLetsTheNextOneStart) {
  std::vector<PullEnd> cases = endsWithoutBatch();
  cases.push_back(
      {"channel freed", [&] { port->Fail(port->Count() - 1, 100, "channel was freed!"); }});
  cases.push_back({"time-out while not connected", [&] {
                     client->SetConnectedForTest(false);
                     port->Fail(port->Count() - 1, 900, "ack timeout");
                     client->SetConnectedForTest(true);
                   }});
  int64_t time = 1000;
  for (const auto& c : cases) {
    size_t before = pulls();
    push("s_ntf", Notify(1, ++time));
    ASSERT_EQ(pulls(), before + 1) << c.what;
    c.end();
    EXPECT_FALSE(client->PullInFlight()) << c.what;
    EXPECT_EQ(pulls(), before + 1) << c.what << ": no retry";
  }
}

// While pushes wait for a pull that catches up, a pull that ends without
// doing so is tried again at the first worker tick a pause later, whatever
// the outcome (not only at the 180-s rule); the retry that brings the held
// push hands it on once.
TEST_F(ReceiveTest, APullThatFailsWhilePushesWaitIsTriedAgainAfterThePause) {
  const std::string cut = Batch({Message("u1", "a", 100), Message("u1", "b", 101)}, 101);
  std::vector<std::string> handed;
  std::vector<PullEnd> cases = endsWithoutBatch();
  cases.push_back({"cut reply", [&] {
                     answerPull(cut.substr(0, cut.size() - 4));
                     handed.push_back("a");  // read whole before the cut
                   }});
  cases.push_back({"store refusing", [&] {
                     ASSERT_TRUE(
                         store->Execute("CREATE TRIGGER refuse BEFORE INSERT ON LMT_MESSAGE BEGIN "
                                        "SELECT RAISE(ABORT,'disk full'); END"));
                     answerPull(Batch({Message("u1", "refused for now", 150)}, 150));
                     ASSERT_TRUE(store->Execute("DROP TRIGGER refuse"));
                   }});
  int64_t time = 1000;
  for (const auto& c : cases) {
    const auto held = Message("u2", c.what, ++time, 0x31);
    client->HoldPushesForTest();
    push("s_msg", held.SerializeAsString());
    EXPECT_EQ(received.Contents(), handed) << c.what << ": held";
    client->StartSync(true);
    const size_t before = pulls();
    c.end();
    EXPECT_FALSE(client->PullInFlight()) << c.what;
    client->WorkerPass();
    EXPECT_EQ(pulls(), before) << c.what << ": not at once";
    clock->advance(lmsdk::kPullRetryPause - std::chrono::milliseconds(1));
    client->WorkerPass();
    EXPECT_EQ(pulls(), before) << c.what << ": not before the pause";
    clock->advance(std::chrono::milliseconds(1));
    client->WorkerPass();
    ASSERT_EQ(pulls(), before + 1) << c.what << ": retried";
    client->WorkerPass();
    EXPECT_EQ(pulls(), before + 1) << c.what << ": once";
    answerPull(Batch({held}, held.sendtime()));
    handed.push_back(c.what);
    EXPECT_EQ(received.Contents(), handed) << c.what << ": handed on once";
    EXPECT_FALSE(client->PushesWaitForPull()) << c.what;
    clock->advance(lmsdk::kPullRetryPause);
    client->WorkerPass();
    EXPECT_EQ(pulls(), before + 1) << c.what << ": caught up, nothing more";
  }
}

// A pull answered once its connection has ended (a logout, then the next
// user's connect) stores and hands on nothing, and however it ends it
// leaves the next connection's pull, hold and sync time alone and starts no
// pull; that connection's own pull then ends its catch-up.
TEST_F(ReceiveTest, APullAnsweredAfterItsConnectionEndedChangesNothing) {
  clienttest::Answers acks;
  const struct {
    const char* what;
    bool room;  // a chat-room pull, else a sync pull
    std::function<void(size_t pull, int64_t time)> end;
  } cases[] = {
      {"a batch", false,
       [&](size_t pull, int64_t time) {
         WithTimeMoving([&] { port->Answer(pull, 0, 0, Batch({Message("u1", "old", time)}, time)); });
       }},
      {"a time-out", false, [&](size_t pull, int64_t) { port->Fail(pull, 900, "ack timeout"); }},
      {"no network", false,
       [&](size_t pull, int64_t) { port->Fail(pull, 3001, "net unavaliable."); }},
      {"a chat-room batch", true,
       [&](size_t pull, int64_t time) {
         WithTimeMoving([&] {
           port->Answer(pull, 0, 0, Batch({Message("u1", "old", time, 0x30, 4, "room1")}, 0));
         });
       }},
  };
  int64_t time = 1000;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(client->SetUserId("me"));
    client->SetConnectedForTest(true);
    if (c.room) {
      client->JoinChatRoom("room1", 4, 10, &acks);
      port->AnswerLast(0, 0, "\x08\x00");
      ASSERT_EQ(port->Sent().back().topic, "chrmPull");
    } else {
      client->StartSync(true);
    }
    const size_t old = port->Count() - 1;
    client->Logout();
    ASSERT_TRUE(client->SetUserId("next"));
    client->SetConnectedForTest(true);
    client->HoldPushesForTest();
    client->StartSync(true);
    const size_t before = pulls();

    c.end(old, ++time);
    EXPECT_TRUE(received.Lines().empty());
    for (const char* user : {"me", "next"}) {
      EXPECT_EQ(Rows("SELECT COUNT(*) FROM LMT_MESSAGE", user), std::vector<std::string>{"0"})
          << user;
    }
    EXPECT_EQ(syncTime(), 0) << "the next user's";
    EXPECT_TRUE(client->PullInFlight());
    EXPECT_EQ(pulls(), before);
    EXPECT_TRUE(client->PushesWaitForPull());

    ++time;
    answerPull(Batch({Message("u3", c.what, time)}, time));
    answerPull(Batch({}, time));  // nothing more: caught up
    EXPECT_EQ(received.Contents(), std::vector<std::string>{c.what});
    EXPECT_FALSE(client->PullInFlight());
    EXPECT_FALSE(client->PushesWaitForPull());
    received.Clear();
    ASSERT_TRUE(store->Execute("DELETE FROM LMT_MESSAGE; DELETE FROM LMT_SYNC"));
  }
}

// A sync pull stopped between two of its messages by a logout and the next
// connect: the rest of its batch is stored, with the sync time past it, so
// no later pull brings it. The same user's next pull hands it on ahead of
// its own batch, each message once, counted down as one batch; another
// user's pull hears none of it.
TEST_F(ReceiveTest, WhatAStoppedPullLeftUntoldGoesFirstToTheSameUsersNextPull) {
  const struct {
    const char* next;
    std::vector<std::string> told;  // left:content, after the first message
  } cases[] = {
      {"me", {"3:a2", "2:a3", "1:a4", "0:b1"}},
      {"other", {"0:b1"}},
  };
  auto leftAndContent = [&] {
    std::vector<std::string> out;
    for (const auto& line : received.Lines()) {
      const size_t left = line.find(':') + 1;
      out.push_back(line.substr(left, line.find(':', left) - left) + ":" +
                    line.substr(line.rfind(':') + 1));
    }
    return out;
  };
  int64_t time = 2000;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.next);
    ASSERT_TRUE(client->SetUserId("me"));
    ASSERT_TRUE(store->Execute("DELETE FROM LMT_MESSAGE; DELETE FROM LMT_SYNC"));
    client->SetConnectedForTest(true);
    received.Clear();
    client->StartSync(true);
    // Times of their own: the receive path remembers what it handed on.
    time += 10;
    const std::string batch =
        Batch({Message("u1", "a1", time + 1), Message("u1", "a2", time + 2),
               Message("u1", "a3", time + 3), Message("u1", "a4", time + 4)},
              time + 4);
    std::thread delivery([&] { port->AnswerLast(0, 0, batch); });
    // Asleep after the first message: the only thread waiting on the clock.
    bool asleep = false;
    for (int i = 0; i < 10000 && !asleep; ++i)
      asleep = clock->awaitWaiters(1, std::chrono::milliseconds(1));
    if (!asleep) {
      delivery.join();
      FAIL() << "the delivery never paused";
    }
    EXPECT_EQ(received.Contents(), std::vector<std::string>{"a1"});
    client->Logout();
    ASSERT_TRUE(client->SetUserId(c.next));
    client->SetConnectedForTest(true);
    client->HoldPushesForTest();
    client->StartSync(true);
    clock->advance(lmsdk::kDeliveryPauseMs * std::chrono::milliseconds(1));
    delivery.join();
    EXPECT_EQ(received.Contents(), std::vector<std::string>{"a1"}) << "nothing more of it now";
    EXPECT_EQ(Rows("SELECT COUNT(*) FROM LMT_MESSAGE", "me"), std::vector<std::string>{"4"})
        << "the whole batch stored";

    answerPull(Batch({Message("u3", "b1", time + 5)}, time + 5));
    answerPull(Batch({}, time + 5));  // nothing more: caught up
    client->StartSync(true);
    answerPull(Batch({}, time + 5));
    auto told = leftAndContent();
    ASSERT_FALSE(told.empty());
    EXPECT_EQ(told.front(), "3:a1");
    EXPECT_EQ(std::vector<std::string>(told.begin() + 1, told.end()), c.told);
    EXPECT_FALSE(client->PullInFlight());
    EXPECT_FALSE(client->PushesWaitForPull());
  }
}

TEST_F(ReceiveTest, ATimeOutWhileConnectedPullsAgainButNotOnADeadConnection) {
  client->StartSync(true);
  port->Fail(0, 900, "ack timeout");
  ASSERT_EQ(pulls(), 2u) << "pulled again at once";
  EXPECT_TRUE(client->PullInFlight());
  // The connection is gone: the retry cannot be sent, and that ends it.
  client->SetPortForTest(nullptr);
  port->Fail(1, 900, "ack timeout");
  EXPECT_FALSE(client->PullInFlight());
  EXPECT_EQ(pulls(), 2u);
}

TEST_F(ReceiveTest, MessagesAreStoredButNotDeliveredWhileNotConnected) {
  client->SetConnectedForTest(false);
  push("s_msg", Message("u1", "quiet", 1200).SerializeAsString());
  EXPECT_TRUE(received.Lines().empty());
  EXPECT_EQ(stored().size(), 1u);
}

TEST_F(ReceiveTest, ChatRoomPullsDeliverOnlyForTheJoinedRoomAndStopWhenCancelled) {
  clienttest::Answers acks;
  client->JoinChatRoom("room1", 4, 10, &acks);
  port->AnswerLast(0, 0, "\x08\x00");
  ASSERT_EQ(port->Sent().back().topic, "chrmPull");
  size_t firstPull = port->Count() - 1;
  push("s_ntf", Notify(2, 5000));  // another pull, from the notification's time
  auto second = port->Sent().back();
  EXPECT_EQ(second.topic, "chrmPull");
  pb::ChrmPullMsg body;
  body.ParseFromString(second.body);
  EXPECT_EQ(body.time(), 5000);
  EXPECT_EQ(body.count(), 0);

  WithTimeMoving([&] {
    port->Answer(firstPull, 0, 0,
                 Batch({Message("u1", "hello room", 4000, 0x30, 4, "room1")}, 0));
  });
  EXPECT_EQ(received.Contents(), (std::vector<std::string>{"hello room"}));

  client->QuitChatRoom("room1", 4, &acks);
  port->AnswerLast(0, 0, "\x08\x00");
  WithTimeMoving([&] {
    port->Answer(port->Count() - 2, 0, 0,
                 Batch({Message("u1", "after quit", 5001, 0x30, 4, "room1")}, 0));
  });
  EXPECT_EQ(received.Contents(), (std::vector<std::string>{"hello room"}))
      << "the cancelled pull delivers nothing";
}

}  // namespace
