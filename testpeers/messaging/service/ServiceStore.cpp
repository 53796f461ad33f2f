/*
 * Keeps the messaging service's state in a SQLite file so a later run can pick it up. Open creates
 * any missing tables. Load rebuilds the state's maps from the rows, and SaveAll rewrites every
 * table in one transaction scope. SaveDirectory rewrites the group, discussion, room and settings
 * tables plus the discussion counter, and the small Add, Drop, Save and Forget methods keep single
 * rows in step as the state changes. Every write goes through Run, which binds values in order and
 * passes the result to Check. Check reports the first failure once on stderr.
 */
#include "testpeers/messaging/service/ServiceStore.h"

#include <cstdio>
#include <functional>
#include <string_view>

#include "testpeers/messaging/service/ServiceState.h"

namespace lmpeer {

namespace {

// One row per thing kept; the state's maps are rebuilt from them in order.
constexpr char kSchema[] = R"(
PRAGMA journal_mode=WAL;
PRAGMA synchronous=NORMAL;
CREATE TABLE IF NOT EXISTS counters(name TEXT PRIMARY KEY, value INTEGER NOT NULL);
CREATE TABLE IF NOT EXISTS chat_groups(id TEXT PRIMARY KEY, name TEXT NOT NULL);
CREATE TABLE IF NOT EXISTS group_members(group_id TEXT NOT NULL, user_id TEXT NOT NULL);
CREATE TABLE IF NOT EXISTS discussions(id TEXT PRIMARY KEY, name TEXT NOT NULL, admin TEXT NOT NULL,
                                       invite_status INTEGER NOT NULL);
CREATE TABLE IF NOT EXISTS discussion_members(discussion_id TEXT NOT NULL, position INTEGER NOT NULL,
                                              user_id TEXT NOT NULL);
CREATE TABLE IF NOT EXISTS rooms(id TEXT PRIMARY KEY, name TEXT NOT NULL);
CREATE TABLE IF NOT EXISTS room_members(room TEXT NOT NULL, user_id TEXT NOT NULL);
CREATE TABLE IF NOT EXISTS room_messages(seq INTEGER PRIMARY KEY, room TEXT NOT NULL, message BLOB NOT NULL);
CREATE TABLE IF NOT EXISTS blacklists(user_id TEXT NOT NULL, position INTEGER NOT NULL, blocked TEXT NOT NULL);
CREATE TABLE IF NOT EXISTS push_blocks(user_id TEXT NOT NULL, shared INTEGER NOT NULL, target TEXT NOT NULL);
CREATE TABLE IF NOT EXISTS quiet_hours(user_id TEXT PRIMARY KEY, start TEXT NOT NULL, minutes INTEGER NOT NULL);
CREATE TABLE IF NOT EXISTS mails(user_id TEXT NOT NULL, time INTEGER NOT NULL, message BLOB NOT NULL,
                                 PRIMARY KEY(user_id, time));
DROP TABLE IF EXISTS accepted;
CREATE TABLE IF NOT EXISTS unanswered(time INTEGER PRIMARY KEY, answerer TEXT NOT NULL, sender TEXT NOT NULL,
                                      content TEXT NOT NULL);
CREATE TABLE IF NOT EXISTS answers(key BLOB PRIMARY KEY, seconds INTEGER NOT NULL, answered INTEGER NOT NULL,
                                   lost INTEGER NOT NULL);
CREATE TABLE IF NOT EXISTS chosen_devices(user_id TEXT PRIMARY KEY, client_id TEXT NOT NULL);
CREATE TABLE IF NOT EXISTS sent_identities(key BLOB PRIMARY KEY, seconds INTEGER NOT NULL, type INTEGER NOT NULL,
                                           target TEXT NOT NULL, taken INTEGER NOT NULL);
)";

// The tables SaveDirectory writes whole.
constexpr const char* kDirectoryTables[] = {"chat_groups", "group_members", "discussions", "discussion_members",
                                            "rooms",       "room_members",  "blacklists",  "push_blocks",
                                            "quiet_hours"};

// Names of the counter rows. Load takes a next_discussion row as the sign that a state was saved.
constexpr char kNextDiscussion[] = "next_discussion";
constexpr char kLastTime[] = "last_time";

// Values reach SQLite either as text or as 64-bit integers. std::string arguments convert to
// string_view and take the text overload.
void Bind(lmsdk::SqliteStatement& st, int index, std::string_view text) { st.bindText(index, text); }
void Bind(lmsdk::SqliteStatement& st, int index, int64_t value) { st.bindInt64(index, value); }

// Calls `row` for each row of `sql`.
void ForEach(lmsdk::SqliteConnection& db, const char* sql, const std::function<void(lmsdk::SqliteStatement&)>& row) {
  // Prepares `sql` on each call and reads rows until step stops returning SQLITE_ROW, so an error
  // simply ends the loop.
  lmsdk::SqliteStatement st = db.prepare(sql);
  while (st.step() == SQLITE_ROW) row(st);
}

// Parses a blob column back into a message. The view points into the current row, so it is read
// before the next step.
sdk::DownStreamMessage Message(const lmsdk::SqliteStatement& st, int column) {
  sdk::DownStreamMessage m;
  const std::string_view bytes = st.columnView(column);
  m.ParseFromArray(bytes.data(), static_cast<int>(bytes.size()));
  return m;
}

}  // namespace

