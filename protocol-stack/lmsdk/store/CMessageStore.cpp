// CMessageStore: files, connection, layout and the shared helpers of the
// operations (the message, conversation and group operations live in their
// own sources).
#include "protocol-stack/lmsdk/store/CMessageStore.h"

#include <algorithm>

#include "protocol-stack/lmsdk/VerboseLog.h"
#include "protocol-stack/lmsdk/store/SqliteTransaction.h"
#include "protocol-stack/lmsdk/store/StorePaths.h"
#include "protocol-stack/lmsdk/store/StoreSchema.h"

namespace lmsdk {

namespace {
// Temporary tables in memory, a page cache of 2000 pages; a write-ahead log
// with syncs at checkpoints only (see the header on durability).
constexpr char kConnectionSettings[] =
    "PRAGMA temp_store = MEMORY;PRAGMA cache_size = 2000;"
    "PRAGMA journal_mode = WAL;PRAGMA synchronous = NORMAL;";
constexpr char kOrphanMessagesSql[] =
    "UPDATE LMT_MESSAGE SET extra_column1 = 1 WHERE NOT EXISTS (SELECT * FROM LMT_CONVERSATION "
    "WHERE LMT_CONVERSATION.target_id = LMT_MESSAGE.target_id AND LMT_CONVERSATION.category_id "
    "= LMT_MESSAGE.category_id)";
}  // namespace

CMessageStore& CMessageStore::Instance() {
  static CMessageStore store;
  return store;
}

CMessageStore::~CMessageStore() {
  Guard guard = lockStore();
  commitGroupLocked(true);
}

void CMessageStore::SetGroupCommit(bool on) {
  Guard guard = lockStore();
  groupCommit_.store(on);
  if (!on) commitGroupLocked(true);
}

void CMessageStore::CommitPending(int atLeast) {
  Guard guard = lockStore();
  if (group_ && groupWrites_ >= atLeast) commitGroupLocked();
}

void CMessageStore::joinGroupLocked() {
  if (!groupCommit() || !connection_.isOpen()) return;
  recoverGroupLocked();
  if (!group_) {
    group_.emplace(connection_);
    // Busy or failed: the writes commit one by one as without a group.
    if (!group_->ok()) {
      group_.reset();
      return;
    }
    groupWrites_ = 0;
    noticeOtherWritersLocked();
  }
  if (++groupWrites_ >= kGroupCommitWrites) {
    // The write about to run still joins; commitFullGroupLocked ends the group.
    groupWrites_ = 0;
  }
}

void CMessageStore::commitFullGroupLocked() {
  if (group_ && groupWrites_ == 0) commitGroupLocked();
}

void CMessageStore::commitGroupLocked(bool mustEnd) {
  if (!group_) return;
  recoverGroupLocked();
  int rc = group_ ? group_->commit() : SQLITE_OK;
  if (rc != SQLITE_OK) {
    LogLine(__LINE__, "SQLITE:group commit failed: %d %s\n", rc, connection_.errorMessage().c_str());
    // When SQLite gave the transaction up with the commit, the kept writes
    // are made again; then the commit is tried once more.
    recoverGroupLocked();
    rc = group_ ? group_->commit() : SQLITE_OK;
  }
  if (rc != SQLITE_OK && !mustEnd) {
    // Open for the next commit. When SQLite gave the transaction up again,
    // the group is made again now so that reads of this store keep seeing it.
    recoverGroupLocked();
    return;
  }
  if (rc != SQLITE_OK) {
    LogLine(__LINE__, "SQLITE:group of %zu writes given up: %d %s\n", groupLog_.size(), rc,
            connection_.errorMessage().c_str());
  }
  group_.reset();
  groupLog_.clear();
  groupWrites_ = 0;
}

void CMessageStore::recoverGroupLocked() {
  if (group_ && !connection_.inTransaction()) replayGroupLocked();
}

void CMessageStore::replayGroupLocked() {
  // The file holds none of the group's writes now.
  group_.reset();
  groupWrites_ = 0;
  if (groupLog_.empty()) return;
  LogLine(__LINE__, "SQLITE:group rolled back; making its %zu writes again\n", groupLog_.size());
  group_.emplace(connection_);
  noticeOtherWritersLocked();
  size_t kept = 0;
  for (size_t i = 0; group_->ok() && i < groupLog_.size(); ++i) {
    GroupWrite& w = groupLog_[i];
    bool done = false;
    switch (w.kind) {
      case GroupWrite::Kind::kMessage:
        done = insertLocked(w.message, w.id) == w.id;
        break;
      case GroupWrite::Kind::kSendResult:
        done = setSendResultLocked(w.id, w.time);
        break;
      case GroupWrite::Kind::kSyncTime:
        done = setSyncTimeLocked(w.time);
        break;
    }
    if (!connection_.inTransaction()) break;
    if (!done) {
      LogLine(__LINE__, "SQLITE:a write of the group (message %lld) could not be made again\n",
              static_cast<long long>(w.id));
      continue;
    }
    if (kept != i) groupLog_[kept] = std::move(w);
    ++kept;
  }
  if (!group_->ok() || !connection_.inTransaction()) {
    // The file refuses even the writes it took before: they are lost as a
    // crash would lose them.
    LogLine(__LINE__, "SQLITE:group of %zu writes lost: %s\n", groupLog_.size(),
            connection_.errorMessage().c_str());
    group_.reset();
    groupLog_.clear();
    return;
  }
  groupLog_.resize(kept);
  // The group still commits once it holds kGroupCommitWrites writes.
  groupWrites_ = static_cast<int>(std::min<size_t>(kept, kGroupCommitWrites - 1));
}

void CMessageStore::noticeOtherWritersLocked() {
  // Within the transaction just begun no other connection can write; what
  // one wrote before it is not in the own-send record.
  SqliteStatement st = connection_.cached("PRAGMA data_version");
  const int64_t version = st.step() == SQLITE_ROW ? st.columnInt64(0) : -1;
  if (version < 0 || version != dataVersion_) ownSends_.known = false;
  dataVersion_ = version;
}

CMessageStore::Guard CMessageStore::lockStore() {
  Guard guard(lock_);
  applyResultsLocked();
  return guard;
}

CMessageStore::Guard CMessageStore::lockIf(bool takeLock) {
  return takeLock ? lockStore() : Guard(lock_, std::defer_lock);
}

CMessageStore::Guard CMessageStore::lockToWrite(bool takeLock) {
  Guard guard = lockIf(takeLock);
  if (takeLock) {
    commitGroupLocked();
    // A write outside the group paths may change what the own-send record
    // holds.
    ownSends_.known = false;
  }
  return guard;
}

bool CMessageStore::Open(const char* baseDirectory, const char* userId) {
  // Results queued so far belong to the file open now.
  Guard guard = lockStore();
  if (userId == nullptr) return false;
  if (connection_.isOpen() && !userId_.empty() && userId_ == userId) return true;

  // Whatever happens next, the previous user's file is given up: operations
  // must never reach one user's store on behalf of another.
  commitGroupLocked(true);
  if (connection_.isOpen()) {
    int rc = connection_.close();
    if (rc != SQLITE_OK) {
      LogLine(__LINE__, "SQLITE:Can't close database: %s,error [%d] message:%s \n", path_.c_str(),
              rc, connection_.errorMessage().c_str());
      return false;
    }
  }
  userId_.clear();
  pendingSends_.clear();
  ownSends_.known = false;
  dataVersion_ = -1;
  if (!IsValidUserDirectoryName(userId)) {
    LogLine(__LINE__, "SQLITE:Can't open database: user id is not a directory name \n");
    return false;
  }

  const std::string base = baseDirectory != nullptr ? baseDirectory : "";
  path_ = StoreFilePath(base, userId);
  LogLine(__LINE__, "SQLITE:db path:%s\n", path_.c_str());
  if (connection_.open(path_) != SQLITE_OK) {
    LogLine(__LINE__, "SQLITE:Can't open database: %s,error message:%s \n", path_.c_str(),
            connection_.errorMessage().c_str());
    return false;
  }
  userId_ = userId;
  (void)RegisterStoreFunctions(connection_);
  (void)executeLocked(kConnectionSettings);

  if (versionLocked().empty()) {
    SqliteTransaction transaction(connection_);
    // A table that exists already makes its CREATE fail; the others are made.
    for (const auto& [table, create] : GetCreateStatements(kLatestStoreVersion, true)) {
      (void)executeLocked(create);
    }
    // A file of an older layout whose upgrade has not happened yet keeps no
    // version, so that the next upgrade walk still carries its rows over.
    if (layoutIsCurrentLocked()) (void)executeLocked(GetVersionRowSql(kLatestStoreVersion));
    if (transaction.ok()) (void)transaction.commit();
  }
  if (versionLocked() == kLatestStoreVersion) {
    for (const std::string& index : StoreIndexStatements()) (void)executeLocked(index);
  }
  LogLine(__LINE__, "SQLITE:latestVersion:%s\n", kLatestStoreVersion);

  resetSendingLocked();
  (void)executeLocked(kOrphanMessagesSql);
  return true;
}

bool CMessageStore::IsOpen() {
  Guard guard(lock_);
  return connection_.isOpen();
}

std::string CMessageStore::Path() {
  Guard guard(lock_);
  return path_;
}

std::string CMessageStore::UserId() {
  Guard guard(lock_);
  return userId_;
}

bool CMessageStore::Execute(const std::string& sql, bool takeLock) {
  Guard guard = lockToWrite(takeLock);
  return executeLocked(sql);
}

bool CMessageStore::executeLocked(const std::string& sql) {
  ownSends_.known = false;  // any text may change own messages
  if (connection_.exec(sql) == SQLITE_OK) return true;
  LogLine(__LINE__, "%s", connection_.errorMessage().c_str());
  return false;
}

bool CMessageStore::TableExists(const char* name) {
  Guard guard = lockStore();
  return tableExistsLocked(name);
}

bool CMessageStore::tableExistsLocked(const char* name) {
  SqliteStatement st =
      connection_.cached("SELECT name FROM sqlite_master WHERE type='table' AND name = ?");
  if (!st.ok()) return false;
  st.bindText(1, name);
  return st.step() == SQLITE_ROW;
}

std::string CMessageStore::GetDatabaseVersion() {
  Guard guard = lockStore();
  return versionLocked();
}

std::string CMessageStore::versionLocked() {
  if (!tableExistsLocked("LMT_VERSION")) return "";
  SqliteStatement st = connection_.prepare("SELECT database_version FROM LMT_VERSION");
  if (st.step() != SQLITE_ROW) return "";
  return st.columnText(0);
}

bool CMessageStore::layoutIsCurrentLocked() {
  for (const auto& [table, create] : GetCreateStatements(kLatestStoreVersion, true)) {
    SqliteStatement st =
        connection_.prepare("SELECT sql FROM sqlite_master WHERE type='table' AND name = ?");
    st.bindText(1, table);
    if (st.step() != SQLITE_ROW) return false;
    std::string_view expected = create;
    if (!expected.empty() && expected.back() == ';') expected.remove_suffix(1);
    if (st.columnView(0) != expected) return false;
  }
  return true;
}

int32_t CMessageStore::reportedSendStatus(int64_t id, int32_t stored) const {
  if (stored == 10 && pendingSends_.count(id) == 0) return 20;
  return stored;
}

}  // namespace lmsdk
