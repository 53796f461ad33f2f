// WalCheckpointer: moves a store file's write-ahead log into the file on a
// thread of its own, so that the thread committing never runs a checkpoint
// (nor the fdatasync of the file that ends one), and keeps the log's size
// bounded.
//
// It takes the place of SQLite's automatic checkpoint on the writing
// connection (a WAL hook, which turns the automatic one off). After a commit
// that leaves `passivePages` more frames in the log than the last request
// saw, its thread runs a PASSIVE checkpoint on a connection of its own,
// beside the writer: it copies what the log holds and syncs the file, and
// waits for nobody. Under steady writing a passive checkpoint never catches
// up with the writer, so the log is never restarted; once the log holds
// `limitBytes` or more, the thread first holds the writers back (the gate)
// and then checkpoints, which copies everything: the next write restarts the
// log, and the writer's journal_size_limit (set to `limitBytes` by the caller)
// cuts the file back. The log therefore stays near `limitBytes` at most,
// and writers wait (never sync) for one checkpoint in every `limitBytes`
// written.
//
// Thread safety: the hook runs on the writing connection's thread; the rest
// on the owner's. The gate's functions run on the checkpoint thread.
#pragma once

#include <sqlite3.h>

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

#include "protocol-stack/lmsdk/store/SqliteConnection.h"

namespace lmsdk {

// Frames added to the log that ask for a passive checkpoint (SQLite's
// automatic checkpoint has the same default).
inline constexpr int kCheckpointPages = 1000;
// The log's bound, and the writer's journal_size_limit.
inline constexpr int64_t kWalLimitBytes = 32 * 1024 * 1024;

class WalCheckpointer {
 public:
  // Holds the writers back: returns once no write runs and none will start
  // until `release`; false (and nothing held) when the checkpointer is
  // stopping (`Stop` was called).
  struct Gate {
    std::function<bool()> hold;
    std::function<void()> release;
  };

  // Installs the hook on `writer` (open on the file at `path`, in WAL mode)
  // and starts the thread. `gate` may be empty: the bound is then not kept.
  WalCheckpointer(sqlite3* writer, const std::string& path, Gate gate,
                  int passivePages = kCheckpointPages, int64_t limitBytes = kWalLimitBytes);
  // Stops (see Stop).
  ~WalCheckpointer();
  WalCheckpointer(const WalCheckpointer&) = delete;
  WalCheckpointer& operator=(const WalCheckpointer&) = delete;

  // Removes the hook and ends the thread after the checkpoint it runs; a
  // gate being waited for must give up (its hold returns false) when this
  // is called. Called where the writing connection may be used (its
  // owner's lock held), before it closes.
  void Stop();
  // Returns once nothing is asked for and no checkpoint runs.
  void AwaitIdle();
  // Checkpoints run so far, and how many held the writers back.
  uint64_t Checkpoints();
  uint64_t HeldCheckpoints();

 private:
  enum Wanted : int { kNone = 0, kPassive = 1, kHeld = 2 };
  static int OnCommit(void* self, sqlite3* db, const char* name, int pages);
  void noteCommit(int pages);
  void run();

  sqlite3* const writer_;
  const std::string path_;
  const Gate gate_;
  const int passivePages_;
  int limitPages_ = 0;
  // Frames in the log when a checkpoint was last asked for (writer's thread).
  int askedAt_ = 0;

  std::mutex mutex_;
  // One condition per kind of waiter: a commit's wake-up reaches the thread
  // even while AwaitIdle waits (with one condition, notify_one could wake
  // that caller instead, and the checkpoint asked for would wait for the
  // next commit, with AwaitIdle waiting for it).
  std::condition_variable workChanged_;  // the thread: work asked for, or stop
  std::condition_variable idleChanged_;  // AwaitIdle: idle, or stop
  int wanted_ = kNone;        // GUARDED_BY(mutex_)
  bool running_ = false;      // GUARDED_BY(mutex_)
  bool stopping_ = false;     // GUARDED_BY(mutex_)
  bool hooked_ = true;        // the owner's thread only
  uint64_t checkpoints_ = 0;  // GUARDED_BY(mutex_)
  uint64_t held_ = 0;         // GUARDED_BY(mutex_)
  SqliteConnection connection_;  // the thread's own
  std::thread thread_;
};

}  // namespace lmsdk
