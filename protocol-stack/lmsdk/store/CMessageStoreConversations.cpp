// CMessageStore: conversation rows and the two conversation queries.
#include <algorithm>
#include <set>

#include "protocol-stack/lmsdk/TimeUtil.h"
#include "protocol-stack/lmsdk/VerboseLog.h"
#include "protocol-stack/lmsdk/store/CMessageStore.h"
#include "protocol-stack/lmsdk/store/SqlPlaceholders.h"
#include "protocol-stack/lmsdk/store/SqliteTransaction.h"
#include "protocol-stack/lmsdk/store/StoreJson.h"

namespace lmsdk {

namespace {

// One row per conversation: the conversation row, its latest message (found
// through the conversation index, never by scanning the messages), its unread
// count, the latest sender's cached name and portrait and the push blocking
// (the peer's for private conversations, the group's for discussions and
// groups, none otherwise).
constexpr char kConversationQuery[] =
    "SELECT c.target_id,IFNULL(c.conversation_title,''),IFNULL(c.draft_message,''),"
    "c.category_id,IFNULL(c.is_top,0),IFNULL(c.last_time,lm_now_ms()),c.extra_column1,"
    "m.id,IFNULL(m.content,''),IFNULL(m.clazz_name,''),IFNULL(m.sender_id,''),"
    "IFNULL(m.message_direction,0),IFNULL(m.read_status,1),IFNULL(m.send_status,30),"
    "IFNULL(m.receive_time,0),IFNULL(m.send_time,0),IFNULL(m.extra_column4,''),"
    "(SELECT COUNT(*) FROM LMT_MESSAGE u WHERE u.target_id=c.target_id AND "
    "u.category_id=c.category_id AND u.extra_column1=0 AND u.extra_column1<1),"
    "IFNULL(s.user_name,''),IFNULL(s.portrait_url,''),"
    "CASE WHEN c.category_id=1 THEN (SELECT p.block_push FROM LMT_USER p WHERE "
    "p.user_id=c.target_id) WHEN c.category_id IN (2,3) THEN (SELECT g.block_push FROM LMT_GROUP g "
    "WHERE g.group_id=c.target_id AND g.category_id=c.category_id) ELSE 0 END "
    "FROM LMT_CONVERSATION c "
    "LEFT JOIN LMT_MESSAGE m ON m.id=(SELECT MAX(x.id) FROM LMT_MESSAGE x WHERE "
    "x.target_id=c.target_id AND x.category_id=c.category_id) "
    "LEFT JOIN LMT_USER s ON m.id IS NOT NULL AND s.user_id=IFNULL(m.sender_id,'') ";

// The list order of Conversation::operator< (pinned first, then the newer
// sort time), ties by target and category: SQLite sorts the rows in its own
// compact form, so no second copy of a long list is needed to sort it.
constexpr char kListOrder[] =
    " ORDER BY IFNULL(c.is_top,0) DESC,"
    "CASE WHEN m.id IS NULL THEN IFNULL(c.last_time,lm_now_ms()) ELSE IFNULL(m.send_time,0) END DESC,"
    "c.target_id,c.category_id";

// Maps one row of kConversationQuery (plus its appended WHERE) by column position, so the select
// list and these indexes must change together. Column 6 (extra_column1) goes into groupStatus only
// when the caller asks for it. Columns 7 to 19 come from the LEFT JOINed latest message and its
// sender, so a conversation without messages keeps the struct's defaults for them.
Conversation ReadConversation(const SqliteStatement& st, bool withGroupStatus) {
  Conversation c;
  c.targetId = st.columnText(0);
  c.conversationTitle = st.columnText(1);
  c.draftMessage = st.columnText(2);
  c.category = st.columnInt(3);
  c.isTop = st.columnInt(4);
  c.lastTime = st.columnInt64(5);
  if (withGroupStatus) c.groupStatus = st.columnInt(6);
  // m.id is NULL exactly when the conversation has no message, because the join matches MAX(x.id),
  // which is NULL over an empty set.
  if (!st.isNull(7)) {
    c.lastMessageId = st.columnInt64(7);
    c.content = st.columnText(8);
    c.objectName = st.columnText(9);
    c.senderUserId = st.columnText(10);
    c.messageDirection = st.columnInt(11);
    c.readStatus = st.columnInt(12);
    c.sendStatus = st.columnInt(13);
    c.receiveTime = st.columnInt64(14);
    c.sendTime = st.columnInt64(15);
    c.push = st.columnText(16);
    c.unreadCount = st.columnInt(17);
    c.senderUserName = st.columnText(18);
    c.senderUserPortrait = st.columnText(19);
  }
  // Column 20 is the CASE from the query: the peer's block_push for category 1, the group's for
  // categories 2 and 3, and 0 for any other category. It is NULL when no user or group row
  // matches.
  const int32_t blockPush = st.columnInt(20);
  c.blockPush = blockPush == 1 ? 0 : blockPush;
  // Without a stored message, the send time reported is the conversation's own last_time, the same
  // value kListOrder sorts such a row by.
  if (c.lastMessageId == -1) c.sendTime = c.lastTime;
  return c;
}

}  // namespace

// takeLock false is for callers that already hold the store lock. The lookup itself runs in
// conversationExistsLocked.
bool CMessageStore::ConversationExists(const char* target, int32_t category, bool takeLock) {
  Guard guard = lockIf(takeLock);
  return conversationExistsLocked(target, category);
}

// The caller must hold the lock. The result is true when at least one row matches the target and
// category pair.
bool CMessageStore::conversationExistsLocked(const char* target, int32_t category) {
  SqliteStatement st = connection_.cached(
      "SELECT target_id,category_id FROM LMT_CONVERSATION WHERE target_id = ? AND category_id = ?");
  st.bindText(1, target);
  st.bindInt(2, category);
  return st.step() == SQLITE_ROW;
}

bool CMessageStore::AddConversation(const char* target, int32_t category, bool takeLock) {
  WriteGuard guard = lockToWrite(takeLock);
  return addConversationLocked(target, category);
}

// The call is idempotent. A null target fails, and an existing row is left untouched and reported
// as success. Only a newly inserted row gets last_time set to now.
bool CMessageStore::addConversationLocked(const char* target, int32_t category) {
  if (target == nullptr) return false;
  if (conversationExistsLocked(target, category)) return true;
  SqliteStatement st = connection_.cached(
      "INSERT INTO LMT_CONVERSATION(target_id,category_id,last_time) VALUES(?,?,?)");
  st.bindText(1, target);
  st.bindInt(2, category);
  st.bindInt64(3, NowMilliseconds());
  return st.step() == SQLITE_DONE;
}

bool CMessageStore::SetConversationTitle(const char* target, int32_t category, const char* title,
                                         bool takeLock) {
  WriteGuard guard = lockToWrite(takeLock);
  return setConversationTitleLocked(target, category, title);
}

// Upserts on the target and category pair. The UPDATE sets extra_column2 to 0, clearing the
// draft-made mark, so clearing the draft later no longer deletes the row. An inserted row gets no
// mark at all.
bool CMessageStore::setConversationTitleLocked(const char* target, int32_t category,
                                               const char* title) {
  const bool exists = conversationExistsLocked(target, category);
  // A title would make the row: one the draft alone made is the title's
  // now too (its mark goes, see SetTextMessageDraft).
  SqliteStatement st = connection_.cached(
      exists ? "UPDATE LMT_CONVERSATION SET conversation_title = ?,extra_column2 = 0 WHERE "
               "target_id = ? AND category_id = ?"
             : "INSERT INTO LMT_CONVERSATION(conversation_title,target_id,category_id,last_time) "
               "VALUES(?,?,?,lm_now_ms())");
  st.bindText(1, title);
  st.bindText(2, target);
  st.bindInt(3, category);
  return st.step() == SQLITE_DONE;
}

// Pinning or unpinning also bumps last_time. With no row the UPDATE changes nothing yet still ends
// in SQLITE_DONE, so the call reports success without creating a conversation.
bool CMessageStore::SetIsTop(const char* target, int32_t category, int32_t top) {
  WriteGuard guard = lockToWrite();
  SqliteStatement st = connection_.cached(
      "UPDATE LMT_CONVERSATION SET is_top=?,last_time = lm_now_ms()  WHERE target_id = ? AND "
      "category_id=?");
  st.bindInt(1, top);
  st.bindText(2, target);
  st.bindInt(3, category);
  return st.step() == SQLITE_DONE;
}

// Returns false when the conversation row is missing; otherwise out receives the stored draft
// text.
bool CMessageStore::GetTextMessageDraft(const char* target, int32_t category, CDataBuffer& out) {
  Guard guard = lockStore();
  SqliteStatement st = connection_.cached(
      "SELECT draft_message FROM LMT_CONVERSATION WHERE target_id = ? AND category_id =? ");
  st.bindText(1, target);
  st.bindInt(2, category);
  if (st.step() != SQLITE_ROW) return false;
  out.Set(st.columnText(0));
  return true;
}

// keeps is true only for a non-empty draft, so both null and "" count as clearing. One transaction
// makes the existence check and the later update, delete or insert see the same state. With no row
// and no draft, nothing is written and the empty transaction is committed.
bool CMessageStore::SetTextMessageDraft(const char* target, int32_t category, const char* draft) {
  if (target == nullptr) return false;
  const bool keeps = draft != nullptr && draft[0] != '\0';
  WriteGuard guard = lockToWrite();
  SqliteTransaction transaction(connection_);
  if (!transaction.ok()) return false;
  bool done = true;
  if (conversationExistsLocked(target, category)) {
    SqliteStatement st = connection_.cached(
        "UPDATE LMT_CONVERSATION SET draft_message=? WHERE target_id = ? AND category_id = ?");
    st.bindText(1, draft);
    st.bindText(2, target);
    st.bindInt(3, category);
    done = st.step() == SQLITE_DONE;
    // Worked example: when messages 1 to 41 exist as the draft makes the row, extra_column2 is 42.
    // If message 42 arrives afterwards, the NOT EXISTS fails and clearing the draft keeps the row.
    if (done && !keeps) {
      // A row the draft alone made goes with the draft, unless something
      // else now holds it: a message stored since (ids only grow), a pin,
      // or a title set since (which would have made the row anyway).
      SqliteStatement drop = connection_.cached(
          "DELETE FROM LMT_CONVERSATION WHERE target_id = ?1 AND category_id = ?2 AND "
          "extra_column2 > 0 AND IFNULL(is_top,0) = 0 AND NOT EXISTS (SELECT 1 FROM LMT_MESSAGE m "
          "WHERE m.target_id = ?1 AND m.category_id = ?2 AND "
          "m.id >= LMT_CONVERSATION.extra_column2)");
      drop.bindText(1, target);
      drop.bindInt(2, category);
      done = drop.step() == SQLITE_DONE;
    }
  } else if (keeps) {
    // The draft makes the missing row, marked (extra_column2) with the
    // first message id that will be newer than every message the
    // conversation holds now (a deleted row's history stays behind it).
    SqliteStatement st = connection_.cached(
        "INSERT INTO LMT_CONVERSATION(target_id,category_id,draft_message,last_time,extra_column2) "
        "VALUES(?1,?2,?3,lm_now_ms(),(SELECT IFNULL(MAX(id),0)+1 FROM LMT_MESSAGE WHERE "
        "target_id = ?1 AND category_id = ?2))");
    // The numbered parameters ?1 to ?3 let target and category be bound once yet serve both the
    // new row and the MAX(id) subquery.
    st.bindText(1, target);
    st.bindInt(2, category);
    st.bindText(3, draft);
    done = st.step() == SQLITE_DONE;
  }
  // Short-circuit evaluation means a failed step skips the commit.
  return done && transaction.commit() == SQLITE_OK;
}

bool CMessageStore::RemoveConversation(const char* target, int32_t category, bool takeLock) {
  WriteGuard guard = lockToWrite(takeLock);
  return removeConversationLocked(target, category);
}

// Deletes the row and marks every unread message of the conversation read, with extra_column1 = 1.
// That flag keeps those messages out of the unread count in kConversationQuery. Both statements
// share one transaction. result is overwritten on each pass, so the UPDATE's outcome and the
// commit decide the return.
bool CMessageStore::removeConversationLocked(const char* target, int32_t category) {
  SqliteTransaction transaction(connection_);
  if (!transaction.ok()) return false;
  bool result = false;
  for (const char* sql :
       {"DELETE FROM LMT_CONVERSATION WHERE target_id = ? AND category_id = ?",
        "UPDATE LMT_MESSAGE SET extra_column1 = 1,read_status=1 WHERE target_id = ? AND "
        "category_id=? AND read_status = 0"}) {
    SqliteStatement st = connection_.cached(sql);
    st.bindText(1, target);
    st.bindInt(2, category);
    result = st.step() == SQLITE_DONE;
  }
  return transaction.commit() == SQLITE_OK && result;
}

// Categories are deduplicated and sorted first, so {3,1,3} becomes [1,3]. Both tables lose every
// row of those categories inside one transaction, chunk by chunk. Any failing chunk returns before
// the commit.
bool CMessageStore::ClearConversations(const int32_t* categories, int32_t count) {
  if (categories == nullptr || count < 1) return false;
  const std::set<int32_t> distinct(categories, categories + count);
  const std::vector<int32_t> list(distinct.begin(), distinct.end());
  WriteGuard guard = lockToWrite();
  SqliteTransaction transaction(connection_);
  if (!transaction.ok()) return false;
  for (const char* table : {"LMT_CONVERSATION", "LMT_MESSAGE"}) {
    const bool done = ForEachChunk(list.size(), [&](size_t first, size_t n) {
      // prepare rather than cached is used because the SQL text varies with the chunk size n. Each
      // chunk builds its own statement with n placeholders, bound from list[first] onward.
      SqliteStatement st = connection_.prepare(std::string("DELETE FROM ") + table +
                                               " WHERE category_id IN (" + SqlPlaceholders(n) + ")");
      for (size_t i = 0; i < n; ++i) st.bindInt(static_cast<int>(i + 1), list[first + i]);
      return st.step() == SQLITE_DONE;
    });
    if (!done) return false;
  }
  return transaction.commit() == SQLITE_OK;
}

// Runs kConversationQuery with the caller's WHERE (and any ORDER BY) appended; the caller holds
// the lock. Placeholders are bound in order: target and category first when target is non-null,
// then each category, so the WHERE must place its ? marks in that order. Rows are appended to out
// without clearing it, so chunked callers gather into one vector.
bool CMessageStore::loadConversationsLocked(const char* where,
                                            const std::vector<int32_t>& categories,
                                            const char* target, int32_t category,
                                            bool withGroupStatus, ConversationRows& out) {
  SqliteStatement st = connection_.cached(std::string(kConversationQuery) + where);
  if (!st.ok()) {
    LogLine(__LINE__, "prepare error:%s\n", connection_.errorMessage().c_str());
    return false;
  }
  int index = 1;
  if (target != nullptr) {
    st.bindText(index++, target);
    st.bindInt(index++, category);
  }
  for (int32_t c : categories) st.bindInt(index++, c);
  int rc = st.step();
  for (; rc == SQLITE_ROW; rc = st.step()) {
    Conversation c = ReadConversation(st, withGroupStatus);
    // Only rows with a latest message pass their send status through reportedSendStatus.
    if (c.lastMessageId != -1) c.sendStatus = reportedSendStatus(c.lastMessageId, c.sendStatus);
    out.push_back(std::move(c));
  }
  // A step error after some rows returns false, yet the rows already read stay in out.
  if (rc != SQLITE_DONE) {
    LogLine(__LINE__, "sqlite3_step Error:%s", connection_.errorMessage().c_str());
    return false;
  }
  return true;
}

// The set removes duplicate categories and sorts them, so each category is queried once.
// kAggregateGroupTarget is spliced into the SQL text rather than bound. out is replaced only when
// every chunk loads.
bool CMessageStore::GetConversations(const int32_t* categories, int32_t count,
                                     ConversationRows& out) {
  if (categories == nullptr || count < 1) return false;
  const std::set<int32_t> distinct(categories, categories + count);
  Guard guard = lockStore();
  if (!connection_.isOpen()) return false;

  ConversationRows conversations;
  const bool loaded = ForEachChunk(distinct.size(), [&](size_t first, size_t n) {
    // chunk copies the sorted categories from first to first+n, matching the n placeholders that
    // SqlPlaceholders(n) builds.
    const std::vector<int32_t> chunk(std::next(distinct.begin(), static_cast<long>(first)),
                                     std::next(distinct.begin(), static_cast<long>(first + n)));
    // The conversation that stands for all groups is no entry of the list.
    const std::string where = "WHERE c.category_id IN (" + SqlPlaceholders(n) +
                              ") AND NOT (c.category_id=3 AND c.target_id='" +
                              kAggregateGroupTarget + "')" + kListOrder;
    return loadConversationsLocked(where.c_str(), chunk, nullptr, 0, true, conversations);
  });
  if (!loaded) return false;
  // Already in order unless the types took more than one query (or the clock
  // moved between a row's sort time and its read): then the chunks are merged,
  // ties keeping their order.
  if (!std::is_sorted(conversations.begin(), conversations.end()))
    std::stable_sort(conversations.begin(), conversations.end());
  out = std::move(conversations);
  return true;
}

bool CMessageStore::GetConversationList(const int32_t* categories, int32_t count,
                                        CDataBuffer& out) {
  ConversationRows conversations;
  if (!GetConversations(categories, count, conversations)) return false;
  // No rows still writes the empty list.
  ResultRowsWriter rows;
  for (const Conversation& c : conversations) rows.addConversation(c, false);
  rows.finishInto(out);
  LogLine(__LINE__, "Json result:%d records\n", rows.rows());
  // The result is true only when at least one conversation was written.
  return rows.rows() > 0;
}

// Looks up one conversation without group status. A null target skips the query, writes an empty
// list and returns false; an unknown pair ends the same way after querying.
bool CMessageStore::GetConversation(const char* target, int32_t category, CDataBuffer& out) {
  Guard guard = lockStore();
  if (!connection_.isOpen()) return false;
  ConversationRows conversations;
  if (target != nullptr &&
      !loadConversationsLocked("WHERE c.target_id=? AND c.category_id = ?", {}, target, category,
                               false, conversations)) {
    return false;
  }
  ResultRowsWriter rows;
  for (const Conversation& c : conversations) rows.addConversation(c, true);
  rows.finishInto(out);
  return rows.rows() > 0;
}

}  // namespace lmsdk
