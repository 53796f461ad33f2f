// The layouts of the per-user message store: the CREATE texts of the current
// layout ("1.1000") and of the steps from every older layout, the statements
// that carry the rows over at each step, the version rows, and the lookup
// indexes of the current layout.
//
// Maps are keyed by table name and walked in byte order of the names, so the
// version table (LMT_VERSION) always comes last.
//
// Every time that SQL writes by itself comes from lm_now_ms(), a function that
// each store connection registers and that reads the shared platform clock
// (whole seconds, in milliseconds).
//
// Thread safety: pure functions; any thread.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "protocol-stack/lmsdk/store/SqliteConnection.h"

namespace lmsdk {

inline constexpr char kLatestStoreVersion[] = "1.1000";
inline constexpr char kStoreFileName[] = "storage";
// What every store connection sets when it opens its file: temporary tables
// in memory, a page cache of 2000 pages, a write-ahead log with syncs at
// checkpoints only, cut back to 32 MiB (kWalLimitBytes) whenever it starts
// afresh (see CMessageStore.h on durability).
inline constexpr char kStoreConnectionSettings[] =
    "PRAGMA temp_store = MEMORY;PRAGMA cache_size = 2000;"
    "PRAGMA journal_mode = WAL;PRAGMA synchronous = NORMAL;"
    "PRAGMA journal_size_limit = 33554432;";

using TableStatements = std::map<std::string, std::string>;

// With `latest`, the eight CREATE texts of the current layout; otherwise, per
// table, the CREATE text that the step to `version` introduces, or "" when
// the step leaves the table alone.
TableStatements GetCreateStatements(const std::string& version, bool latest);
// Per table, the statement that fills the new table at the step to `version`,
// or ""; the entry of LMT_VERSION is that version's row.
TableStatements GetCopyStatements(const std::string& version);
// The statements that make `version` the one recorded version; "" for a
// version that no step names.
std::string GetVersionRowSql(const std::string& version);

// Indexes that keep the lookups of the current layout off full scans (pages,
// latest message, unread counts, read marking, duplicate check). Each is
// "CREATE INDEX IF NOT EXISTS"; they need the current columns.
const std::vector<std::string>& StoreIndexStatements();

// Registers lm_now_ms() on the connection. Returns the SQLite result code.
int RegisterStoreFunctions(SqliteConnection& connection);

}  // namespace lmsdk
