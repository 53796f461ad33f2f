// CDatabase: a short-lived handle on the store file of one user directory,
// used before the process-wide store opens: to bring every user's store up to
// the current layout (UpgradeAll) and to find which user directory holds a
// session (FindSessionDirectory).
//
// Each upgrade step runs in one transaction: it either completes (tables
// renamed to "_back", new layout created, rows copied, copies dropped, version
// stamped) or leaves the file exactly as it was, so the next walk retries it.
// A step whose copy of rows fails is a failed step: no row is given up. So is
// a step during which a query about the file (its version, its tables) fails:
// a step is never taken on a guess.
//
// Thread safety: none; one thread uses an instance (the start-up walk).
#pragma once

#include <map>
#include <optional>
#include <string>

#include "protocol-stack/lmsdk/store/SqliteConnection.h"
#include "protocol-stack/lmsdk/store/SqliteTransaction.h"

namespace lmsdk {

class CDatabase {
 public:
  CDatabase() = default;
  virtual ~CDatabase();
  CDatabase(const CDatabase&) = delete;
  CDatabase& operator=(const CDatabase&) = delete;

  // Points the object at "<base>/<directory>/storage" (":memory:" for an empty
  // base); does not open it.
  void SetPath(const std::string& base, const std::string& directory);
  const std::string& Path() const { return path_; }
  const std::string& DirectoryName() const { return directory_; }

  // Closes a held connection and opens the path. Returns the SQLite code.
  int Open();
  // Closes the connection, retrying a few times on the shared clock while
  // SQLite refuses. The handle is given up in any case.
  int Close();
  bool IsOpen() const { return open_; }

  // Runs the whole text (several statements may be joined by ";"). Every
  // change an upgrade makes goes through here.
  virtual bool Execute(const std::string& sql);
  bool TableExists(const std::string& name);
  // The last recorded version, "" for none (or no version table).
  std::string GetVersion();
  bool RenameTable(const std::string& from, const std::string& to);
  // Table name without "_back" -> full name, for every "LMT_..._back" table.
  std::map<std::string, std::string> ListBackTables();
  // Drops every "_back" table; false when one could not be dropped.
  bool DropBackTables();

  // One step to `version`, in one transaction.
  bool UpgradeTo(const std::string& version);
  // Every step from the recorded version to `wanted`. False when a step
  // fails or the recorded version is one that no step names (file untouched).
  bool Upgrade(const std::string& wanted);
  // True when the store holds the session id.
  bool HasSession(const std::string& sessionId);

  // For every user directory below `base`: open, upgrade to `wanted`, close.
  static void UpgradeAll(const std::string& base, const std::string& wanted);
  // The name of the first user directory below `base` whose store holds the
  // session id, or "".
  static std::string FindSessionDirectory(const std::string& base, const std::string& sessionId);

 protected:
  // Prepares a query on the open file; every query this class makes goes
  // through here.
  virtual SqliteStatement Prepare(const std::string& sql);
  // Makes an upgrade step's changes permanent. Returns the SQLite code; on
  // failure the step's changes are rolled back.
  virtual int Commit(SqliteTransaction& transaction);

 private:
  // As the public queries, with nullopt when the query itself failed.
  std::optional<bool> tableExists(const std::string& name);
  std::optional<std::string> readVersion();
  std::optional<std::map<std::string, std::string>> backTables();

  SqliteConnection connection_;
  std::string path_;
  std::string directory_;
  bool open_ = false;
};

}  // namespace lmsdk
