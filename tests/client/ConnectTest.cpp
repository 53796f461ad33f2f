// Connecting the client core to the scripted KMTP server: the listeners of
// earlier connects are answered, never dropped; texts too long for the
// client's fields are refused, never cut; a user id the store refuses gives
// 10001; status 1003 counts as a lost connection.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <fstream>
#include <future>
#include <mutex>
#include <set>

#include "protocol-stack/Sockets/KmtpCodec.h"
#include "protocol-stack/Sockets/connection/CLmSocket.h"
#include "protocol-stack/Sockets/connection/Channel.h"
#include "protocol-stack/lmsdk/VerboseLog.h"
#include "protocol-stack/lmsdk/client/LucloudClient.h"
#include "testpeers/messaging/KmtpTestServer.h"
#include "testpeers/messaging/navi/NaviServer.h"
#include "tests/client/Answers.h"
#include "tests/store/StoreTestSupport.h"
#include "tests/support/TempDir.h"

namespace {

using clienttest::Answers;
using lmnet::KMTP_CONNECT;

class ConnectTest : public ::testing::Test {
 protected:
  void SetUp() override {
    navi.setNavi("127.0.0.1:" + std::to_string(kmtp->port()));
    std::ofstream(dir.path() / "setting") << "[url]\nnav=" << navi.url() << "\n";
    ASSERT_TRUE(client->Init("app-key", "com.example.app", "device-1", dir.str(), dir.str()));
    client->SetExceptionListener(&exceptions);
  }
  void TearDown() override {
    client->Disconnect(4);
    client.reset();
    EXPECT_TRUE(lmnet::WaitForChannelThreads());
    kmtp.reset();
    platform::Clock::setShared(nullptr);
  }

  // `user` logs in with `token`, and the client hears his login accepted.
  void LogIn(const std::string& token, const std::string& user) {
    kmtp->SetConnAck(0, user);
    Answers login;
    client->Connect(token, &login);
    ASSERT_TRUE(login.Await(1));
    ASSERT_EQ(login.Lines()[0], "connect(0," + user + ")");
  }
  // The text `content` of the user logged in to user9, stored sending: its
  // row id.
  int64_t StoreText(const std::string& content) {
    return store->InsertMessage("user9", 1, "LM:TxtMsg", "", content.c_str(), nullptr, 0, 1, 10, 0,
                                0);
  }
  // Sends the stored text `id` with its answer withheld (the server withholds
  // PUBLISH from here on), and lets its time run out on the clock: `sent`
  // hears 900. `publish` receives the PUBLISH it went out in.
  void SendUntilItsTimeRunsOut(int64_t id, const std::string& content, Answers& sent,
                               lmpeer::ClientFrame& publish) {
    kmtp->Withhold(lmnet::KMTP_PUBLISH);
    const uint64_t publishes = kmtp->FrameCount(lmnet::KMTP_PUBLISH);
    client->SendMessage("user9", 1, 3, "LM:TxtMsg", content, nullptr, id, &sent);
    ASSERT_TRUE(kmtp->WaitForFrames(lmnet::KMTP_PUBLISH, publishes + 1));
    publish = kmtp->FramesOfType(lmnet::KMTP_PUBLISH).back();
    clock->advance(std::chrono::seconds(lmnet::kAckTimeout));
    client->Channel()->WakeUp();
    ASSERT_TRUE(client->Channel()->AwaitChecksAt(clock->now()));
    ASSERT_TRUE(sent.Await(1));
    ASSERT_EQ(sent.Lines(), std::vector<std::string>{"OnResponse(900)"});
  }
  // user2 logs in (the server answers PUBLISH again) and keeps a text of his
  // own, `content` to user8 sent at 1700000000000 with send status `status`,
  // under the row id `id` of user1's message.
  void User2KeepsRow(int64_t id, const std::string& content, int32_t status) {
    kmtp->Withhold(lmnet::KMTP_PUBLISH, false);
    ASSERT_NO_FATAL_FAILURE(LogIn("token-2", "user2"));
    const int64_t theirs = store->InsertMessage("user8", 1, "LM:TxtMsg", "", content.c_str(),
                                                nullptr, 0, 1, status, 0, 1700000000000);
    ASSERT_EQ(theirs, id) << "the same row id in the next user's store";
  }
  // The next send answer is held until `goOn` is ready: on its way to the
  // store, or, `afterCommit`, once its commit is through, in the store's
  // turn of telling it (and what else that commit put through). `reached`
  // is ready once it is held, `told` once the held turn has told (at once
  // when held on its way to the store).
  struct HeldAnswer {
    std::future<void> reached;
    std::future<void> told;
  };
  HeldAnswer HoldNextAnswer(bool afterCommit, std::shared_future<void> goOn) {
    auto reached = std::make_shared<std::promise<void>>();
    auto told = std::make_shared<std::promise<void>>();
    HeldAnswer held{reached->get_future(), told->get_future()};
    if (!afterCommit) {
      told->set_value();
      client->SetBeforeSendResultForTest([reached, goOn] {
        reached->set_value();
        goOn.wait();
      });
      return held;
    }
    {
      std::lock_guard lock(turns->mutex);
      turns->held = [reached, told, goOn](const std::function<void()>& tasks) {
        reached->set_value();
        goOn.wait();
        tasks();
        told->set_value();
      };
    }
    store->SetTellAround([turns = turns](size_t, const std::function<void()>& tasks) {
      std::function<void(const std::function<void()>&)> held;
      {
        std::lock_guard lock(turns->mutex);
        held.swap(turns->held);
      }
      if (held) {
        held(tasks);
      } else {
        tasks();
      }
    });
    return held;
  }