// On failure, `error` gets the path and SQLite's message and null is returned. Since the schema
// only creates missing tables, a new file starts empty.
std::unique_ptr<ServiceStore> ServiceStore::Open(const std::string& path, std::string& error) {
  std::unique_ptr<ServiceStore> store(new ServiceStore());
  if (store->db_.open(path) != SQLITE_OK || store->db_.exec(kSchema) != SQLITE_OK) {
    error = path + ": " + store->db_.errorMessage();
    return nullptr;
  }
  return store;
}

template <class... Values>
void ServiceStore::Run(const char* sql, const Values&... values) {
  lmsdk::SqliteStatement st = db_.cached(sql);
  int index = 0;
  (Bind(st, ++index, values), ...);
  // Check takes the result, so callers of Run get no status back.
  Check(st.run(), sql);
}

void ServiceStore::Check(int rc, const char* what) {
  // Success, SQLITE_DONE and every failure after the first return quietly, so the message appears
  // once per store and names the first statement or table that failed.
  if (rc == SQLITE_OK || rc == SQLITE_DONE || failed_) return;
  failed_ = true;
  std::fprintf(stderr, "messaging service: the state file failed (%s: %s); going on from memory\n", what,
               db_.errorMessage().c_str());
}

// A failed commit goes through the same one-time report.
void ServiceStore::Commit(lmsdk::SqliteTransaction& scope) { Check(scope.commit(), "COMMIT"); }

