// Sending a message through the client core against a capturing port: the
// topic, target, qos and body bytes of the publish, what the answer does to
// the stored message and what the listener hears.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <future>
#include <mutex>
#include <thread>

#include "protocol-stack/lmsdk/proto/messages.pb.h"
#include "tests/client/ClientFixture.h"

namespace {

namespace pb = com::lucloud::sdk;
using clienttest::ClientFixture;

class MessageSendTest : public ClientFixture {
 protected:
  // A message the facade stored before sending it (status 10).
  int64_t storeSending(const std::string& target, int category) {
    std::string content = "{\"content\":\"" + target + "\"}";
    return store->InsertMessage(target.c_str(), category, "LM:TxtMsg", "me", content.c_str(),
                                nullptr, 0, 1, 10, 0, 0);
  }
  // Stored with the time of saving; a failure keeps that time.
  const std::string savedAt = std::to_string(storetest::kStartMs);
  std::string statusAndTime(int64_t id) {
    return Row("SELECT send_status, send_time FROM LMT_MESSAGE WHERE id=" + std::to_string(id));
  }
};

TEST_F(MessageSendTest, TopicTargetQosAndBodyOfThePublish) {
  client->RegisterMessageType("LM:TxtMsg", 3);
  struct Case {
    int conversation;
    int transfer;
    const char* topic;
    int qos;
  };
  const Case cases[] = {
      {1, 2, "ppMsgN", 1}, {1, 1, "ppMsgS", 0}, {2, 3, "pdMsgP", 1}, {3, 1, "pgMsgS", 0},
      {4, 1, "chatMsg", 1}, {5, 2, "pcMsgN", 1}, {6, 3, "ppMsgP", 1}, {9, 7, "ppMsgP", 1},
  };
  for (const auto& c : cases) {
    client->SendMessage("friend-1", c.conversation, c.transfer, "LM:TxtMsg", "{\"content\":\"x\"}",
                        nullptr, 0, &answers);
    auto sent = port->Sent().back();
    EXPECT_TRUE(sent.publish);
    EXPECT_EQ(sent.topic, c.topic) << c.conversation << "/" << c.transfer;
    EXPECT_EQ(sent.qos, c.qos) << c.topic;
    EXPECT_EQ(sent.target, "friend-1");
  }
  client->SendMessage("friend-1", 1, 3, "LM:Unregistered", "c", "push text", 0, &answers);
  pb::UpStreamMessage body;
  ASSERT_TRUE(body.ParseFromString(port->Sent().back().body));
  EXPECT_EQ(body.persistentflag(), 0) << "an unregistered type has no persistent flag";
  EXPECT_EQ(body.pushcontent(), "push text");
  EXPECT_FALSE(body.has_field5());
}

TEST_F(MessageSendTest, TheBodyIsTheSchemasEncodingOfAllFourFields) {
  // Fields 1 to 4, in order, the push text present even when empty, as the
  // registered flags and the texts were given: flags that need several
  // varint bytes or have the top bit set, long texts, bytes that are not text.
  struct Case {
    const char* what;
    uint32_t flags;
    std::string objectName;
    std::string content;
    const char* push;
  };
  const Case cases[] = {
      {"plain text", 3, "LM:TxtMsg", "{\"content\":\"x\"}", nullptr},
      {"no flag, empty content, push text", 0, "LM:TxtMsg", "", "push text"},
      {"flag over one varint byte", 0x1234, "LM:ImgMsg", "c", ""},
      {"flag with the top bit", 0x80000001u, "LM:VcMsg", "c", nullptr},
      {"content over 127 bytes", 1, "LM:TxtMsg", std::string(200, 'a'), nullptr},
      {"content over 16383 bytes", 1, "LM:TxtMsg", std::string(20000, 'b'), "p"},
      {"bytes with NULs", 1, std::string("LM:\0x", 5), std::string("\0\xff\x80", 3), nullptr},
  };
  for (const auto& c : cases) {
    client->RegisterMessageType(c.objectName, c.flags);
    client->SendMessage("friend-1", 1, 3, c.objectName, c.content, c.push, 0, &answers);
    pb::UpStreamMessage expected;
    expected.set_persistentflag(static_cast<int32_t>(c.flags));
    expected.set_objectname(c.objectName);
    expected.set_content(c.content);
    expected.set_pushcontent(c.push ? c.push : "");
    EXPECT_EQ(port->Sent().back().body, expected.SerializeAsString()) << c.what;
  }
}

// A stored message names itself to the service (UpStreamMessage field 5, its
// send identity, kept in its row): the same on every send of it, another on
// every other message, one of the same text too; a message stored in place
// of a failed one with that one's identity names itself the same. A message
// handed over names itself as its row; one that is not stored, not at all.
TEST_F(MessageSendTest, AStoredMessageNamesItselfTheSameOnEverySend) {
  auto named = [&] {
    pb::UpStreamMessage body;
    EXPECT_TRUE(body.ParseFromString(port->Sent().back().body));
    return body.has_field5() ? body.field5() : std::string("none");
  };
  auto keyOf = [&](int64_t id) {
    std::string key;
    return store->GetSendKey(id, key) ? key : std::string("none");
  };
  auto send = [&](int64_t id) {
    client->SendMessage("friend-1", 1, 3, "LM:TxtMsg", "{\"content\":\"friend-1\"}", nullptr, id,
                        &answers);
    return named();
  };
  const int64_t first = storeSending("friend-1", 1);
  const int64_t twin = storeSending("friend-1", 1);  // the same text again
  const std::string identity = send(first);
  EXPECT_EQ(identity.size(), 32u);
  EXPECT_EQ(identity.find_first_not_of("0123456789abcdef"), std::string::npos) << identity;
  EXPECT_EQ(identity, keyOf(first));
  EXPECT_EQ(send(first), identity) << "sent again";
  EXPECT_NE(send(twin), identity) << "another message of the same text";
  EXPECT_EQ(send(twin), keyOf(twin));

  ASSERT_TRUE(store->DeleteMessages(&first, 1));  // as a chat's failed mark does
  const int64_t inPlace =
      store->InsertMessage("friend-1", 1, "LM:TxtMsg", "me", "{\"content\":\"friend-1\"}", nullptr,
                           0, 1, 10, 0, 0, nullptr, identity.c_str());
  ASSERT_GE(inPlace, 1);
  EXPECT_EQ(send(inPlace), identity) << "stored in place of the first";

  const size_t before = port->Count();
  std::promise<int64_t> stored;
  client->StoreAndSendMessage(
      storetest::OwnText("friend-1", "{\"content\":\"handed over\"}"), 3,
      [&stored](int64_t id) { stored.set_value(id); }, &answers);
  const int64_t handedOver = stored.get_future().get();
  ASSERT_GE(handedOver, 1);
  while (port->Count() <= before) std::this_thread::yield();
  EXPECT_EQ(named(), keyOf(handedOver));
  EXPECT_NE(named(), identity);

  EXPECT_EQ(send(0), "none") << "a message not stored";
}

TEST_F(MessageSendTest, TheAnswerMarksTheStoredMessageAndReachesTheListener) {
  const int64_t nowMs = platform::Clock::shared()->wallMillis();
  struct Case {
    const char* what;
    int category;
    int status;
    uint32_t seconds;
    std::string stored;  // send_status|send_time
  };
  const Case cases[] = {
      {"accepted", 1, 0, 1700000000, "30|1700000000000"},
      {"accepted past 2038 (64-bit milliseconds)", 1, 0, 4000000000u, "30|4000000000000"},
      {"blacklisted by the target, no server time", 1, 21405, 0, "30|" + std::to_string(nowMs)},
      {"22405 counts as sent", 2, 22405, 1700000001, "30|1700000001000"},
      {"23405 counts as sent", 3, 23405, 1700000002, "30|1700000002000"},
      {"refused by the server", 1, 5, 1700000003, "20|" + savedAt},
  };
  for (const auto& c : cases) {
    int64_t id = storeSending("t-" + std::string(c.what), c.category);
    answers.Clear();
    client->SendMessage("t-" + std::string(c.what), c.category, 3, "LM:TxtMsg", "{}", nullptr, id,
                        &answers);
    port->AnswerLast(c.status, c.seconds);
    EXPECT_EQ(statusAndTime(id), c.stored) << c.what;
    EXPECT_EQ(answers.Lines(), (std::vector<std::string>{"OnResponse(" + std::to_string(c.status) +
                                                         ")"}))
        << c.what;
  }
}

// Handed over to be stored and sent, a message is published only once its
// row is committed: as its id is told, another connection reads it, sending,
// and nothing is published yet. Then it is answered as any send. A message
// the store refuses (a NUL in its text) is told its failure and never
// published; the one after it goes out.
TEST_F(MessageSendTest, AMessageHandedOverIsPublishedOnlyOnceItsRowIsCommitted) {
  struct Told {
    int64_t id;
    std::vector<std::string> rowElsewhere;
    size_t publishedBefore;
  };
  const std::string file = storeFile();
  auto handOver = [&](std::string content) {
    auto told = std::make_shared<std::promise<Told>>();
    client->StoreAndSendMessage(
        storetest::OwnText("friend-1", std::move(content)), 3,
        [&, told](int64_t id) {
          told->set_value({id,
                           storetest::Rows(file, "SELECT send_status FROM LMT_MESSAGE WHERE id = " +
                                                     std::to_string(id)),
                           port->Count()});
        },
        &answers);
    return told->get_future().get();
  };
  auto awaitPublishes = [&](size_t n) {
    while (port->Count() < n) std::this_thread::yield();
  };

  const Told first = handOver("{\"content\":\"hi\"}");
  ASSERT_GT(first.id, 0);
  EXPECT_EQ(first.rowElsewhere, (std::vector<std::string>{"10"}));
  EXPECT_EQ(first.publishedBefore, 0u);
  awaitPublishes(1);
  pb::UpStreamMessage body;
  ASSERT_TRUE(body.ParseFromString(port->Sent().back().body));
  EXPECT_EQ(body.content(), "{\"content\":\"hi\"}");
  EXPECT_EQ(port->Sent().back().target, "friend-1");
  port->AnswerLast(0, 1700000000);
  EXPECT_EQ(statusAndTime(first.id), "30|1700000000000");
  EXPECT_EQ(answers.Lines(), (std::vector<std::string>{"OnResponse(0)"}));

  EXPECT_EQ(handOver(std::string("a\0b", 3)).id, lmsdk::kMessageRefused);
  const Told third = handOver("{\"content\":\"after\"}");
  EXPECT_GT(third.id, first.id);
  awaitPublishes(2);
  ASSERT_TRUE(body.ParseFromString(port->Sent().back().body));
  EXPECT_EQ(body.content(), "{\"content\":\"after\"}") << "the refused one went out";
  EXPECT_EQ(port->Count(), 2u);
}

// A message handed over is published from the store's teller once its row
// is committed; a logout and the next user's login may come in between (here
// while the teller is still telling its id). The message is the logged-out
// user's: it goes out under no connection of the next user's (the port stands
// for whichever connection is current), his row of the same id stays as it
// was, and the listener hears that the store closed.
TEST_F(MessageSendTest, AMessageCommittedBeforeALogoutIsNotPublishedAfterIt) {
  std::promise<int64_t> committed;
  std::promise<void> nextUserIn;
  std::shared_future<void> goOn = nextUserIn.get_future().share();
  client->StoreAndSendMessage(
      storetest::OwnText("friend-1", "{\"content\":\"bye\"}"), 3,
      [&committed, goOn](int64_t id) {
        committed.set_value(id);
        goOn.wait();
      },
      &answers);
  const int64_t id = committed.get_future().get();
  ASSERT_GE(id, 1);
  client->Logout();
  ASSERT_TRUE(client->SetUserId("other"));  // as his accepted connection does
  const int64_t his = store->InsertMessage("friend-2", 1, "LM:TxtMsg", "other",
                                           "{\"content\":\"hi\"}", nullptr, 0, 1, 10, 0, 0);
  ASSERT_EQ(his, id) << "the same row id in the next user's store";

  nextUserIn.set_value();
  ASSERT_TRUE(answers.Await(1));
  EXPECT_EQ(answers.Lines(), (std::vector<std::string>{"OnResponse(10005)"}));
  EXPECT_EQ(port->Count(), 0u) << "published under the next user's connection";
  EXPECT_EQ(Rows("SELECT send_status, send_time FROM LMT_MESSAGE WHERE id=" + std::to_string(id),
                 "other"),
            (std::vector<std::string>{"10|" + savedAt}));
}

// A continuation on the store's own thread may log out (the store cannot
// wait there for what was handed over before its file closes). A message
// handed over just before, while the user's file was open, is committed only
// after the next user's file has opened: it is written into neither file and
// never published; its sender hears it was not stored.
TEST_F(MessageSendTest, AMessageHandedOverBeforeALogoutNeverReachesTheNextUsersFile) {
  std::promise<int64_t> lateOne;
  client->StoreAndSendMessage(
      storetest::OwnText("friend-1", "{\"content\":\"first\"}"), 3,
      [&](int64_t) {
        client->StoreAndSendMessage(
            storetest::OwnText("friend-1", "{\"content\":\"handed over at the logout\"}"), 3,
            [&lateOne](int64_t id) { lateOne.set_value(id); }, &answers);
        client->Logout();
        ASSERT_TRUE(client->SetUserId("other"));
      },
      &answers);
  EXPECT_LT(lateOne.get_future().get(), 1);
  EXPECT_EQ(Rows("SELECT count(*) FROM LMT_MESSAGE", "other"), (std::vector<std::string>{"0"}));
  ASSERT_TRUE(answers.Await(1));
  EXPECT_EQ(answers.Lines(), (std::vector<std::string>{"OnResponse(10005)"}))
      << "the first one's send, after its file closed";
  EXPECT_EQ(port->Count(), 0u);
}

// A port whose publish waits until the test lets it through and is then
// answered sent at 1700000000 s, on the publishing thread.
class HeldPort final : public lmsdk::KmtpPort {
 public:
  void Publish(const std::string&, const std::string&, int, const std::string&,
               std::shared_ptr<lmsdk::ICallback> callback) override {
    publishing_.set_value();
    let_.wait();
    callback->Error(0, "1700000000");
  }
  void Query(const std::string&, const std::string&, int, const std::string&,
             std::shared_ptr<lmsdk::ICallback> callback) override {
    callback->Error(3001, "net unavaliable.");
  }
  void AwaitPublishing() { publishing_.get_future().wait(); }
  void LetThrough() { letThrough_.set_value(); }

