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
  SetWriterThread(false);
  Guard guard = lockStore();
  commitGroupLocked(true);
}

void CMessageStore::SetGroupCommit(bool on) {
  Guard guard = lockStore();
  groupCommit_.store(on);
  if (!on) commitGroupLocked(true);
}

void CMessageStore::CommitPending(int atLeast) {
  if (atLeast > 0) {
    std::lock_guard intake(intake_);
    if (writerRunning_) {
      if (askWriterLocked(queuedMessages_.size() + queuedResults_.size())) writerCv_.notify_one();
      return;
    }
  }
  Guard guard(lock_);
  const bool full = writeIntakeLocked();
  if (group_ && (full || groupWrites_ >= atLeast)) commitGroupLocked();
}

void CMessageStore::SetWriterThread(bool on) {
  std::lock_guard control(writerControl_);
  {
    std::lock_guard intake(intake_);
    if (on == writerRunning_) return;
    writerRunning_ = on;
    writerStop_ = !on;
    writerWake_ = false;
  }
  if (on) {
    writer_ = std::thread([this] { writerLoop(); });
    return;
  }
  writerCv_.notify_all();
  writer_.join();
}

void CMessageStore::writerLoop() {
  // The writer's own connection, for checkpoints: they copy the log into the
  // file outside the store lock, so that the commits senders may wait for
  // rarely have one to run themselves.
  SqliteConnection checkpoints;
  std::string checkpointPath;
  std::unique_lock intake(intake_);
  for (;;) {
    writerCv_.wait(intake, [&] { return writerStop_ || writerWake_; });
    if (writerStop_) return;
    writerWake_ = false;
    intake.unlock();
    std::string committed;  // the file of a commit made now
    {
      Guard guard(lock_);
      if (writeIntakeLocked()) {
        if (path_ != kInMemoryStore) committed = path_;
        std::optional<Queueing> was;
        {
          std::lock_guard lock(intake_);
          if (queueing_.on) was = queueing_;
        }
        commitGroupLocked();
        // Senders go on queueing into the next group rather than wait for
        // the store lock to store their next message themselves.
        if (was) resumeQueueingLocked(was->target, was->category);
      }
    }
    if (!committed.empty()) {
      if (checkpointPath != committed) {
        (void)checkpoints.close();
        checkpointPath.clear();
        // Never makes a file: the store may have moved on from this one.
        if (checkpoints.open(committed, false) == SQLITE_OK) checkpointPath = committed;
      }
      if (checkpoints.isOpen()) (void)checkpoints.exec("PRAGMA wal_checkpoint(PASSIVE)");
    }
    intake.lock();
  }
}

bool CMessageStore::askWriterLocked(size_t waiting) {
  if (!writerRunning_ || writerWake_ || waiting < kWriterBatch) return false;
  writerWake_ = true;
  return true;
}

int64_t CMessageStore::queueOwnMessage(NewMessage& m) {
  // The store refuses a text with a NUL byte whole; it says so under its lock.
  if (m.direction != 0 || !groupCommit() || HoldsNul(m)) return 0;
  const uint64_t key = ContentKey(m.content);
  int64_t id = 0;
  bool wake = false;
  {
    std::lock_guard intake(intake_);
    if (!writerRunning_ || !queueing_.on || queueing_.category != m.category ||
        queueing_.target != m.target || queuedMessages_.size() >= kMaxQueuedMessages ||
        !isNewOwnLocked(m.sendTime, key)) {
      return 0;
    }
    id = queueing_.nextId++;
    notePendingSendOwnLocked(id, m, key);
    queuedMessages_.push_back({id, std::move(m)});
    wake = askWriterLocked(queuedMessages_.size());
  }
  if (wake) writerCv_.notify_one();
  return id;
}

void CMessageStore::stopQueueingLocked() {
  std::lock_guard intake(intake_);
  queueing_.on = false;
}

void CMessageStore::allowQueueingLocked(int64_t id, const std::string& target, int32_t category) {
  // Only while the group holds the write lock are the ids after `id` this
  // connection's to hand out.
  if (!group_ || !connection_.inTransaction() || refusedWaiting_) return;
  std::lock_guard intake(intake_);
  if (!ownSends_.known || !writerRunning_) return;
  queueing_.on = true;
  queueing_.nextId = id + 1;
  queueing_.target = target;
  queueing_.category = category;
}

bool CMessageStore::writeIntakeLocked() {
  std::vector<QueuedMessage> messages;
  std::vector<std::pair<int64_t, int64_t>> results;
  {
    std::lock_guard intake(intake_);
    if (queuedMessages_.empty() && queuedResults_.empty()) return false;
    messages.swap(queuedMessages_);
    results.swap(queuedResults_);
  }
  // A result whose message still waits is stored with it, as one write;
  // its send is then no longer pending.
  std::vector<int64_t> settled;
  for (auto& [id, time] : results) {
    auto it = std::lower_bound(messages.begin(), messages.end(), id,
                               [](const QueuedMessage& q, int64_t v) { return q.id < v; });
    if (it == messages.end() || it->id != id) continue;
    it->message.sendStatus = time != 0 ? 30 : 20;
    if (time != 0) it->message.sendTime = time;
    settled.push_back(id);
    id = 0;
  }
  if (!settled.empty()) {
    std::lock_guard intake(intake_);
    for (int64_t id : settled) pendingSends_.erase(id);
  }
  bool full = false;
  size_t stored = 0;
  for (; stored < messages.size(); ++stored) {
    QueuedMessage& q = messages[stored];
    if (writeQueuedLocked(q.id, q.message, full) == QueuedWrite::kRefused) break;
  }
  refusedWaiting_ = stored < messages.size();
  if (refusedWaiting_) {
    LogLine(__LINE__, "SQLITE:%zu queued messages wait for the file to take them\n",
            messages.size() - stored);
    std::lock_guard intake(intake_);
    queueing_.on = false;
    // Messages queued meanwhile carry later ids: the refused ones go first.
    queuedMessages_.insert(queuedMessages_.begin(),
                           std::make_move_iterator(messages.begin() + static_cast<long>(stored)),
                           std::make_move_iterator(messages.end()));
  }
  for (const auto& [id, time] : results) {
    if (id == 0) continue;
    (void)recordSendResultLocked(id, time);
    if (group_ && groupWrites_ == 0) full = true;
  }
  return full;
}