bool ServiceStore::Load(MessagingService::State& s) {
  // Without a next_discussion row, the file counts as unsaved: false is returned and no other
  // table is read, though last_time may already be set.
  bool saved = false;
  ForEach(db_, "SELECT name, value FROM counters", [&](lmsdk::SqliteStatement& st) {
    if (st.columnView(0) == kNextDiscussion) {
      s.nextDiscussion = static_cast<int>(st.columnInt64(1));
      saved = true;
    } else if (st.columnView(0) == kLastTime) {
      s.lastTime = st.columnInt64(1);
    }
  });
  if (!saved) return false;
  // Map entries are made on first mention, so a member row can create a group or room that has no
  // row of its own, with an empty name.
  ForEach(db_, "SELECT id, name FROM chat_groups",
          [&](lmsdk::SqliteStatement& st) { s.groups[st.columnText(0)].name = st.columnText(1); });
  ForEach(db_, "SELECT group_id, user_id FROM group_members",
          [&](lmsdk::SqliteStatement& st) { s.groups[st.columnText(0)].members.insert(st.columnText(1)); });
  ForEach(db_, "SELECT id, name, admin, invite_status FROM discussions", [&](lmsdk::SqliteStatement& st) {
    Discussion& d = s.discussions[st.columnText(0)];
    d.name = st.columnText(1);
    d.admin = st.columnText(2);
    d.inviteStatus = st.columnInt(3);
  });
  // Ordering by position rebuilds each member vector in joining order. The blacklists below are
  // read the same way.
  ForEach(db_, "SELECT discussion_id, user_id FROM discussion_members ORDER BY discussion_id, position",
          [&](lmsdk::SqliteStatement& st) { s.discussions[st.columnText(0)].members.push_back(st.columnText(1)); });
  ForEach(db_, "SELECT id, name FROM rooms",
          [&](lmsdk::SqliteStatement& st) { s.rooms[st.columnText(0)].name = st.columnText(1); });
  ForEach(db_, "SELECT room, user_id FROM room_members",
          [&](lmsdk::SqliteStatement& st) { s.rooms[st.columnText(0)].members.insert(st.columnText(1)); });
  // Ordering by seq restores each room's recent list oldest first.
  ForEach(db_, "SELECT room, message FROM room_messages ORDER BY seq",
          [&](lmsdk::SqliteStatement& st) { s.rooms[st.columnText(0)].recent.push_back(Message(st, 1)); });
  ForEach(db_, "SELECT user_id, blocked FROM blacklists ORDER BY user_id, position",
          [&](lmsdk::SqliteStatement& st) { s.settings[st.columnText(0)].blacklist.push_back(st.columnText(1)); });
  ForEach(db_, "SELECT user_id, shared, target FROM push_blocks", [&](lmsdk::SqliteStatement& st) {
    UserSettings& us = s.settings[st.columnText(0)];
    (st.columnInt(1) ? us.blockedShared : us.blockedPrivate).insert(st.columnText(2));
  });
  ForEach(db_, "SELECT user_id, start, minutes FROM quiet_hours", [&](lmsdk::SqliteStatement& st) {
    s.settings[st.columnText(0)].quietHours = {{st.columnText(1), st.columnInt(2)}};
  });
  // Acknowledgements belonged to the connections of the last run: every
  // mail waits unacknowledged until a pull's sync time passes it.
  ForEach(db_, "SELECT user_id, time, message FROM mails ORDER BY user_id, time", [&](lmsdk::SqliteStatement& st) {
    Mailbox& box = s.mailboxes[st.columnText(0)];
    box.mails.push_back({st.columnInt64(1), Message(st, 2), false});
    ++box.unacked;
  });
  ForEach(db_, "SELECT time, answerer, sender, content FROM unanswered ORDER BY time",
          [&](lmsdk::SqliteStatement& st) {
            // Ordered by time, so the unanswered deque refills oldest first.
            s.unanswered.push_back({st.columnInt64(0), st.columnText(1), st.columnText(2), st.columnText(3)});
          });
  ForEach(db_, "SELECT user_id, client_id FROM chosen_devices",
          [&](lmsdk::SqliteStatement& st) { s.chosenDevices[st.columnText(0)] = st.columnText(1); });
  // Their connections were the last run's (connection 0).
  ForEach(db_, "SELECT key, seconds, answered, lost FROM answers ORDER BY answered",
          [&](lmsdk::SqliteStatement& st) {
            // Ordering by answer time refills acceptedOrder oldest first. Every entry gets
            // connection 0.
            std::string key = st.columnText(0);
            const int64_t answered = st.columnInt64(2);
            s.acceptedMessages[key] = {static_cast<uint32_t>(st.columnInt64(1)), 0, answered, st.columnInt64(3)};
            s.acceptedOrder.emplace_back(answered, std::move(key));
          });
  ForEach(db_, "SELECT key, seconds, type, target, taken FROM sent_identities ORDER BY taken",
          [&](lmsdk::SqliteStatement& st) {
            std::string key = st.columnText(0);
            const int64_t taken = st.columnInt64(4);
            // Ordering by taken time refills sentIdentityOrder in the order the messages were
            // taken.
            s.sentIdentities[key] = {static_cast<uint32_t>(st.columnInt64(1)), st.columnInt(2),
                                     st.columnText(3), taken};
            s.sentIdentityOrder.emplace_back(taken, std::move(key));
          });
  return true;
}