  std::shared_ptr<platform::VirtualClock> clock = storetest::UseVirtualClock();
  lmtest::TempDir dir;
  std::unique_ptr<lmpeer::KmtpTestServer> kmtp = std::make_unique<lmpeer::KmtpTestServer>(clock);
  testpeers::NaviServer navi;
  std::shared_ptr<lmsdk::CMessageStore> store = lmsdk::CMessageStore::Make();
  std::shared_ptr<lmsdk::LucloudClient> client = lmsdk::LucloudClient::Make(store, false);
  Answers exceptions;
  // The store's turns of telling what its commits put through; the next
  // one goes to `held` when set (HoldNextAnswer).
  struct Turns {
    std::mutex mutex;
    std::function<void(const std::function<void()>&)> held;
  };
  std::shared_ptr<Turns> turns = std::make_shared<Turns>();
};

TEST_F(ConnectTest, ALaterConnectAnswersTheEarlierListener) {
  kmtp->SetConnAck(0, "user1");
  kmtp->Withhold(KMTP_CONNECT);
  Answers first, second, other;
  client->Connect("token-1", &first);
  ASSERT_TRUE(kmtp->WaitForFrames(KMTP_CONNECT, 1));
  client->Connect("token-1", &second);  // the same attempt goes on
  EXPECT_EQ(first.Count() + second.Count(), 0u);
  kmtp->Withhold(KMTP_CONNECT, false);
  client->Connect("token-2", &other);  // another user: the first two cannot be answered
  EXPECT_EQ(first.Lines(), (std::vector<std::string>{"connect(100,channel was freed!)"}));
  EXPECT_EQ(second.Lines(), (std::vector<std::string>{"connect(100,channel was freed!)"}));
  ASSERT_TRUE(other.Await(1));
  EXPECT_EQ(other.Lines(), (std::vector<std::string>{"connect(0,user1)"}));

  // The same token again while the channel goes on: the attempt's answer,
  // at once when it was given already.
  Answers again, alsoAgain;
  client->Connect("token-2", &again);
  client->Connect("token-2", &alsoAgain);
  ASSERT_TRUE(again.Await(1));
  ASSERT_TRUE(alsoAgain.Await(1));
  EXPECT_EQ(again.Lines(), (std::vector<std::string>{"connect(0,user1)"}));
  EXPECT_EQ(alsoAgain.Lines(), (std::vector<std::string>{"connect(0,user1)"}));
  EXPECT_EQ(kmtp->Accepted(), 2) << "no new connection for the same token";
}

// A connect torn down by a disconnect before its answer is answered then:
// its listener may hold the caller's state until it hears.
TEST_F(ConnectTest, DisconnectWhileConnectingAnswersTheWaitingListener) {
  kmtp->SetConnAck(0, "user1");
  kmtp->Withhold(KMTP_CONNECT);
  Answers waiting;
  client->Connect("token-1", &waiting);
  ASSERT_TRUE(kmtp->WaitForFrames(KMTP_CONNECT, 1));
  client->Disconnect(4);
  EXPECT_EQ(waiting.Lines(), (std::vector<std::string>{"connect(100,channel was freed!)"}))
      << "answered before Disconnect returned";
  kmtp->Withhold(KMTP_CONNECT, false);
  EXPECT_TRUE(lmnet::WaitForChannelThreads());
  EXPECT_EQ(waiting.Count(), 1u) << "answered once";
  EXPECT_FALSE(client->IsConnected());
}

TEST_F(ConnectTest, TextsTooLongForTheirFieldsAreRefusedNeverCut) {
  Answers answer;
  client->Connect(std::string(512, 't'), &answer);
  EXPECT_EQ(answer.Lines(), (std::vector<std::string>{"connect(10002,Parameter error!)"}));
  EXPECT_EQ(kmtp->Accepted(), 0) << "nothing was sent";
  EXPECT_TRUE(client->Token().empty());

  auto other = lmsdk::LucloudClient::Make(lmsdk::CMessageStore::Make(), false);
  EXPECT_FALSE(other->Init(std::string(255, 'a'), "app", "device", dir.str(), dir.str()));
  EXPECT_FALSE(other->Init("app-key", "app", std::string(255, 'd'), dir.str(), dir.str()));
  EXPECT_TRUE(other->Init("app-key", "app", std::string(254, 'd'), dir.str(), dir.str()));
  EXPECT_FALSE(other->SetDeviceToken(std::string(255, 'd')));
}

// Every file and directory below `root`, relative to it; a store's journal
// files come and go with its connection and are left out.
std::set<std::string> Tree(const std::filesystem::path& root) {
  std::set<std::string> entries;
  for (const auto& e : std::filesystem::recursive_directory_iterator(root)) {
    std::string name = std::filesystem::relative(e.path(), root).string();
    if (name.ends_with("-wal") || name.ends_with("-shm")) continue;
    entries.insert(name);
  }
  return entries;
}

TEST_F(ConnectTest, AUserIdTheStoreRefusesGives10001AndMakesNothing) {
  // Local path and store root two levels down, so that ".." stays inside
  // the test's directory.
  auto local = dir.path() / "local" / "app";
  auto root = dir.path() / "stores" / "root";
  std::filesystem::create_directories(local);
  std::filesystem::create_directories(root);
  std::ofstream(local / "setting") << "[url]\nnav=" << navi.url() << "\n";
  auto refusing = lmsdk::LucloudClient::Make(store, false);
  ASSERT_TRUE(refusing->Init("app-key", "com.example.app", "device-1", local.string(),
                             root.string()));
  kmtp->SetConnAck(0, "user1");
  Answers accepted;
  refusing->Connect("token-user1", &accepted);
  ASSERT_TRUE(accepted.Await(1));
  ASSERT_EQ(accepted.Lines()[0], "connect(0,user1)");
  ASSERT_TRUE(store->IsOpen());
  refusing->Disconnect(4);
  const auto before = Tree(dir.path());

  for (const std::string& id : {std::string(64, 'u'), std::string(".."), std::string("a/b"),
                                std::string("."), std::string("a\\b")}) {
    kmtp->SetConnAck(0, id);
    Answers answer;
    refusing->Connect("token-" + id, &answer);
    ASSERT_TRUE(answer.Await(1)) << id;
    EXPECT_EQ(answer.Lines()[0], "connect(10001," + id + ")");
    EXPECT_FALSE(store->IsOpen()) << id << ": the earlier user's store was let go";
    EXPECT_TRUE(refusing->IsConnected()) << "connected all the same";
    EXPECT_EQ(Tree(dir.path()), before) << id << ": no cache or store directory made";
    refusing->Disconnect(4);
  }
  kmtp->SetConnAck(0, std::string(63, 'u'));
  Answers answer;
  refusing->Connect("token-63", &answer);
  ASSERT_TRUE(answer.Await(1));
  EXPECT_EQ(answer.Lines()[0], "connect(0," + std::string(63, 'u') + ")");
  EXPECT_TRUE(store->IsOpen());
  EXPECT_TRUE(std::filesystem::is_directory(local / std::string(63, 'u') / "Cache"));
  refusing->Disconnect(4);
}

TEST_F(ConnectTest, ARefusedConnectionReopensTheStoreOfTheSameToken) {
  kmtp->SetConnAck(0, "user1");
  Answers first;
  client->Connect("token-1", &first);
  ASSERT_TRUE(first.Await(1));
  client->Disconnect(4);
  auto fresh = lmsdk::LucloudClient::Make(lmsdk::CMessageStore::Make(), false);
  ASSERT_TRUE(fresh->Init("app-key", "com.example.app", "device-1", dir.str(), dir.str()));
  kmtp->SetConnAck(4);
  Answers refused;
  fresh->Connect("token-1", &refused);
  ASSERT_TRUE(refused.Await(1));
  EXPECT_EQ(refused.Lines()[0], "connect(2004,username or password error)");
  EXPECT_EQ(fresh->UserId(), "user1") << "the store of the user who last used this token";
  fresh->Disconnect(4);
}

// The store of the user the app signed in, opened before any connection on
// a new phone: what it took is his after a restart too (no session row ties
// the token to him yet, so a refused connect restores nothing), an accepted
// connection as him goes on in it, and one naming another user replaces it.
TEST_F(ConnectTest, AStoreOpenedBeforeTheFirstConnectionIsTheSignedInUsersOwn) {
  const std::string file = dir.str() + "/app-key/user1/storage";
  ASSERT_TRUE(client->OpenStoreBeforeConnecting("user1"));
  EXPECT_EQ(client->UserId(), "") << "no connection named him yet";
  EXPECT_FALSE(client->OpenStoreBeforeConnecting("user2")) << "his store is open";
  EXPECT_EQ(store->UserId(), "user1");
  const int64_t id = store->InsertMessage("user9", 1, "LM:TxtMsg", "", "{\"content\":\"在吗\"}",
                                          nullptr, 0, 1, 20, 0, 0);
  ASSERT_GE(id, 1);
  ASSERT_TRUE(store->Close());
  const std::vector<std::string> kept{std::to_string(id) + "|20"};
  ASSERT_EQ(storetest::Rows(file, "SELECT id, send_status FROM LMT_MESSAGE"), kept);
  EXPECT_EQ(storetest::Rows(file, "SELECT count(*) FROM LMT_SESSION"), std::vector<std::string>{"0"});

  // The next start, the service refusing the token for now.
  auto freshStore = lmsdk::CMessageStore::Make();
  auto fresh = lmsdk::LucloudClient::Make(freshStore, false);
  ASSERT_TRUE(fresh->Init("app-key", "com.example.app", "device-1", dir.str(), dir.str()));
  kmtp->SetConnAck(4);
  Answers refused;
  fresh->Connect("token-1", &refused);
  ASSERT_TRUE(refused.Await(1));
  EXPECT_FALSE(freshStore->IsOpen()) << "no session of the token to restore";
  ASSERT_TRUE(fresh->OpenStoreBeforeConnecting("user1"));
  fresh->Disconnect(4);

  kmtp->SetConnAck(0, "user1");
  Answers accepted;
  fresh->Connect("token-1", &accepted);
  ASSERT_TRUE(accepted.Await(1));
  EXPECT_EQ(accepted.Lines()[0], "connect(0,user1)");
  EXPECT_EQ(freshStore->UserId(), "user1");
  freshStore->CommitPending();  // another connection reads the file
  EXPECT_EQ(storetest::Rows(file, "SELECT id, send_status FROM LMT_MESSAGE"), kept);
  EXPECT_EQ(storetest::Rows(file, "SELECT target_id FROM LMT_SESSION"),
            std::vector<std::string>{"user1"})
      << "the accepted connection tied the token to him";

  fresh->Logout();
  ASSERT_TRUE(fresh->OpenStoreBeforeConnecting("user1"));
  kmtp->SetConnAck(0, "user2");
  Answers other;
  fresh->Connect("token-2", &other);
  ASSERT_TRUE(other.Await(1));
  EXPECT_EQ(freshStore->UserId(), "user2") << "the connection's user replaces the one expected";
  fresh->Disconnect(4);
}

// A logout while an accepted connect's answer is on its way to the store
// (the network thread between its answer and the store): the answer finds
// its attempt let go and opens nothing, so the account's store stays closed
// and the next user's own store opens before his first connection.
TEST_F(ConnectTest, AnAnswerHandledAfterALogoutOpensNoStore) {
  kmtp->SetConnAck(0, "user1");
  std::promise<void> reached;
  std::promise<void> loggedOut;
  std::shared_future<void> goOn = loggedOut.get_future().share();
  client->SetBeforeStoreOpensForTest([&reached, goOn] {
    reached.set_value();
    goOn.wait();
  });
  Answers answer;
  client->Connect("token-1", &answer);
  ASSERT_EQ(reached.get_future().wait_for(std::chrono::seconds(10)), std::future_status::ready);
  client->Logout();
  loggedOut.set_value();
  ASSERT_TRUE(lmnet::WaitForChannelThreads());  // the answer has been handled
  EXPECT_EQ(answer.Lines(), std::vector<std::string>{"connect(100,channel was freed!)"});
  EXPECT_FALSE(store->IsOpen()) << "the logged-out user's store opened again";
  EXPECT_EQ(client->UserId(), "");
  ASSERT_TRUE(client->OpenStoreBeforeConnecting("user2"));
  EXPECT_EQ(store->UserId(), "user2");
  client->SetBeforeStoreOpensForTest(nullptr);
}

struct LateAnswerCase {
  const char* what;
  bool ackWithheld;      // the answer is the teardown's failure, not the PUBACK
  int user2Status;       // user2's row, as he keeps it
  bool afterCommit;      // held once committed, before it is told; else before the store
  const char* user1Row;  // the send status of user1's row afterwards
};

// user1's send of row `id` has its answer held, while user1 logs out and
// user2 logs in and keeps a message of his own under the same row id; then
// the answer goes on. Held on the network thread just before it reaches the
// store, the answer is the PUBACK, or the failure the logout's torn-down
// channel gives the send still waiting for one: either changes nothing
// (user1's row reads failed, as the logout left it). Held once its commit
// has made user1's row sent, before its listener's turn: the id names
// user2's message by then. Each tells the listener so, and no status for a
// row of user2's.
TEST_F(ConnectTest, ASendsAnswerHandledAfterTheNextUsersLoginLeavesHisStoreAlone) {
  kmtp->SetServerTime(1800000000);
  for (const LateAnswerCase& c :
       {LateAnswerCase{"a PUBACK", false, 10, false, "20"},
        LateAnswerCase{"a torn-down channel's failure", true, 30, false, "20"},
        LateAnswerCase{"a PUBACK told after its commit", false, 10, true, "30"}}) {
    SCOPED_TRACE(c.what);
    kmtp->Withhold(lmnet::KMTP_PUBLISH, c.ackWithheld);
    ASSERT_NO_FATAL_FAILURE(LogIn("token-1", "user1"));
    const std::string mine = std::string("{\"content\":\"") + c.what + "\"}";
    const int64_t id = StoreText(mine);
    ASSERT_GE(id, 1);

    std::promise<void> user2In;
    HeldAnswer held = HoldNextAnswer(c.afterCommit, user2In.get_future().share());
    Answers sent;
    const uint64_t publishes = kmtp->FrameCount(lmnet::KMTP_PUBLISH);
    client->SendMessage("user9", 1, 3, "LM:TxtMsg", mine, nullptr, id, &sent);
    std::future<void>& answerHeld = held.reached;
    if (c.ackWithheld) {
      ASSERT_TRUE(kmtp->WaitForFrames(lmnet::KMTP_PUBLISH, publishes + 1));
    } else {
      ASSERT_EQ(answerHeld.wait_for(std::chrono::seconds(10)), std::future_status::ready);
    }
    client->Logout();
    ASSERT_EQ(answerHeld.wait_for(std::chrono::seconds(10)), std::future_status::ready);

    ASSERT_NO_FATAL_FAILURE(
        User2KeepsRow(id, std::string("{\"content\":\"好, ") + c.what + "\"}", c.user2Status));
    const std::string row = std::to_string(c.user2Status) + "|1700000000000";

    user2In.set_value();
    ASSERT_TRUE(sent.Await(1));
    EXPECT_EQ(sent.Lines(), std::vector<std::string>{"OnResponse(10005)"})
        << "no status for a row of the next user's";
    client->SetBeforeSendResultForTest(nullptr);
    store->CommitPending();  // another connection reads the file
    const std::string where =
        "SELECT send_status, send_time FROM LMT_MESSAGE WHERE id=" + std::to_string(id);
    EXPECT_EQ(storetest::Rows(dir.str() + "/app-key/user2/storage", where),
              std::vector<std::string>{row});
    EXPECT_EQ(storetest::Rows(dir.str() + "/app-key/user1/storage",
                              "SELECT send_status FROM LMT_MESSAGE WHERE id=" + std::to_string(id)),
              std::vector<std::string>{c.user1Row});
    ASSERT_EQ(held.told.wait_for(std::chrono::seconds(10)), std::future_status::ready);
    client->Logout();
    ASSERT_TRUE(lmnet::WaitForChannelThreads());
  }
}

// A connect of the user's own never joins a channel made moments before (2 s
// or less) for an automatic reconnection, which resumes the connection: it
// gets a channel of its own, whose CONNECT is his act, so the service moves
// his account to this device rather than put it off as a resumption from a
// device he left. An automatic reconnect that soon after his channel joins
// that one.
TEST_F(ConnectTest, AUsersConnectNeverJoinsAChannelMadeForAnAutomaticReconnection) {
  using namespace std::chrono_literals;
  auto flagsOfConnect = [&](size_t n) {
    EXPECT_TRUE(kmtp->WaitForFrames(KMTP_CONNECT, n));
    auto connects = kmtp->FramesOfType(KMTP_CONNECT);
    return connects.size() >= n ? connects[n - 1].connect.flags : -1;
  };
  kmtp->SetConnAck(0, "user1");
  Answers user, automatic, userAgain, automaticAgain;
  client->Connect("token-1", &user);
  ASSERT_TRUE(user.Await(1));
  EXPECT_EQ(flagsOfConnect(1), 0xE4);
  clock->advance(3s);
  client->Connect("token-1", &automatic, true);
  ASSERT_TRUE(automatic.Await(1));
  EXPECT_EQ(flagsOfConnect(2), 0xE5) << "the automatic reconnect resumes";

  client->Connect("token-1", &userAgain);
  ASSERT_TRUE(userAgain.Await(1));
  EXPECT_EQ(userAgain.Lines()[0], "connect(0,user1)");
  EXPECT_EQ(flagsOfConnect(3), 0xE4) << "the user's act, on a channel of its own";

  client->Connect("token-1", &automaticAgain, true);
  ASSERT_TRUE(automaticAgain.Await(1));
  EXPECT_EQ(automaticAgain.Lines()[0], "connect(0,user1)");
  EXPECT_EQ(kmtp->FrameCount(KMTP_CONNECT), 3u) << "it joined the user's channel";
}

// A send whose time ran out (its listener heard 900, its row reads failed)
// may still be answered on its connection. A late answer that says sent
// (taken, or refused at the other end) makes the row sent with the server's
// time, committed before the late send listener hears it. A late refusal
// leaves the row failed and tells nobody, and so does a PUBACK under its id
// on the connection after (its ids start again). The late answer is handled
// before the next answer read after it (a send's in time): once that one is
// heard, the late one has been told or never will be.
TEST_F(ConnectTest, AnAnswerAfterTheSendsTimeRanOutCountsOnlyOnItsOwnConnection) {
  struct Case {
    const char* what;
    uint16_t status;
    bool nextConnection;
    const char* row;  // send_status|send_time afterwards
    bool told;
  };
  const Case cases[] = {
      {"taken", 0, false, "30|1800000000000", true},
      {"taken, refused at the other end", 21405, false, "30|1800000000000", true},
      {"refused", 21406, false, "20|", false},
      {"taken, said on the next connection", 0, true, "20|", false},
  };
  kmtp->SetServerTime(1800000000);
  Answers late;
  client->SetLateSendListener(&late);
  ASSERT_NO_FATAL_FAILURE(LogIn("token-1", "user1"));
  auto rowOf = [&](int64_t id) {
    store->CommitPending();  // another connection reads the file
    auto rows =
        storetest::Rows(dir.str() + "/app-key/user1/storage",
                        "SELECT send_status || '|' || CASE send_status WHEN 30 THEN send_time "
                        "ELSE '' END FROM LMT_MESSAGE WHERE id=" +
                            std::to_string(id));
    return rows.empty() ? std::string("none") : rows[0];
  };
  auto textOf = [](const std::string& text) { return "{\"content\":\"" + text + "\"}"; };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    late.Clear();
    exceptions.Clear();
    Answers sent;
    lmpeer::ClientFrame publish;
    const int64_t id = StoreText(textOf(c.what));
    ASSERT_GE(id, 1);
    ASSERT_NO_FATAL_FAILURE(SendUntilItsTimeRunsOut(id, textOf(c.what), sent, publish));
    EXPECT_EQ(rowOf(id), "20|");

    int connection = publish.connection;
    if (c.nextConnection) {
      kmtp->CloseConnection(connection);
      ASSERT_TRUE(clock->awaitWaiters(1));
      clock->advance(lmnet::kReconnectPause);
      ASSERT_TRUE(kmtp->WaitForAccepted(connection + 1));
      connection = kmtp->Accepted();
      ASSERT_TRUE(exceptions.AwaitLine("exception(10004,连接通知)"))
          << "no connection after the drop";
      // Its next send takes another id than the answer names.
      client->Channel()->Socket()->SetLastMessageIdForTest(
          static_cast<uint16_t>(publish.messageId + 100));
    }
    kmtp->Withhold(lmnet::KMTP_PUBLISH, false);
    kmtp->SendRaw(lmpeer::ServerPubAckFrame(publish.messageId, 1800000000, c.status), connection);
    Answers after;
    const std::string afterText = textOf(std::string("after: ") + c.what);
    const int64_t afterId = StoreText(afterText);
    EXPECT_GE(afterId, 1);
    client->SendMessage("user9", 1, 3, "LM:TxtMsg", afterText, nullptr, afterId, &after);
    ASSERT_TRUE(after.Await(1));
    EXPECT_EQ(after.Lines(), std::vector<std::string>{"OnResponse(0)"});
    EXPECT_EQ(rowOf(id), c.row);
    const std::vector<std::string> told{"late(" + std::to_string(id) + "," +
                                        std::to_string(c.status) + ",1,user9)"};
    EXPECT_EQ(late.Lines(), c.told ? told : std::vector<std::string>{});
    EXPECT_EQ(sent.Count(), 1u) << "the send's own listener heard its one answer";
  }
}

