// The SQLite handle owners: typed binds and reads, failed binds, the statement
// cache, and transactions with their savepoints.
#include <gtest/gtest.h>

#include <limits>
#include <type_traits>

#include "protocol-stack/lmsdk/store/SqliteConnection.h"
#include "protocol-stack/lmsdk/store/SqliteTransaction.h"
#include "tests/store/StoreTestSupport.h"

namespace {

using lmsdk::SqliteConnection;
using lmsdk::SqliteStatement;
using lmsdk::SqliteTransaction;

// None of the three handles can be copied, so each has a single owner. Moving a statement cannot
// throw, and the tests below move statements.
static_assert(!std::is_copy_constructible_v<SqliteStatement>);
static_assert(!std::is_copy_constructible_v<SqliteConnection>);
static_assert(!std::is_copy_constructible_v<SqliteTransaction>);
static_assert(std::is_nothrow_move_constructible_v<SqliteStatement>);

class SqliteWrapper : public ::testing::Test {
 protected:
  void SetUp() override {
    // Each test gets a fresh file in its own temporary directory. k is an INTEGER PRIMARY KEY, so
    // it is the row id that lastInsertRowId returns.
    path_ = dir_.str() + "/db";
    ASSERT_EQ(db_.open(path_), SQLITE_OK);
    ASSERT_EQ(db_.exec("CREATE TABLE t(k INTEGER PRIMARY KEY, txt TEXT, n INTEGER)"), SQLITE_OK);
  }
  // This uses EXPECT rather than ASSERT because gtest's ASSERT macros only work in functions
  // returning void.
  int count() {
    SqliteStatement st = db_.prepare("SELECT COUNT(*) FROM t");
    EXPECT_EQ(st.step(), SQLITE_ROW);
    return st.columnInt(0);
  }