// First clears the tables SaveDirectory leaves alone, then writes every part of the state again. A
// mailbox's unacked count and its acked flags are not stored; Load counts every mail as unacked.
void ServiceStore::SaveAll(const MessagingService::State& s) {
  lmsdk::SqliteTransaction scope = Begin();
  for (const char* table : {"mails", "unanswered", "answers", "sent_identities", "room_messages",
                            "chosen_devices", "counters"})
    Check(db_.exec(std::string("DELETE FROM ") + table), table);
  SaveDirectory(s);
  for (const auto& [user, box] : s.mailboxes)
    for (const Mail& mail : box.mails) AddMail(user, mail);
  for (const auto& text : s.unanswered) AddUnanswered(text);
  for (const auto& [key, m] : s.acceptedMessages)
    Run("INSERT INTO answers(key, seconds, answered, lost) VALUES(?, ?, ?, ?)", key, int64_t{m.seconds},
        m.answeredAt, m.lostAt);
  for (const auto& [key, sent] : s.sentIdentities) SaveSentIdentity(key, sent);
  for (const auto& [id, room] : s.rooms)
    for (const auto& m : room.recent) Run("INSERT INTO room_messages(room, message) VALUES(?, ?)", id, Body(m));
  for (const auto& [user, clientId] : s.chosenDevices) SaveChosenDevice(user, clientId);
  // The counters table was cleared above. SaveDirectory has rewritten next_discussion, and this
  // writes last_time back.
  SaveLastTime(s.lastTime);
  Commit(scope);
}

// Deletes and rewrites each directory table from scratch, so rows for removed groups, members,
// blacklist entries or settings disappear. next_discussion is saved in the same scope.
void ServiceStore::SaveDirectory(const MessagingService::State& s) {
  lmsdk::SqliteTransaction scope = Begin();
  for (const char* table : kDirectoryTables) Check(db_.exec(std::string("DELETE FROM ") + table), table);
  for (const auto& [id, g] : s.groups) {
    Run("INSERT INTO chat_groups(id, name) VALUES(?, ?)", id, g.name);
    for (const auto& u : g.members) Run("INSERT INTO group_members(group_id, user_id) VALUES(?, ?)", id, u);
  }
  for (const auto& [id, d] : s.discussions) {
    Run("INSERT INTO discussions(id, name, admin, invite_status) VALUES(?, ?, ?, ?)", id, d.name, d.admin,
        int64_t{d.inviteStatus});
    // position records the vector index, which Load orders by.
    for (size_t i = 0; i < d.members.size(); ++i)
      Run("INSERT INTO discussion_members(discussion_id, position, user_id) VALUES(?, ?, ?)", id,
          static_cast<int64_t>(i), d.members[i]);
  }
  for (const auto& [id, room] : s.rooms) {
    Run("INSERT INTO rooms(id, name) VALUES(?, ?)", id, room.name);
    for (const auto& u : room.members) Run("INSERT INTO room_members(room, user_id) VALUES(?, ?)", id, u);
  }
  for (const auto& [user, us] : s.settings) {
    for (size_t i = 0; i < us.blacklist.size(); ++i)
      Run("INSERT INTO blacklists(user_id, position, blocked) VALUES(?, ?, ?)", user, static_cast<int64_t>(i),
          us.blacklist[i]);
    // One loop writes both sets, with shared 0 for blockedPrivate and 1 for blockedShared, the
    // same flag Load reads back.
    for (int64_t shared : {0, 1})
      for (const auto& target : shared ? us.blockedShared : us.blockedPrivate)
        Run("INSERT INTO push_blocks(user_id, shared, target) VALUES(?, ?, ?)", user, shared, target);
    if (us.quietHours)
      Run("INSERT INTO quiet_hours(user_id, start, minutes) VALUES(?, ?, ?)", user, us.quietHours->first,
          int64_t{us.quietHours->second});
  }
  SaveCounter(kNextDiscussion, s.nextDiscussion);
  Commit(scope);
}

