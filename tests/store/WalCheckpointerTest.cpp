// The checkpoint thread: the writing connection never checkpoints, the log
// is moved into the file beside it, and once the log reaches its bound the
// writers are held back for one checkpoint and the log starts afresh, cut
// back to the bound.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <mutex>
#include <string>

#include "platform/core/Clock.h"
#include "protocol-stack/lmsdk/store/SqliteConnection.h"
#include "protocol-stack/lmsdk/store/WalCheckpointer.h"
#include "tests/support/TempDir.h"

namespace {

using lmsdk::SqliteConnection;
using lmsdk::SqliteStatement;
using lmsdk::WalCheckpointer;

constexpr int kPassivePages = 16;
constexpr int64_t kLimitBytes = 256 * 1024;
constexpr int kRowBytes = 4000;  // about one page a row

int64_t SizeOf(const std::string& path) {
  std::error_code error;
  const auto size = std::filesystem::file_size(path, error);
  return error ? 0 : static_cast<int64_t>(size);
}

// A file in WAL mode with one table, written by `writer`, on the machine's
// clock: the writer and the checkpoint thread race for the log's locks, and a
// lock the writer meets is let go in real time, so its busy pauses run in
// real time as in the app, not on a virtual clock an earlier test of this
// process left as the shared clock.
class WalCheckpointerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::Clock::setShared(std::make_shared<platform::RealClock>());
    ASSERT_EQ(writer_.open(path_), SQLITE_OK);
    ASSERT_EQ(writer_.exec("PRAGMA journal_mode = WAL;PRAGMA synchronous = NORMAL;"
                           "PRAGMA journal_size_limit = " +
                           std::to_string(kLimitBytes) +
                           ";CREATE TABLE t(k INTEGER PRIMARY KEY, b)"),
              SQLITE_OK);
  }
  void TearDown() override { platform::Clock::setShared(earlierClock_); }
  void commitRow() {
    std::lock_guard turn(writing_);
    SqliteStatement st = writer_.prepare("INSERT INTO t(b) VALUES(zeroblob(?))");
    st.bindInt(1, kRowBytes);
    ASSERT_EQ(st.step(), SQLITE_DONE);
  }
  int rowsElsewhere() {
    SqliteConnection reader;
    EXPECT_EQ(reader.open(path_, false), SQLITE_OK);
    SqliteStatement count = reader.prepare("SELECT COUNT(*) FROM t");
    EXPECT_EQ(count.step(), SQLITE_ROW);
    return count.columnInt(0);
  }

  const std::shared_ptr<platform::Clock> earlierClock_ = platform::Clock::shared();
  lmtest::TempDir dir_;
  const std::string path_ = dir_.str() + "/db";
  const std::string wal_ = path_ + "-wal";
  SqliteConnection writer_;
  std::mutex writing_;  // the writers' turn: one commit at a time
};

TEST_F(WalCheckpointerTest, TheLogMovesIntoTheFileBesideAWriterThatNeverCheckpoints) {
  WalCheckpointer checkpointer(writer_.handle(), path_, {}, kPassivePages, kLimitBytes);
  const int64_t fileBefore = SizeOf(path_);
  for (int i = 0; i < kPassivePages * 2; ++i) commitRow();
  checkpointer.AwaitIdle();
  EXPECT_GE(checkpointer.Checkpoints(), 1u);
  EXPECT_GT(SizeOf(path_), fileBefore) << "the file took the log's pages";
  // Without a gate the writer is never held, whatever the log's size.
  for (int i = 0; i < 200; ++i) commitRow();
  checkpointer.Stop();
  EXPECT_EQ(checkpointer.HeldCheckpoints(), 0u);
  EXPECT_EQ(rowsElsewhere(), kPassivePages * 2 + 200);
}

TEST_F(WalCheckpointerTest, AtItsBoundTheLogIsCopiedWithTheWritersHeldAndStartsAfresh) {
  int held = 0;
  WalCheckpointer::Gate gate{[&] {
                               writing_.lock();
                               ++held;
                               return true;
                             },
                             [&] { writing_.unlock(); }};
  // Passive checkpoints never asked for: only the bound moves the log.
  WalCheckpointer checkpointer(writer_.handle(), path_, gate, 1 << 30, kLimitBytes);
  constexpr int kCommits = 400;  // several bounds' worth
  int64_t largestLog = 0;
  for (int i = 0; i < kCommits; ++i) {
    commitRow();
    // Each commit waits for what it asked for, so the bound is met exactly.
    checkpointer.AwaitIdle();
    largestLog = std::max(largestLog, SizeOf(wal_));
  }
  EXPECT_GE(checkpointer.HeldCheckpoints(), 3u);
  EXPECT_EQ(static_cast<uint64_t>(held), checkpointer.HeldCheckpoints());
  // The bound, and the frames of the commit that crossed it.
  EXPECT_LE(largestLog, kLimitBytes + 2 * (4096 + 24));
  EXPECT_GT(largestLog, kLimitBytes / 2);
  checkpointer.Stop();
  EXPECT_EQ(rowsElsewhere(), kCommits);
}

}  // namespace
