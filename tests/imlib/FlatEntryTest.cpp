// The flat entry points: before set-up every request answers 10000 or nothing
// and every store entry its failure value; after set-up an absent required
// argument answers 10002; both on the caller's thread before the call returns.
#include <gtest/gtest.h>

#include <functional>
#include <thread>

#include "protocol-stack/lmsdk/entry/ClientEntry.h"
#include "tests/imlib/FacadeFixture.h"

using namespace lmsdk;

namespace {

// Every listener interface; each answer is logged with the answering thread.
class Listeners : public ConnectAckListener,
                  public UserInfoListener,
                  public PublishAckListener,
                  public BizAckListener,
                  public BlacklistInfoListener,
                  public PushSettingListener,
                  public CreateDiscussionListener,
                  public DiscussionInfoListener,
                  public ImageListener {
 public:
  // One answer received: its code or status, its text ("" for null) and the thread that delivered
  // it.
  struct Answer {
    int code;
    std::string text;
    std::thread::id thread;
  };
  std::vector<Answer> answers;

  // Every overload funnels into add. Answers without a code log 0 and a tag such as "user",
  // "list", "quiet" or "discussion".
  void OnResponse(int32_t code, const char* text) override { add(code, text); }
  void OnResponse(const char*, const char*, const char*) override { add(0, "user"); }
  void OnError(int32_t code) override { add(code, nullptr); }
  void OnResponse(int32_t status) override { add(status, nullptr); }
  void OnResponse(int32_t status, int32_t) override { add(status, nullptr); }
  void OnResponse(const char*) override { add(0, "list"); }
  void OnResponse(const char*, int32_t) override { add(0, "quiet"); }
  void OnResponse(const StoredGroupInfo&) override { add(0, "discussion"); }
  // Progress is not logged, so only final answers count.
  void OnProgress(int32_t) override {}
  void OnComplete(int32_t status, const char* text) override { add(status, text); }

 private:
  void add(int code, const char* text) {
    answers.push_back({code, text ? text : "", std::this_thread::get_id()});
  }
};

struct Row {
  const char* name;
  std::function<void(Listeners&)> call;
  std::optional<int> answer;  // none: the listener is never answered
};

// Each row gets fresh listeners and is checked as soon as its call returns. An answer delivered
// later would be missed, so a row with an answer proves it was delivered synchronously.
void RunTable(const std::vector<Row>& rows) {
  for (const auto& row : rows) {
    Listeners l;
    row.call(l);
    if (!row.answer) {
      // A row without an expected answer must log nothing at all, neither success nor error.
      EXPECT_TRUE(l.answers.empty()) << row.name;
      continue;
    }
    ASSERT_EQ(l.answers.size(), 1u) << row.name << ": answered once, before returning";
    EXPECT_EQ(l.answers[0].code, *row.answer) << row.name;
    // The same thread as the test shows the answer ran on the caller's thread.
    EXPECT_EQ(l.answers[0].thread, std::this_thread::get_id()) << row.name;
  }
}

// One member id, used as the list of the discussion rows.
const std::vector<std::string> kIds = {"u10002"};

}  // namespace

