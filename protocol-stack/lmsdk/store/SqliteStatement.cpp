/*
 * Wraps one prepared statement that is either owned, and finalized when released, or borrowed from
 * a cache entry, and then reset, cleared and handed back as not lent. A failing bind does not stop
 * later binds: the first failure code is kept and step returns it without running the statement.
 * status_ holds the last prepare or step result, and a statement without a handle reports that
 * result from step. Column readers return zero or empty when there is no handle.
 */
#include "protocol-stack/lmsdk/store/SqliteStatement.h"

#include <utility>

#include "protocol-stack/lmsdk/store/SqliteConnection.h"

namespace lmsdk {

SqliteStatement::SqliteStatement(sqlite3* db, std::string_view sql) {
  if (db == nullptr) return;
  status_ = sqlite3_prepare_v2(db, sql.data(), static_cast<int>(sql.size()), &stmt_, nullptr);
  if (status_ != SQLITE_OK) {
    // A failed prepare may still leave a handle, so it is finalized; status_ keeps the prepare
    // error, which step later reports.
    sqlite3_finalize(stmt_);
    stmt_ = nullptr;
  } else if (stmt_ == nullptr) {
    // Only white space or a comment: nothing to run.
    status_ = SQLITE_MISUSE;
  }
}

SqliteStatement::SqliteStatement(StatementCacheEntry* home)
    : stmt_(home->stmt), home_(home), status_(SQLITE_OK) {}

SqliteStatement::~SqliteStatement() { release(); }

SqliteStatement::SqliteStatement(SqliteStatement&& other) noexcept
    : stmt_(std::exchange(other.stmt_, nullptr)),
      home_(std::exchange(other.home_, nullptr)),
      status_(std::exchange(other.status_, SQLITE_MISUSE)),
      bindError_(std::exchange(other.bindError_, SQLITE_OK)) {}

SqliteStatement& SqliteStatement::operator=(SqliteStatement&& other) noexcept {
  if (this != &other) {
    release();
    stmt_ = std::exchange(other.stmt_, nullptr);
    home_ = std::exchange(other.home_, nullptr);
    status_ = std::exchange(other.status_, SQLITE_MISUSE);
    bindError_ = std::exchange(other.bindError_, SQLITE_OK);
  }
  return *this;
}

void SqliteStatement::release() {
  if (stmt_ == nullptr) return;
  if (home_ != nullptr) {
    // Resetting and clearing the bindings before the entry is marked free means the next borrower
    // starts with no old rows or values.
    sqlite3_reset(stmt_);
    sqlite3_clear_bindings(stmt_);
    home_->lent = false;
  } else {
    sqlite3_finalize(stmt_);
  }
  stmt_ = nullptr;
  home_ = nullptr;
}

void SqliteStatement::noteBind(int rc) {
  if (rc != SQLITE_OK && bindError_ == SQLITE_OK) bindError_ = rc;
}

void SqliteStatement::bindText(int index, std::string_view text) {
  if (stmt_ == nullptr) return;
  // SQLITE_TRANSIENT makes SQLite copy the bytes, so `text` may go away once the call returns.
  noteBind(sqlite3_bind_text64(stmt_, index, text.data(), text.size(), SQLITE_TRANSIENT,
                               SQLITE_UTF8));
}

void SqliteStatement::bindText(int index, const char* text) {
  if (text == nullptr) {
    bindNull(index);
  } else {
    bindText(index, std::string_view(text));
  }
}

void SqliteStatement::bindInt(int index, int32_t value) {
  if (stmt_ != nullptr) noteBind(sqlite3_bind_int(stmt_, index, value));
}

void SqliteStatement::bindInt64(int index, int64_t value) {
  if (stmt_ != nullptr) noteBind(sqlite3_bind_int64(stmt_, index, value));
}

void SqliteStatement::bindDouble(int index, double value) {
  if (stmt_ != nullptr) noteBind(sqlite3_bind_double(stmt_, index, value));
}

void SqliteStatement::bindBlob(int index, std::string_view bytes) {
  if (stmt_ != nullptr) noteBind(sqlite3_bind_blob64(stmt_, index, bytes.data(), bytes.size(), SQLITE_TRANSIENT));
}

void SqliteStatement::bindNull(int index) {
  if (stmt_ != nullptr) noteBind(sqlite3_bind_null(stmt_, index));
}

int SqliteStatement::step() {
  // With no handle, a recorded prepare error comes back; otherwise SQLITE_MISUSE.
  if (stmt_ == nullptr) return status_ == SQLITE_OK ? SQLITE_MISUSE : status_;
  if (bindError_ != SQLITE_OK) {
    status_ = bindError_;
    return status_;
  }
  status_ = sqlite3_step(stmt_);
  return status_;
}

int SqliteStatement::run() {
  int rc = step();
  while (rc == SQLITE_ROW) rc = step();
  return rc;
}

void SqliteStatement::reset() {
  if (stmt_ == nullptr) return;
  sqlite3_reset(stmt_);
  sqlite3_clear_bindings(stmt_);
  // Clearing bindError_ here keeps a failed bind from affecting the statement's next run.
  bindError_ = SQLITE_OK;
  status_ = SQLITE_OK;
}

bool SqliteStatement::isNull(int column) const {
  return stmt_ == nullptr || sqlite3_column_type(stmt_, column) == SQLITE_NULL;
}

int32_t SqliteStatement::columnInt(int column) const {
  return stmt_ == nullptr ? 0 : sqlite3_column_int(stmt_, column);
}

int64_t SqliteStatement::columnInt64(int column) const {
  return stmt_ == nullptr ? 0 : sqlite3_column_int64(stmt_, column);
}

double SqliteStatement::columnDouble(int column) const {
  return stmt_ == nullptr ? 0 : sqlite3_column_double(stmt_, column);
}

std::string_view SqliteStatement::columnView(int column) const {
  if (stmt_ == nullptr) return {};
  const unsigned char* text = sqlite3_column_text(stmt_, column);
  if (text == nullptr) return {};
  // The view points into SQLite's own memory and holds only until the next step, reset or release
  // of this statement. sqlite3_column_bytes is read after sqlite3_column_text, so the length
  // matches the text form.
  return std::string_view(reinterpret_cast<const char*>(text),
                          static_cast<size_t>(sqlite3_column_bytes(stmt_, column)));
}

// Copies the text, so the result outlives the statement's next step.
std::string SqliteStatement::columnText(int column) const { return std::string(columnView(column)); }

}  // namespace lmsdk