  lmtest::TempDir dir_;
  std::string path_;
  SqliteConnection db_;
};

TEST_F(SqliteWrapper, ValuesComeBackWithTheirTypes) {
  struct Case {
    std::string text;
    bool nullText;
    int64_t number;
  };
  // The cases cover an embedded NUL (all 8 bytes kept when bound through a string_view with its
  // length), both int64 limits, non-ASCII text with quotes, and a null pointer. The null pointer
  // binds SQL NULL and reads back as isNull with an empty text.
  const Case cases[] = {
      {"plain", false, 0},
      {std::string("with\0nul", 8), false, std::numeric_limits<int64_t>::max()},
      {"中文 and \"quotes\"", false, std::numeric_limits<int64_t>::min()},
      {"", true, -1},
  };
  for (const Case& c : cases) {
    SqliteStatement insert = db_.prepare("INSERT INTO t(txt,n) VALUES(?,?)");
    if (c.nullText) {
      insert.bindText(1, static_cast<const char*>(nullptr));
    } else {
      insert.bindText(1, std::string_view(c.text));
    }
    insert.bindInt64(2, c.number);
    ASSERT_EQ(insert.step(), SQLITE_DONE);
    SqliteStatement read = db_.prepare("SELECT txt,n FROM t WHERE k = ?");
    read.bindInt64(1, db_.lastInsertRowId());
    ASSERT_EQ(read.step(), SQLITE_ROW);
    EXPECT_EQ(read.isNull(0), c.nullText);
    EXPECT_EQ(read.columnText(0), c.nullText ? "" : c.text);
    EXPECT_EQ(read.columnInt64(1), c.number);
  }
}

TEST_F(SqliteWrapper, AFailedBindStopsTheStatementFromRunning) {
  SqliteStatement insert = db_.prepare("INSERT INTO t(txt,n) VALUES(?,?)");
  insert.bindText(1, "a");
  // Binding parameter 3 of a two-parameter statement fails. The failure is kept, so step returns
  // SQLITE_RANGE without inserting, as the count of 0 shows.
  insert.bindInt(3, 7);  // no such parameter
  EXPECT_EQ(insert.step(), SQLITE_RANGE);
  EXPECT_EQ(count(), 0);
}

TEST_F(SqliteWrapper, APreparationFailureIsAStatusNotACrash) {
  // A bad query still yields a statement object, which reports SQLITE_ERROR. Binds on it are
  // ignored, step never gives a row, and a move carries the failed state along.
  SqliteStatement st = db_.prepare("SELECT nothing FROM nowhere");
  EXPECT_FALSE(st.ok());
  EXPECT_EQ(st.status(), SQLITE_ERROR);
  st.bindText(1, "ignored");
  EXPECT_NE(st.step(), SQLITE_ROW);
  SqliteStatement moved = std::move(st);
  EXPECT_FALSE(moved.ok());
}

TEST_F(SqliteWrapper, ABorrowedStatementComesBackClean) {
  ASSERT_EQ(db_.exec("INSERT INTO t(txt,n) VALUES('a',1),('b',2),('c',3)"), SQLITE_OK);
  const char* sql = "SELECT COUNT(*) FROM t WHERE txt = ? OR ? IS NULL";
  {
    // cached lends a prepared statement for this sql text. When the borrowed object ends, the
    // cache resets the statement and clears its bindings.
    SqliteStatement st = db_.cached(sql);
    st.bindText(1, "a");
    st.bindText(2, "x");
    ASSERT_EQ(st.step(), SQLITE_ROW);
    EXPECT_EQ(st.columnInt(0), 1);
    // Left mid-way: the cache must reset it.
  }
  {
    // Bindings were cleared: both parameters are NULL now, so every row counts.
    SqliteStatement again = db_.cached(sql);
    // A second borrow of the same text while the first is still held gets a separate statement
    // with its own bindings.
    SqliteStatement twin = db_.cached(sql);  // in use at the same time
    ASSERT_EQ(again.step(), SQLITE_ROW);
    EXPECT_EQ(again.columnInt(0), 3);
    twin.bindText(1, "b");
    twin.bindText(2, "x");
    ASSERT_EQ(twin.step(), SQLITE_ROW);
    EXPECT_EQ(twin.columnInt(0), 1);
  }
  // close succeeds once the borrowed statements have ended, so cached statements do not keep it
  // busy.
  EXPECT_EQ(db_.close(), SQLITE_OK);
}

TEST_F(SqliteWrapper, AClosingConnectionWaitsForItsStatements) {
  SqliteStatement open = db_.prepare("SELECT 1");
  // A live statement makes close return SQLITE_BUSY and leaves the connection open. Assigning an
  // empty statement releases it.
  EXPECT_EQ(db_.close(), SQLITE_BUSY);
  EXPECT_TRUE(db_.isOpen());
  open = SqliteStatement();
  EXPECT_EQ(db_.close(), SQLITE_OK);
  EXPECT_FALSE(db_.isOpen());
}

TEST_F(SqliteWrapper, TransactionsCommitOrLeaveNoTrace) {
  {
    // A transaction that goes out of scope without commit rolls back, and afterwards the
    // connection reports no open transaction.
    SqliteTransaction dropped(db_);
    ASSERT_TRUE(dropped.ok());
    ASSERT_EQ(db_.exec("INSERT INTO t(txt) VALUES('lost')"), SQLITE_OK);
  }
  EXPECT_EQ(count(), 0);
  EXPECT_FALSE(db_.inTransaction());

  {
    SqliteTransaction outer(db_);
    ASSERT_EQ(db_.exec("INSERT INTO t(txt) VALUES('kept')"), SQLITE_OK);
    {
      // A nested transaction acts as a savepoint. Its work is undone at scope end unless it
      // commits, and its commit makes nothing visible until the outer transaction commits.
      SqliteTransaction inner(db_);
      ASSERT_TRUE(inner.ok());
      ASSERT_EQ(db_.exec("INSERT INTO t(txt) VALUES('inner lost')"), SQLITE_OK);
    }
    {
      SqliteTransaction inner(db_);
      ASSERT_EQ(db_.exec("INSERT INTO t(txt) VALUES('inner kept')"), SQLITE_OK);
      ASSERT_EQ(inner.commit(), SQLITE_OK);
    }
    // Nothing is visible to another connection before the outer commit.
    EXPECT_TRUE(storetest::Rows(path_, "SELECT txt FROM t").empty());
    ASSERT_EQ(outer.commit(), SQLITE_OK);
  }
  // Read through a separate connection after the outer commit, only the two kept rows remain, in
  // insert order.
  EXPECT_EQ(storetest::Rows(path_, "SELECT txt FROM t ORDER BY k"),
            (std::vector<std::string>{"kept", "inner kept"}));
}

}  // namespace
