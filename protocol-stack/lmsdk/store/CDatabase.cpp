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
constexpr int kCloseAttempts = 5;

// A table name as an SQL identifier; the names come from the file itself.
std::string Quoted(const std::string& name) {
  std::string quoted = "\"";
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

bool CDatabase::TableExists(const std::string& name) {
  SqliteStatement st =
      connection_.prepare("SELECT name FROM sqlite_master WHERE type='table' AND name = ?");
  if (!st.ok()) return false;
  st.bindText(1, name);
  return st.step() == SQLITE_ROW;
}

std::string CDatabase::GetVersion() {
  if (!TableExists("LMT_VERSION")) return "";
  SqliteStatement st = connection_.prepare("SELECT database_version FROM LMT_VERSION");
  std::string version;
  while (st.step() == SQLITE_ROW) version = st.columnText(0);
  return version;
}

bool CDatabase::RenameTable(const std::string& from, const std::string& to) {
  return Execute("ALTER TABLE " + Quoted(from) + " RENAME TO " + Quoted(to));
}

std::map<std::string, std::string> CDatabase::ListBackTables() {
  std::map<std::string, std::string> tables;
  SqliteStatement st = connection_.prepare(
      "SELECT name FROM sqlite_master where type='table' AND name like 'LMT_%_back'");
  while (st.step() == SQLITE_ROW) {
    std::string name = st.columnText(0);
    tables[name.substr(0, name.size() - 5)] = name;
  }
  return tables;
}

bool CDatabase::DropBackTables() {
  bool all = true;
  for (const auto& [table, back] : ListBackTables()) {
    if (!Execute("DROP TABLE " + Quoted(back))) all = false;
  }
  return all;
}

bool CDatabase::UpgradeTo(const std::string& version) {
  SqliteTransaction transaction(connection_);
  if (!transaction.ok()) return false;

  for (const auto& [table, create] : GetCreateStatements(version, false)) {
    if (create.empty()) continue;
    const std::string back = table + "_back";
    const bool backExists = TableExists(back);
    const bool keepTable = version == "1.0100" && table == "LMT_VERSION";
    if (!backExists && !keepTable && !RenameTable(table, back)) return false;
    if (!Execute(create) && !backExists && table != "LMT_VERSION") return false;
  }
  for (const auto& [table, copy] : GetCopyStatements(version)) {
    if (!copy.empty() && !Execute(copy)) return false;
  }
  if (!DropBackTables()) return false;
  return transaction.commit() == SQLITE_OK;
}

bool CDatabase::Upgrade(const std::string& wanted) {
  std::string version = GetVersion();
  if (version == wanted) return true;
  if (version.empty()) {
    if (!UpgradeTo("1.0100")) return false;
    version = GetVersion();
    if (version.empty()) return false;
  }
  if (version == "1.0100") {
    if (!UpgradeTo("1.0200")) return false;
    version = GetVersion();
    if (version.empty()) return false;
  }
  if (version == "1.0200") {
    if (!UpgradeTo("1.0300")) return false;
    version = GetVersion();
  }
  if (version == "1.0300") {
    if (!UpgradeTo("1.1000")) return false;
    version = GetVersion();
  }
  return version == wanted;
}

bool CDatabase::HasSession(const std::string& sessionId) {
  SqliteStatement st = connection_.prepare("SELECT * FROM LMT_SESSION WHERE session_id = ?");
  if (!st.ok()) return false;
  st.bindText(1, sessionId);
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
    if (found) return directory;
  }
  return "";
}

}  // namespace lmsdk
