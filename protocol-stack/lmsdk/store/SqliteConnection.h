// SqliteConnection: the owner of one SQLite connection handle, with a small
// cache of prepared statements that hot paths borrow instead of preparing the
// same text again on every call.
//
// Move-only; closing happens when the object goes away (or through close()).
// Every statement prepared or borrowed from it must be gone before it closes.
//
// Thread safety: none; the owner serialises every use (the store lock).
#pragma once

#include <sqlite3.h>

#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "protocol-stack/lmsdk/store/SqliteStatement.h"

namespace lmsdk {

// Prepared statements kept between calls, keyed by their SQL text. An entry
// stays in the cache for good and is marked lent while a statement uses it:
// borrowing and giving back allocate nothing (they run several times per
// stored message). Borrowing a text that is lent already prepares a second,
// uncached copy.
class StatementCache {
 public:
  using Entry = StatementCacheEntry;

  explicit StatementCache(sqlite3* db) : db_(db) {}
  ~StatementCache() { clear(); }
  StatementCache(const StatementCache&) = delete;
  StatementCache& operator=(const StatementCache&) = delete;

  SqliteStatement borrow(std::string_view sql);
  // Finalizes every statement that is not lent.
  void clear();

 private:
  static constexpr size_t kMaxEntries = 64;
  sqlite3* db_;
  // std::map: an entry's address stays put while others come and go.
  std::map<std::string, Entry, std::less<>> entries_;
};

// How long a statement waits for another connection's lock on the same file
// (another store object of the same user, an upgrade, a connection closing
// with its checkpoint) before it fails with SQLITE_BUSY, and the pause
// between its tries. The limit is read on the shared Clock: under a
// VirtualClock a statement fails only once the test has moved time past it.
// The lock is let go in the machine's time, so a pause ends after its length
// in either time: a lock let go while a test holds time still is taken at
// the next try.
inline constexpr std::chrono::milliseconds kSqliteBusyTimeout{5000};
inline constexpr std::chrono::milliseconds kSqliteBusyPause{5};

class SqliteConnection {
 public:
  SqliteConnection() = default;
  ~SqliteConnection();
  SqliteConnection(SqliteConnection&& other) noexcept;
  SqliteConnection& operator=(SqliteConnection&& other) noexcept;
  SqliteConnection(const SqliteConnection&) = delete;
  SqliteConnection& operator=(const SqliteConnection&) = delete;

  // Opens (creating when missing, unless `create` is false) the database at
  // `path`; ":memory:" gives a private in-memory database. Statements of the
  // connection wait up to kSqliteBusyTimeout for a lock that another
  // connection holds. REQUIRES:
  // !isOpen(). On failure no handle is held and errorMessage() tells why.
  // Returns the SQLite result code.
  [[nodiscard]] int open(const std::string& path, bool create = true);
  // Opens the existing database at `path` for reading only (another
  // process's file: nothing is written to it, and a missing file is not
  // made). Otherwise as open().
  [[nodiscard]] int openReadOnly(const std::string& path);
  // Closes the handle. On failure (statements still alive) the handle stays.
  [[nodiscard]] int close();
  bool isOpen() const { return db_ != nullptr; }
  sqlite3* handle() const { return db_; }

  // Runs every statement of `sql` (several may be joined by ";").
  [[nodiscard]] int exec(const std::string& sql);
  // Runs the one statement `sql` (no parameters, no rows wanted) through
  // the statement cache: what runs on every commit is parsed once. Returns
  // SQLITE_OK or the failure's code.
  [[nodiscard]] int run(std::string_view sql);
  // A fresh statement, finalized when it goes away.
  SqliteStatement prepare(std::string_view sql);
  // A statement borrowed from the cache; given back when it goes away.
  SqliteStatement cached(std::string_view sql);

  // The message of the last failure on this connection, or of the last
  // failed open.
  std::string errorMessage() const;
  int64_t lastInsertRowId() const;
  // True while a transaction is open on this connection.
  bool inTransaction() const;

 private:
  // When the current wait for a lock began (its first try), on the shared
  // Clock's steady time.
  struct BusyWait {
    std::chrono::steady_clock::time_point since{};
  };
  static int onBusy(void* wait, int attempt);
  int openWith(const std::string& path, int flags);

  sqlite3* db_ = nullptr;
  std::unique_ptr<StatementCache> cache_;
  std::unique_ptr<BusyWait> busy_;  // the busy handler's state; stable address
  std::string openError_;
};

}  // namespace lmsdk