// A late answer of user1's send, held while user1 logs out and user2 logs
// in and keeps a message of his own under the same row id, changes nothing
// of user2's and tells nobody. Held before it reaches the store, it leaves
// user1's row failed. Held once its commit has made that row sent, before
// the late send listener's turn, it tells nobody either: the id names
// user2's message by then.
TEST_F(ConnectTest, ALateAnswerHandledAfterTheNextUsersLoginLeavesHisStoreAlone) {
  struct Case {
    const char* what;
    bool committed;        // held after its commit, else before the store
    const char* user1Row;  // the send status of user1's row afterwards
  };
  kmtp->SetServerTime(1800000000);
  Answers late;
  client->SetLateSendListener(&late);
  for (const Case& c :
       {Case{"before the store", false, "20"}, Case{"after its commit", true, "30"}}) {
    SCOPED_TRACE(c.what);
    late.Clear();
    ASSERT_NO_FATAL_FAILURE(LogIn("token-1", "user1"));
    const std::string mine = std::string("{\"content\":\"晚了, ") + c.what + "\"}";
    const int64_t id = StoreText(mine);
    ASSERT_GE(id, 1);
    Answers sent;
    lmpeer::ClientFrame publish;
    ASSERT_NO_FATAL_FAILURE(SendUntilItsTimeRunsOut(id, mine, sent, publish));

    std::promise<void> user2In;
    HeldAnswer held = HoldNextAnswer(c.committed, user2In.get_future().share());
    kmtp->SendRaw(lmpeer::ServerPubAckFrame(publish.messageId, 1800000000, 0));
    ASSERT_EQ(held.reached.wait_for(std::chrono::seconds(10)), std::future_status::ready);
    client->Logout();
    ASSERT_NO_FATAL_FAILURE(
        User2KeepsRow(id, std::string("{\"content\":\"他的, ") + c.what + "\"}", 30));
    user2In.set_value();
    ASSERT_EQ(held.told.wait_for(std::chrono::seconds(10)), std::future_status::ready);
    client->Logout();
    ASSERT_TRUE(lmnet::WaitForChannelThreads());  // the late answer has been handled
    client->SetBeforeSendResultForTest(nullptr);
    EXPECT_EQ(late.Lines(), std::vector<std::string>{});
    const std::string where =
        "SELECT send_status, send_time FROM LMT_MESSAGE WHERE id=" + std::to_string(id);
    EXPECT_EQ(storetest::Rows(dir.str() + "/app-key/user2/storage", where),
              std::vector<std::string>{"30|1700000000000"});
    EXPECT_EQ(storetest::Rows(dir.str() + "/app-key/user1/storage",
                              "SELECT send_status FROM LMT_MESSAGE WHERE id=" + std::to_string(id)),
              std::vector<std::string>{c.user1Row});
  }
}

