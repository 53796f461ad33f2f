/*
 * Owns one SQLite handle together with its statement cache and busy-wait state, which open creates
 * and close or destruction drop. Statements come either freshly prepared, finalized by their own
 * release, or borrowed from the cache, which lends each cached handle to one user at a time and
 * takes it back when that user releases it. The busy state sits on the heap so the pointer given
 * to the busy handler stays valid across moves of the connection. Cached statements are finalized
 * before the handle closes because sqlite3_close fails while any statement is alive.
 */
#include "protocol-stack/lmsdk/store/SqliteConnection.h"

#include <algorithm>
#include <utility>

#include "platform/core/Clock.h"

namespace lmsdk {

// Returning 0 ends the wait and the statement fails with SQLITE_BUSY; returning 1 asks SQLite to
// try again. Example: with since at t, a call at t+4998 ms pauses until min(t+5003, t+5000), which
// is t+5000, and the next call gives up.
int SqliteConnection::onBusy(void* wait, int attempt) {
  auto* state = static_cast<BusyWait*>(wait);
  auto clock = platform::Clock::shared();
  const auto now = clock->now();
  // SQLite numbers the tries of one wait from 0, so the first try starts a new wait.
  if (attempt == 0) state->since = now;
  const auto giveUp = state->since + kSqliteBusyTimeout;
  if (now >= giveUp) return 0;
  clock->pauseUntil(std::min<platform::Clock::TimePoint>(now + kSqliteBusyPause, giveUp));
  return 1;
}

SqliteStatement StatementCache::borrow(std::string_view sql) {
  auto it = entries_.find(sql);
  if (it != entries_.end() && !it->second.lent) {
    it->second.lent = true;
    return SqliteStatement(&it->second);
  }
  SqliteStatement fresh(db_, sql);
  // An uncached statement is returned when preparing failed, when this text is already lent, or
  // when the cache holds 64 entries; it finalizes itself when released.
  if (!fresh.ok() || it != entries_.end() || entries_.size() >= kMaxEntries) return fresh;
  // Keep the freshly prepared handle: it comes back here when the statement ends.
  Entry& entry = entries_.emplace(std::string(sql), Entry{}).first->second;
  // Taking the handle out of the fresh statement keeps it from being finalized when that statement
  // goes away; the cache entry owns it from here on.
  entry.stmt = std::exchange(fresh.stmt_, nullptr);
  entry.lent = true;
  return SqliteStatement(&entry);
}

void StatementCache::clear() {
  // A statement still lent keeps its handle (closing then fails as busy, the
  // handle stays) instead of being finalized under its user.
  for (auto it = entries_.begin(); it != entries_.end();) {
    if (it->second.lent) {
      ++it;
      continue;
    }
    sqlite3_finalize(it->second.stmt);
    it = entries_.erase(it);
  }
}

SqliteConnection::~SqliteConnection() {
  // Dropping the cache first finalizes the statements it holds; sqlite3_close_v2 then closes at
  // once, or defers closing while a statement is still alive.
  cache_.reset();
  if (db_ != nullptr) sqlite3_close_v2(db_);
}

// Moving busy_ moves only the pointer, so the address registered with sqlite3_busy_handler still
// names the same state.
SqliteConnection::SqliteConnection(SqliteConnection&& other) noexcept
    : db_(std::exchange(other.db_, nullptr)),
      cache_(std::move(other.cache_)),
      busy_(std::move(other.busy_)),
      openError_(std::move(other.openError_)) {}

SqliteConnection& SqliteConnection::operator=(SqliteConnection&& other) noexcept {
  if (this != &other) {
    cache_.reset();
    if (db_ != nullptr) sqlite3_close_v2(db_);
    db_ = std::exchange(other.db_, nullptr);
    cache_ = std::move(other.cache_);
    busy_ = std::move(other.busy_);
    openError_ = std::move(other.openError_);
  }
  return *this;
}

int SqliteConnection::open(const std::string& path, bool create) {
  return openWith(path, SQLITE_OPEN_READWRITE | (create ? SQLITE_OPEN_CREATE : 0));
}

int SqliteConnection::openReadOnly(const std::string& path) { return openWith(path, SQLITE_OPEN_READONLY); }

int SqliteConnection::openWith(const std::string& path, int flags) {
  if (db_ != nullptr) return SQLITE_MISUSE;
  sqlite3* db = nullptr;
  // No SQLite mutex per call: the owner serialises every use already. The
  // process's default VFS: what SQLite writes, and in which order, is its own.
  int rc = sqlite3_open_v2(path.c_str(), &db, flags | SQLITE_OPEN_NOMUTEX, nullptr);
  if (rc != SQLITE_OK) {
    openError_ = db != nullptr ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
    // sqlite3_open_v2 can return a handle even when it fails, and that handle must be closed;
    // closing a null handle does nothing.
    sqlite3_close(db);
    return rc;
  }
  openError_.clear();
  db_ = db;
  cache_ = std::make_unique<StatementCache>(db_);
  busy_ = std::make_unique<BusyWait>();
  sqlite3_busy_handler(db_, &SqliteConnection::onBusy, busy_.get());
  return SQLITE_OK;
}

int SqliteConnection::close() {
  if (db_ == nullptr) return SQLITE_OK;
  if (cache_) cache_->clear();
  // This returns SQLITE_BUSY while a lent statement is still alive, and then the handle and the
  // cache are kept.
  int rc = sqlite3_close(db_);
  if (rc == SQLITE_OK) {
    db_ = nullptr;
    cache_.reset();
  }
  return rc;
}

int SqliteConnection::exec(const std::string& sql) {
  if (db_ == nullptr) return SQLITE_MISUSE;
  return sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, nullptr);
}

int SqliteConnection::run(std::string_view sql) {
  if (db_ == nullptr) return SQLITE_MISUSE;
  SqliteStatement st = cached(sql);
  if (!st.ok()) return sqlite3_errcode(db_);
  const int rc = st.step();
  // Only the first step runs, so a statement that yields rows stops at its first row; SQLITE_ROW
  // still counts as success.
  return rc == SQLITE_DONE || rc == SQLITE_ROW ? SQLITE_OK : rc;
}

SqliteStatement SqliteConnection::prepare(std::string_view sql) { return SqliteStatement(db_, sql); }

SqliteStatement SqliteConnection::cached(std::string_view sql) {
  if (!cache_) return SqliteStatement();
  return cache_->borrow(sql);
}

std::string SqliteConnection::errorMessage() const {
  return db_ != nullptr ? std::string(sqlite3_errmsg(db_)) : openError_;
}

int64_t SqliteConnection::lastInsertRowId() const {
  return db_ != nullptr ? sqlite3_last_insert_rowid(db_) : 0;
}

bool SqliteConnection::inTransaction() const {
  return db_ != nullptr && sqlite3_get_autocommit(db_) == 0;
}

}  // namespace lmsdk
