// The bridges on their own: what each answer of the core becomes for the
// caller's delegate and callbacks. No client is set up here, so nothing a
// bridge starts reaches a server.
#include <gtest/gtest.h>

#include "imlib/client/LMBridgeKeeper.h"
#include "imlib/client/LMBridges.h"
#include "imlib/client/LMIMClient.h"
#include "imlib/model/LMMessageMapper.h"
#include "imlib/model/LMNotificationMessages.h"
#include "imlib/model/LMTextMessage.h"
#include "protocol-stack/lmsdk/StatusCodes.h"
#include "tests/imlib/FacadeFixture.h"

using namespace imlib;
using facadetest::EventLog;
using facadetest::Is;
using facadetest::Recorder;

TEST(BridgeTest, ConnectionStatusPerCoreCode) {
  const std::pair<int, int> table[] = {
      {1, 5},     {2, 4},     {4, 4},     {3, 3},      {100, 1},   {3001, 1}, {9002, 1},
      {1001, 6},  {2001, 9},  {2002, 9},  {2004, 9},   {2003, 8},  {3002, 8}, {10004, 0},
      {0, -1},    {3006, -1}, {10001, -1}, {1002, -1}, {1003, -1}, {2005, -1}};
  EventLog log;
  auto recorder = std::make_shared<Recorder>(log);
  LMExceptionListener bridge;
  bridge.setDelegate(recorder);
  for (const auto& [code, status] : table) {
    log.clear();
    bridge.OnException(code, "text");
    ASSERT_EQ(log.events().size(), 1u) << code;
    EXPECT_EQ(log.events()[0].code, status) << code;
    // The last status is the code itself (the reconnection that 3001 and
    // 3006 ask for waits its pause).
    EXPECT_EQ(LMIMClient::sharedLMIMClient().lastConnectionStatus(), code) << code;
  }
}

TEST(BridgeTest, ConnectAnswers) {
  EventLog log;
  auto recorder = std::make_shared<Recorder>(log);
  auto& client = LMIMClient::sharedLMIMClient();

  // Refusals reach the delegate (3002 as 2004) and clear the connected flag.
  for (const auto& [code, reported] : {std::pair{3002, 2004}, {2004, 2004}, {10001, 10001}}) {
    client.setConnected(true);
    log.clear();
    LMConnectAckListener(recorder, nullptr).OnResponse(code, "refused");
    ASSERT_EQ(log.events().size(), 1u);
    EXPECT_EQ(log.events()[0].kind, "connect-error");
    EXPECT_EQ(log.events()[0].code, reported);
    EXPECT_FALSE(client.isConnected());
    EXPECT_EQ(client.lastConnectionStatus(), 101);
  }

  // A reconnect callback hears every code; without a delegate the flag stays.
  std::vector<int> heard;
  client.setConnected(true);
  LMConnectAckListener(nullptr, [&](int c) { heard.push_back(c); }).OnResponse(2003, "");
  EXPECT_EQ(heard, std::vector<int>{2003});
  EXPECT_TRUE(client.isConnected());

  // Accepted, then the profile fetch fails: success all the same, with the id.
  client.setConnected(false);
  log.clear();
  LMConnectAckListener accepted(recorder, [&](int c) { heard.push_back(c); });
  accepted.OnResponse(0, "u7");
  EXPECT_EQ(heard.back(), 0);
  EXPECT_TRUE(log.events().empty()) << "nothing before the profile";
  static_cast<lmsdk::UserInfoListener&>(accepted).OnError(404);
  ASSERT_EQ(log.count(Is("connect-ok")), 1u);
  EXPECT_EQ(log.events()[0].text, "u7");
  EXPECT_TRUE(client.isConnected());
  EXPECT_EQ(client.getCurrentUserInfo().userId(), "u7");
  EXPECT_EQ(client.getCurrentConnectionstatus(), 0);
}

