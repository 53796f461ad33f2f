// The store connections' write-ahead log: whatever the transactions do (large
// ones, ones that spill pages to the log before they end, ones rolled back
// after spilling) another program reading the file sees exactly what was
// committed, and the file stays whole.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <string>

#include "protocol-stack/lmsdk/store/SqliteConnection.h"
#include "tests/support/TempDir.h"

namespace {

using lmsdk::SqliteConnection;
using lmsdk::SqliteStatement;

// One query's first column, through the default VFS: how another program
// reads the file.
std::string ReadElsewhere(const std::string& path, const std::string& sql) {
  sqlite3* db = nullptr;
  std::string out = "<open failed>";
  if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
    sqlite3_stmt* st = nullptr;
    out = "<no row>";
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr) == SQLITE_OK &&
        sqlite3_step(st) == SQLITE_ROW) {
      out = reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
    }
    sqlite3_finalize(st);
  }
  sqlite3_close(db);
  return out;
}

class StoreLogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A small cache, so that large transactions spill pages to the log
    // before they commit.
    ASSERT_EQ(db_.open(path_), SQLITE_OK);
    ASSERT_EQ(db_.exec("PRAGMA journal_mode = WAL;PRAGMA synchronous = NORMAL;"
                       "PRAGMA cache_size = 20;CREATE TABLE t(k INTEGER PRIMARY KEY, b BLOB)"),
              SQLITE_OK);
  }
  void insert(int rows, int bytes) {
    SqliteStatement st = db_.prepare("INSERT INTO t(b) VALUES(randomblob(?))");
    for (int i = 0; i < rows; ++i) {
      st.bindInt(1, bytes);
      ASSERT_EQ(st.step(), SQLITE_DONE) << db_.errorMessage();
      st.reset();
    }
  }
  std::string seenElsewhere() {
    return ReadElsewhere(path_, "SELECT COUNT(*) || ' rows ' || TOTAL(LENGTH(b)) FROM t");
  }

  lmtest::TempDir dir_;
  const std::string path_ = dir_.str() + "/db";
  SqliteConnection db_;
};

TEST_F(StoreLogTest, AnotherProgramSeesExactlyWhatWasCommitted) {
  struct Step {
    const char* what;
    int rows;
    int bytes;
    bool commit;
    const char* seen;
  };
  const Step steps[] = {
      {"one small row", 1, 100, true, "1 rows 100.0"},
      // Over 128 KiB in one commit.
      {"3 MiB in one commit", 48, 64 * 1024, true, "49 rows 3145828.0"},
      {"a spilled transaction rolled back", 40, 64 * 1024, false, "49 rows 3145828.0"},
      // Its log frames go where the rolled-back ones were.
      {"a small commit after it", 2, 50, true, "51 rows 3145928.0"},
      {"a spilled transaction committed", 40, 64 * 1024, true, "91 rows 5767368.0"},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    ASSERT_EQ(db_.exec("BEGIN"), SQLITE_OK);
    insert(step.rows, step.bytes);
    // Rows written again within the transaction: pages already in the log.
    ASSERT_EQ(db_.exec("UPDATE t SET b = b WHERE k % 7 = 0"), SQLITE_OK);
    ASSERT_EQ(db_.exec(step.commit ? "COMMIT" : "ROLLBACK"), SQLITE_OK) << db_.errorMessage();
    EXPECT_EQ(seenElsewhere(), step.seen);
  }
  EXPECT_EQ(ReadElsewhere(path_, "PRAGMA integrity_check"), "ok");
  ASSERT_EQ(db_.close(), SQLITE_OK);
  EXPECT_EQ(seenElsewhere(), "91 rows 5767368.0") << "after the writer closed";
  EXPECT_EQ(ReadElsewhere(path_, "PRAGMA integrity_check"), "ok");
}

// A transaction that spills and is rolled back leaves frames in the log; the
// next commit writes its frames over them. When that commit is a single
// frame (page 1, reloaded from the database file by the rollback), another
// connection (the checkpoint's included) still reads it.
TEST_F(StoreLogTest, AOnePageCommitOverRolledBackFramesIsReadElsewhere) {
  ASSERT_EQ(db_.exec("PRAGMA wal_checkpoint(PASSIVE)"), SQLITE_OK);
  insert(1, 10);  // the log starts again; page 1 is only in the database file
  ASSERT_EQ(db_.exec("BEGIN"), SQLITE_OK);
  insert(40, 64 * 1024);
  ASSERT_EQ(db_.exec("ROLLBACK"), SQLITE_OK);
  ASSERT_EQ(db_.exec("PRAGMA user_version = 7"), SQLITE_OK) << db_.errorMessage();
  EXPECT_EQ(ReadElsewhere(path_, "PRAGMA user_version"), "7");
  EXPECT_EQ(ReadElsewhere(path_, "PRAGMA integrity_check"), "ok");
}

}  // namespace
