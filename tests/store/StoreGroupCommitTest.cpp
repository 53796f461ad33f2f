// Group commit: writes of the send path join one transaction that the owner
// commits; this store reads them at once, another connection after the
// commit, and a full group commits by itself.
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
};

TEST_F(StoreGroupCommitTest, WritesWaitForTheCommitElsewhereButNotHere) {
  ASSERT_TRUE(open());
  store_.SetGroupCommit(true);
  int64_t id = send(1);
  ASSERT_GT(id, 0);
  ASSERT_TRUE(store_.SetSendResult(id, 1700000000000));
  EXPECT_EQ(store_.GetUnreadCount("u2", 1), 0);
  lmsdk::CDataBuffer rows;
  ASSERT_TRUE(store_.GetPagedMessage("u2", 1, -1, 10, rows));
  EXPECT_NE(rows.Str().find("1700000000000"), std::string::npos) << "this store reads it at once";
  EXPECT_EQ(countElsewhere(), "0") << "another connection waits for the commit";
  store_.CommitPending();
  EXPECT_EQ(countElsewhere(), "1");
  EXPECT_EQ(storetest::Rows(fileOf("me"), "SELECT send_status FROM LMT_MESSAGE"),
            (std::vector<std::string>{"30"}));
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

}  // namespace