// No InitClient has run in this test, so every call here runs without a client.
TEST(FlatEntryBeforeSetUpTest, RequestsAnswerNoClientOrNothing) {
  RunTable({
      {"connectTo", [](Listeners& l) { connectTo("t", &l); }, kNoClient},
      {"AddPushSetting", [](Listeners& l) { AddPushSetting("22:00:00", 60, &l); }, kNoClient},
      {"AddPushSetting without start", [](Listeners& l) { AddPushSetting(nullptr, 60, &l); },
       kNoClient},
      {"RemovePushSetting", [](Listeners& l) { RemovePushSetting(&l); }, kNoClient},
      {"QueryPushSetting", [](Listeners& l) { QueryPushSetting(&l); }, kNoClient},
      {"SendMessage", [](Listeners& l) { SendMessage("u2", 1, 3, "LM:TxtMsg", "{}", nullptr, 0, &l); },
       std::nullopt},
      {"GetUserInfo", [](Listeners& l) { GetUserInfo("u2", &l, false); }, std::nullopt},
      {"GetUserInfo without id", [](Listeners& l) { GetUserInfo(nullptr, &l, false); }, std::nullopt},
      {"CreateInviteDiscussion", [](Listeners& l) { CreateInviteDiscussion("n", kIds, &l); },
       std::nullopt},
      {"GetDiscussionInfo", [](Listeners& l) { GetDiscussionInfo("d1", 2, 0, &l); }, std::nullopt},
      {"GetBlockPush chat room", [](Listeners& l) { GetBlockPush("r", 4, 0, &l); }, std::nullopt},
      {"getBlacklist", [](Listeners& l) { getBlacklist(&l); }, std::nullopt},
      {"JoinChatRoom", [](Listeners& l) { JoinChatRoom("r", 4, 10, &l); }, std::nullopt},
      {"SendFileWithUrl", [](Listeners& l) { SendFileWithUrl(nullptr, 1, 1, {}, &l); }, std::nullopt},
      {"DownFileWithUrl", [](Listeners& l) { DownFileWithUrl(nullptr, 1, 1, nullptr, &l); },
       std::nullopt},
  });
  // None of the calls above created a client.
  EXPECT_FALSE(HasClient());
  // With no client, the store entries give their failure values: -1 for the save and the plain
  // counts, 0 for the category count, and false for reads and writes.
  EXPECT_EQ(SaveMessage("u2", 1, "LM:TxtMsg", "me", "{}", nullptr), -1);
  EXPECT_EQ(GetTotalUnreadCount(), -1);
  EXPECT_EQ(GetUnreadCount("u2", 1), -1);
  EXPECT_EQ(GetCateUnreadCount({1, 2}), 0);
  CDataBuffer buf;
  EXPECT_FALSE(GetConversationList({1}, &buf));
  EXPECT_FALSE(GetPagedMessage("u2", 1, -1, 10, &buf));
  EXPECT_FALSE(ClearMessages("u2", 1));
  EXPECT_FALSE(RegisterMessageType("LM:TxtMsg", 3));
  // Failed reads leave the buffer without data.
  EXPECT_FALSE(buf.Data());
}

class FlatEntryTest : public facadetest::FacadeFixture {};

TEST_F(FlatEntryTest, MissingArgumentsAnswerParameterErrorAtOnce) {
  // documents comes from the fixture and serves both store paths.
  auto* first = InitClient("app", "bundle", "", documents.c_str(), documents.c_str());
  ASSERT_TRUE(first);
  // The arguments of a second set-up are ignored, even when they are all null.
  EXPECT_EQ(InitClient("other", "x", "y", "/nonexistent", "/nonexistent"), first)
      << "a second set-up returns the first client";
  EXPECT_EQ(InitClient(nullptr, nullptr, nullptr, nullptr, nullptr), first);

  // With a client, an absent or oversized argument answers kParameterError. Here, ids of 64
  // characters and group names of 256 are too long for their slots. A chat room's GetBlockPush
  // answers 0 at once, and the last two rows answer nothing.
  RunTable({
      {"GetUserInfo without id", [](Listeners& l) { GetUserInfo(nullptr, &l, false); },
       kParameterError},
      {"GetBlockPush without target", [](Listeners& l) { GetBlockPush(nullptr, 1, 0, &l); },
       kParameterError},
      {"GetBlockPush empty target", [](Listeners& l) { GetBlockPush("", 1, 0, &l); },
       kParameterError},
      {"GetBlockPush chat room", [](Listeners& l) { GetBlockPush("room", 4, 0, &l); }, 0},
      {"AddPushSetting without start", [](Listeners& l) { AddPushSetting(nullptr, 60, &l); },
       kParameterError},
      {"SendFileWithUrl without target",
       [](Listeners& l) { SendFileWithUrl(nullptr, 1, 1, {1, 2, 3}, &l); }, kParameterError},
      {"SendFileWithUrl without data", [](Listeners& l) { SendFileWithUrl("u2", 1, 1, {}, &l); },
       kParameterError},
      {"DownFileWithUrl without url", [](Listeners& l) { DownFileWithUrl("u2", 1, 1, nullptr, &l); },
       kParameterError},
      {"DownFileWithUrl without target",
       [](Listeners& l) { DownFileWithUrl(nullptr, 1, 1, "http://x/1", &l); }, kParameterError},
      {"an id too long for its slot",
       [](Listeners& l) { InviteMemberToDiscussion("d1", {std::string(64, 'u')}, &l); },
       kParameterError},
      {"a group name too long for its slot",
       [](Listeners& l) { JoinGroup({"g1", std::string(256, 'n')}, &l); }, kParameterError},
      {"SendMessage without content",
       [](Listeners& l) { SendMessage("u2", 1, 3, "LM:TxtMsg", nullptr, nullptr, 0, &l); },
       std::nullopt},
      {"connectTo without token", [](Listeners& l) { connectTo(nullptr, &l); }, std::nullopt},
  });
}

