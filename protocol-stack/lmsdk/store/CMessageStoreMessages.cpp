// CMessageStore: the operations on stored messages.
#include <algorithm>
#include <iterator>
#include <limits>
#include <optional>
#include <random>
#include <set>

#include "protocol-stack/lmsdk/TimeUtil.h"
#include "protocol-stack/lmsdk/VerboseLog.h"
#include "protocol-stack/lmsdk/store/CMessageStore.h"
#include "protocol-stack/lmsdk/store/SqlPlaceholders.h"
#include "protocol-stack/lmsdk/store/SqliteTransaction.h"
#include "protocol-stack/lmsdk/store/StoreJson.h"

namespace lmsdk {

namespace {

constexpr char kInsertSql[] =
    "INSERT INTO "
    "LMT_MESSAGE(target_id,category_id,clazz_name,sender_id,content,message_direction,read_"
    "status,send_status,receive_time,send_time,extra_column1,extra_column4,extra_column5) "
    "VALUES(?,?,?,?,?,?,?,?,?,?,?,?,?)";
constexpr char kDuplicateSql[] =
    "SELECT id FROM LMT_MESSAGE WHERE content = ? AND send_time = ? AND sender_id = ? AND "
    "message_direction = ?";
constexpr char kDuplicateNullSql[] =
    "SELECT id FROM LMT_MESSAGE WHERE content ISNULL AND send_time = ? AND sender_id = ? AND "
    "message_direction = ?";
constexpr char kPageColumns[] =
    "SELECT id,content,target_id,message_direction,read_status,receive_time,send_time,clazz_name,"
    "send_status,sender_id,category_id,ifnull(extra_content,''),ifnull(extra_column4,'') FROM "
    "LMT_MESSAGE WHERE target_id=? AND category_id=? AND id < ? ";
constexpr char kPageOrder[] = "ORDER BY id DESC LIMIT ?";
constexpr char kMarkNotCountedSql[] =
    "UPDATE LMT_MESSAGE SET extra_column1 = 1  WHERE target_id =? AND category_id=? AND  "
    "extra_column1 < 1 ";
constexpr char kMarkReadSql[] =
    "UPDATE LMT_MESSAGE SET read_status =1  WHERE target_id =? AND category_id=? AND read_status "
    "< 1 ";
// MarkReadStep: the newest messages still counted as unread (through the
// partial index of those, so a step never passes over marked rows), then any
// other message not yet read.
constexpr char kMarkStepUncountedSql[] =
    "UPDATE LMT_MESSAGE SET extra_column1 = 1, read_status = MAX(read_status, 1) WHERE id IN "
    "(SELECT id FROM LMT_MESSAGE WHERE target_id = ? AND category_id = ? AND extra_column1 < 1 "
    "AND id <= ? ORDER BY id DESC LIMIT ?)";
constexpr char kMarkStepUnreadSql[] =
    "UPDATE LMT_MESSAGE SET read_status = 1 WHERE id IN (SELECT id FROM LMT_MESSAGE WHERE "
    "target_id = ? AND category_id = ? AND read_status < 1 AND id <= ? LIMIT ?)";
constexpr char kAggregateGroupTitle[] = "我的群组";

const char* OrNull(const std::optional<std::string>& text) {
  return text ? text->c_str() : nullptr;
}

// Times of 0 mean now, and an own message without a send identity gets
// one: filled in once, so that a write made again stores the same row.
NewMessage& WithTimes(NewMessage& m) {
  if (m.direction == 0 && !m.sendKey) m.sendKey = NewSendKey();
  if (m.sendTime != 0 && m.receiveTime != 0) return m;
  const int64_t now = NowMilliseconds();
  if (m.sendTime == 0) m.sendTime = now;
  if (m.receiveTime == 0) m.receiveTime = now;
  return m;
}

}  // namespace

std::string NewSendKey() {
  // The system's entropy source, read afresh for each key: nothing a copy of
  // the process or of its files could repeat. One per thread, opened once.
  thread_local std::random_device random;
  static constexpr char kHex[] = "0123456789abcdef";
  std::string key;
  key.reserve(32);
  for (int word = 0; word < 4; ++word) {
    uint32_t bits = random();
    for (int digit = 0; digit < 8; ++digit, bits >>= 4) key.push_back(kHex[bits & 0xF]);
  }
  return key;
}

int64_t CMessageStore::InsertMessage(const char* target, int32_t category, const char* objectName,
                                     const char* senderId, const char* content, const char* push,
                                     int32_t direction, int32_t unreadFlag, int32_t sendStatus,
                                     int64_t receiveTime, int64_t sendTime, uint64_t* file,
                                     const char* sendKey) {
  NewMessage message;
  message.target = target != nullptr ? target : "";
  message.category = category;
  message.objectName = objectName != nullptr ? objectName : "";
  message.senderId = senderId != nullptr ? senderId : "";
  if (content != nullptr) message.content = content;
  if (push != nullptr) message.push = push;
  message.direction = direction;
  message.unreadFlag = unreadFlag;
  message.sendStatus = sendStatus;
  message.receiveTime = receiveTime;
  message.sendTime = sendTime;
  if (sendKey != nullptr && *sendKey != '\0') message.sendKey = sendKey;

  auto request = std::make_shared<InsertRequest>();
  request->message = std::move(WithTimes(message));
  std::unique_lock intake(intake_);
  request->file = generation_;
  waiting_.push_back(request);
  // The first caller to find no commit running writes every waiting message;
  // the others wait for that commit to end.
  while (!request->done) {
    if (committing_) {
      commitEnded_.wait(intake);
    } else {
      leadCommit(intake);
    }
  }
  if (file != nullptr) *file = request->generation;
  return request->result;
}

void CMessageStore::InsertMessageThen(NewMessage message, InsertDone then) {
  InsertMessageThen(
      std::move(message),
      [then = std::move(then)](int64_t result, const NewMessage& m, uint64_t) { then(result, m); });
}

void CMessageStore::InsertMessageThen(NewMessage message, InsertDoneInFile then) {
  auto request = std::make_shared<InsertRequest>();
  request->message = std::move(WithTimes(message));
  request->then = std::move(then);
  {
    std::lock_guard intake(intake_);
    request->file = generation_;
    startWriterLocked();
    waiting_.push_back(std::move(request));
    ++handedOver_;
  }
  writerWake_.notify_one();
}

std::vector<int64_t> CMessageStore::InsertMessages(const std::vector<NewMessage>& messages) {
  std::vector<int64_t> ids(messages.size(), kMessageInsertFailed);
  WriteGuard guard = lockForWrite();
  bool givenUp = false;
  {
    SqliteTransaction transaction(connection_);
    if (!transaction.ok()) return ids;
    for (size_t i = 0; i < messages.size() && !givenUp; ++i) {
      // A failed message leaves no part of itself behind (see insertLocked);
      // its neighbours stay.
      ids[i] = insertLocked(messages[i]);
      // Some failures (full file, I/O error, out of memory) make SQLite give
      // up the whole transaction: the earlier rows are gone and further
      // writes would commit one by one. Nothing of the batch is stored then.
      givenUp = !connection_.inTransaction();
    }
    if (!givenUp && transaction.commit() != SQLITE_OK) givenUp = true;
  }
  if (givenUp) {
    knownConversations_.clear();  // those the batch made are gone again
    std::fill(ids.begin(), ids.end(), kMessageInsertFailed);
    return ids;
  }
  for (size_t i = 0; i < messages.size(); ++i) {
    if (ids[i] < 1 || messages[i].direction != 0) continue;
    {
      std::lock_guard intake(intake_);
      pendingSends_.emplace(ids[i], ContentKey(messages[i].content));
    }
    // Their times (filled in by the insert when 0) are read back when needed.
    forgetOwnSendsLocked();
  }
  return ids;
}

int64_t CMessageStore::insertLocked(const NewMessage& m, bool knownNew) {
  // A NUL inside a text would cut it wherever the text travels as a C string
  // (the conversation row, the duplicate check, the flat interface): the
  // message is refused whole instead of landing under another id.
  if (HoldsNul(m)) {
    LogLine(__LINE__, "message refused: a text holds a NUL byte");
    return kMessageRefused;
  }
  const int64_t now = NowMilliseconds();
  const int64_t sendTime = m.sendTime != 0 ? m.sendTime : now;
  const int64_t receiveTime = m.receiveTime != 0 ? m.receiveTime : now;
  if (m.category == 4) {
    LogLine(__LINE__, "[SM] time:%lld content:%s", static_cast<long long>(sendTime),
            m.content ? m.content->c_str() : "(null)");
  }
  const std::string& sender = m.direction != 0 ? m.senderId : userId_;
  const int32_t counted = m.category == 4 ? 1 : (m.direction != 0 ? m.unreadFlag : 1);

  // The check and the insert share one hold of the lock, so the same message
  // arriving twice at once is still stored once.
  if (!knownNew) {
    std::optional<bool> duplicate =
        isDuplicateLocked(m.direction, OrNull(m.content), sendTime, sender.c_str());
    if (!duplicate) return kMessageInsertFailed;
    if (*duplicate) return kMessageDuplicate;
  }

  // A message is never stored without its conversation rows. When they must
  // be made too, the writes share a savepoint so that a failure takes the
  // message back out; otherwise the one insert is all or nothing by itself
  // (a savepoint for every message would slow a batch markedly).
  const bool makesConversation =
      !conversationKnownLocked(m.target, m.category) ||
      (m.category == 3 && !conversationKnownLocked(kAggregateGroupTarget, 3));
  std::optional<SqliteTransaction> together;
  if (makesConversation) {
    together.emplace(connection_);
    if (!together->ok()) return kMessageInsertFailed;
  }

  SqliteStatement st = connection_.cached(kInsertSql);
  if (!st.ok()) {
    LogLine(__LINE__, "prepare error:%s\n", connection_.errorMessage().c_str());
    return kMessageInsertFailed;
  }
  int index = 1;
  st.bindText(index++, m.target);
  st.bindInt(index++, m.category);
  st.bindText(index++, m.objectName);
  st.bindText(index++, sender);
  st.bindText(index++, OrNull(m.content));
  st.bindInt(index++, m.direction);
  st.bindInt(index++, 0);
  st.bindInt(index++, m.sendStatus);
  st.bindInt64(index++, receiveTime);
  st.bindInt64(index++, sendTime);
  st.bindInt(index++, counted);
  st.bindText(index++, OrNull(m.push));
  st.bindText(index, OrNull(m.sendKey));
  if (st.step() != SQLITE_DONE) {
    LogLine(__LINE__, "Statement::step():%s", connection_.errorMessage().c_str());
    return kMessageInsertFailed;
  }
  const int64_t id = connection_.lastInsertRowId();

  if (!makesConversation) return id;
  if (!addConversationLocked(m.target.c_str(), m.category)) return kMessageInsertFailed;
  if (m.category == 3 && !conversationExistsLocked(kAggregateGroupTarget, 3) &&
      (!addConversationLocked(kAggregateGroupTarget, 3) ||
       !setConversationTitleLocked(kAggregateGroupTarget, 3, kAggregateGroupTitle))) {
    return kMessageInsertFailed;
  }
  if (together->commit() != SQLITE_OK) return kMessageInsertFailed;
  // In the file once the transaction commits; one that does not forgets
  // every known conversation.
  (void)conversationKnownLocked(m.target, m.category);
  return id;
}

bool CMessageStore::conversationKnownLocked(const std::string& target, int32_t category) {
  std::string key = target;
  key.push_back('\0');
  key += std::to_string(category);
  if (knownConversations_.count(key) != 0) return true;
  if (!conversationExistsLocked(target.c_str(), category)) return false;
  if (knownConversations_.size() >= kKnownConversationsMax) knownConversations_.clear();
  knownConversations_.insert(std::move(key));
  return true;
}

bool CMessageStore::IsDuplicateMessage(int32_t direction, const char* content, int64_t sendTime,
                                       const char* senderId) {
  Guard guard = lockStore();
  return isDuplicateLocked(direction, content, sendTime, senderId).value_or(false);
}

std::optional<bool> CMessageStore::isDuplicateLocked(int32_t direction, const char* content,
                                                     int64_t sendTime, const char* senderId) {
  SqliteStatement st = connection_.cached(content != nullptr ? kDuplicateSql : kDuplicateNullSql);
  if (!st.ok()) return std::nullopt;
  int index = 1;
  if (content != nullptr) st.bindText(index++, content);
  st.bindInt64(index++, sendTime);
  st.bindText(index++, senderId);
  st.bindInt(index, direction);
  const int rc = st.step();
  if (rc == SQLITE_ROW) return true;
  if (rc == SQLITE_DONE) return false;
  return std::nullopt;
}

void CMessageStore::ResetSendingMessages() {
  WriteGuard guard = lockToWrite();
  resetSendingLocked();
}

void CMessageStore::resetSendingLocked() {
  (void)executeLocked("UPDATE LMT_MESSAGE SET send_status=20 WHERE send_status=10");
  std::lock_guard intake(intake_);
  pendingSends_.clear();
}

bool CMessageStore::SetSendResult(int64_t id, int64_t sendTime) {
  AwaitResults(QueueSendResult(id, sendTime));
  return true;
}

uint64_t CMessageStore::QueueSendResult(int64_t id, int64_t sendTime) {
  std::lock_guard intake(intake_);
  noteSendResultTimeOwnLocked(id, sendTime);
  queuedResults_.push_back({id, sendTime, ++resultsQueued_});
  return resultsQueued_;
}

void CMessageStore::AwaitResults(uint64_t ticket) {
  std::unique_lock intake(intake_);
  // A running commit did not take them (they came after it began, or it
  // is this ticket's own): the next one does, led by whoever finds none
  // running, this caller included, with every message waiting.
  while (resultsDone_ < ticket) {
    if (committing_) {
      commitEnded_.wait(intake);
    } else {
      leadCommit(intake);
    }
  }
}

void CMessageStore::AfterResults(uint64_t ticket, std::function<void()> then, bool commitNow) {
  {
    std::lock_guard intake(intake_);
    if (resultsDone_ < ticket) {
      startWriterLocked();
      // Tickets are given in order; a caller may come late with an older one.
      auto at = resultWaiters_.end();
      while (at != resultWaiters_.begin() && std::prev(at)->first > ticket) --at;
      resultWaiters_.emplace(at, ticket, std::move(then));
      if (commitNow) callForResultsLocked();
      return;
    }
  }
  then();
}

void CMessageStore::CommitQueuedResults() {
  std::lock_guard intake(intake_);
  if (!resultWaiters_.empty()) callForResultsLocked();
}

void CMessageStore::notePendingSendOwnLocked(int64_t id, const NewMessage& message,
                                             uint64_t contentKey) {
  if (message.direction != 0) return;
  pendingSends_.emplace(id, contentKey);
  noteOwnSendTimeLocked(message.sendTime, contentKey);
}

void CMessageStore::noteSendResultTimeOwnLocked(int64_t id, int64_t sendTime) {
  if (sendTime == 0) return;
  auto it = pendingSends_.find(id);
  noteOwnSendTimeLocked(sendTime, it != pendingSends_.end() ? std::optional(it->second) : std::nullopt);
}

uint64_t CMessageStore::ContentKey(std::optional<std::string_view> content) {
  constexpr uint64_t kNoContent = 0x6c6d6e756c6c0001;
  return content ? std::hash<std::string_view>{}(*content) : kNoContent;
}

void CMessageStore::noteOwnSendTimeLocked(int64_t time, std::optional<uint64_t> content) {
  if (!ownSends_.known || time < ownSends_.top) return;
  if (time > ownSends_.top) {
    ownSends_.top = time;
    ownSends_.contents.clear();
    ownSends_.complete = true;
  }
  if (content) {
    ownSends_.contents.insert(*content);
  } else {
    ownSends_.complete = false;
  }
}

bool CMessageStore::loadOwnSendsLocked() {
  SqliteStatement newest = connection_.cached(
      "SELECT send_time FROM LMT_MESSAGE WHERE message_direction = 0 ORDER BY send_time DESC "
      "LIMIT 1");
  OwnSends loaded{true, std::numeric_limits<int64_t>::min(), true, {}};
  int rc = newest.step();
  if (rc == SQLITE_ROW) {
    loaded.top = newest.columnInt64(0);
    SqliteStatement atTop = connection_.cached(
        "SELECT content FROM LMT_MESSAGE WHERE send_time = ? AND message_direction = 0");
    atTop.bindInt64(1, loaded.top);
    for (rc = atTop.step(); rc == SQLITE_ROW; rc = atTop.step()) {
      loaded.contents.insert(ContentKey(atTop.isNull(0) ? std::nullopt
                                                        : std::optional(atTop.columnView(0))));
    }
  }
  if (rc != SQLITE_DONE) return false;
  std::lock_guard intake(intake_);
  ownSends_ = std::move(loaded);
  // Results queued since the file was read (an acknowledgement takes only
  // the intake lock) bring times the file does not hold yet.
  for (const QueuedResult& r : queuedResults_) noteSendResultTimeOwnLocked(r.id, r.time);
  return true;
}

bool CMessageStore::isNewOwnLocked(int64_t sendTime, uint64_t contentKey) const {
  if (!ownSends_.known) return false;
  if (sendTime > ownSends_.top) return true;
  return sendTime == ownSends_.top && ownSends_.complete &&
         ownSends_.contents.count(contentKey) == 0;
}

bool CMessageStore::ownMessageIsNewLocked(const NewMessage& m) {
  if (m.direction != 0 || !connection_.inTransaction()) return false;
  bool known = false;
  {
    std::lock_guard intake(intake_);
    known = ownSends_.known;
  }
  if (!known && !loadOwnSendsLocked()) return false;
  std::lock_guard intake(intake_);
  return isNewOwnLocked(m.sendTime, ContentKey(m.content));
}

bool CMessageStore::setSendResultLocked(int64_t id, int64_t sendTime) {
  if (sendTime != 0) {
    SqliteStatement st =
        connection_.cached("UPDATE LMT_MESSAGE SET send_time=?,send_status = 30 WHERE id = ?");
    st.bindInt64(1, sendTime);
    st.bindInt64(2, id);
    return st.step() == SQLITE_DONE;
  }
  SqliteStatement st = connection_.cached("UPDATE LMT_MESSAGE SET send_status = 20 WHERE id = ?");
  st.bindInt64(1, id);
  return st.step() == SQLITE_DONE;
}

bool CMessageStore::runUpdateLocked(const char* sql, int64_t id, const char* text, int32_t value,
                                    bool textFirst) {
  SqliteStatement st = connection_.cached(sql);
  if (!st.ok()) return false;
  if (textFirst) {
    st.bindText(1, text);
  } else {
    st.bindInt(1, value);
  }
  st.bindInt64(2, id);
  return st.step() == SQLITE_DONE;
}

bool CMessageStore::SetSendStatus(int64_t id, int32_t status) {
  WriteGuard guard = lockToWrite();
  return runUpdateLocked("UPDATE LMT_MESSAGE SET send_status=? WHERE id = ?", id, nullptr, status,
                         false);
}

bool CMessageStore::SetReadStatus(int64_t id, int32_t status) {
  WriteGuard guard = lockToWrite();
  return runUpdateLocked("UPDATE LMT_MESSAGE SET read_status=? WHERE id = ?", id, nullptr, status,
                         false);
}

bool CMessageStore::SetTextMessageExtra(int64_t id, const char* extra) {
  WriteGuard guard = lockToWrite();
  return runUpdateLocked("UPDATE LMT_MESSAGE SET extra_content=? WHERE id = ?", id, extra, 0,
                         true);
}

bool CMessageStore::GetSendKey(int64_t id, std::string& out) {
  Guard guard = lockStore();
  if (!connection_.isOpen()) return false;
  SqliteStatement st = connection_.cached("SELECT extra_column5 FROM LMT_MESSAGE WHERE id = ?");
  st.bindInt64(1, id);
  if (st.step() != SQLITE_ROW || st.isNull(0)) return false;
  out = st.columnText(0);
  return !out.empty();
}

bool CMessageStore::UpdateContent(int64_t id, const char* content) {
  WriteGuard guard = lockToWrite();
  return runUpdateLocked("UPDATE LMT_MESSAGE SET content = ? WHERE id = ?", id, content, 0, true);
}

bool CMessageStore::DeleteMessages(const int64_t* ids, int32_t count) {
  if (count < 1 || ids == nullptr) return true;
  WriteGuard guard = lockToWrite();
  SqliteTransaction transaction(connection_);
  if (!transaction.ok()) return false;
  const bool deleted = ForEachChunk(static_cast<size_t>(count), [&](size_t first, size_t n) {
    SqliteStatement st =
        connection_.prepare("DELETE FROM LMT_MESSAGE WHERE id in (" + SqlPlaceholders(n) + ")");
    for (size_t i = 0; i < n; ++i) st.bindInt64(static_cast<int>(i + 1), ids[first + i]);
    return st.step() == SQLITE_DONE;
  });
  return deleted && transaction.commit() == SQLITE_OK;
}

bool CMessageStore::ClearMessages(const char* target, int32_t category) {
  WriteGuard guard = lockToWrite();
  SqliteStatement st =
      connection_.cached("DELETE FROM LMT_MESSAGE WHERE target_id=? AND category_id = ?");
  st.bindText(1, target);
  st.bindInt(2, category);
  return st.step() == SQLITE_DONE;
}

bool CMessageStore::GetPagedMessage(const char* target, int32_t category, int64_t beforeId,
                                    int32_t count, CDataBuffer& out, bool marksRead) {
  LogLine(__LINE__, "Enter GetPagedMessage:%lld", static_cast<long long>(NowMilliseconds()));
  // Only the first page marks the conversation read; later pages only read.
  WriteGuard guard = lockToReadPage(marksRead && beforeId == -1);
  const bool result = readPageLocked(std::string(kPageColumns) + kPageOrder, target, category,
                                     false, nullptr, beforeId, count, out, marksRead);
  LogLine(__LINE__, "Leave GetPagedMessage:%lld", static_cast<long long>(NowMilliseconds()));
  return result;
}

bool CMessageStore::GetHistoryMessages(const char* target, int32_t category,
                                       const char* objectName, int64_t beforeId, int32_t count,
                                       CDataBuffer& out) {
  WriteGuard guard = lockToReadPage(beforeId == -1);
  return readPageLocked(std::string(kPageColumns) + "AND clazz_name IN (?) " + kPageOrder, target,
                        category, true, objectName, beforeId, count, out);
}

bool CMessageStore::readPageLocked(const std::string& sql, const char* target, int32_t category,
                                   bool byObjectName, const char* objectName, int64_t beforeId,
                                   int32_t count, CDataBuffer& out, bool marksRead) {
  SqliteStatement st = connection_.cached(sql);
  if (!st.ok()) {
    LogLine(__LINE__, "prepare error:%s\n", connection_.errorMessage().c_str());
    return false;
  }
  int index = 1;
  st.bindText(index++, target);
  st.bindInt(index++, category);
  st.bindInt64(index++, beforeId == -1 ? std::numeric_limits<int64_t>::max() : beforeId);
  if (byObjectName) st.bindText(index++, objectName);
  st.bindInt(index, count);

  ResultRowsWriter rows;
  const std::string_view targetId = target != nullptr ? target : "";
  int rc = st.step();
  for (; rc == SQLITE_ROW; rc = st.step()) {
    MessageRow row;
    row.id = st.columnInt64(0);
    row.content = st.columnView(1);
    row.targetId = targetId;
    row.received = st.columnInt(3) != 0;
    row.readStatus = st.columnInt(4);
    row.receiveTime = st.columnInt64(5);
    row.sendTime = st.columnInt64(6);
    row.objectName = st.columnView(7);
    row.sendStatus = reportedSendStatus(row.id, st.columnInt(8));
    row.senderUserId = st.columnView(9);
    row.category = st.columnInt(10);
    row.extra = st.columnView(11);
    row.push = st.columnView(12);
    rows.addMessage(row);
  }
  if (rc != SQLITE_DONE) LogLine(__LINE__, "Statement::step():%s", connection_.errorMessage().c_str());
  rows.finishInto(out);
  if (!byObjectName) LogLine(__LINE__, "Json:%s", out.Data());
  bool result = rc == SQLITE_DONE;

  if (beforeId == -1 && marksRead) {
    for (const char* mark : {kMarkNotCountedSql, kMarkReadSql}) {
      SqliteStatement update = connection_.cached(mark);
      update.bindText(1, target);
      update.bindInt(2, category);
      result = update.step() == SQLITE_DONE;
    }
  }
  return result;
}

bool CMessageStore::ClearUnread(const char* target, int32_t category) {
  WriteGuard guard = lockToWrite();
  bool result = false;
  for (const char* sql :
       {"UPDATE LMT_MESSAGE SET extra_column1 = 1 WHERE target_id = ? AND category_id=? AND "
        "read_status > 1",
        "UPDATE LMT_MESSAGE SET extra_column1 = 1,read_status=1 WHERE target_id = ? AND "
        "category_id=? AND read_status = 0"}) {
    SqliteStatement st = connection_.cached(sql);
    st.bindText(1, target);
    st.bindInt(2, category);
    result = st.step() == SQLITE_DONE;
  }
  return result;
}

int32_t CMessageStore::MarkReadStep(const char* target, int32_t category, int64_t upToId,
                                   int32_t limit) {
  if (target == nullptr || limit < 1) return -1;
  WriteGuard guard = lockToWrite();
  SqliteTransaction transaction(connection_);
  if (!transaction.ok()) return -1;
  int32_t marked = 0;
  for (const char* sql : {kMarkStepUncountedSql, kMarkStepUnreadSql}) {
    if (marked == limit) break;
    SqliteStatement st = connection_.cached(sql);
    st.bindText(1, target);
    st.bindInt(2, category);
    st.bindInt64(3, upToId);
    st.bindInt(4, limit - marked);
    if (st.step() != SQLITE_DONE) return -1;
    marked += sqlite3_changes(connection_.handle());
  }
  return transaction.commit() == SQLITE_OK ? marked : -1;
}

int32_t CMessageStore::countLocked(const std::string& sql, const char* target, int32_t category,
                                   const std::vector<int32_t>& categories) {
  SqliteStatement st = connection_.cached(sql);
  if (!st.ok()) return 0;
  int index = 1;
  if (target != nullptr) {
    st.bindText(index++, target);
    st.bindInt(index++, category);
  }
  for (int32_t c : categories) st.bindInt(index++, c);
  int32_t count = 0;
  int rc = st.step();
  for (; rc == SQLITE_ROW; rc = st.step()) count = st.columnInt(0);
  return rc == SQLITE_DONE ? count : 0;
}

int32_t CMessageStore::GetTotalUnreadCount(int32_t atMost) {
  static constexpr char kUnread[] =
      "FROM LMT_MESSAGE WHERE extra_column1 = 0 AND extra_column1 < 1 AND "
      "category_id NOT IN (4,5) ";
  Guard guard = lockStore();
  if (atMost < 0) return countLocked(std::string("SELECT COUNT(*) ") + kUnread, nullptr, 0, {});
  SqliteStatement st =
      connection_.cached(std::string("SELECT COUNT(*) FROM (SELECT 1 ") + kUnread + "LIMIT ?)");
  if (!st.ok()) return 0;
  st.bindInt(1, atMost);
  return st.step() == SQLITE_ROW ? st.columnInt(0) : 0;
}

int32_t CMessageStore::GetUnreadCount(const char* target, int32_t category) {
  Guard guard = lockStore();
  if (target == nullptr) return 0;
  return countLocked(
      "SELECT COUNT(*) FROM LMT_MESSAGE WHERE extra_column1 = 0 AND extra_column1 < 1 AND "
      "target_id=? AND category_id "
      "= ?",
      target, category, {});
}

int32_t CMessageStore::GetCateUnreadCount(const int32_t* categories, int32_t count) {
  if (categories == nullptr || count < 1) return 0;
  // Distinct types, so that chunks of a long list never count a type twice.
  const std::set<int32_t> distinct(categories, categories + count);
  const std::vector<int32_t> list(distinct.begin(), distinct.end());
  Guard guard = lockStore();
  int32_t total = 0;
  ForEachChunk(list.size(), [&](size_t first, size_t n) {
    std::vector<int32_t> chunk(list.begin() + first, list.begin() + first + n);
    total += countLocked("select count(*) from LMT_MESSAGE WHERE extra_column1 = 0 AND "
                         "extra_column1 < 1 AND category_id "
                         "IN(" + SqlPlaceholders(n) + ")",
                         nullptr, 0, chunk);
    return true;
  });
  return total;
}

}  // namespace lmsdk