TEST_F(ConnectTest, StatusCodesOnlyLossesMarkTheClientNotConnected) {
  kmtp->SetConnAck(0, "user1");
  Answers answer;
  client->Connect("token-1", &answer);
  ASSERT_TRUE(answer.Await(1));
  struct Case {
    int code;
    bool connectedAfter;
  };
  for (const Case& c : {Case{1002, true}, Case{3006, true}, Case{1003, false}, Case{1001, false},
                        Case{3001, false}}) {
    client->SetConnectedForTest(true);
    int64_t id = store->InsertMessage("u2", 1, "LM:TxtMsg", "user1",
                                      ("{\"n\":" + std::to_string(c.code) + "}").c_str(), nullptr,
                                      0, 1, 10, 0, 0);
    client->OnStatus(c.code, "x");
    EXPECT_EQ(exceptions.Last(), "exception(" + std::to_string(c.code) + ",x)");
    EXPECT_EQ(client->IsConnected(), c.connectedAfter) << c.code;
    store->CommitPending();  // another connection reads the file
    auto rows = storetest::Rows(dir.str() + "/app-key/user1/storage",
                                "SELECT send_status FROM LMT_MESSAGE WHERE id=" + std::to_string(id));
    EXPECT_EQ(rows, (std::vector<std::string>{c.connectedAfter ? "10" : "20"})) << c.code;
  }
}