 private:
  std::promise<void> publishing_;  // one publish only
  std::promise<void> letThrough_;
  std::shared_future<void> let_ = letThrough_.get_future().share();
};

// The continuation that publishes a message handed over runs on the store's
// thread and holds the client meanwhile. When everyone else lets go of the
// client and its store then, the continuation is their last owner: the
// client ends on the store's thread and the store on a thread of its own,
// with the message and its answer in the file.
TEST_F(MessageSendTest, AClientLetGoWhileItsMessageIsPublishedEndsWithTheAnswerStored) {
  auto held = std::make_shared<HeldPort>();
  client->SetPortForTest(held);
  std::atomic<int64_t> id{0};
  client->StoreAndSendMessage(
      storetest::OwnText("friend-1", "{\"content\":\"last words\"}"), 3,
      [&](int64_t stored) { id = stored; }, &answers);
  held->AwaitPublishing();
  client.reset();
  store.reset();
  held->LetThrough();
  storeEnded.wait();

  ASSERT_GT(id, 0);
  const std::string row =
      "SELECT content, send_status, send_time FROM LMT_MESSAGE WHERE id = " + std::to_string(id);
  EXPECT_EQ(storetest::Rows(storeFile(), row),
            (std::vector<std::string>{"{\"content\":\"last words\"}|30|1700000000000"}));
  EXPECT_EQ(answers.Lines(), (std::vector<std::string>{"OnResponse(0)"}));
}

// A listener told a send's answer starts a logout beside it and takes its
// time before it reads the conversation from the store, as a slow screen
// would. The file its message was sent from stays the open one until the
// listener returns: the logout waits for it (it ends only afterwards) and
// the listener reads its message sent. The wait is only the chance given to
// a logout that did not wait: it decides nothing when the logout waits.
class SlowReadingListener final : public lmsdk::PublishAckListener {
 public:
  SlowReadingListener(lmsdk::LucloudClient& client, lmsdk::CMessageStore& store)
      : client_(client), store_(store) {}
  ~SlowReadingListener() override {
    if (logout_.joinable()) logout_.join();
  }

