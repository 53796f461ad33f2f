// Stored messages: insert rules, duplicates, failures, sending status, pages
// with read marking, unread counts and clearing.
#include <gtest/gtest.h>
#include <rapidjson/document.h>

#include "tests/store/StoreTestSupport.h"

namespace {

using lmsdk::CDataBuffer;
using lmsdk::kMessageDuplicate;
using lmsdk::kMessageInsertFailed;
using storetest::Rows;
using Lines = std::vector<std::string>;

class StoreMessages : public storetest::StoreTest {
 protected:
  void SetUp() override {
    StoreTest::SetUp();
    ASSERT_TRUE(open("me"));
  }
  int64_t receive(const char* target, int32_t category, const char* content, int64_t sendTime,
                  const char* sender = "peer", const char* objectName = "LM:TxtMsg") {
    return store_.InsertMessage(target, category, objectName, sender, content, nullptr, 1, 0, 30,
                                0, sendTime);
  }
  int64_t send(const char* target, int32_t category, const char* content, int32_t status = 10) {
    return store_.InsertMessage(target, category, "LM:TxtMsg", "ignored", content, "push text", 0,
                                1, status, 0, 0);
  }
  Lines rows(const std::string& sql) { return Rows(fileOf("me"), sql); }

  // The values of one key in every row of a page, in order.
  static Lines column(const CDataBuffer& json, const char* key) {
    rapidjson::Document doc;
    doc.Parse(json.Str().c_str());
    Lines values;
    if (doc.HasParseError() || !doc.IsObject()) return {"<not JSON: " + json.Str() + ">"};
    for (const auto& row : doc["result"].GetArray()) {
      const auto& v = row[key];
      values.push_back(v.IsString() ? v.GetString()
                       : v.IsBool() ? (v.GetBool() ? "true" : "false")
                                    : std::to_string(v.GetInt64()));
    }
    return values;
  }
  Lines page(const char* target, int32_t category, int64_t before, int32_t count,
             const char* key = "id") {
    CDataBuffer out;
    EXPECT_TRUE(store_.GetPagedMessage(target, category, before, count, out));
    return column(out, key);
  }
};

TEST_F(StoreMessages, EachMessageIsStoredByTheRulesOfItsDirectionAndType) {
  const struct {
    const char* name;
    int32_t category;
    int32_t direction;
    int32_t unreadFlag;
    int64_t receiveTime, sendTime;
    const char* expected;  // sender|direction|read|send status|receive|send|counter|push
  } cases[] = {
      {"received, counted", 1, 1, 0, 0, 5000, "peer|1|0|30|1767225600250|5000|0|p"},
      {"received, not counted", 1, 1, 1, 7, 8, "peer|1|0|30|7|8|1|p"},
      {"sent by me: my id, never counted", 1, 0, 0, 0, 0,
       "me|0|0|30|1767225600250|1767225600250|1|p"},
      {"chat room: never counted", 4, 1, 0, 0, 9, "peer|1|0|30|1767225600250|9|1|p"},
      {"reception", 5, 1, 0, 0, 10, "peer|1|0|30|1767225600250|10|0|p"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(store_.Execute("DELETE FROM LMT_MESSAGE"));
    const int64_t id = store_.InsertMessage("t", c.category, "LM:TxtMsg", "peer", c.name, "p",
                                            c.direction, c.unreadFlag, 30, c.receiveTime,
                                            c.sendTime);
    ASSERT_GT(id, 0);
    EXPECT_EQ(rows("SELECT sender_id,message_direction,read_status,send_status,receive_time,"
                   "send_time,extra_column1,extra_column4 FROM LMT_MESSAGE WHERE id=" +
                   std::to_string(id)),
              Lines{c.expected});
  }
}

TEST_F(StoreMessages, TheFirstMessageMakesItsConversationAndGroupsTheAggregateOnce) {
  ASSERT_GT(receive("peer", 1, "a", 1), 0);
  ASSERT_GT(receive("peer", 1, "b", 2), 0);
  ASSERT_GT(receive("g1", 3, "c", 3), 0);
  ASSERT_GT(receive("g2", 3, "d", 4), 0);
  EXPECT_EQ(rows("SELECT target_id,category_id,IFNULL(conversation_title,'-'),last_time FROM "
                 "LMT_CONVERSATION ORDER BY target_id"),
            (Lines{"2764D3FE-5E9F-43D1-A81E-8751EF3F352C|3|我的群组|1767225600250",
                   "g1|3|-|1767225600250", "g2|3|-|1767225600250", "peer|1|-|1767225600250"}));
}

TEST_F(StoreMessages, TheSameMessageIsStoredOnce) {
  const struct {
    const char* name;
    int32_t direction;
    const char* content;
    int64_t sendTime;
    const char* sender;
    bool duplicate;
  } cases[] = {
      {"same everything, other target", 1, "hello", 100, "peer", true},
      {"other content", 1, "hello!", 100, "peer", false},
      {"other send time", 1, "hello", 101, "peer", false},
      {"other sender", 1, "hello", 100, "peer2", false},
      {"other direction", 2, "hello", 100, "peer", false},
  };
  ASSERT_GT(receive("peer", 1, "hello", 100), 0);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const int64_t id = store_.InsertMessage(c.duplicate ? "dup" : "elsewhere", 1, "LM:TxtMsg",
                                            c.sender, c.content,
                                            nullptr, c.direction, 0, 30, 0, c.sendTime);
    if (c.duplicate) {
      EXPECT_EQ(id, kMessageDuplicate);
    } else {
      EXPECT_GT(id, 0);
      ASSERT_TRUE(store_.Execute("DELETE FROM LMT_MESSAGE WHERE id=" + std::to_string(id)));
    }
  }
  EXPECT_EQ(rows("SELECT COUNT(*) FROM LMT_MESSAGE"), Lines{"1"});
  // A refused duplicate makes no conversation either.
  EXPECT_EQ(rows("SELECT COUNT(*) FROM LMT_CONVERSATION WHERE target_id='dup'"), Lines{"0"});

  // No content: only another message without content matches.
  ASSERT_GT(receive("peer", 1, nullptr, 200), 0);
  EXPECT_EQ(receive("peer", 1, nullptr, 200), kMessageDuplicate);
  EXPECT_GT(receive("peer", 1, "", 200), 0);
  // Two sends of the same text within one millisecond are taken as one.
  EXPECT_GT(send("peer", 1, "twice"), 0);
  EXPECT_EQ(send("peer", 1, "twice"), kMessageDuplicate);
}

TEST_F(StoreMessages, AWriteTheFileRefusesIsAFailureNotADuplicate) {
  ASSERT_TRUE(store_.Execute(
      "CREATE TRIGGER refuse BEFORE INSERT ON LMT_MESSAGE BEGIN SELECT RAISE(ABORT,'disk full'); "
      "END"));
  EXPECT_EQ(receive("peer", 1, "hi", 1), kMessageInsertFailed);
  EXPECT_EQ(send("peer", 1, "out"), kMessageInsertFailed);
  lmsdk::NewMessage m;
  m.target = "peer";
  m.content = "batch";
  m.sendTime = 5;
  EXPECT_EQ(store_.InsertMessages({m, m}), (std::vector<int64_t>{kMessageInsertFailed, kMessageInsertFailed}));
  EXPECT_EQ(rows("SELECT COUNT(*) FROM LMT_CONVERSATION"), Lines{"0"});

  lmsdk::CMessageStore closed;
  EXPECT_EQ(closed.InsertMessage("peer", 1, "LM:TxtMsg", "peer", "x", nullptr, 1, 0, 30, 0, 1),
            kMessageInsertFailed);
}

TEST_F(StoreMessages, ABatchIsStoredTogetherWithOneResultPerMessage) {
  lmsdk::NewMessage a;
  a.target = "peer";
  a.senderId = "peer";
  a.content = "one";
  a.sendTime = 10;
  lmsdk::NewMessage b = a;
  b.content = "two";
  lmsdk::NewMessage mine = a;
  mine.direction = 0;
  mine.sendStatus = 10;
  mine.content = "mine";
  const std::vector<int64_t> ids = store_.InsertMessages({a, b, a, mine});
  ASSERT_EQ(ids.size(), 4u);
  EXPECT_GT(ids[0], 0);
  EXPECT_EQ(ids[1], ids[0] + 1);
  EXPECT_EQ(ids[2], kMessageDuplicate);
  EXPECT_EQ(ids[3], ids[1] + 1);
  EXPECT_EQ(store_.GetUnreadCount("peer", 1), 2);
  // My own message of the batch is believed to be sending.
  EXPECT_EQ(page("peer", 1, ids[3] + 1, 1, "send_status"), Lines{"10"});
}

TEST_F(StoreMessages, ABatchTheFileGivesUpHalfWayReportsExactlyWhatIsStored) {
  // Some failures end the whole transaction inside SQLite (a full file, an I/O
  // error, a trigger's rollback); the rest of the batch must not slip into the
  // file one row at a time while every message is reported failed.
  const struct {
    const char* name;
    std::string setup;
    std::string lift;
  } cases[] = {
      {"a rollback inside the batch",
       "CREATE TRIGGER abandon BEFORE INSERT ON LMT_MESSAGE WHEN NEW.content LIKE 'm02%' "
       "BEGIN SELECT RAISE(ROLLBACK,'abandoned'); END",
       "DROP TRIGGER abandon"},
      {"a full file", "", "PRAGMA max_page_count=1073741823"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string user = std::string("u-") + (c.setup.empty() ? "full" : "rollback");
    ASSERT_TRUE(open(user));
    std::string setup = c.setup;
    if (setup.empty()) {
      const Lines pages = Rows(fileOf(user), "PRAGMA page_count");
      ASSERT_EQ(pages.size(), 1u);
      setup = "PRAGMA max_page_count=" + std::to_string(std::stoll(pages[0]) + 6);
    }
    ASSERT_TRUE(store_.Execute(setup));

    std::vector<lmsdk::NewMessage> batch(12);
    for (size_t i = 0; i < batch.size(); ++i) {
      batch[i].target = "peer";
      batch[i].senderId = "peer";
      batch[i].sendTime = 100 + static_cast<int64_t>(i);
      batch[i].content = (i < 10 ? "m0" : "m") + std::to_string(i) + std::string(3000, 'x');
    }
    // An id is reported for exactly the messages the file holds.
    auto expectReportMatchesFile = [&](const std::vector<int64_t>& ids) {
      Lines reported;
      if (ids.size() != batch.size()) return reported.size();
      for (size_t i = 0; i < ids.size(); ++i) {
        if (ids[i] > 0) reported.push_back(std::to_string(ids[i]) + "|" + batch[i].content->substr(0, 3));
        else EXPECT_EQ(ids[i], kMessageInsertFailed) << "message " << i;
      }
      EXPECT_EQ(Rows(fileOf(user), "SELECT id,substr(content,1,3) FROM LMT_MESSAGE ORDER BY id"),
                reported);
      return reported.size();
    };
    const std::vector<int64_t> failed = store_.InsertMessages(batch);
    EXPECT_EQ(failed.size(), batch.size());
    EXPECT_LT(expectReportMatchesFile(failed), batch.size()) << "the batch never hit the failure";

    // Once the cause is gone the same batch goes in whole.
    ASSERT_TRUE(store_.Execute(c.lift));
    const std::vector<int64_t> retried = store_.InsertMessages(batch);
    size_t stored = 0;
    for (int64_t id : retried) stored += id > 0 || id == kMessageDuplicate;
    EXPECT_EQ(stored, batch.size());
    EXPECT_EQ(Rows(fileOf(user), "SELECT COUNT(*) FROM LMT_MESSAGE"), Lines{"12"});
  }
}

TEST_F(StoreMessages, AMessageWhoseConversationCannotBeMadeIsNotStored) {
  const struct {
    const char* name;
    const char* refusal;
    int32_t category;
  } cases[] = {
      {"its own conversation",
       "BEFORE INSERT ON LMT_CONVERSATION WHEN NEW.target_id='lost'", 1},
      {"the aggregate group conversation",
       "BEFORE INSERT ON LMT_CONVERSATION WHEN NEW.target_id="
       "'2764D3FE-5E9F-43D1-A81E-8751EF3F352C'",
       3},
      {"the aggregate group title", "BEFORE UPDATE OF conversation_title ON LMT_CONVERSATION", 3},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(store_.Execute(std::string("CREATE TRIGGER refuse ") + c.refusal +
                               " BEGIN SELECT RAISE(ABORT,'refused'); END"));
    EXPECT_EQ(receive("lost", c.category, "alone", 1), kMessageInsertFailed);
    EXPECT_EQ(rows("SELECT COUNT(*) FROM LMT_MESSAGE"), Lines{"0"});
    EXPECT_EQ(rows("SELECT COUNT(*) FROM LMT_CONVERSATION"), Lines{"0"});

    // In a batch only that message is left out; its neighbours are stored.
    lmsdk::NewMessage fine;
    fine.target = "fine";
    fine.senderId = "peer";
    fine.content = "one";
    fine.sendTime = 2;
    lmsdk::NewMessage lost = fine;
    lost.target = "lost";
    lost.category = c.category;
    lost.content = "lost";
    lmsdk::NewMessage after = fine;
    after.content = "two";
    const std::vector<int64_t> ids = store_.InsertMessages({fine, lost, after});
    ASSERT_EQ(ids.size(), 3u);
    EXPECT_GT(ids[0], 0);
    EXPECT_EQ(ids[1], kMessageInsertFailed);
    EXPECT_GT(ids[2], 0);
    EXPECT_EQ(rows("SELECT id||target_id||content FROM LMT_MESSAGE ORDER BY id"),
              (Lines{std::to_string(ids[0]) + "fineone", std::to_string(ids[2]) + "finetwo"}));
    EXPECT_EQ(rows("SELECT target_id FROM LMT_CONVERSATION"), Lines{"fine"});

    ASSERT_TRUE(store_.Execute(
        "DROP TRIGGER refuse; DELETE FROM LMT_MESSAGE; DELETE FROM LMT_CONVERSATION"));
  }
}

TEST_F(StoreMessages, ASendingStatusIsBelievedOnlyForSendsOfThisSession) {
  const int64_t sending = send("peer", 1, "a");
  ASSERT_GT(sending, 0);
  ASSERT_TRUE(store_.Execute(
      "INSERT INTO LMT_MESSAGE(target_id,category_id,send_status,content) VALUES('peer',1,10,'stale')"));
  EXPECT_EQ(page("peer", 1, 1000, 10, "send_status"), (Lines{"20", "10"}));

  // Changing the status by hand keeps the belief; the result removes it.
  EXPECT_TRUE(store_.SetSendStatus(sending, 10));
  EXPECT_EQ(page("peer", 1, sending + 1, 1, "send_status"), Lines{"10"});
  EXPECT_TRUE(store_.SetSendResult(sending, 0));
  EXPECT_EQ(page("peer", 1, sending + 1, 1, "send_status"), Lines{"20"});

  const int64_t sent = send("peer", 1, "b");
  EXPECT_TRUE(store_.SetSendResult(sent, 424242));
  EXPECT_EQ(rows("SELECT send_status,send_time FROM LMT_MESSAGE WHERE id=" + std::to_string(sent)),
            Lines{"30|424242"});

  // A lost connection ends every send in progress.
  const int64_t cut = send("peer", 1, "c");
  store_.ResetSendingMessages();
  EXPECT_EQ(rows("SELECT send_status FROM LMT_MESSAGE WHERE id=" + std::to_string(cut)), Lines{"20"});
  EXPECT_TRUE(store_.SetSendStatus(cut, 10));
  EXPECT_EQ(page("peer", 1, cut + 1, 1, "send_status"), Lines{"20"});
}

TEST_F(StoreMessages, PagesGoNewestFirstAndTheFirstPageMarksTheConversationRead) {
  std::vector<int64_t> ids;
  for (int i = 0; i < 5; ++i) ids.push_back(receive("peer", 1, std::to_string(i).c_str(), i + 1));
  ASSERT_GT(receive("other", 1, "x", 99), 0);
  ASSERT_EQ(store_.GetUnreadCount("peer", 1), 5);

  // A later page reads without marking.
  EXPECT_EQ(page("peer", 1, ids[3], 2), (Lines{std::to_string(ids[2]), std::to_string(ids[1])}));
  EXPECT_EQ(store_.GetUnreadCount("peer", 1), 5);

  EXPECT_EQ(page("peer", 1, -1, 2), (Lines{std::to_string(ids[4]), std::to_string(ids[3])}));
  EXPECT_EQ(store_.GetUnreadCount("peer", 1), 0);
  EXPECT_EQ(rows("SELECT DISTINCT read_status FROM LMT_MESSAGE WHERE target_id='peer'"), Lines{"1"});
  EXPECT_EQ(store_.GetUnreadCount("other", 1), 1);

  // A negative count has no limit; an empty conversation is an empty page.
  EXPECT_EQ(page("peer", 1, ids[4], -1).size(), 4u);
  EXPECT_EQ(page("nobody", 1, -1, 20), Lines{});
  CDataBuffer empty;
  EXPECT_TRUE(store_.GetPagedMessage("nobody", 1, -1, 20, empty));
  EXPECT_EQ(empty.Str(), "{\"result\":[]}");
}

TEST_F(StoreMessages, AMessageRowHasItsKeysInOrderWithTheirTypes) {
  const int64_t id = store_.InsertMessage("peer", 1, "LM:TxtMsg", "peer",
                                          "{\"content\":\"a\\nb\"}\t中", "push", 1, 0, 30, 11, 22);
  ASSERT_TRUE(store_.SetTextMessageExtra(id, "extra"));
  CDataBuffer out;
  ASSERT_TRUE(store_.GetPagedMessage("peer", 1, -1, 1, out));
  EXPECT_EQ(out.Str(),
            "{\"result\":[{\"id\":" + std::to_string(id) +
                ",\"content\":\"{\\\"content\\\":\\\"a\\\\nb\\\"}\\t中\",\"push\":\"push\","
                "\"target_id\":\"peer\",\"message_direction\":true,\"read_status\":0,"
                "\"receive_time\":11,\"send_time\":22,\"object_name\":\"LM:TxtMsg\","
                "\"send_status\":30,\"sender_user_id\":\"peer\",\"conversation_category\":1,"
                "\"extra\":\"extra\"}]}");
  EXPECT_EQ(out.Length(), out.Str().size());
}

TEST_F(StoreMessages, TextsHoldingNulAreRefusedWholeNeverCut) {
  auto message = [](std::string target, std::string sender, std::string content) {
    lmsdk::NewMessage m;
    m.target = std::move(target);
    m.objectName = "LM:TxtMsg";
    m.senderId = std::move(sender);
    m.content = std::move(content);
    m.sendTime = 1;
    return m;
  };
  using namespace std::string_literals;
  // A batch as a sync pull brings it: NUL in the target, the sender, the
  // content (twice, to tempt the duplicate check), and one clean message.
  const std::vector<lmsdk::NewMessage> batch = {
      message("alice\0evil"s, "alice", "hi"),
      message("bob", "bob\0evil"s, "hi"),
      message("carol", "carol", "x\0y"s),
      message("carol", "carol", "x\0y"s),
      message("dave", "dave", "clean"),
  };
  const auto ids = store_.InsertMessages(batch);
  ASSERT_EQ(ids.size(), 5u);
  for (size_t i = 0; i < 4; ++i) EXPECT_EQ(ids[i], lmsdk::kMessageRefused) << i;
  EXPECT_GT(ids[4], 0);
  EXPECT_EQ(rows("SELECT target_id,sender_id,content FROM LMT_MESSAGE"), Lines{"dave|dave|clean"});
  EXPECT_EQ(rows("SELECT target_id FROM LMT_CONVERSATION"), Lines{"dave"});
  EXPECT_EQ(store_.GetTotalUnreadCount(), 1);

  lmsdk::StoredUserInfo user;
  user.userId.Set("alice\0evil"s);
  user.name.Set("Alice");
  EXPECT_FALSE(store_.SaveUserInfo("alice", user));
  lmsdk::StoredGroupInfo group;
  group.groupId.Set("g1");
  group.name.Set("name\0hidden"s);
  EXPECT_FALSE(store_.SaveGroupInfo("g1", 3, group));
  EXPECT_EQ(rows("SELECT COUNT(*) FROM LMT_USER"), Lines{"0"});
  EXPECT_EQ(rows("SELECT COUNT(*) FROM LMT_GROUP"), Lines{"0"});
}

TEST_F(StoreMessages, RowsAreValidUtf8WhateverBytesWereStored) {
  using namespace std::string_literals;
  // The JSON writer gets U+FFFD ("\xEF\xBF\xBD") for each ill-formed sequence.
  const std::string fffd = "\xEF\xBF\xBD";
  const struct {
    const char* name;
    std::string stored;
    std::string read;
  } cases[] = {
      {"valid text stays", "中文 ok", "中文 ok"},
      {"stray byte", "a\xFFz", "a" + fffd + "z"},
      {"cut sequence", "a\xE4\xB8", "a" + fffd},
      {"lead without trail", "\xC3(", fffd + "("},
      {"overlong slash", "\xC0\xAF", fffd + fffd},
      {"surrogate", "\xED\xA0\x80", fffd + fffd + fffd},
      {"above U+10FFFF", "\xF4\x90\x80\x80", fffd + fffd + fffd + fffd},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(store_.Execute("DELETE FROM LMT_MESSAGE"));
    ASSERT_GT(store_.InsertMessage("peer", 1, "LM:TxtMsg", "peer", c.stored.c_str(),
                                   c.stored.c_str(), 1, 0, 30, 0, 1),
              0);
    CDataBuffer out;
    ASSERT_TRUE(store_.GetPagedMessage("peer", 1, -1, 1, out));
    rapidjson::Document doc;
    doc.Parse<rapidjson::kParseValidateEncodingFlag>(out.Str().c_str());
    ASSERT_FALSE(doc.HasParseError()) << out.Str();
    EXPECT_EQ(column(out, "content"), Lines{c.read});
    EXPECT_EQ(column(out, "push"), Lines{c.read});
    int32_t types[] = {1};
    ASSERT_TRUE(store_.GetConversationList(types, 1, out));
    doc.Parse<rapidjson::kParseValidateEncodingFlag>(out.Str().c_str());
    EXPECT_FALSE(doc.HasParseError()) << out.Str();
  }
}

TEST_F(StoreMessages, HistoryOfOneObjectNameTakesTheNameAsAValue) {
  ASSERT_GT(receive("peer", 1, "text", 1, "peer", "LM:TxtMsg"), 0);
  const int64_t image = receive("peer", 1, "image", 2, "peer", "LM:ImgMsg");
  ASSERT_GT(receive("peer", 1, "voice", 3, "peer", "LM:VcMsg"), 0);
  CDataBuffer out;
  ASSERT_TRUE(store_.GetHistoryMessages("peer", 1, "LM:ImgMsg", -1, 10, out));
  EXPECT_EQ(column(out, "id"), Lines{std::to_string(image)});
  ASSERT_TRUE(store_.GetHistoryMessages("peer", 1, "LM:ImgMsg') OR ('1'='1", -1, 10, out));
  EXPECT_EQ(out.Str(), "{\"result\":[]}");
  ASSERT_TRUE(store_.GetHistoryMessages("peer", 1, nullptr, -1, 10, out));
  EXPECT_EQ(out.Str(), "{\"result\":[]}");
  EXPECT_EQ(rows("SELECT COUNT(*) FROM LMT_MESSAGE"), Lines{"3"});
}

TEST_F(StoreMessages, UnreadCountsPerConversationPerTypeAndInTotal) {
  const struct {
    const char* target;
    int32_t category;
    int n;
  } received[] = {{"p1", 1, 2}, {"p2", 1, 1}, {"d", 2, 3}, {"g", 3, 4}, {"room", 4, 5}, {"desk", 5, 6}};
  int64_t t = 1;
  for (const auto& r : received) {
    for (int i = 0; i < r.n; ++i) ASSERT_GT(receive(r.target, r.category, "m", t++), 0);
  }
  ASSERT_GT(send("p1", 1, "mine"), 0);

  EXPECT_EQ(store_.GetUnreadCount("p1", 1), 2);
  EXPECT_EQ(store_.GetUnreadCount("p1", 2), 0);
  EXPECT_EQ(store_.GetUnreadCount("room", 4), 0);
  EXPECT_EQ(store_.GetTotalUnreadCount(), 2 + 1 + 3 + 4);
  // A count that needs no more than a number stops there.
  for (const auto& [atMost, expected] :
       std::vector<std::pair<int32_t, int32_t>>{{0, 0}, {4, 4}, {10, 10}, {11, 10}, {-1, 10}}) {
    EXPECT_EQ(store_.GetTotalUnreadCount(atMost), expected) << "at most " << atMost;
  }
  const struct {
    std::vector<int32_t> categories;
    int32_t expected;
  } byType[] = {{{1}, 3}, {{2, 3}, 7}, {{4, 5}, 6}, {{1, 1, 5}, 9}, {{}, 0}};
  for (const auto& c : byType) {
    EXPECT_EQ(store_.GetCateUnreadCount(c.categories.data(), static_cast<int32_t>(c.categories.size())),
              c.expected);
  }
}

// Earlier builds left full unread indexes under other names; a file of theirs
// opens with the current ones in their place and counts the same.
TEST_F(StoreMessages, AFileWithTheUnreadIndexesOfAnEarlierBuildOpensAndCountsAlike) {
  ASSERT_GT(receive("p1", 1, "a", 1), 0);
  ASSERT_GT(receive("p1", 1, "b", 2), 0);
  ASSERT_GT(receive("g", 3, "c", 3), 0);
  ASSERT_GT(send("p1", 1, "mine"), 0);
  ASSERT_TRUE(open("other"));
  storetest::Exec(fileOf("me"),
                  "DROP INDEX LMI_MESSAGE_UNCOUNTED;DROP INDEX LMI_MESSAGE_UNCOUNTED_TYPE;"
                  "CREATE INDEX LMI_MESSAGE_UNREAD ON "
                  "LMT_MESSAGE(target_id,category_id,extra_column1);"
                  "CREATE INDEX LMI_MESSAGE_UNREAD_TYPE ON LMT_MESSAGE(extra_column1,category_id)");
  ASSERT_TRUE(open("me"));

  EXPECT_EQ(rows("SELECT name FROM sqlite_master WHERE type='index' AND name LIKE "
                 "'LMI_MESSAGE_UN%' ORDER BY name"),
            (Lines{"LMI_MESSAGE_UNCOUNTED", "LMI_MESSAGE_UNCOUNTED_TYPE"}));
  EXPECT_EQ(store_.GetUnreadCount("p1", 1), 2);
  EXPECT_EQ(store_.GetTotalUnreadCount(), 3);
  const int32_t groups[] = {3};
  EXPECT_EQ(store_.GetCateUnreadCount(groups, 1), 1);
  page("p1", 1, -1, 10);  // reading the newest page stops the conversation counting
  EXPECT_EQ(store_.GetUnreadCount("p1", 1), 0);
  EXPECT_EQ(store_.GetTotalUnreadCount(), 1);
  ASSERT_GT(receive("p1", 1, "d", 4), 0);
  EXPECT_EQ(store_.GetUnreadCount("p1", 1), 1);
}

TEST_F(StoreMessages, ClearingUnreadKeepsListenedVoiceMessagesListened) {
  const int64_t unread = receive("peer", 1, "unread", 1);
  const int64_t listened = receive("peer", 1, "listened", 2);
  const int64_t read = receive("peer", 1, "read", 3);
  ASSERT_TRUE(store_.SetReadStatus(listened, 2));
  ASSERT_TRUE(store_.SetReadStatus(read, 1));
  ASSERT_TRUE(store_.ClearUnread("peer", 1));
  EXPECT_EQ(rows("SELECT id,read_status,extra_column1 FROM LMT_MESSAGE ORDER BY id"),
            (Lines{std::to_string(unread) + "|1|1", std::to_string(listened) + "|2|1",
                   // Already read by hand: keeps counting until a first page is read.
                   std::to_string(read) + "|1|0"}));
}

TEST_F(StoreMessages, ReadMarkingInStepsEndsAsTheFirstPageDoesNewestFirstAndNeverPastItsBound) {
  // Received and counted, received and listened, my own (never counted, not
  // yet read), then received again; another conversation beside them.
  const int64_t a = receive("peer", 1, "a", 1);
  const int64_t listened = receive("peer", 1, "listened", 2);
  ASSERT_TRUE(store_.SetReadStatus(listened, 2));
  const int64_t own = send("peer", 1, "own");
  const int64_t b = receive("peer", 1, "b", 3);
  const int64_t c = receive("peer", 1, "c", 4);
  const int64_t later = receive("peer", 1, "after the bound", 5);
  ASSERT_GT(receive("other", 1, "elsewhere", 6), 0);
  // "read status|counter" of a, listened, own, b, c and later, in that order.
  auto state = [&] {
    std::string out;
    for (const std::string& row :
         rows("SELECT read_status,extra_column1 FROM LMT_MESSAGE WHERE target_id='peer' "
              "ORDER BY id"))
      out += (out.empty() ? "" : " ") + row;
    return out;
  };
  ASSERT_TRUE(a < listened && listened < own && own < b && b < c && c < later);

  // A page read without marking changes nothing.
  CDataBuffer out;
  ASSERT_TRUE(store_.GetPagedMessage("peer", 1, -1, 20, out, false));
  EXPECT_EQ(column(out, "id").size(), 6u);
  EXPECT_EQ(store_.GetUnreadCount("peer", 1), 5);

  const struct {
    const char* name;
    int32_t marked;  // what the step reports
    const char* state;
  } steps[] = {
      {"the two newest counted ones under the bound", 2, "0|0 2|0 0|1 1|1 1|1 0|0"},
      {"then the older counted ones, listened kept listened", 2, "1|1 2|1 0|1 1|1 1|1 0|0"},
      {"then one not read that no longer counted; fewer than asked: the end", 1,
       "1|1 2|1 1|1 1|1 1|1 0|0"},
      {"nothing left", 0, "1|1 2|1 1|1 1|1 1|1 0|0"},
  };
  for (const auto& s : steps) {
    SCOPED_TRACE(s.name);
    EXPECT_EQ(store_.MarkReadStep("peer", 1, c, 2), s.marked);
    EXPECT_EQ(state(), s.state);
  }
  EXPECT_EQ(store_.GetUnreadCount("peer", 1), 1);
  EXPECT_EQ(store_.GetUnreadCount("other", 1), 1);

  // Past the bound: the rest, as a first page would have marked it.
  EXPECT_EQ(store_.MarkReadStep("peer", 1, later, 100), 1);
  EXPECT_EQ(store_.GetUnreadCount("peer", 1), 0);
  EXPECT_EQ(store_.MarkReadStep("peer", 1, later, 0), -1);
  EXPECT_EQ(store_.MarkReadStep(nullptr, 1, later, 10), -1);
}

TEST_F(StoreMessages, ChangesDeletionAndClearing) {
  const int64_t a = receive("peer", 1, "a", 1);
  const int64_t b = receive("peer", 1, "b", 2);
  const int64_t c = receive("other", 1, "c", 3);
  EXPECT_TRUE(store_.UpdateContent(a, "a2"));
  EXPECT_TRUE(store_.SetTextMessageExtra(a, "it's"));
  EXPECT_EQ(rows("SELECT content,extra_content FROM LMT_MESSAGE WHERE id=" + std::to_string(a)),
            Lines{"a2|it's"});
  // Updates of unknown ids succeed and change nothing.
  EXPECT_TRUE(store_.SetReadStatus(9999, 1));

  EXPECT_TRUE(store_.DeleteMessages(nullptr, 0));
  const int64_t some[] = {b, 9999};
  EXPECT_TRUE(store_.DeleteMessages(some, 2));
  EXPECT_TRUE(store_.ClearMessages("other", 1));
  EXPECT_EQ(rows("SELECT id FROM LMT_MESSAGE"), Lines{std::to_string(a)});
  (void)c;

  // Long id lists are bound in pieces.
  std::vector<int64_t> many;
  for (int i = 0; i < 1200; ++i) many.push_back(receive("bulk", 1, "x", 1000 + i));
  EXPECT_TRUE(store_.DeleteMessages(many.data(), static_cast<int32_t>(many.size())));
  EXPECT_EQ(rows("SELECT COUNT(*) FROM LMT_MESSAGE"), Lines{"1"});
}

TEST_F(StoreMessages, MessagesOfARemovedConversationStopCountingAtTheNextOpen) {
  ASSERT_GT(receive("gone", 1, "a", 1), 0);
  ASSERT_GT(receive("kept", 1, "b", 2), 0);
  storetest::Exec(fileOf("me"), "DELETE FROM LMT_CONVERSATION WHERE target_id='gone'");
  ASSERT_TRUE(open("other"));
  ASSERT_TRUE(open("me"));
  EXPECT_EQ(store_.GetUnreadCount("gone", 1), 0);
  EXPECT_EQ(store_.GetUnreadCount("kept", 1), 1);
}

}  // namespace
