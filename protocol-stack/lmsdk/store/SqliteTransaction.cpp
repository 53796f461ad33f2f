/*
 * Opens a transaction or, when one is already open on the connection, the savepoint lm_nested. It
 * ends it at most once: commit() clears active_ only on success, and rollback(), which the
 * destructor also calls, undoes whatever is still active.
 */
#include "protocol-stack/lmsdk/store/SqliteTransaction.h"

#include <utility>

namespace lmsdk {

SqliteTransaction::SqliteTransaction(SqliteConnection& connection) : connection_(&connection) {
  if (!connection.isOpen()) return;
  nested_ = connection.inTransaction();
  // BEGIN IMMEDIATE takes the write lock at once. A start that fails leaves active_ false, so
  // commit() returns SQLITE_MISUSE.
  active_ = connection.run(nested_ ? "SAVEPOINT lm_nested" : "BEGIN IMMEDIATE") == SQLITE_OK;
}

SqliteTransaction::SqliteTransaction(SqliteTransaction&& other) noexcept
    : connection_(other.connection_),
      nested_(other.nested_),
      active_(std::exchange(other.active_, false)) {}

SqliteTransaction::~SqliteTransaction() { rollback(); }

int SqliteTransaction::commit() {
  if (!active_) return SQLITE_MISUSE;
  int rc = connection_->run(nested_ ? "RELEASE lm_nested" : "COMMIT");
  if (rc == SQLITE_OK) active_ = false;
  return rc;
}

void SqliteTransaction::rollback() {
  if (!active_) return;
  active_ = false;
  // ROLLBACK TO keeps the savepoint on the stack, so it is released afterwards.
  if (nested_) {
    (void)connection_->run("ROLLBACK TO lm_nested");
    (void)connection_->run("RELEASE lm_nested");
  } else if (connection_->inTransaction()) {
    (void)connection_->run("ROLLBACK");
  }
}

}  // namespace lmsdk