  void OnResponse(int32_t status) override {
    status_ = status;
    logout_ = std::thread([this] {
      client_.Logout();
      std::lock_guard lock(mutex_);
      loggedOut_ = true;
      changed_.notify_all();
    });
    {
      std::unique_lock lock(mutex_);
      loggedOutMeanwhile_ = changed_.wait_for(lock, std::chrono::seconds(1), [this] { return loggedOut_; });
    }
    lmsdk::CDataBuffer page;
    read_ = store_.GetPagedMessage("friend-1", 1, -1, 1, page, false) ? page.Str() : "<not read>";
  }
  // Waits for the logout to end.
  void AwaitLogout() {
    if (logout_.joinable()) logout_.join();
  }

  int32_t status_ = -1;
  bool loggedOutMeanwhile_ = false;
  std::string read_;

 private:
  lmsdk::LucloudClient& client_;
  lmsdk::CMessageStore& store_;
  std::thread logout_;
  std::mutex mutex_;
  std::condition_variable changed_;
  bool loggedOut_ = false;
};

TEST_F(MessageSendTest, ALogoutWaitsForTheListenerThatReadsTheStoreAfterTheAnswer) {
  const int64_t id = storeSending("friend-1", 1);
  ASSERT_GE(id, 1);
  SlowReadingListener listener(*client, *store);
  client->SendMessage("friend-1", 1, 3, "LM:TxtMsg", "{}", nullptr, id, &listener);
  port->AnswerLast(0, 1700000000);
  listener.AwaitLogout();

  EXPECT_EQ(listener.status_, 0);
  EXPECT_FALSE(listener.loggedOutMeanwhile_) << "the logout closed the file while its listener ran";
  EXPECT_NE(listener.read_.find("\"id\":" + std::to_string(id) + ","), std::string::npos) << listener.read_;
  EXPECT_NE(listener.read_.find("\"send_status\":30,"), std::string::npos) << listener.read_;
  EXPECT_FALSE(store->IsOpen()) << "the logout ended once the listener returned";
}

TEST_F(MessageSendTest, NotAMemberAnyMoreFailsTheMessageAndLeavesTheGroup) {
  lmsdk::StoredGroupInfo group;
  group.groupId.Set("g1");
  group.name.Set("Builders");
  group.memberIds.Set("me\nfriend-1");
  group.category = 3;
  ASSERT_TRUE(store->SaveGroupInfo("g1", 3, group));
  int64_t id = storeSending("g1", 3);
  client->SendMessage("g1", 3, 3, "LM:TxtMsg", "{}", nullptr, id, &answers);
  port->AnswerLast(21406, 1700000000);
  EXPECT_EQ(statusAndTime(id), "20|" + savedAt);
  EXPECT_EQ(store->GetMemberIds("g1", 3), (std::vector<std::string>{"friend-1"}));
  EXPECT_EQ(answers.Last(), "OnResponse(21406)");
}

TEST_F(MessageSendTest, AMessageThatIsNotStoredOnlyAnswersTheListener) {
  int64_t id = storeSending("friend-1", 1);
  client->SendMessage("friend-1", 1, 3, "LM:TypSts", "{}", nullptr, 0, &answers);
  port->AnswerLast(0, 1700000000);
  EXPECT_EQ(statusAndTime(id), "10|" + savedAt) << "the stored message is not touched";
  EXPECT_EQ(answers.Last(), "OnResponse(0)");
}

TEST_F(MessageSendTest, WithoutAChannelTheSendFailsAtOnce) {
  client->SetPortForTest(nullptr);  // and no channel was ever made
  int64_t id = storeSending("friend-1", 1);
  client->SendMessage("friend-1", 1, 3, "LM:TxtMsg", "{}", nullptr, id, &answers);
  EXPECT_EQ(answers.Lines(), (std::vector<std::string>{"OnResponse(3001)"}));
  EXPECT_EQ(statusAndTime(id), "20|" + savedAt) << "failed, not left sending";
}

}  // namespace