void ServiceStore::AddMail(const std::string& user, const Mail& mail) {
  // Mails are keyed by user and time, so a second mail for the same user at the same time replaces
  // the first.
  Run("INSERT OR REPLACE INTO mails(user_id, time, message) VALUES(?, ?, ?)", user, mail.time, Body(mail.message));
}

void ServiceStore::DropMails(const std::string& user, int64_t time) {
  // Removes every mail of the user up to and including `time`.
  Run("DELETE FROM mails WHERE user_id = ? AND time <= ?", user, time);
}

void ServiceStore::DropMail(const std::string& user, int64_t time) {
  Run("DELETE FROM mails WHERE user_id = ? AND time = ?", user, time);
}

void ServiceStore::AddUnanswered(const UnansweredText& text) {
  // Keyed by time alone, so a text at a time already stored replaces the earlier row.
  Run("INSERT OR REPLACE INTO unanswered(time, answerer, sender, content) VALUES(?, ?, ?, ?)", text.time,
      text.answerer, text.sender, text.content);
}

void ServiceStore::DropUnanswered(int64_t time) { Run("DELETE FROM unanswered WHERE time = ?", time); }

void ServiceStore::SaveAnswer(const std::string& key, uint32_t seconds, int64_t answeredAt) {
  // Saving an answer again resets `lost` to 0.
  Run("INSERT OR REPLACE INTO answers(key, seconds, answered, lost) VALUES(?, ?, ?, 0)", key, int64_t{seconds},
      answeredAt);
}

void ServiceStore::MarkAnswerLost(const std::string& key, int64_t lostAt) {
  // Changes nothing when the key has no row.
  Run("UPDATE answers SET lost = ? WHERE key = ?", lostAt, key);
}

void ServiceStore::ForgetAnswer(const std::string& key) { Run("DELETE FROM answers WHERE key = ?", key); }

void ServiceStore::SaveSentIdentity(const std::string& key, const SentIdentity& sent) {
  Run("INSERT OR REPLACE INTO sent_identities(key, seconds, type, target, taken) "
      "VALUES(?, ?, ?, ?, ?)",
      key, int64_t{sent.seconds}, int64_t{sent.type}, sent.target, sent.takenAt);
}

void ServiceStore::ForgetSentIdentity(const std::string& key) {
  Run("DELETE FROM sent_identities WHERE key = ?", key);
}

void ServiceStore::AddRoomMessage(const std::string& room, const std::string& message, size_t keep) {
  Run("INSERT INTO room_messages(room, message) VALUES(?, ?)", room, message);
  // Keeps only the room's newest `keep` rows. With keep 3 and seqs 1 to 4 present, seq 1 is
  // deleted; keep 0 deletes all the room's rows.
  Run("DELETE FROM room_messages WHERE room = ?1 AND seq NOT IN "
      "(SELECT seq FROM room_messages WHERE room = ?1 ORDER BY seq DESC LIMIT ?2)",
      room, static_cast<int64_t>(keep));
}

void ServiceStore::SaveLastTime(int64_t time) { SaveCounter(kLastTime, time); }

void ServiceStore::SaveChosenDevice(const std::string& user, const std::string& clientId) {
  Run("INSERT OR REPLACE INTO chosen_devices(user_id, client_id) VALUES(?, ?)", user, clientId);
}

void ServiceStore::SaveCounter(const char* name, int64_t value) {
  // The name is the primary key, so each counter has one row and a new value replaces the old.
  Run("INSERT OR REPLACE INTO counters(name, value) VALUES(?, ?)", std::string_view(name), value);
}

}  // namespace lmpeer