// A connect that no delegate waits for (a reconnection, answered with the
// CONNACK of a new channel) is told to the status delegate as connected once
// the profile was asked for; the core says nothing of it. A connect with a
// delegate is told to that delegate alone, and a failed one to nobody.
TEST(BridgeTest, ASucceededReconnectionIsToldAsConnected) {
  EventLog log;
  auto recorder = std::make_shared<Recorder>(log);
  LMIMClient::sharedLMIMClient().setConnectionStatusDelegate(recorder);

  LMConnectAckListener reconnection(nullptr, [](int) {});
  reconnection.OnResponse(0, "u7");
  EXPECT_TRUE(log.events().empty()) << "nothing before the profile";
  static_cast<lmsdk::UserInfoListener&>(reconnection).OnResponse("u7", "七号", "");
  ASSERT_EQ(log.events().size(), 1u);
  EXPECT_EQ(log.events()[0].kind, "status");
  EXPECT_EQ(log.events()[0].code, 0);

  log.clear();
  LMConnectAckListener connect(recorder, nullptr);
  connect.OnResponse(0, "u7");
  static_cast<lmsdk::UserInfoListener&>(connect).OnError(404);
  ASSERT_EQ(log.events().size(), 1u);
  EXPECT_EQ(log.events()[0].kind, "connect-ok");

  log.clear();
  LMConnectAckListener(nullptr, [](int) {}).OnResponse(2003, "");
  EXPECT_TRUE(log.events().empty());
}

// Each bridge with only one of its callbacks still calls it on its outcome.
TEST(BridgeTest, EitherCallbackAloneIsCalled) {
  std::vector<std::string> calls;
  auto err = [&](int c) { calls.push_back("error " + std::to_string(c)); };

  LMUserInfoOutputListener(nullptr, nullptr, nullptr, err).OnError(404);
  LMUserInfoOutputListener(nullptr, nullptr, nullptr, err).OnError(0);  // 0 is no error
  LMDiscussionInfoListener(nullptr, nullptr, nullptr, err).OnError(21406);
  LMSetInviteStatusListener(nullptr, err, "d1").OnResponse(21406);
  LMOperationAckListener(nullptr, err).OnResponse(5);
  LMStatusAckListener(nullptr, err).OnResponse(6, 0);
  LMBlacklistInfoListener(nullptr, err).OnError(7);
  LMPushSettingOperationListener(nullptr, err).OnError(8);
  LMOperateDiscussionListener(std::string("quit"), "d1", nullptr, err).OnResponse(9);
  LMCreateDiscussionListener(nullptr, nullptr, err, nullptr).OnError(10);
  EXPECT_EQ(calls, (std::vector<std::string>{"error 404", "error 21406", "error 21406", "error 5",
                                             "error 6", "error 7", "error 8", "error 9",
                                             "error 10"}));

  calls.clear();
  LMSetInviteStatusListener([&] { calls.push_back("done"); }, nullptr, "d1").OnResponse(0);
  LMOperationAckListener([&] { calls.push_back("done"); }, nullptr).OnResponse(0);
  LMOperateDiscussionListener(std::string("quit"), "d1",
                              [&](const std::optional<LMDiscussion>& d) {
                                calls.push_back(d ? "discussion" : "left");
                              },
                              nullptr)
      .OnResponse(0);
  EXPECT_EQ(calls, (std::vector<std::string>{"done", "done", "left"}));
}

TEST(BridgeTest, NotificationStatusIsTheInverseOfTheServersValue) {
  std::vector<int> got;
  auto ok = [&](int v) { got.push_back(v); };
  LMStatusAckListener(ok, nullptr).OnResponse(0, 0);
  LMStatusAckListener(ok, nullptr).OnResponse(0, 1);
  LMStatusAckListener(ok, nullptr).OnResponse(0, 100);
  LMBlackListStatusListener(ok, nullptr).OnResponse(0, 1);
  EXPECT_EQ(got, (std::vector<int>{1, 0, 0, 1}));
}

TEST(BridgeTest, IdListsWithoutIdsAreEmpty) {
  std::vector<std::vector<std::string>> lists;
  auto keep = [&](const std::vector<std::string>& ids) { lists.push_back(ids); };
  LMBlacklistInfoListener(keep, nullptr).OnResponse("");
  LMBlacklistInfoListener(keep, nullptr).OnResponse(nullptr);
  LMBlacklistInfoListener(keep, nullptr).OnResponse("u1\nu2\n");
  ASSERT_EQ(lists.size(), 3u);
  EXPECT_TRUE(lists[0].empty());
  EXPECT_TRUE(lists[1].empty());
  EXPECT_EQ(lists[2], (std::vector<std::string>{"u1", "u2"}));

  lmsdk::StoredGroupInfo record;
  record.groupId.Set("d9");
  record.name.Set("周末");
  record.adminId.Set("u1");
  record.memberIds.Set("");
  record.category = 2;
  record.inviteStatus = 1;
  record.blockPush = 100;
  std::optional<LMDiscussion> got;
  LMDiscussionInfoListener(nullptr, nullptr, [&](const auto& d) { got = d; }, nullptr)
      .OnResponse(record);
  ASSERT_TRUE(got);
  EXPECT_TRUE(got->memberIdList.empty());
  EXPECT_EQ(got->discussionName, "周末");
  EXPECT_EQ(got->creatorId, "u1");
  EXPECT_EQ(got->conversationType, 2);
  EXPECT_EQ(got->inviteStatus, 1);
  EXPECT_EQ(got->pushMessageNotificationStatus, 100);
}

