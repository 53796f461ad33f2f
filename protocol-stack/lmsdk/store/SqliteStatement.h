// SqliteStatement: one prepared SQLite statement, owned for the time of one
// operation.
//
// Move-only. Values are bound by type (text, bytes, 32-bit, 64-bit, real,
// NULL); a failed bind is remembered and reported by the next step() instead
// of running the statement with a missing value. A statement either finalizes
// its handle when it goes away or, when it was lent by a connection's
// statement cache, resets it, clears its bindings and gives it back.
//
// Thread safety: none; the owner serialises every use (the store lock). A
// statement must not outlive the connection it was prepared on.
#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <string>
#include <string_view>

namespace lmsdk {

class StatementCache;

// One statement a StatementCache keeps; `lent` while a SqliteStatement uses it.
struct StatementCacheEntry {
  sqlite3_stmt* stmt = nullptr;
  bool lent = false;
};

class SqliteStatement {
 public:
  // An empty statement whose status is SQLITE_MISUSE.
  SqliteStatement() = default;
  // Prepares `sql` on `db` (the whole text; one statement). status() tells
  // whether preparation worked.
  SqliteStatement(sqlite3* db, std::string_view sql);
  ~SqliteStatement();

  SqliteStatement(SqliteStatement&& other) noexcept;
  SqliteStatement& operator=(SqliteStatement&& other) noexcept;
  SqliteStatement(const SqliteStatement&) = delete;
  SqliteStatement& operator=(const SqliteStatement&) = delete;

  // True when the statement was prepared.
  bool ok() const { return stmt_ != nullptr; }
  // The last SQLite result code: of the preparation, a failed bind or step().
  int status() const { return status_; }

  // Binds by 1-based index. A null text binds SQL NULL.
  void bindText(int index, std::string_view text);
  void bindText(int index, const char* text);
  void bindInt(int index, int32_t value);
  void bindInt64(int index, int64_t value);
  void bindDouble(int index, double value);
  // `bytes` as a BLOB (read back with columnView()).
  void bindBlob(int index, std::string_view bytes);
  void bindNull(int index);

  // Runs one step: SQLITE_ROW, SQLITE_DONE or an error code (a pending bind
  // failure is returned without stepping).
  [[nodiscard]] int step();
  // Steps until the result is not SQLITE_ROW; returns that result.
  [[nodiscard]] int run();
  // Makes the statement ready to run again with new values.
  void reset();

  // Columns of the current row (0-based).
  int columnCount() const { return stmt_ == nullptr ? 0 : sqlite3_column_count(stmt_); }
  bool isNull(int column) const;
  int32_t columnInt(int column) const;
  int64_t columnInt64(int column) const;
  double columnDouble(int column) const;
  // The column's text; the empty string for SQL NULL.
  std::string columnText(int column) const;
  std::string_view columnView(int column) const;

 private:
  friend class StatementCache;
  // Lent by a cache: uses the entry's handle and gives the entry back.
  explicit SqliteStatement(StatementCacheEntry* home);
  void release();
  void noteBind(int rc);

  sqlite3_stmt* stmt_ = nullptr;
  StatementCacheEntry* home_ = nullptr;  // set when lent by a cache
  int status_ = SQLITE_MISUSE;
  int bindError_ = SQLITE_OK;
};

}  // namespace lmsdk
