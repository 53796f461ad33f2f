// CMessageStore: files, connection, layout and the shared helpers of the
// operations (the message, conversation and group operations live in their
// own sources).
#include "protocol-stack/lmsdk/store/CMessageStore.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <system_error>
#include <thread>
#include <utility>

#include "protocol-stack/lmsdk/VerboseLog.h"
#include "protocol-stack/lmsdk/store/SqliteTransaction.h"
#include "protocol-stack/lmsdk/store/StorePaths.h"
#include "protocol-stack/lmsdk/store/StoreSchema.h"

namespace lmsdk {

namespace {
constexpr char kOrphanMessagesSql[] =
    "UPDATE LMT_MESSAGE SET extra_column1 = 1 WHERE NOT EXISTS (SELECT * FROM LMT_CONVERSATION "
    "WHERE LMT_CONVERSATION.target_id = LMT_MESSAGE.target_id AND LMT_CONVERSATION.category_id "
    "= LMT_MESSAGE.category_id)";
}  // namespace

CMessageStore& CMessageStore::Instance() {
  static CMessageStore store;
  return store;
}

std::shared_ptr<CMessageStore> CMessageStore::Make(std::function<void()> ended) {
  return std::shared_ptr<CMessageStore>(new CMessageStore(), [ended](CMessageStore* last) {
    auto end = [last, ended] {
      delete last;
      if (ended) ended();
    };
    if (!last->onOwnThread()) {
      end();
      return;
    }
    // Let go by a task on the writer or the teller: that thread goes on with
    // its tasks and commits once the task returns, while the destructor, on
    // a thread of its own, waits for them and joins it.
    try {
      std::thread(end).detach();
    } catch (const std::system_error& e) {
      // It cannot end on this thread: it stays, open, its threads still
      // committing and telling, rather than take the process down.
      LogLine(__LINE__, "SQLITE:a store let go on its own thread stays: %s\n", e.what());
    }
  });
}

bool CMessageStore::onOwnThread() {
  std::lock_guard intake(intake_);
  const std::thread::id self = std::this_thread::get_id();
  return self == writer_.get_id() || self == teller_.get_id();
}

CMessageStore::~CMessageStore() {
  if (onOwnThread()) {
    // It would join the thread it runs on (see Make).
    std::fputs("a message store was destroyed on its own thread\n", stderr);
    std::abort();
  }
  // Messages handed over are committed and told first.
  {
    std::unique_lock intake(intake_);
    writerStopping_ = true;
  }
  writerWake_.notify_all();
  if (writer_.joinable()) writer_.join();
  {
    std::unique_lock intake(intake_);
    tellerStopping_ = true;
  }
  tellerWake_.notify_all();
  if (teller_.joinable()) teller_.join();
  // Send results still queued reach the file before it closes.
  Guard guard = lockStore();
  stopCheckpointsLocked();
}

void CMessageStore::startCheckpointsLocked() {
  if (path_ == kInMemoryStore || !connection_.isOpen()) return;
  WalCheckpointer::Gate gate;
  gate.hold = [this] {
    std::unique_lock intake(intake_);
    commitEnded_.wait(intake, [&] { return !committing_ || checkpointsStopping_; });
    if (checkpointsStopping_) return false;
    committing_ = true;
    return true;
  };
  gate.release = [this] { endTurn(); };
  checkpointer_ = std::make_shared<WalCheckpointer>(connection_.handle(), path_, std::move(gate));
}

void CMessageStore::stopCheckpointsLocked() {
  if (!checkpointer_) return;
  {
    std::lock_guard intake(intake_);
    checkpointsStopping_ = true;
  }
  commitEnded_.notify_all();
  checkpointer_->Stop();
  checkpointer_.reset();
  std::lock_guard intake(intake_);
  checkpointsStopping_ = false;
}

std::shared_ptr<WalCheckpointer> CMessageStore::checkpointer() {
  Guard guard(lock_);
  return checkpointer_;
}

void CMessageStore::AwaitCheckpoints() {
  // Not under the store lock: the checkpoint may wait for a commit.
  if (auto checkpointer = this->checkpointer()) checkpointer->AwaitIdle();
}

uint64_t CMessageStore::CheckpointCount() {
  auto checkpointer = this->checkpointer();
  return checkpointer ? checkpointer->Checkpoints() : 0;
}

uint64_t CMessageStore::HeldCheckpointCount() {
  auto checkpointer = this->checkpointer();
  return checkpointer ? checkpointer->HeldCheckpoints() : 0;
}

void CMessageStore::SetTellAround(TellAround around) {
  std::lock_guard intake(intake_);
  tellAround_ = std::move(around);
}

void CMessageStore::CommitPending() { Guard guard = lockStore(); }

uint64_t CMessageStore::CommitCount() {
  std::lock_guard intake(intake_);
  return commits_;
}

size_t CMessageStore::WaitingCallers() {
  std::lock_guard intake(intake_);
  return waiting_.size();
}

void CMessageStore::leadCommit(std::unique_lock<std::mutex>& intake) {
  committing_ = true;
  Requests requests;
  requests.swap(waiting_);
  handedOver_ = 0;
  std::vector<QueuedResult> results;
  results.swap(queuedResults_);
  resultsCalled_ = false;
  const uint64_t lastTicket = LastTicket(results);
  intake.unlock();
  {
    Guard guard(lock_);
    commitLocked(requests, results);
  }
  intake.lock();
  for (auto& request : requests) {
    request->done = true;
    if (request->then) finished_.push_back(std::move(request));
  }
  endCommitLocked(lastTicket);
}

void CMessageStore::startWriterLocked() {
  if (writer_.joinable()) return;
  writer_ = std::thread([this] { runWriter(); });
  teller_ = std::thread([this] { runTeller(); });
}

void CMessageStore::runWriter() {
  std::unique_lock intake(intake_);
  for (;;) {
    const bool work = writerHasWorkLocked();
    if (work && !committing_) {
      leadCommit(intake);
      // With no message handed over, the writer tells what it committed
      // itself, unless the teller is at it (the tasks run in order, one
      // runner at a time), before it commits results called for meanwhile:
      // a sender waiting for its id hears it without another thread's
      // turn and hands its next message while those results wait, so that
      // one commit takes both (a person sending one message after another
      // pays about one commit a message, not two).
      if (handedOver_ == 0 && !telling_) tellLocked(intake);
    } else if (writerStopping_ && !work) {
      return;
    } else {
      writerWake_.wait(intake);
    }
  }
}

void CMessageStore::runTeller() {
  std::unique_lock intake(intake_);
  for (;;) {
    if (!telling_ && (!finished_.empty() || !resultsTold_.empty())) {
      tellLocked(intake);
    } else if (tellerStopping_ && !telling_) {
      return;
    } else {
      tellerWake_.wait(intake);
    }
  }
}

void CMessageStore::tellLocked(std::unique_lock<std::mutex>& intake) {
  telling_ = true;
  while (!finished_.empty() || !resultsTold_.empty()) {
    Requests finished;
    finished.swap(finished_);
    std::vector<std::function<void()>> told;
    told.swap(resultsTold_);
    TellAround around = tellAround_;
    intake.unlock();
    auto tasks = [&] {
      for (auto& request : finished)
        request->then(request->result, request->message, request->generation);
      for (auto& task : told) task();
    };
    if (around) {
      around(finished.size() + told.size(), tasks);
    } else {
      tasks();
    }
    // What the tasks captured goes outside the lock.
    finished.clear();
    told.clear();
    intake.lock();
    // The writer hands what it commits meanwhile to the teller.
    if (std::this_thread::get_id() == writer_.get_id() && writerHasWorkLocked()) break;
  }
  telling_ = false;
  if (!finished_.empty() || !resultsTold_.empty() || tellerStopping_) tellerWake_.notify_one();
}

void CMessageStore::endCommitLocked(uint64_t lastTicket, bool keepTurn) {
  // Results are taken in the order they were queued: the last one taken
  // settles every ticket before it.
  resultsDone_ = std::max(resultsDone_, lastTicket);
  committing_ = keepTurn;
  ++commits_;
  commitEnded_.notify_all();
  auto through = std::find_if(resultWaiters_.begin(), resultWaiters_.end(),
                              [&](const auto& waiter) { return waiter.first > resultsDone_; });
  for (auto it = resultWaiters_.begin(); it != through; ++it) {
    resultsTold_.push_back(std::move(it->second));
  }
  resultWaiters_.erase(resultWaiters_.begin(), through);
  if (writerHasWorkLocked()) writerWake_.notify_one();
  if (!finished_.empty() || !resultsTold_.empty()) tellerWake_.notify_one();
}

void CMessageStore::commitLocked(Requests& requests, std::vector<QueuedResult>& results) {
  if (requests.empty() && results.empty()) return;
  for (auto& request : requests) {
    request->generation = generation_;
    // Handed in for a file that has closed since: it is no message of the
    // file open now (the next user's).
    if (request->file != generation_) request->settled = true;
  }
  {
    std::lock_guard intake(intake_);
    for (const QueuedResult& r : results) pendingSends_.erase(r.id);
  }
  if (!connection_.isOpen()) {
    for (auto& request : requests) request->result = kMessageInsertFailed;
    return;
  }
  int commitRefusals = 0;
  for (;;) {
    SqliteTransaction transaction(connection_);
    if (!transaction.ok()) break;
    noticeOtherWritersLocked();
    std::vector<int64_t> written;  // own ids noted pending in this try
    bool givenUp = false;
    // Results first: their messages are in the file already, and a message
    // sent again after its result must meet the time that result brings.
    for (size_t i = 0; !givenUp && i < results.size(); ++i) {
      if (setSendResultLocked(results[i].id, results[i].time)) continue;
      LogLine(__LINE__, "SQLITE:send result of message %lld not stored: %s\n",
              static_cast<long long>(results[i].id), connection_.errorMessage().c_str());
      if (!connection_.inTransaction()) {
        results.erase(results.begin() + static_cast<long>(i));
        givenUp = true;
      }
    }
    for (auto& request : requests) {
      if (givenUp) break;
      if (request->settled) continue;
      NewMessage& m = request->message;
      const int64_t id = insertLocked(m, ownMessageIsNewLocked(m));
      request->result = id;
      if (id >= 1) {
        if (m.direction == 0) {
          std::lock_guard intake(intake_);
          notePendingSendOwnLocked(id, m, ContentKey(m.content));
          written.push_back(id);
        }
        continue;
      }
      if (id == kMessageDuplicate) continue;  // looked up again in a later try
      request->settled = true;
      if (!connection_.inTransaction()) {
        // This write made SQLite give up the whole transaction (a full
        // disk): it fails alone, the others are made again.
        givenUp = true;
        break;
      }
    }
    int rc = SQLITE_ABORT;
    if (!givenUp) {
      rc = transaction.commit();
      if (rc == SQLITE_OK) return;
      LogLine(__LINE__, "SQLITE:commit failed: %d %s\n", rc, connection_.errorMessage().c_str());
      transaction.rollback();
    }
    // Nothing of this try is in the file: the ids it took are free again
    // and were never handed out.
    {
      std::lock_guard intake(intake_);
      for (int64_t id : written) pendingSends_.erase(id);
    }
    forgetOwnSendsLocked();
    if (!givenUp && ++commitRefusals >= 2) break;
  }
  for (auto& request : requests) {
    if (!request->settled || request->result >= 1) request->result = kMessageInsertFailed;
  }
}

void CMessageStore::writeQueuedResultsLocked(bool haveTurn) {
  std::vector<QueuedResult> results;
  {
    std::lock_guard intake(intake_);
    if ((committing_ && !haveTurn) || queuedResults_.empty()) return;
    committing_ = true;
    results.swap(queuedResults_);
    resultsCalled_ = false;
  }
  const uint64_t lastTicket = LastTicket(results);
  Requests none;
  commitLocked(none, results);
  std::lock_guard intake(intake_);
  endCommitLocked(lastTicket, haveTurn);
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
  knownConversations_.clear();
  std::lock_guard intake(intake_);
  ownSends_.known = false;
}

CMessageStore::Guard CMessageStore::lockStore(bool haveTurn) {
  Guard guard(lock_);
  writeQueuedResultsLocked(haveTurn);
  // Any operation but a commit of messages may remove conversations.
  knownConversations_.clear();
  return guard;
}

CMessageStore::Guard CMessageStore::lockIf(bool takeLock) {
  return takeLock ? lockStore() : Guard(lock_, std::defer_lock);
}

CMessageStore::WriteGuard CMessageStore::lockForWrite() {
  {
    std::unique_lock intake(intake_);
    commitEnded_.wait(intake, [&] { return !committing_; });
    committing_ = true;
  }
  return WriteGuard(this, lockStore(true));
}

CMessageStore::WriteGuard CMessageStore::lockToWrite(bool takeLock) {
  if (!takeLock) return WriteGuard();
  WriteGuard held = lockForWrite();
  // A write outside the commits of messages may change what the own-send
  // record holds.
  forgetOwnSendsLocked();
  return held;
}

void CMessageStore::endTurn() {
  {
    std::lock_guard intake(intake_);
    committing_ = false;
  }
  commitEnded_.notify_all();
  writerWake_.notify_one();  // it may wait to commit what was handed over
}

bool CMessageStore::closeLocked() {
  stopCheckpointsLocked();
  if (connection_.isOpen()) {
    int rc = connection_.close();
    if (rc != SQLITE_OK) {
      LogLine(__LINE__, "SQLITE:Can't close database: %s,error [%d] message:%s \n", path_.c_str(),
              rc, connection_.errorMessage().c_str());
      startCheckpointsLocked();  // it stays open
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
  ++generation_;
  return true;
}

void CMessageStore::awaitHandedOver() {
  std::unique_lock intake(intake_);
  // The writer cannot wait for itself (a `then` that closes the store).
  if (std::this_thread::get_id() == writer_.get_id()) return;
  commitEnded_.wait(intake, [&] { return handedOver_ == 0 && !committing_; });
}

bool CMessageStore::Close() {
  // Messages handed over belong to the file open now.
  awaitHandedOver();
  // Results queued under a FileHold, and a commit that took some already,
  // reach this file before it goes: the commit turn waits for that commit,
  // and taking the store lock in it writes what is still queued.
  std::unique_lock file(fileMutex_);
  WriteGuard guard = lockForWrite();
  return closeLocked();
}

CMessageStore::FileHold CMessageStore::HoldFile(uint64_t generation) {
  std::shared_lock file(fileMutex_);
  if (generation_ != generation) return FileHold();
  return FileHold(std::move(file));
}

bool CMessageStore::Open(const char* baseDirectory, const char* userId) {
  // Messages handed over and results queued so far belong to the file open
  // now (see Close).
  awaitHandedOver();
  std::unique_lock file(fileMutex_);
  WriteGuard guard = lockForWrite();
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
  ++generation_;
  // Checked before anything (the connection settings included) may write.
  switch (checkFileLocked()) {
    case FileCheck::kReadable:
      break;
    case FileCheck::kDamaged:
      LogLine(__LINE__, "SQLITE:database is damaged: %s \n", path_.c_str());
      if (!keepDamagedFileLocked()) (void)connection_.close();
      return false;
    case FileCheck::kUnreadable:
      LogLine(__LINE__, "SQLITE:Can't read database: %s,error message:%s \n", path_.c_str(),
              connection_.errorMessage().c_str());
      (void)connection_.close();
      return false;
  }
  userId_ = userId;
  (void)RegisterStoreFunctions(connection_);
  (void)executeLocked(kStoreConnectionSettings);

  std::string version;
  if (!readVersionLocked(version)) {
    // Not "no version": a file read as empty would be written over.
    LogLine(__LINE__, "SQLITE:Can't read the version: %s,error message:%s \n", path_.c_str(),
            connection_.errorMessage().c_str());
    (void)closeLocked();
    return false;
  }
  if (version.empty()) {
    SqliteTransaction transaction(connection_);
    // A table that exists already makes its CREATE fail; the others are made.
    for (const auto& [table, create] : GetCreateStatements(kLatestStoreVersion, true)) {
      (void)executeLocked(create);
    }
    // A file of an older layout whose upgrade has not happened yet keeps no
    // version, so that the next upgrade walk still carries its rows over.
    if (layoutIsCurrentLocked()) (void)executeLocked(GetVersionRowSql(kLatestStoreVersion));
    if (transaction.ok()) (void)transaction.commit();
    version = versionLocked();
  }
  if (version == kLatestStoreVersion) {
    for (const std::string& index : StoreIndexStatements()) (void)executeLocked(index);
  }
  LogLine(__LINE__, "SQLITE:latestVersion:%s\n", kLatestStoreVersion);

  resetSendingLocked();
  (void)executeLocked(kOrphanMessagesSql);
  startCheckpointsLocked();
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
  WriteGuard guard = lockToWrite(takeLock);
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
  std::string version;
  return readVersionLocked(version) ? version : std::string();
}

bool CMessageStore::readVersionLocked(std::string& version) {
  version.clear();
  SqliteStatement table = connection_.prepare(
      "SELECT name FROM sqlite_master WHERE type='table' AND name='LMT_VERSION'");
  if (!table.ok()) return false;
  int rc = table.step();
  if (rc == SQLITE_DONE) return true;
  if (rc != SQLITE_ROW) return false;
  SqliteStatement st = connection_.prepare("SELECT database_version FROM LMT_VERSION");
  if (!st.ok()) return false;
  rc = st.step();
  if (rc == SQLITE_ROW) version = st.columnText(0);
  return rc == SQLITE_ROW || rc == SQLITE_DONE;
}

CMessageStore::FileCheck CMessageStore::checkFileLocked() {
  if (path_ == kInMemoryStore) return FileCheck::kReadable;
  // Reads every page: a damaged page anywhere shows, not only in the pages
  // the first queries happen to touch.
  SqliteStatement st = connection_.prepare("PRAGMA quick_check");
  int rc = st.ok() ? st.step() : sqlite3_extended_errcode(connection_.handle());
  if (rc == SQLITE_ROW && st.columnText(0) == "ok") return FileCheck::kReadable;
  if (rc == SQLITE_ROW) return FileCheck::kDamaged;  // the check lists what is wrong
  if (st.ok()) rc = sqlite3_extended_errcode(connection_.handle());
  const int primary = rc & 0xff;
  return primary == SQLITE_NOTADB || primary == SQLITE_CORRUPT ? FileCheck::kDamaged
                                                              : FileCheck::kUnreadable;
}

bool CMessageStore::keepDamagedFileLocked() {
  // No checkpoint on close: what the log holds stays in the log, and the
  // file keeps every byte it had.
  (void)sqlite3_db_config(connection_.handle(), SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
  if (connection_.close() != SQLITE_OK) return false;
  std::error_code error;
  std::string kept = path_ + ".damaged";
  for (int n = 2; !error && std::filesystem::exists(kept, error); ++n)
    kept = path_ + ".damaged." + std::to_string(n);
  if (!error) std::filesystem::rename(path_, kept, error);
  if (error) {
    LogLine(__LINE__, "SQLITE:the damaged file could not be kept aside: %s \n",
            error.message().c_str());
    return true;  // closed; Open fails and touches nothing
  }
  for (const char* suffix : {"-wal", "-shm"}) {
    if (std::filesystem::exists(path_ + suffix, error))
      std::filesystem::rename(path_ + suffix, kept + suffix, error);
  }
  keptDamaged_ = kept;
  return true;
}

std::string CMessageStore::TakeKeptDamagedFile() {
  Guard guard = lockStore();
  return std::exchange(keptDamaged_, std::string());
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