// The library's lines are switched on by an entry named "ovlin" (of any
// kind) in the local path when the client starts; without one they stay
// off. Seen on a line the client writes as it connects.
TEST_F(ConnectTest, AnOvlinEntryInTheLocalPathTurnsTheLibrarysLinesOnAtInit) {
  std::mutex mutex;
  std::vector<std::string> lines;
  lmsdk::SetLogSink([&](const std::string& line) {
    std::lock_guard lock(mutex);
    lines.push_back(line);
  });
  struct Case {
    const char* what;
    std::function<void(const std::filesystem::path&)> make;
    bool verbose;
  };
  const std::vector<Case> cases = {
      {"no entry", [](const std::filesystem::path&) {}, false},
      {"an empty file", [](const std::filesystem::path& p) { std::ofstream{p}; }, true},
      {"a directory", [](const std::filesystem::path& p) { std::filesystem::create_directory(p); }, true},
  };
  for (size_t i = 0; i < cases.size(); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(c.what);
    lmsdk::SetVerboseLogging(false);
    const auto local = dir.path() / ("local" + std::to_string(i));
    std::filesystem::create_directories(local);
    std::ofstream(local / "setting") << "[url]\nnav=" << navi.url() << "\n";
    c.make(local / "ovlin");
    {
      std::lock_guard lock(mutex);
      lines.clear();
    }
    auto started = lmsdk::LucloudClient::Make(lmsdk::CMessageStore::Make(), false);
    ASSERT_TRUE(started->Init("app-key", "com.example.app", "device-1", local.string(), local.string()));
    EXPECT_EQ(lmsdk::VerboseLoggingOn(), c.verbose);
    kmtp->SetConnAck(0, "user1");
    Answers answer;
    started->Connect("token-1", &answer);
    ASSERT_TRUE(answer.Await(1));
    started->Disconnect(4);
    std::lock_guard lock(mutex);
    const bool told =
        std::any_of(lines.begin(), lines.end(), [](const auto& l) { return l.find("SetUserId:[user1]") != l.npos; });
    EXPECT_EQ(told, c.verbose);
  }
  lmsdk::SetVerboseLogging(false);
  lmsdk::SetLogSink(nullptr);
}

}  // namespace