TEST_F(FlatEntryTest, SaveMessageStoresSendingWhileConnectedAndFailedOtherwise) {
  connectAs("u10001");
  // Asks for one message below id + 1, so the first row is the message saved with that id.
  auto statusOf = [](int64_t id) {
    CDataBuffer buf;
    EXPECT_TRUE(GetPagedMessage("u10002", 1, id + 1, 1, &buf));
    auto rows = platform::JsonValue::parse(std::string(buf.Data(), buf.Length()));
    return (*rows)["result"][0].integer("send_status");
  };
  const int64_t connected = SaveMessage("u10002", 1, "LM:TxtMsg", "u10001", "{\"content\":\"a\"}",
                                        nullptr);
  ASSERT_GE(connected, 1);
  // The status expected while connected.
  EXPECT_EQ(statusOf(connected), 10);

  client().disconnect(false);
  const int64_t offline = SaveMessage("u10002", 1, "LM:TxtMsg", "u10001", "{\"content\":\"b\"}",
                                      nullptr);
  ASSERT_GE(offline, 1);
  // The status expected after the disconnect.
  EXPECT_EQ(statusOf(offline), 20);
  // A missing type or target gives -1, and nothing is saved.
  EXPECT_EQ(SaveMessage("u10002", 1, nullptr, "u10001", "{}", nullptr), -1);
  EXPECT_EQ(SaveMessage(nullptr, 1, "LM:TxtMsg", "u10001", "{}", nullptr), -1);
}

// The later steps of a send name the store file its message was saved in, as
// the picture bridge does once an upload ends. After a logout and the next
// user's login they write nothing of his (his message of the same id keeps
// its text and status) and send nothing under his connection; the send is
// answered 10005 at once. In his own file they work as ever.
TEST_F(FlatEntryTest, StepsOfASendNamingAClosedStoreFileChangeAndSendNothing) {
  connectAs("u10001");
  // Passed in as the open store file; SaveMessage writes back the file it used.
  StoreFile old = kOpenStoreFile;
  const int64_t id =
      SaveMessage("u10002", 1, "LM:TxtMsg", "u10001", "{\"content\":\"old\"}", nullptr, &old);
  ASSERT_GE(id, 1);
  client().logout();
  connectAs("u10002");
  StoreFile his = kOpenStoreFile;
  int64_t mine = 0;
  // Saves in the new user's store until the row ids reach id, so both stores hold a message with
  // the same id. The loop stops on a negative result.
  while (mine >= 0 && mine < id)
    mine = SaveMessage("u10001", 1, "LM:TxtMsg", "u10002", "{\"content\":\"his\"}", nullptr, &his);
  ASSERT_EQ(mine, id) << "the same row id in the next user's store";
  // Distinct handles show the two users' files are told apart, though their row ids match.
  ASSERT_NE(his, old);
  // Reads "content|status" of message id in the store that is currently open.
  const auto row = [&] {
    CDataBuffer buf;
    EXPECT_TRUE(GetPagedMessage("u10001", 1, id + 1, 1, &buf));
    auto rows = platform::JsonValue::parse(std::string(buf.Data(), buf.Length()));
    return (*rows)["result"][0].text("content") + "|" +
           std::to_string((*rows)["result"][0].integer("send_status"));
  };
  const std::string before = row();
  const uint64_t publishes = service->server().FrameCount(lmnet::KMTP_PUBLISH);

  // Steps naming the old file are refused with kStatusStoreClosed.
  EXPECT_EQ(UpdateContentInFile(old, id, "{\"content\":\"picture\"}"), lmsdk::kStatusStoreClosed);
  EXPECT_EQ(SetSendStatusInFile(old, id, 20), lmsdk::kStatusStoreClosed);
  Listeners l;
  // The send names the old file with the saved id and is answered at once through the listener.
  SendMessage("u10002", 1, 3, "LM:TxtMsg", "{\"content\":\"old\"}", nullptr, id, &l, old);
  ASSERT_EQ(l.answers.size(), 1u);
  EXPECT_EQ(l.answers[0].code, lmsdk::kStatusStoreClosed);
  // The new user's row with the same id keeps its text and status, and no publish goes out.
  EXPECT_EQ(row(), before);
  EXPECT_EQ(service->server().FrameCount(lmnet::KMTP_PUBLISH), publishes);

  // Naming his own file, the same steps return 0 and take effect.
  EXPECT_EQ(UpdateContentInFile(his, id, "{\"content\":\"his, changed\"}"), 0);
  EXPECT_EQ(SetSendStatusInFile(his, id, 20), 0);
  EXPECT_EQ(row(), "{\"content\":\"his, changed\"}|20");
}
