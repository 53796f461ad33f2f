// SqliteTransaction: a scope whose writes on one connection become visible
// together or not at all.
//
// The outermost scope runs BEGIN IMMEDIATE ... COMMIT; a scope opened while
// another transaction is open on the same connection becomes a savepoint of
// it. A scope that was not committed rolls back when it goes away.
//
// Move-only. Thread safety: none; the owner serialises every use.
#pragma once

#include "protocol-stack/lmsdk/store/SqliteConnection.h"

namespace lmsdk {

class SqliteTransaction {
 public:
  explicit SqliteTransaction(SqliteConnection& connection);
  ~SqliteTransaction();
  SqliteTransaction(SqliteTransaction&& other) noexcept;
  SqliteTransaction& operator=(SqliteTransaction&&) = delete;
  SqliteTransaction(const SqliteTransaction&) = delete;
  SqliteTransaction& operator=(const SqliteTransaction&) = delete;

  // True when the transaction (or savepoint) began.
  [[nodiscard]] bool ok() const { return active_; }
  // Makes the writes permanent (or merges the savepoint into its outer
  // transaction). Returns the SQLite result code; on failure the writes are
  // rolled back when the scope ends.
  [[nodiscard]] int commit();
  // Undoes the writes now.
  void rollback();

 private:
  SqliteConnection* connection_;
  bool nested_ = false;
  bool active_ = false;
};

}  // namespace lmsdk