CMessageStore::QueuedWrite CMessageStore::writeQueuedLocked(int64_t id, NewMessage& message,
                                                            bool& full) {
  for (int attempt = 0; attempt < 2; ++attempt) {
    joinGroupLocked();
    if (group_ && groupWrites_ == 0) full = true;
    if (insertLocked(message, id, true) == id) {
      if (group_) groupLog_.push_back({GroupWrite::Kind::kMessage, id, 0, std::move(message)});
      return QueuedWrite::kStored;
    }
    if (connection_.inTransaction() || !group_) {
      // The statement failed alone (the transaction stands): it would fail
      // again every time.
      LogLine(__LINE__, "SQLITE:queued message %lld could not be stored: %s\n",
              static_cast<long long>(id), connection_.errorMessage().c_str());
      std::lock_guard intake(intake_);
      pendingSends_.erase(id);
      return QueuedWrite::kDropped;
    }
    // SQLite gave the group up with it (a full disk): the group's earlier
    // writes are made again, then this one once more.
    recoverGroupLocked();
  }
  recoverGroupLocked();  // this store keeps reading the group's other writes
  return QueuedWrite::kRefused;
}

void CMessageStore::resumeQueueingLocked(const std::string& target, int32_t category) {
  if (refusedWaiting_ || !openGroupLocked()) return;
  // The group's transaction holds the write lock: the id counter cannot
  // move under it.
  SqliteStatement st =
      connection_.cached("SELECT seq FROM sqlite_sequence WHERE name = 'LMT_MESSAGE'");
  if (st.step() != SQLITE_ROW) return;
  allowQueueingLocked(st.columnInt64(0), target, category);
}

size_t CMessageStore::intakeSize() {
  std::lock_guard intake(intake_);
  return queuedMessages_.size() + queuedResults_.size();
}

void CMessageStore::flushIntakeLocked() {
  if (writeIntakeLocked()) commitGroupLocked();
}

void CMessageStore::dropRefusedLocked() {
  if (!refusedWaiting_) return;
  std::lock_guard intake(intake_);
  LogLine(__LINE__, "SQLITE:%zu queued messages given up\n", queuedMessages_.size());
  for (const QueuedMessage& q : queuedMessages_) pendingSends_.erase(q.id);
  queuedMessages_.clear();
  refusedWaiting_ = false;
}

bool CMessageStore::openGroupLocked() {
  if (!groupCommit() || !connection_.isOpen()) return false;
  recoverGroupLocked();
  if (group_) return true;
  group_.emplace(connection_);
  // Busy or failed: the writes commit one by one as without a group.
  if (!group_->ok()) {
    group_.reset();
    return false;
  }
  groupWrites_ = 0;
  noticeOtherWritersLocked();
  return true;
}

void CMessageStore::joinGroupLocked() {
  if (!openGroupLocked()) return;
  if (++groupWrites_ >= kGroupCommitWrites) {
    // The write about to run still joins; commitFullGroupLocked ends the group.
    groupWrites_ = 0;
  }
}

void CMessageStore::commitFullGroupLocked() {
  if (group_ && groupWrites_ == 0) commitGroupLocked();
}

void CMessageStore::commitGroupLocked(bool mustEnd) {
  // The write lock goes with the group: ids from memory end here, and every
  // queued message is written into the group first (most of them before
  // queueing stops, so that senders wait for the least).
  for (int pass = 0; pass < 4 && intakeSize() > 16; ++pass) (void)writeIntakeLocked();
  stopQueueingLocked();
  (void)writeIntakeLocked();
  if (mustEnd) dropRefusedLocked();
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
  if (version < 0 || version != dataVersion_) forgetOwnSendsLocked();
  dataVersion_ = version;
}

void CMessageStore::forgetOwnSendsLocked() {
  std::lock_guard intake(intake_);
  ownSends_.known = false;
  queueing_.on = false;
}

CMessageStore::Guard CMessageStore::lockStore() {
  Guard guard(lock_);
  stopQueueingLocked();
  flushIntakeLocked();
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
    forgetOwnSendsLocked();
  }
  return guard;
}

bool CMessageStore::closeLocked() {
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
  {
    std::lock_guard intake(intake_);
    pendingSends_.clear();
  }
  forgetOwnSendsLocked();
  dataVersion_ = -1;
  return true;
}

bool CMessageStore::Close() {
  Guard guard = lockStore();
  return closeLocked();
}

bool CMessageStore::Open(const char* baseDirectory, const char* userId) {
  // Results queued so far belong to the file open now.
  Guard guard = lockStore();
  if (userId == nullptr) return false;
  if (connection_.isOpen() && !userId_.empty() && userId_ == userId) return true;

  // Whatever happens next, the previous user's file is given up: operations
  // must never reach one user's store on behalf of another.
  if (!closeLocked()) return false;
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
  forgetOwnSendsLocked();  // any text may change own messages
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

int32_t CMessageStore::reportedSendStatus(int64_t id, int32_t stored) {
  if (stored != 10) return stored;
  std::lock_guard intake(intake_);
  return pendingSends_.count(id) == 0 ? 20 : stored;
}

}  // namespace lmsdk
