/*
 * Opens the store file of one user directory at a time, reads its recorded version and walks it
 * step by step to a wanted version, and looks up session ids across user directories. Queries go
 * through Prepare and changes through Execute. The private lookups return nullopt when the query
 * itself fails, so the upgrade code can stop instead of guessing. The public lookups fold that
 * failure into false, "" or an empty map. SetPath must come before Open, and the two static walks
 * reuse one instance across every directory.
 */
#include "protocol-stack/lmsdk/store/CDatabase.h"

#include <chrono>
#include <vector>

#include "platform/core/Clock.h"
#include "protocol-stack/lmsdk/FileUtil.h"
#include "protocol-stack/lmsdk/VerboseLog.h"
#include "protocol-stack/lmsdk/store/SqliteTransaction.h"
#include "protocol-stack/lmsdk/store/StorePaths.h"
#include "protocol-stack/lmsdk/store/StoreSchema.h"

namespace lmsdk {

namespace {
// Counts tries in total, not retries: one close plus up to four more, a second apart.
constexpr int kCloseAttempts = 5;

// A table name as an SQL identifier; the names come from the file itself.
std::string Quoted(const std::string& name) {
  std::string quoted = "\"";
  // Doubling each embedded quote keeps the name a single identifier: a"b becomes "a""b".
  for (char c : name) {
    quoted += c;
    if (c == '"') quoted += '"';
  }
  return quoted + "\"";
}
}  // namespace

CDatabase::~CDatabase() {
  if (open_) (void)Close();
}

void CDatabase::SetPath(const std::string& base, const std::string& directory) {
  directory_ = directory;
  path_ = StoreFilePath(base, directory);
}

int CDatabase::Open() {
  // Reopening first closes the held connection, so the instance never keeps two files.
  if (connection_.isOpen()) (void)Close();
  int rc = connection_.open(path_);
  if (rc != SQLITE_OK) {
    LogLine(__LINE__, "SQLITE:Can't open database: %s,error message:%s \n", path_.c_str(),
            connection_.errorMessage().c_str());
    open_ = false;
    return rc;
  }
  (void)RegisterStoreFunctions(connection_);
  open_ = true;
  return rc;
}

int CDatabase::Close() {
  int rc = connection_.close();
  // With every close refused, attempts 1 to 4 each log, sleep and retry, so close is called five
  // times before giving up.
  for (int attempt = 1; rc != SQLITE_OK && attempt < kCloseAttempts; ++attempt) {
    LogLine(__LINE__, "sqlite3_close():%d,count=%d\n", rc, attempt);
    platform::Clock::shared()->sleepFor(std::chrono::seconds(1));
    rc = connection_.close();
  }
  if (rc != SQLITE_OK) {
    LogLine(__LINE__, "SQLITE:Can't close database: %s,error message:[%d]:%s \n", path_.c_str(),
            rc, connection_.errorMessage().c_str());
    // Give the handle up in any case; SQLite closes it once its statements end.
    SqliteConnection dropped = std::move(connection_);
  }
  open_ = false;
  return rc;
}

bool CDatabase::Execute(const std::string& sql) {
  if (connection_.exec(sql) == SQLITE_OK) return true;
  LogLine(__LINE__, "%s", connection_.errorMessage().c_str());
  return false;
}

SqliteStatement CDatabase::Prepare(const std::string& sql) { return connection_.prepare(sql); }

int CDatabase::Commit(SqliteTransaction& transaction) { return transaction.commit(); }

bool CDatabase::TableExists(const std::string& name) { return tableExists(name).value_or(false); }

// SQLITE_ROW means the table exists and SQLITE_DONE means it does not; a failed prepare or any
// other step code gives nullopt.
std::optional<bool> CDatabase::tableExists(const std::string& name) {
  SqliteStatement st = Prepare("SELECT name FROM sqlite_master WHERE type='table' AND name = ?");
  if (!st.ok()) return std::nullopt;
  st.bindText(1, name);
  const int rc = st.step();
  if (rc == SQLITE_ROW) return true;
  if (rc == SQLITE_DONE) return false;
  return std::nullopt;
}

std::string CDatabase::GetVersion() { return readVersion().value_or(""); }

std::optional<std::string> CDatabase::readVersion() {
  const std::optional<bool> hasTable = tableExists("LMT_VERSION");
  if (!hasTable) return std::nullopt;
  // A file without a version table has no version yet. It reports "" rather than failure, and
  // Upgrade starts its first step from that.
  if (!*hasTable) return "";
  SqliteStatement st = Prepare("SELECT database_version FROM LMT_VERSION");
  std::string version;
  int rc = st.step();
  // Every row is stepped and the last one's text kept; an error after some rows still yields
  // nullopt.
  for (; rc == SQLITE_ROW; rc = st.step()) version = st.columnText(0);
  if (rc != SQLITE_DONE) return std::nullopt;
  return version;
}

bool CDatabase::RenameTable(const std::string& from, const std::string& to) {
  return Execute("ALTER TABLE " + Quoted(from) + " RENAME TO " + Quoted(to));
}

std::map<std::string, std::string> CDatabase::ListBackTables() {
  return backTables().value_or(std::map<std::string, std::string>{});
}

std::optional<std::map<std::string, std::string>> CDatabase::backTables() {
  std::map<std::string, std::string> tables;
  SqliteStatement st =
      Prepare("SELECT name FROM sqlite_master where type='table' AND name like 'LMT_%_back'");
  int rc = st.step();
  for (; rc == SQLITE_ROW; rc = st.step()) {
    std::string name = st.columnText(0);
    // Strips the 5-character "_back" suffix: "LMT_USER_back" maps from "LMT_USER".
    tables[name.substr(0, name.size() - 5)] = name;
  }
  if (rc != SQLITE_DONE) return std::nullopt;
  return tables;
}

bool CDatabase::DropBackTables() {
  const auto tables = backTables();
  if (!tables) return false;
  bool all = true;
  for (const auto& [table, back] : *tables) {
    if (!Execute("DROP TABLE " + Quoted(back))) all = false;
  }
  return all;
}

bool CDatabase::UpgradeTo(const std::string& version) {
  SqliteTransaction transaction(connection_);
  if (!transaction.ok()) return false;

  // Any early return leaves the transaction uncommitted. Commit is reached only after every
  // rename, create, copy and drop has passed.
  for (const auto& [table, create] : GetCreateStatements(version, false)) {
    if (create.empty()) continue;
    const std::string back = table + "_back";
    const std::optional<bool> hasBack = tableExists(back);
    if (!hasBack) return false;
    const bool backExists = *hasBack;
    // For the 1.0100 step, LMT_VERSION is not renamed aside; its CREATE may then fail on the
    // existing table, which the next line tolerates.
    const bool keepTable = version == "1.0100" && table == "LMT_VERSION";
    if (!backExists && !keepTable && !RenameTable(table, back)) return false;
    // Once a back copy exists, the new table may already exist too, so a failing CREATE is not a
    // failure then.
    if (!Execute(create) && !backExists && table != "LMT_VERSION") return false;
  }
  for (const auto& [table, copy] : GetCopyStatements(version)) {
    if (!copy.empty() && !Execute(copy)) return false;
  }
  // The back copies go inside the same transaction, so after commit the rows live only in the new
  // tables.
  if (!DropBackTables()) return false;
  return Commit(transaction) == SQLITE_OK;
}

bool CDatabase::Upgrade(const std::string& wanted) {
  // The version decides which step runs: an unreadable one stops the walk.
  std::optional<std::string> version = readVersion();
  if (!version) return false;
  if (*version == wanted) return true;
  // Each test falls through to the next, so a file with no version walks "" → 1.0100 → 1.0200 →
  // 1.0300 → 1.1000 in one call; after the first two steps, still reading "" counts as failure.
  if (version->empty()) {
    if (!UpgradeTo("1.0100")) return false;
    version = readVersion();
    if (!version || version->empty()) return false;
  }
  if (*version == "1.0100") {
    if (!UpgradeTo("1.0200")) return false;
    version = readVersion();
    if (!version || version->empty()) return false;
  }
  if (*version == "1.0200") {
    if (!UpgradeTo("1.0300")) return false;
    version = readVersion();
    if (!version) return false;
  }
  if (*version == "1.0300") {
    if (!UpgradeTo("1.1000")) return false;
    version = readVersion();
    if (!version) return false;
  }
  // A recorded version no step names reaches here unchanged and fails unless it equals wanted.
  return *version == wanted;
}

bool CDatabase::HasSession(const std::string& sessionId) {
  SqliteStatement st = Prepare("SELECT * FROM LMT_SESSION WHERE session_id = ?");
  if (!st.ok()) return false;
  st.bindText(1, sessionId);
  // Only the first row matters; a step error counts as not found.
  return st.step() == SQLITE_ROW;
}

void CDatabase::UpgradeAll(const std::string& base, const std::string& wanted) {
  std::vector<std::string> directories;
  if (!ListUserDirectories(base, directories)) return;
  CDatabase database;
  for (const std::string& directory : directories) {
    database.SetPath(base, directory);
    (void)database.Open();
    (void)database.Upgrade(wanted);
    (void)database.Close();
  }
}

std::string CDatabase::FindSessionDirectory(const std::string& base,
                                            const std::string& sessionId) {
  std::vector<std::string> directories;
  if (!ListUserDirectories(base, directories)) return "";
  CDatabase database;
  for (const std::string& directory : directories) {
    database.SetPath(base, directory);
    (void)database.Open();
    const bool found = database.HasSession(sessionId);
    (void)database.Close();
    // The file is closed before returning, so the found directory's store is not left open.
    if (found) return directory;
  }
  return "";
}

}  // namespace lmsdk