// A send's answer reaches its delegate with the message's id, except one
// that came after the store it was sent from had closed (a logout): the id
// may name the next user's message now, so no screen hears of it. Either
// way the bridge goes.
TEST(BridgeTest, ASendsAnswerReachesItsDelegateUnlessItsStoreHadClosed) {
  EventLog log;
  auto recorder = std::make_shared<Recorder>(log);
  const size_t bridges = LMBridgeKeeper::shared().liveBridges();
  for (const auto& [status, told] :
       {std::pair{0, 1u}, {21405, 1u}, {lmsdk::kStatusStoreClosed, 0u}}) {
    log.clear();
    auto message = std::make_shared<LMMessage>(1, "u2", MessageDirection_SEND, 0,
                                               LMTextMessage::messageWithContent("hi"));
    message->messageId = 7;
    LMBridgeKeeper::keep<LMSendMessageListener>(recorder, nullptr, message, lmsdk::kOpenStoreFile)
        ->OnResponse(status);
    ASSERT_EQ(log.count(Is("sent", status)), told) << status;
    EXPECT_EQ(log.events().size(), told) << status;
    if (told) { EXPECT_EQ(log.events()[0].text, "7"); }
    EXPECT_EQ(LMBridgeKeeper::shared().liveBridges(), bridges) << status;
  }
}

TEST(BridgeTest, ReceivedRecordsBecomeMessages) {
  LMMessageMapper::sharedMapper().registerMessageType(LMTextMessage::type(), "LM:TxtMsg");
  EventLog log;
  auto recorder = std::make_shared<Recorder>(log);
  auto object = std::make_shared<int>(5);
  LMReceiveMessageListener bridge;
  bridge.setDelegate(recorder, object);

  auto record = [](const char* name, const char* content) {
    lmsdk::CMessageInfo info;
    info.targetId.Set("u2");
    info.senderUserId.Set("u2");
    if (name) info.objectName.Set(name);
    if (content) info.content.Set(content);
    info.conversationType = 1;
    info.messageId = 12;
    info.sentTime = 1700000000000;
    info.receivedTime = 1700000000500;
    return info;
  };
  auto text = record("LM:TxtMsg", "{\"content\":\"hi\"}");
  bridge.OnReceive(&text, 2);
  auto unknown = record("LM:Later", "{\"a\":1}");
  bridge.OnReceive(&unknown, 1);
  auto nameless = record(nullptr, "raw");
  bridge.OnReceive(&nameless, 0);

  const auto got = recorder->received();
  ASSERT_EQ(got.size(), 3u);
  EXPECT_EQ(log.events()[0].code, 2);
  EXPECT_EQ(log.events()[2].code, 0);
  auto t = exactContent<LMTextMessage>(got[0]->content);
  ASSERT_TRUE(t);
  EXPECT_EQ(t->content, "hi");
  EXPECT_EQ(got[0]->messageDirection, 2u);
  EXPECT_EQ(got[0]->messageId, 12);
  EXPECT_EQ(got[0]->sentTime, 1700000000000);
  EXPECT_EQ(got[0]->extra, "") << "an absent extra is empty";
  EXPECT_FALSE(got[1]->content) << "an unregistered name: no content";
  EXPECT_EQ(got[1]->objectName, "LM:Later");
  ASSERT_TRUE(got[2]->content);
  EXPECT_TRUE(got[2]->content->isExactly(LMMessageContent::type()));
  EXPECT_EQ(got[2]->content->rawJSONData, Bytes({'r', 'a', 'w'}));

  // Not retained: once the caller lets go of the delegate nothing is called.
  log.clear();
  recorder.reset();
  bridge.OnReceive(&text, 0);
  EXPECT_TRUE(log.events().empty());
}