TEST_F(ConnectTest, TheFirstPullGoesOutWhenTheConnectionIsAcceptedNotAtTheWorkersNextTick) {
  auto withWorker = lmsdk::LucloudClient::Make(lmsdk::CMessageStore::Make(), true);
  ASSERT_TRUE(withWorker->Init("app-key", "com.example.app", "device-1", dir.str(), dir.str()));
  // The worker has made its first pass (not connected: no pull) and waits
  // for its next tick, which only moving the virtual clock would bring.
  ASSERT_TRUE(clock->awaitWaiters(1));
  const auto before = clock->now();

  Answers connected;
  withWorker->Connect("token-1", &connected);
  ASSERT_TRUE(connected.Await(1));
  EXPECT_EQ(connected.Lines(), (std::vector<std::string>{"connect(0,user1)"}));
  ASSERT_TRUE(kmtp->WaitFor([](const std::deque<lmpeer::ClientFrame>& frames) {
    for (const auto& f : frames)
      if (f.type == lmnet::KMTP_QUERY && f.topic == "pullMsg") return true;
    return false;
  }));
  EXPECT_EQ(clock->now(), before) << "the pull went out without the clock moving";

  withWorker->Disconnect(4);
}

// Only the user's own connect moves his account: the service reads the kind
// of each connection from CONNECT's flags bit 0, set when it resumes a
// connection accepted since the user's last connect. Until one is accepted
// every connection is still his act (a refused start tried again
// automatically too); once one is, the channel's own reconnection after a
// drop and the caller's automatic reconnect resume it; his next connect is
// his act again.
TEST_F(ConnectTest, OnlyConnectionsAfterOneAcceptedSinceTheUsersConnectResumeIt) {
  using namespace std::chrono_literals;
  auto flagsOfConnect = [&](size_t n) {
    EXPECT_TRUE(kmtp->WaitForFrames(KMTP_CONNECT, n));
    auto connects = kmtp->FramesOfType(KMTP_CONNECT);
    return connects.size() >= n ? connects[n - 1].connect.flags : -1;
  };
  Answers user, automatic, own, automaticAgain, userAgain;
  kmtp->SetConnAck(3);  // the service away
  client->Connect("token-1", &user);
  ASSERT_TRUE(user.Await(1));
  EXPECT_EQ(flagsOfConnect(1), 0xE4) << "the user's act";
  clock->advance(3s);
  kmtp->SetConnAck(0, "user1");
  client->Connect("token-1", &automatic, true);
  ASSERT_TRUE(automatic.Await(1));
  EXPECT_EQ(automatic.Lines().front(), "connect(0,user1)");
  EXPECT_EQ(flagsOfConnect(2), 0xE4) << "nothing accepted since his act: still his";

  // The channel's own reconnection after a drop.
  kmtp->CloseConnection(kmtp->Accepted());
  ASSERT_TRUE(clock->awaitWaiters(1));
  clock->advance(1s);
  EXPECT_EQ(flagsOfConnect(3), 0xE5) << "the channel's own reconnection resumes";

  clock->advance(3s);
  client->Connect("token-1", &automaticAgain, true);
  ASSERT_TRUE(automaticAgain.Await(1));
  EXPECT_EQ(flagsOfConnect(4), 0xE5) << "an automatic reconnect resumes";
  clock->advance(3s);
  client->Connect("token-1", &userAgain);
  ASSERT_TRUE(userAgain.Await(1));
  EXPECT_EQ(flagsOfConnect(5), 0xE4) << "the user's act again";
}
