// Group commit: writes of the send path join one transaction that the owner
// commits; this store reads them at once, another connection after the
// commit, and a full group commits by itself. A write the full file refuses
// fails alone: the group's earlier writes survive under their ids.
#include <gtest/gtest.h>

#include "tests/store/StoreTestSupport.h"

namespace {

class StoreGroupCommitTest : public storetest::StoreTest {
 protected:
  int64_t send(int i) {
    std::string content = "{\"n\":" + std::to_string(i) + "}";
    return store_.InsertMessage("u2", 1, "LM:TxtMsg", "me", content.c_str(), nullptr, 0, 1, 10, 0,
                                0);
  }
  std::string countElsewhere() {
    return storetest::Rows(fileOf("me"), "SELECT COUNT(*) FROM LMT_MESSAGE").at(0);
  }
  std::vector<std::string> rowsElsewhere(const std::string& sql) {
    return storetest::Rows(fileOf("me"), sql);
  }
};

TEST_F(StoreGroupCommitTest, WritesWaitForTheCommitElsewhereButNotHere) {
  ASSERT_TRUE(open());
  store_.SetGroupCommit(true);
  int64_t id = send(1);
  ASSERT_GT(id, 0);
  ASSERT_TRUE(store_.SetSendResult(id, 1700000000000));
  EXPECT_EQ(store_.GetUnreadCount("u2", 1), 0);
  lmsdk::CDataBuffer rows;
  ASSERT_TRUE(store_.GetConversation("u2", 1, rows));
  EXPECT_NE(rows.Str().find("1700000000000"), std::string::npos) << "this store reads it at once";
  EXPECT_EQ(countElsewhere(), "0") << "another connection waits for the commit";
  store_.CommitPending();
  EXPECT_EQ(countElsewhere(), "1");
  EXPECT_EQ(storetest::Rows(fileOf("me"), "SELECT send_status FROM LMT_MESSAGE"),
            (std::vector<std::string>{"30"}));

  // An operation that writes outside the group (reading the first page marks
  // the conversation read) commits the group first.
  ASSERT_GT(send(2), 0);
  ASSERT_TRUE(store_.GetPagedMessage("u2", 1, -1, 10, rows));
  EXPECT_EQ(countElsewhere(), "2");
}

TEST_F(StoreGroupCommitTest, AFullGroupACloseAndTurningItOffCommit) {
  ASSERT_TRUE(open());
  store_.SetGroupCommit(true);
  for (int i = 0; i < lmsdk::kGroupCommitWrites; ++i) ASSERT_GT(send(i), 0);
  EXPECT_EQ(countElsewhere(), std::to_string(lmsdk::kGroupCommitWrites));
  send(-1);
  EXPECT_EQ(countElsewhere(), std::to_string(lmsdk::kGroupCommitWrites));
  store_.SetGroupCommit(false);
  EXPECT_EQ(countElsewhere(), std::to_string(lmsdk::kGroupCommitWrites + 1));
  send(-2);
  EXPECT_EQ(countElsewhere(), std::to_string(lmsdk::kGroupCommitWrites + 2)) << "off: each alone";

  store_.SetGroupCommit(true);
  send(-3);
  ASSERT_TRUE(open("other"));  // a change of user commits the group first
  EXPECT_EQ(countElsewhere(), std::to_string(lmsdk::kGroupCommitWrites + 3));
}

TEST_F(StoreGroupCommitTest, AWriteTheFullFileRefusesFailsAloneAndNoIdIsGivenTwice) {
  ASSERT_TRUE(open());
  // The file may grow by a few pages only: a group of large messages fills
  // them, and the write that needs one more page fails. SQLite then gives up
  // the group's whole transaction.
  int64_t pages = std::stoll(rowsElsewhere("PRAGMA page_count").at(0));
  ASSERT_TRUE(store_.Execute("PRAGMA max_page_count = " + std::to_string(pages + 12)));
  store_.SetGroupCommit(true);

  const std::string padding(1500, 'x');
  auto content = [&](int i) { return "{\"n\":" + std::to_string(i) + ",\"p\":\"" + padding + "\"}"; };
  std::vector<std::string> expected;  // id|content|send_status of every write reported done
  int64_t lastId = 0;
  int64_t failedAt = -1;
  for (int i = 0; i < 200 && failedAt < 0; ++i) {
    int64_t id = store_.InsertMessage("u2", 1, "LM:TxtMsg", "me", content(i).c_str(), nullptr, 0,
                                      1, 10, 0, 0);
    if (id < 1) {
      EXPECT_EQ(id, lmsdk::kMessageInsertFailed);
      failedAt = i;
      break;
    }
    EXPECT_GT(id, lastId);
    lastId = id;
    // Every other message is marked sent, as its acknowledgement would.
    bool sent = i % 2 == 0;
    if (sent) {
      ASSERT_TRUE(store_.SetSendResult(id, 1700000000000 + i));
    }
    expected.push_back(std::to_string(id) + "|" + content(i) + "|" + (sent ? "30" : "10"));
    if (i == 3) {
      // A pushed message and the sync time it brings join the group too.
      lmsdk::NewMessage pushed;
      pushed.target = "u3";
      pushed.objectName = "LM:TxtMsg";
      pushed.senderId = "u3";
      pushed.content = "{\"pushed\":1}";
      pushed.sendTime = 1700000000500;
      auto ids = store_.InsertMessages({pushed});
      ASSERT_EQ(ids.size(), 1u);
      ASSERT_GT(ids[0], lastId);
      lastId = ids[0];
      expected.push_back(std::to_string(ids[0]) + "|{\"pushed\":1}|30");
      ASSERT_TRUE(store_.SetSyncTime(1700000000500));
    }
  }
  ASSERT_GT(failedAt, 4) << "the file never filled up";
  ASSERT_LT(failedAt, lmsdk::kGroupCommitWrites) << "the failure came inside one group";

  // This store still reads every write it reported done.
  EXPECT_EQ(store_.GetUnreadCount("u3", 1), 1);
  int64_t syncTime = 0;
  ASSERT_TRUE(store_.GetSyncTime(syncTime));
  EXPECT_EQ(syncTime, 1700000000500);

  // Room again: the next message opens a new group and takes an id past
  // every earlier one.
  ASSERT_TRUE(store_.Execute("PRAGMA max_page_count = 1000000"));
  int64_t next = store_.InsertMessage("u2", 1, "LM:TxtMsg", "me", "{\"after\":1}", nullptr, 0, 1,
                                      10, 0, 0);
  EXPECT_GT(next, lastId) << "an id handed out before is given again";
  EXPECT_EQ(countElsewhere(), std::to_string(expected.size())) << "the new group is still open";
  store_.CommitPending();
  expected.push_back(std::to_string(next) + "|{\"after\":1}|10");
  EXPECT_EQ(rowsElsewhere("SELECT id, content, send_status FROM LMT_MESSAGE ORDER BY id"),
            expected);
  EXPECT_EQ(rowsElsewhere("SELECT sync_time FROM LMT_SYNC"),
            (std::vector<std::string>{"1700000000500"}));
}

}  // namespace
