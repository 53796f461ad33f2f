#include "protocol-stack/lmsdk/store/WalCheckpointer.h"

#include <utility>

#include "protocol-stack/lmsdk/VerboseLog.h"

namespace lmsdk {

namespace {
// Bytes of a log frame's header, in front of its page.
constexpr int64_t kLogFrameHeaderBytes = 24;
}  // namespace

WalCheckpointer::WalCheckpointer(sqlite3* writer, const std::string& path, Gate gate,
                                 int passivePages, int64_t limitBytes)
    : writer_(writer), path_(path), gate_(std::move(gate)), passivePages_(passivePages) {
  int64_t pageBytes = 4096;
  sqlite3_stmt* st = nullptr;
  if (sqlite3_prepare_v2(writer_, "PRAGMA page_size", -1, &st, nullptr) == SQLITE_OK &&
      sqlite3_step(st) == SQLITE_ROW) {
    pageBytes = sqlite3_column_int64(st, 0);
  }
  sqlite3_finalize(st);
  if (gate_.hold && gate_.release)
    limitPages_ = static_cast<int>(limitBytes / (pageBytes + kLogFrameHeaderBytes));
  // A connection that has read nothing has not opened the log yet, and its
  // checkpoints would do nothing: it reads the schema once.
  if (connection_.open(path_, false) != SQLITE_OK ||
      connection_.exec("SELECT count(*) FROM sqlite_master") != SQLITE_OK) {
    LogLine(__LINE__, "SQLITE:checkpoint connection not opened: %s\n",
            connection_.errorMessage().c_str());
  }
  sqlite3_wal_hook(writer_, &WalCheckpointer::OnCommit, this);
  thread_ = std::thread([this] { run(); });
}

WalCheckpointer::~WalCheckpointer() { Stop(); }

void WalCheckpointer::Stop() {
  // No automatic checkpoint comes back: closing the last connection
  // checkpoints what is left.
  if (std::exchange(hooked_, false)) sqlite3_wal_hook(writer_, nullptr, nullptr);
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  workChanged_.notify_all();
  idleChanged_.notify_all();
  if (thread_.joinable()) thread_.join();
}

int WalCheckpointer::OnCommit(void* self, sqlite3*, const char*, int pages) {
  static_cast<WalCheckpointer*>(self)->noteCommit(pages);
  return SQLITE_OK;
}

void WalCheckpointer::noteCommit(int pages) {
  if (pages < askedAt_) askedAt_ = 0;  // the log was restarted
  int want = kNone;
  if (limitPages_ > 0 && pages >= limitPages_) {
    want = kHeld;
  } else if (pages - askedAt_ >= passivePages_) {
    want = kPassive;
  }
  if (want == kNone) return;
  askedAt_ = pages;
  {
    std::lock_guard lock(mutex_);
    if (want <= wanted_) return;
    wanted_ = want;
  }
  workChanged_.notify_one();
}

void WalCheckpointer::run() {
  std::unique_lock lock(mutex_);
  for (;;) {
    workChanged_.wait(lock, [&] { return stopping_ || wanted_ != kNone; });
    if (stopping_) return;
    const int want = std::exchange(wanted_, kNone);
    running_ = true;
    lock.unlock();
    // Held: no commit runs, so the checkpoint copies the whole log and the
    // next write starts it afresh.
    const bool held = want == kHeld && gate_.hold();
    bool ran = false;
    if ((want != kHeld || held) && connection_.isOpen()) {
      int logFrames = 0;
      int copied = 0;
      const int rc = sqlite3_wal_checkpoint_v2(connection_.handle(), nullptr,
                                               SQLITE_CHECKPOINT_PASSIVE, &logFrames, &copied);
      ran = rc == SQLITE_OK;
      if (!ran) LogLine(__LINE__, "SQLITE:checkpoint failed: %d\n", rc);
    }
    if (held) gate_.release();
    lock.lock();
    running_ = false;
    if (ran) ++checkpoints_;
    if (ran && held) ++held_;
    idleChanged_.notify_all();
  }
}

void WalCheckpointer::AwaitIdle() {
  std::unique_lock lock(mutex_);
  idleChanged_.wait(lock, [&] { return stopping_ || (wanted_ == kNone && !running_); });
}

uint64_t WalCheckpointer::Checkpoints() {
  std::lock_guard lock(mutex_);
  return checkpoints_;
}

uint64_t WalCheckpointer::HeldCheckpoints() {
  std::lock_guard lock(mutex_);
  return held_;
}

}  // namespace lmsdk
