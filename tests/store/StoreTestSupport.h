// Shared pieces of the store tests: a fresh directory per test, a virtual
// clock at a known time, and small raw-SQL readers that look at a store file
// the way another program would.
#pragma once

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "platform/core/Clock.h"
#include "protocol-stack/lmsdk/store/CMessageStore.h"
#include "protocol-stack/lmsdk/store/SqliteConnection.h"
#include "protocol-stack/lmsdk/store/StoreSchema.h"
#include "tests/support/TempDir.h"

namespace storetest {

// 2026-01-01 00:00:00.250 UTC.
inline constexpr int64_t kStartMs = 1767225600250;

inline std::shared_ptr<platform::VirtualClock> UseVirtualClock(int64_t ms = kStartMs) {
  auto clock = std::make_shared<platform::VirtualClock>(
      platform::Clock::WallTime(std::chrono::milliseconds(ms)));
  platform::Clock::setShared(clock);
  return clock;
}

// Every row of `sql` on the file at `path`, each column as text ("NULL" for
// SQL NULL), columns joined by "|".
inline std::vector<std::string> Rows(const std::string& path, const std::string& sql) {
  lmsdk::SqliteConnection db;
  std::vector<std::string> rows;
  if (db.open(path) != SQLITE_OK) return {"<open failed>"};
  lmsdk::SqliteStatement st = db.prepare(sql);
  if (!st.ok()) return {"<prepare failed: " + db.errorMessage() + ">"};
  const int columns = st.columnCount();
  while (st.step() == SQLITE_ROW) {
    std::string row;
    for (int i = 0; i < columns; ++i) {
      if (i > 0) row += "|";
      row += st.isNull(i) ? "NULL" : st.columnText(i);
    }
    rows.push_back(row);
  }
  return rows;
}

// The user's own text to `target`, as it is handed over to be stored and
// sent: still sending, its times filled in by the store.
inline lmsdk::NewMessage OwnText(std::string target, std::string content) {
  lmsdk::NewMessage m;
  m.target = std::move(target);
  m.objectName = "LM:TxtMsg";
  m.content = std::move(content);
  m.direction = 0;
  m.sendStatus = 10;
  return m;
}

// Runs `sql` on the file at `path`; fails the test when it does not work.
inline void Exec(const std::string& path, const std::string& sql) {
  lmsdk::SqliteConnection db;
  ASSERT_EQ(db.open(path), SQLITE_OK);
  ASSERT_EQ(lmsdk::RegisterStoreFunctions(db), SQLITE_OK);
  ASSERT_EQ(db.exec(sql), SQLITE_OK) << db.errorMessage() << " in " << sql;
}

// While it lives, virtual time moves by a busy pause whenever a thread waits
// on the clock: a store's connection that meets another's lock for a moment
// (the log's checkpoint, a reader opening the file) tries again at once
// instead of after the pause's length of the machine's time.
class BusyPausesPass {
 public:
  explicit BusyPausesPass(std::shared_ptr<platform::VirtualClock> clock)
      : clock_(std::move(clock)), mover_([this](std::stop_token stop) {
          while (!stop.stop_requested())
            if (clock_->awaitWaiters(1, std::chrono::milliseconds(1))) clock_->advance(lmsdk::kSqliteBusyPause);
        }) {}

 private:
  std::shared_ptr<platform::VirtualClock> clock_;
  std::jthread mover_;
};

// A test of one store on a virtual clock whose busy pauses pass by
// themselves, unless the fixture moves time itself (busyPausesPass()).
class StoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    clock_ = UseVirtualClock();
    if (busyPausesPass()) busyPauses_.emplace(clock_);
  }
  // False for a fixture whose tests see the busy waits and move time.
  virtual bool busyPausesPass() const { return true; }

  std::string base() const { return dir_.str(); }
  std::string fileOf(const std::string& user) const { return base() + "/" + user + "/storage"; }
  // Makes the user's directory and opens the store for the user.
  bool open(const std::string& user = "me") {
    std::filesystem::create_directories(dir_.path() / user);
    return store_.Open(base().c_str(), user.c_str());
  }

  lmtest::TempDir dir_;
  std::shared_ptr<platform::VirtualClock> clock_;
  std::optional<BusyPausesPass> busyPauses_;  // outlives the store: its end may wait a pause
  lmsdk::CMessageStore store_;
};

// A process forked to write a store until it is killed: `work` runs in the
// child with the write end of a pipe and must never return (it ends in
// _exit or is killed); the parent reads what it reports from `reports`.
struct Writer {
  pid_t pid = -1;
  int reports = -1;
};

inline Writer StartWriter(const std::function<void(int reports)>& work) {
  int fds[2];
  if (pipe(fds) != 0) return {};
  const pid_t child = fork();
  if (child == 0) {
    close(fds[0]);
    work(fds[1]);
    _exit(5);
  }
  close(fds[1]);
  if (child < 0) {
    close(fds[0]);
    return {};
  }
  return {child, fds[0]};
}

// Kills the writer with SIGKILL, waits for it and closes its pipe; fails the
// test when it had ended on its own.
inline void KillWriter(Writer& writer) {
  kill(writer.pid, SIGKILL);
  int status = 0;
  EXPECT_EQ(waitpid(writer.pid, &status, 0), writer.pid);
  EXPECT_TRUE(WIFSIGNALED(status)) << "the writer stopped on its own: " << status;
  close(writer.reports);
  writer = {};
}

}  // namespace storetest
