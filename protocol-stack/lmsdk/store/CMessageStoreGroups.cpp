// CMessageStore: cached users, groups, discussions and their members, the
// message-sync time and the session row.
#include <algorithm>
#include <set>
#include <unordered_set>

#include "protocol-stack/lmsdk/TextUtil.h"
#include "protocol-stack/lmsdk/TimeUtil.h"
#include "protocol-stack/lmsdk/VerboseLog.h"
#include "protocol-stack/lmsdk/store/CMessageStore.h"
#include "protocol-stack/lmsdk/store/SqliteTransaction.h"

namespace lmsdk {

namespace {
// Categories 1 and 5 keep push blocking in LMT_USER; every other category uses LMT_GROUP rows
// keyed by group id and category.
constexpr int32_t kPrivate = 1;
constexpr int32_t kDiscussion = 2;
constexpr int32_t kGroup = 3;
constexpr int32_t kReception = 5;

// Joins ids with '\n' and adds no trailing separator: {"a","b"} gives "a\nb", and an empty vector
// gives "". memberIdsLocked splits on the same separator.
std::string JoinLines(const std::vector<std::string>& ids) {
  std::string text;
  for (const std::string& id : ids) {
    if (!text.empty()) text += '\n';
    text += id;
  }
  return text;
}
}  // namespace

// ---- Users ----

bool CMessageStore::UserExists(const char* userId) {
  Guard guard = lockStore();
  return userExistsLocked(userId);
}

// The caller holds the lock. The result is true when any row has this user_id, whatever its
// category.
bool CMessageStore::userExistsLocked(const char* userId) {
  SqliteStatement st =
      connection_.cached("SELECT user_id,category_id FROM LMT_USER WHERE user_id = ?");
  st.bindText(1, userId);
  return st.step() == SQLITE_ROW;
}

// Returns true also when no row matches, leaving out untouched, so the result alone does not tell
// a miss from a hit. Only the name, portrait and block flag are copied, and the last matching row
// wins.
bool CMessageStore::GetUserInfo(const char* userId, StoredUserInfo* out) {
  if (userId == nullptr || out == nullptr) return false;
  Guard guard = lockStore();
  SqliteStatement st = connection_.cached(
      "SELECT user_name,portrait_url,remark_name,update_time,block_push FROM LMT_USER WHERE "
      "user_id = ? ");
  st.bindText(1, userId);
  int rc = st.step();
  for (; rc == SQLITE_ROW; rc = st.step()) {
    out->userId.Set(userId);
    out->name.Set(st.columnText(0));
    out->portraitUrl.Set(st.columnText(1));
    out->blockPush = st.columnInt(4);
  }
  return rc == SQLITE_DONE;
}

// Text holding a NUL byte is refused before any lock is taken. The user upsert and the private
// conversation's title share one transaction. The title step's outcome is ignored, so only the
// user write and the commit decide the result.
bool CMessageStore::SaveUserInfo(const char* userId, const StoredUserInfo& info) {
  if (HoldsNul(info.userId) || HoldsNul(info.name) || HoldsNul(info.portraitUrl)) {
    LogLine(__LINE__, "user refused: a text holds a NUL byte");
    return false;
  }
  WriteGuard guard = lockToWrite();
  SqliteTransaction transaction(connection_);
  if (!transaction.ok()) return false;
  SqliteStatement st = connection_.cached(
      userExistsLocked(userId)
          ? "UPDATE LMT_USER SET  user_name = ? ,portrait_url = ?  WHERE user_id = ? "
          : "INSERT INTO LMT_USER(user_name,portrait_url,user_id) VALUES (?,?,?)");
  st.bindText(1, info.name.Data());
  st.bindText(2, info.portraitUrl.Data());
  st.bindText(3, info.userId.Data());
  const bool saved = st.step() == SQLITE_DONE;
  // The private conversation with the user, when there is one, is titled
  // with the name. The name is the user's, not the conversation's own: a row
  // the draft alone made keeps its mark (see SetTextMessageDraft).
  SqliteStatement title = connection_.cached(
      "UPDATE LMT_CONVERSATION SET conversation_title = ? WHERE target_id = ? AND category_id = ?");
  // A null name becomes "" for the title, whereas the user row binds Data() as it is.
  title.bindText(1, info.name.Data() != nullptr ? info.name.Data() : "");
  title.bindText(2, userId);
  title.bindInt(3, kPrivate);
  (void)title.step();
  return transaction.commit() == SQLITE_OK && saved;
}

// Categories 1 and 5 read LMT_USER; all others read LMT_GROUP, matched on category too. A missing
// row returns false and leaves out unchanged.
bool CMessageStore::GetBlockPush(const char* target, int32_t category, int32_t& out) {
  Guard guard = lockStore();
  const bool userRow = category == kPrivate || category == kReception;
  SqliteStatement st;
  if (userRow) {
    if (!userExistsLocked(target)) return false;
    st = connection_.cached("SELECT block_push FROM LMT_USER WHERE 1=1 AND user_id = ?");
    st.bindText(1, target);
  } else {
    if (!groupExistsLocked(target, category)) return false;
    st = connection_.cached("SELECT block_push FROM LMT_GROUP WHERE category_id =? AND group_id = ?");
    st.bindInt(1, category);
    st.bindText(2, target);
  }
  int rc = st.step();
  for (; rc == SQLITE_ROW; rc = st.step()) out = st.columnInt(0);
  return rc == SQLITE_DONE;
}

// Upserts the same row that GetBlockPush reads. Both SQL forms put the value at 1 and the target
// at 2, so those bindings are shared; only the group form has the category at 3.
bool CMessageStore::SetBlockPush(const char* target, int32_t category, int32_t value) {
  WriteGuard guard = lockToWrite();
  SqliteStatement st;
  if (category == kPrivate || category == kReception) {
    st = connection_.cached(userExistsLocked(target)
                                ? "UPDATE LMT_USER SET block_push = ? WHERE user_id = ?"
                                : "INSERT INTO LMT_USER(block_push,user_id) VALUES(?,?)");
  } else {
    st = connection_.cached(
        groupExistsLocked(target, category)
            ? "UPDATE LMT_GROUP SET block_push = ? WHERE group_id = ? AND category_id=?"
            : "INSERT INTO LMT_GROUP(block_push,group_id,category_id) VALUES(?,?,?)");
    st.bindInt(3, category);
  }
  st.bindInt(1, value);
  st.bindText(2, target);
  return st.step() == SQLITE_DONE;
}

// ---- Groups and discussions ----

bool CMessageStore::GroupExists(const char* groupId, int32_t category, bool takeLock) {
  Guard guard = lockIf(takeLock);
  return groupExistsLocked(groupId, category);
}

// The caller holds the lock. The match is on both group id and category, so the same id under
// another category is a different group.
bool CMessageStore::groupExistsLocked(const char* groupId, int32_t category) {
  SqliteStatement st = connection_.cached(
      "SELECT group_id,category_id FROM LMT_GROUP WHERE group_id = ? AND category_id = ?");
  st.bindText(1, groupId);
  st.bindInt(2, category);
  return st.step() == SQLITE_ROW;
}

bool CMessageStore::SaveGroupName(const char* groupId, int32_t category, const char* name,
                                  bool takeLock) {
  WriteGuard guard = lockToWrite(takeLock);
  return saveGroupNameLocked(groupId, category, name);
}

// Upserts the name, and an update also resets create_time to now. A null name is stored as "" in
// LMT_GROUP but passed as null to setConversationTitleLocked. That call creates or retitles the
// conversation and clears its draft mark, and its result is ignored.
bool CMessageStore::saveGroupNameLocked(const char* groupId, int32_t category, const char* name) {
  if (groupId == nullptr) return false;
  SqliteTransaction transaction(connection_);
  if (!transaction.ok()) return false;
  SqliteStatement st = connection_.cached(
      groupExistsLocked(groupId, category)
          ? "UPDATE LMT_GROUP SET group_name = ?,create_time = lm_now_ms() WHERE group_id = ? AND "
            "category_id = ?"
          : "INSERT INTO LMT_GROUP(group_name,group_id,category_id,create_time) "
            "VALUES(?,?,?,lm_now_ms())");
  st.bindText(1, name != nullptr ? name : "");
  st.bindText(2, groupId);
  st.bindInt(3, category);
  const bool saved = st.step() == SQLITE_DONE;
  (void)setConversationTitleLocked(groupId, category, name);
  return transaction.commit() == SQLITE_OK && saved;
}

bool CMessageStore::DeleteGroup(const char* groupId, int32_t category, bool takeLock) {
  WriteGuard guard = lockToWrite(takeLock);
  return deleteGroupLocked(groupId, category);
}

// An unknown group counts as deleted, and its conversation is left alone. Otherwise the group row
// goes and removeConversationLocked drops the conversation and marks its unread messages read, all
// in one transaction. Only the group delete and the commit decide the result.
bool CMessageStore::deleteGroupLocked(const char* groupId, int32_t category) {
  if (groupId == nullptr) return false;
  if (!groupExistsLocked(groupId, category)) return true;
  SqliteTransaction transaction(connection_);
  if (!transaction.ok()) return false;
  SqliteStatement st =
      connection_.cached("DELETE FROM LMT_GROUP WHERE group_id = ? AND category_id = ? ");
  st.bindText(1, groupId);
  st.bindInt(2, category);
  const bool deleted = st.step() == SQLITE_DONE;
  (void)removeConversationLocked(groupId, category);
  return transaction.commit() == SQLITE_OK && deleted;
}

// Uses the same NUL check and upsert pattern as SaveUserInfo. An update replaces the name, admin,
// member list and invite status and resets create_time. The group's conversation is retitled
// inside the same transaction.
bool CMessageStore::SaveGroupInfo(const char* groupId, int32_t category,
                                  const StoredGroupInfo& info) {
  if (HoldsNul(info.groupId) || HoldsNul(info.name) || HoldsNul(info.adminId) ||
      HoldsNul(info.memberIds)) {
    LogLine(__LINE__, "group refused: a text holds a NUL byte");
    return false;
  }
  WriteGuard guard = lockToWrite();
  SqliteTransaction transaction(connection_);
  if (!transaction.ok()) return false;
  SqliteStatement st = connection_.cached(
      groupExistsLocked(groupId, category)
          ? "UPDATE LMT_GROUP SET group_name = ?,admin_id = ?,member_ids = ?,invite_status = "
            "?,create_time = lm_now_ms() WHERE group_id = ? AND category_id = ?"
          : "INSERT INTO "
            "LMT_GROUP(group_name,admin_id,member_ids,invite_status,group_id,category_id,create_"
            "time) VALUES(?,?,?,?,?,?,lm_now_ms())");
  st.bindText(1, info.name.Data());
  st.bindText(2, info.adminId.Data());
  st.bindText(3, info.memberIds.Data());
  st.bindInt(4, info.inviteStatus);
  st.bindText(5, info.groupId.Data());
  st.bindInt(6, category);
  const bool saved = st.step() == SQLITE_DONE;
  (void)setConversationTitleLocked(groupId, category, info.name.Data());
  return transaction.commit() == SQLITE_OK && saved;
}

// Unlike GetUserInfo, this returns true only when a row was read. out.groupId comes from the
// argument, not from the row.
bool CMessageStore::GetGroupInfo(const char* groupId, int32_t category, StoredGroupInfo& out) {
  if (groupId == nullptr) return false;
  Guard guard = lockStore();
  SqliteStatement st = connection_.cached(
      "select group_name,member_ids,admin_id,category_id,invite_status,block_push from LMT_GROUP "
      "where group_id = ? AND category_id = ?");
  st.bindText(1, groupId);
  st.bindInt(2, category);
  bool read = false;
  while (st.step() == SQLITE_ROW) {
    out.groupId.Set(groupId);
    out.name.Set(st.columnText(0));
    out.memberIds.Set(st.columnText(1));
    out.adminId.Set(st.columnText(2));
    out.category = st.columnInt(3);
    out.inviteStatus = st.columnInt(4);
    out.blockPush = st.columnInt(5);
    read = true;
  }
  return read;
}

// Always acts on discussions (category 2): it upserts the invite status, creating a bare group row
// when none exists.
bool CMessageStore::SetInviteStatus(const char* discussionId, int32_t status) {
  WriteGuard guard = lockToWrite();
  SqliteStatement st = connection_.cached(
      groupExistsLocked(discussionId, kDiscussion)
          ? "UPDATE LMT_GROUP SET invite_status = ? WHERE group_id = ? AND category_id=?"
          : "INSERT INTO LMT_GROUP(invite_status,group_id,category_id) VALUES(?,?,?)");
  st.bindInt(1, status);
  st.bindText(2, discussionId);
  st.bindInt(3, kDiscussion);
  return st.step() == SQLITE_DONE;
}

// Only renames an existing group. With no row the UPDATE still ends in DONE, and
// setConversationTitleLocked then creates a conversation row titled with the name. A failed UPDATE
// returns before the commit.
bool CMessageStore::SetGroupName(const char* groupId, int32_t category, const char* name) {
  WriteGuard guard = lockToWrite();
  SqliteTransaction transaction(connection_);
  if (!transaction.ok()) return false;
  SqliteStatement st = connection_.cached(
      "UPDATE LMT_GROUP SET group_name = ? WHERE group_id = ? AND category_id=?");
  st.bindText(1, name);
  st.bindText(2, groupId);
  st.bindInt(3, category);
  if (st.step() != SQLITE_DONE) return false;
  (void)setConversationTitleLocked(groupId, category, name);
  return transaction.commit() == SQLITE_OK;
}

std::vector<std::string> CMessageStore::GetMemberIds(const char* groupId, int32_t category,
                                                     bool takeLock) {
  Guard guard = lockIf(takeLock);
  return memberIdsLocked(groupId, category);
}

// The caller holds the lock. The stored newline list is split; a missing row, a step error or an
// empty text all give an empty vector.
std::vector<std::string> CMessageStore::memberIdsLocked(const char* groupId, int32_t category) {
  SqliteStatement st = connection_.cached(
      "SELECT member_ids FROM LMT_GROUP WHERE group_id = ? AND category_id=?");
  st.bindText(1, groupId);
  st.bindInt(2, category);
  std::string text;
  int rc = st.step();
  for (; rc == SQLITE_ROW; rc = st.step()) text = st.columnText(0);
  std::vector<std::string> ids;
  if (rc == SQLITE_DONE && !text.empty()) Split(text, ids, "\n");
  return ids;
}

// Writes the list and its size together, so member_count stays equal to the number of stored ids.
// With no group row nothing changes, yet DONE is still returned.
bool CMessageStore::writeMembersLocked(const char* groupId, int32_t category,
                                       const std::vector<std::string>& ids) {
  SqliteStatement st = connection_.cached(
      "UPDATE LMT_GROUP SET member_ids = ?,member_count=? WHERE group_id = ? AND category_id=?");
  st.bindText(1, JoinLines(ids));
  st.bindInt(2, static_cast<int32_t>(ids.size()));
  st.bindText(3, groupId);
  st.bindInt(4, category);
  return st.step() == SQLITE_DONE;
}

// Keeps the stored order and appends each new id once: stored [a,b] plus [b,c,c] gives [a,b,c].
// The read and the write happen under one write lock.
bool CMessageStore::AddMembers(const char* groupId, int32_t category,
                               const std::vector<std::string>& ids) {
  WriteGuard guard = lockToWrite();
  std::vector<std::string> members = memberIdsLocked(groupId, category);
  std::unordered_set<std::string> known(members.begin(), members.end());
  for (const std::string& id : ids) {
    if (known.insert(id).second) members.push_back(id);
  }
  return writeMembersLocked(groupId, category, members);
}

// Passing through std::set drops duplicates and re-sorts the remaining ids: [c,a,b] minus [b] is
// stored as [a,c].
bool CMessageStore::RemoveMembers(const char* groupId, int32_t category,
                                  const std::vector<std::string>& ids) {
  WriteGuard guard = lockToWrite();
  const std::vector<std::string> current = memberIdsLocked(groupId, category);
  std::set<std::string> members(current.begin(), current.end());
  for (const std::string& id : ids) members.erase(id);
  return writeMembersLocked(groupId, category,
                            std::vector<std::string>(members.begin(), members.end()));
}

// A null user becomes "", which removes only an empty id.
bool CMessageStore::RemoveMember(const char* groupId, int32_t category, const char* userId) {
  return RemoveMembers(groupId, category, {userId != nullptr ? userId : ""});
}

// Removes the id returned by UserId() from the member list.
bool CMessageStore::LeaveGroup(const char* groupId, int32_t category) {
  return RemoveMember(groupId, category, UserId().c_str());
}

// The caller holds the lock. Ids are returned for every category, not just groups.
std::vector<std::string> CMessageStore::groupIdsLocked() {
  SqliteStatement st = connection_.cached("SELECT group_id FROM LMT_GROUP");
  std::vector<std::string> ids;
  while (st.step() == SQLITE_ROW) ids.push_back(st.columnText(0));
  return ids;
}

// Makes the stored category-3 groups match the list in one transaction. Stored ids absent from the
// list are deleted for category 3 only, so a discussion id is skipped because deleteGroupLocked
// finds no such group. Each listed name is then saved. The stale search is linear for each entry,
// and result keeps only the last save's outcome.
bool CMessageStore::SyncGroups(const std::vector<TargetEntry>& groups) {
  WriteGuard guard = lockToWrite();
  SqliteTransaction transaction(connection_);
  if (!transaction.ok()) return false;
  std::vector<std::string> stale = groupIdsLocked();
  for (const TargetEntry& entry : groups) {
    auto it = std::find(stale.begin(), stale.end(), entry.id);
    if (it != stale.end()) stale.erase(it);
  }
  for (const std::string& id : stale) (void)deleteGroupLocked(id.c_str(), kGroup);
  bool result = true;
  for (const TargetEntry& entry : groups) result = saveGroupNameLocked(entry.id, kGroup, entry.name);
  return transaction.commit() == SQLITE_OK && result;
}

// Saves each listed group's name under category 3 without deleting any other group.
bool CMessageStore::JoinGroups(const std::vector<TargetEntry>& groups) {
  WriteGuard guard = lockToWrite();
  SqliteTransaction transaction(connection_);
  if (!transaction.ok()) return false;
  bool result = true;
  for (const TargetEntry& entry : groups) result = saveGroupNameLocked(entry.id, kGroup, entry.name);
  return transaction.commit() == SQLITE_OK && result;
}

// Deletes each listed group and commits only when the transaction opened. It returns true whatever
// the deletes or the commit report.
bool CMessageStore::QuitGroups(const std::vector<TargetEntry>& groups) {
  WriteGuard guard = lockToWrite();
  SqliteTransaction transaction(connection_);
  for (const TargetEntry& entry : groups) (void)deleteGroupLocked(entry.id, kGroup);
  if (transaction.ok()) (void)transaction.commit();
  return true;
}

// ---- Sync time and session ----

bool CMessageStore::GetSyncTime(int64_t& out) {
  Guard guard = lockStore();
  return getSyncTimeLocked(out);
}

// A closed connection reads as time 0 with success. With no row for userId_, it returns false and
// leaves out untouched.
bool CMessageStore::getSyncTimeLocked(int64_t& out) {
  if (!connection_.isOpen()) {
    out = 0;
    return true;
  }
  SqliteStatement st = connection_.cached("SELECT sync_time FROM LMT_SYNC WHERE user_id = ?");
  st.bindText(1, userId_);
  if (st.step() != SQLITE_ROW) return false;
  out = st.columnInt64(0);
  return true;
}

bool CMessageStore::SetSyncTime(int64_t time) {
  WriteGuard guard = lockForWrite();
  return setSyncTimeLocked(time);
}

// The sync time only moves forward: with 1000 stored, 900 or 1000 returns false and nothing
// changes, while 1500 is written. When no row exists, stored stays 0, so any positive time is
// written.
bool CMessageStore::setSyncTimeLocked(int64_t time) {
  int64_t stored = 0;
  (void)getSyncTimeLocked(stored);
  if (stored >= time) return false;
  SqliteStatement st =
      connection_.cached("REPLACE INTO LMT_SYNC(user_id,sync_time) VALUES (?,?)");
  st.bindText(1, userId_);
  st.bindInt64(2, time);
  return st.step() == SQLITE_DONE;
}

// Compares under the shared lock first and returns early when the stored session equals the new
// one; the write then takes the write lock separately. A null sessionId skips the comparison and
// is written. The row is keyed by userId_ and category 1 and stamped with the current time.
bool CMessageStore::SaveSession(const char* sessionId) {
  {
    // Every failed connect restores (and so saves) the session it had: the
    // row is written only when it changes, so that a long outage writes
    // nothing.
    Guard guard = lockStore();
    if (connection_.isOpen()) {
      SqliteStatement st = connection_.cached(
          "SELECT session_id FROM LMT_SESSION WHERE target_id = ? AND category_id = ?");
      st.bindText(1, userId_);
      st.bindInt(2, kPrivate);
      if (sessionId && st.step() == SQLITE_ROW && st.columnText(0) == sessionId) return true;
    }
  }
  WriteGuard guard = lockToWrite();
  SqliteStatement st = connection_.cached(
      "REPLACE INTO LMT_SESSION(target_id,category_id,session_id,session_time) VALUES(?,?,?,?)");
  st.bindText(1, userId_);
  st.bindInt(2, kPrivate);
  st.bindText(3, sessionId);
  st.bindInt64(4, NowMilliseconds());
  return st.step() == SQLITE_DONE;
}

}  // namespace lmsdk
