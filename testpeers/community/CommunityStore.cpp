#include "testpeers/community/CommunityStore.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <map>
#include <type_traits>
#include <utility>

#include "protocol-stack/lmsdk/store/SqlPlaceholders.h"
#include "protocol-stack/lmsdk/store/SqliteTransaction.h"

namespace testpeers {

namespace {

using Value = CommunityStore::Value;
using Row = CommunityStore::Row;
// A value of a row as the community holds it: texts and bytes are looked at
// where they are, so a row that did not change is compared, never copied.
using Field = std::variant<int64_t, double, std::string_view>;
using Fields = std::vector<Field>;

// The header's application id ("BFCS") and the layout's version: a file
// without them was made by another program (or is not a state file yet).
//
// Layout 1 held each picture's bytes in the file itself (the table
// `uploads`); layout 2 keeps new pictures in the picture folder, with their
// sizes in the table `pictures`. A file of layout 1 is taken: the table
// `pictures` is added to it (and its version raised) when it is opened, and
// its pictures stay in its `uploads`, never written again, read from there
// when they are asked for.
constexpr int64_t kApplicationId = 0x42464353;
constexpr int64_t kLayoutVersion = 2;
constexpr int64_t kOlderLayoutVersion = 1;
constexpr const char* kOlderPictures = "uploads";
constexpr const char* kOlderPicturesColumn = "bytes";

// Rows of the table `service`.
constexpr const char* kPortName = "port";
constexpr const char* kLastStampName = "last_stamp";

// The log (WAL) is copied into the file once it holds 1000 pages (4 MB),
// and cut back to this size by the commit after: it never holds much more
// than that plus one commit.
constexpr int kCheckpointPages = 1000;
constexpr int64_t kLogLimit = 4 << 20;

// The lock file beside the state file, held by the service that keeps it.
constexpr const char* kLockSuffix = ".lock";

enum class Kind { Int, Real, Text, Blob };

// One kind of record: its table, its columns' kinds (in the order of the
// CREATE statement), how a record's row is found again in the file, its
// rows in the order the community keeps the records (viewing the data), and
// how a row read back becomes a record again.
//
// `key`: a record's row is the one with the same first `key` columns (its
// id, its pair, its path), wherever it is. 0: the records have no key and
// are kept in order; a row is the one at the same place, and rows are
// written in order, so the file's order (by rowid) is the community's.
struct Table {
  const char* name;
  const char* create;
  std::vector<Kind> kinds;
  size_t key;
  std::vector<Fields> (*rows)(const SampleData&);
  void (*add)(SampleData&, const Row&);
};

int64_t I(const Row& r, size_t i) {
  return std::get<int64_t>(r[i]);
}
double D(const Row& r, size_t i) {
  return std::get<double>(r[i]);
}
const std::string& S(const Row& r, size_t i) {
  return std::get<std::string>(r[i]);
}
int64_t B(bool b) {
  return b ? 1 : 0;
}

constexpr Kind kI = Kind::Int;
constexpr Kind kD = Kind::Real;
constexpr Kind kS = Kind::Text;

// A table of id pairs (follows, collects, tips): SampleData::*Member holds
// them, a vector in the order they were made or a set.
template <auto Member>
Table pairTable(const char* name, const char* create, size_t key) {
  return {name, create, {kI, kI}, key,
          [](const SampleData& d) {
            std::vector<Fields> rows;
            for (const auto& [a, b] : d.*Member) rows.push_back({a, b});
            return rows;
          },
          [](SampleData& d, const Row& r) { (d.*Member).insert((d.*Member).end(), std::pair<int64_t, int64_t>(I(r, 0), I(r, 1))); }};
}

const std::vector<Table>& tables() {
  static const std::vector<Table> all = {
      {"users",
       "CREATE TABLE users(id INTEGER PRIMARY KEY, im_name TEXT NOT NULL, "
       "im_token TEXT NOT NULL, nike TEXT NOT NULL, head_img TEXT NOT NULL, "
       "login_name TEXT NOT NULL, password_hash TEXT NOT NULL, addr TEXT NOT NULL, "
       "level INTEGER NOT NULL, process REAL NOT NULL, user_type TEXT NOT NULL, "
       "qq_open_id TEXT NOT NULL)",
       {kI, kS, kS, kS, kS, kS, kS, kS, kI, kD, kS, kS},
       1,
       [](const SampleData& d) {
         std::vector<Fields> rows;
         for (const auto& u : d.users)
           rows.push_back({u.id, u.imName, u.imToken, u.nike, u.headImg, u.loginName,
                           u.passwordHash, u.addr, u.level, u.process, u.userType, u.qqOpenId});
         return rows;
       },
       [](SampleData& d, const Row& r) {
         d.users.push_back({I(r, 0), S(r, 5), S(r, 6), S(r, 3), S(r, 4), S(r, 7), I(r, 8), D(r, 9),
                            S(r, 1), S(r, 2), S(r, 10), S(r, 11)});
       }},
      {"forums",
       "CREATE TABLE forums(id INTEGER PRIMARY KEY, name TEXT NOT NULL)",
       {kI, kS},
       1,
       [](const SampleData& d) {
         std::vector<Fields> rows;
         for (const auto& f : d.forums) rows.push_back({f.id, f.name});
         return rows;
       },
       [](SampleData& d, const Row& r) {
         d.forums.push_back({I(r, 0), S(r, 1), {}});
       }},
      // After the forums, which they belong to.
      {"thread_types",
       "CREATE TABLE thread_types(forum_id INTEGER NOT NULL, small_id INTEGER NOT NULL, "
       "small_name TEXT NOT NULL)",
       {kI, kI, kS},
       0,
       [](const SampleData& d) {
         std::vector<Fields> rows;
         for (const auto& f : d.forums)
           for (const auto& t : f.includeType) rows.push_back({f.id, t.smallId, t.smallName});
         return rows;
       },
       [](SampleData& d, const Row& r) {
         for (auto& f : d.forums)
           if (f.id == I(r, 0)) f.includeType.push_back({I(r, 1), S(r, 2)});
       }},
      {"talks",
       "CREATE TABLE talks(id INTEGER PRIMARY KEY, forum_id INTEGER NOT NULL, "
       "user_id INTEGER NOT NULL, title TEXT NOT NULL, reply_time TEXT NOT NULL, "
       "reply_num INTEGER NOT NULL, is_ding INTEGER NOT NULL, is_jing INTEGER NOT NULL, "
       "mobile_pic TEXT NOT NULL, is_live INTEGER NOT NULL, live_type TEXT NOT NULL, "
       "hot INTEGER NOT NULL, live_now INTEGER NOT NULL)",
       {kI, kI, kI, kS, kS, kI, kI, kI, kS, kI, kS, kI, kI},
       1,
       [](const SampleData& d) {
         std::vector<Fields> rows;
         for (const auto& t : d.talks)
           rows.push_back({t.id, t.forumId, t.userId, t.talkTitle, t.replyTime, t.replyNum,
                           B(t.isDing), B(t.isJing), t.mobilePic, B(t.isLive), t.talkType, t.hot,
                           B(t.liveNow)});
         return rows;
       },
       [](SampleData& d, const Row& r) {
         d.talks.push_back({I(r, 0), I(r, 1), I(r, 2), S(r, 3), S(r, 4), I(r, 5), I(r, 6) != 0,
                            I(r, 7) != 0, S(r, 8), I(r, 9) != 0, S(r, 10), I(r, 11),
                            I(r, 12) != 0});
       }},
      {"posts",
       "CREATE TABLE posts(id INTEGER PRIMARY KEY, talk_id INTEGER NOT NULL, "
       "user_id INTEGER NOT NULL, content TEXT NOT NULL, time TEXT NOT NULL)",
       {kI, kI, kI, kS, kS},
       1,
       [](const SampleData& d) {
         std::vector<Fields> rows;
         for (const auto& p : d.posts)
           rows.push_back({p.id, p.talkId, p.userId, p.content, p.time});
         return rows;
       },
       [](SampleData& d, const Row& r) {
         d.posts.push_back({I(r, 0), I(r, 1), I(r, 2), S(r, 3), S(r, 4)});
       }},
      // The user centre's rows, in the order they came.
      {"messages",
       "CREATE TABLE messages(owner_id INTEGER NOT NULL, list TEXT NOT NULL, "
       "type TEXT NOT NULL, from_user_id INTEGER NOT NULL, talk_id INTEGER NOT NULL, "
       "cont TEXT NOT NULL, show_text TEXT NOT NULL, insert_time TEXT NOT NULL, "
       "cont2 TEXT NOT NULL)",
       {kI, kS, kS, kI, kI, kS, kS, kS, kS},
       0,
       [](const SampleData& d) {
         std::vector<Fields> rows;
         for (const auto& m : d.messages)
           rows.push_back({m.ownerId, m.list, m.type, m.fromUserId, m.talkId, m.cont, m.showText,
                           m.insertTime, m.cont2});
         return rows;
       },
       [](SampleData& d, const Row& r) {
         d.messages.push_back(
             {I(r, 0), S(r, 1), S(r, 2), I(r, 3), I(r, 4), S(r, 5), S(r, 6), S(r, 7), S(r, 8)});
       }},
      // In the order they were made (the followed users' list keeps it).
      pairTable<&SampleData::follows>(
          "follows", "CREATE TABLE follows(follower_id INTEGER NOT NULL, followed_id INTEGER NOT NULL)",
          0),
      pairTable<&SampleData::collects>("collects",
                                       "CREATE TABLE collects(user_id INTEGER NOT NULL, talk_id INTEGER NOT NULL, "
                                       "PRIMARY KEY(user_id, talk_id))",
                                       2),
      pairTable<&SampleData::tips>("tips",
                                   "CREATE TABLE tips(user_id INTEGER NOT NULL, talk_id INTEGER NOT NULL, "
                                   "PRIMARY KEY(user_id, talk_id))",
                                   2),
      {"quick_replies",
       "CREATE TABLE quick_replies(login_id INTEGER NOT NULL, cont2 TEXT NOT NULL, "
       "content TEXT NOT NULL)",
       {kI, kS, kS},
       0,
       [](const SampleData& d) {
         std::vector<Fields> rows;
         for (const auto& q : d.quickReplies) rows.push_back({q.loginId, q.cont2, q.content});
         return rows;
       },
       [](SampleData& d, const Row& r) {
         d.quickReplies.push_back({I(r, 0), S(r, 1), S(r, 2)});
       }},
      // The pictures kept in the picture folder: their sizes, never their
      // bytes.
      {"pictures",
       "CREATE TABLE pictures(path TEXT PRIMARY KEY, size INTEGER NOT NULL)",
       {kS, kI},
       1,
       [](const SampleData& d) {
         std::vector<Fields> rows;
         for (const auto& [path, picture] : d.uploads)
           if (picture.storedRow == 0) rows.push_back({path, picture.size});
         return rows;
       },
       [](SampleData& d, const Row& r) {
         d.uploads.emplace(S(r, 0), SamplePicture{I(r, 1), 0});
       }},
  };
  return all;
}

// The table of the pictures kept in the picture folder.
const Table& pictureTable() {
  static const Table& pictures =
      *std::find_if(tables().begin(), tables().end(),
                    [](const Table& t) { return std::string_view(t.name) == "pictures"; });
  return pictures;
}

constexpr const char* kServiceTable =
    "CREATE TABLE service(name TEXT PRIMARY KEY, value INTEGER NOT NULL)";

std::optional<int64_t> stampOf(const SampleData& d) {
  if (!d.lastStamp) return std::nullopt;
  return std::chrono::duration_cast<std::chrono::milliseconds>(d.lastStamp->time_since_epoch())
      .count();
}

Field fieldOf(const Value& v) {
  return std::visit([](const auto& x) -> Field { return x; }, v);
}

Value valueOf(const Field& f) {
  return std::visit(
      [](const auto& x) -> Value {
        if constexpr (std::is_same_v<std::decay_t<decltype(x)>, std::string_view>)
          return std::string(x);
        else
          return x;
      },
      f);
}

bool sameRow(const Fields& now, const Row& saved) {
  if (now.size() != saved.size()) return false;
  for (size_t i = 0; i < now.size(); ++i)
    if (now[i] != fieldOf(saved[i])) return false;
  return true;
}

void bindField(lmsdk::SqliteStatement& st, int index, Kind kind, const Field& v) {
  switch (kind) {
    case Kind::Int:
      st.bindInt64(index, std::get<int64_t>(v));
      break;
    case Kind::Real:
      st.bindDouble(index, std::get<double>(v));
      break;
    case Kind::Text:
      st.bindText(index, std::get<std::string_view>(v));
      break;
    case Kind::Blob:
      st.bindBlob(index, std::get<std::string_view>(v));
      break;
  }
}

Value column(const lmsdk::SqliteStatement& st, int index, Kind kind) {
  switch (kind) {
    case Kind::Int:
      return st.columnInt64(index);
    case Kind::Real:
      return st.columnDouble(index);
    case Kind::Text:
    case Kind::Blob:
      break;
  }
  return st.columnText(index);
}

constexpr const char* kNoRoom = "the disk is full";

// Why the last statement on `db` failed, in words: a disk without room
// (SQLite's own "full", or a write of its log or shared index refused for
// want of space, which SQLite calls an I/O error) says so.
std::string failureOf(const lmsdk::SqliteConnection& db) {
  const int code = sqlite3_errcode(db.handle()) & 0xff;
  if (code == SQLITE_FULL ||
      ((code == SQLITE_IOERR || code == SQLITE_CANTOPEN) && sqlite3_system_errno(db.handle()) == ENOSPC))
    return kNoRoom;
  return db.errorMessage();
}

// The one integer `sql` answers, or nullopt with `error` set.
std::optional<int64_t> readInteger(lmsdk::SqliteConnection& db, const char* sql,
                                   std::string& error) {
  lmsdk::SqliteStatement st = db.prepare(sql);
  if (st.step() != SQLITE_ROW) {
    error = failureOf(db);
    return std::nullopt;
  }
  return st.columnInt64(0);
}

// What a save changes in one table: the saved rows that leave the file (a
// record gone or changed) and the rows written in their place, after them.
struct TableChange {
  std::vector<size_t> gone;                // indexes into the saved rows
  std::vector<size_t> added;               // indexes into the community's rows
  std::vector<std::optional<size_t>> from;  // each community row's saved row, when unchanged
};

TableChange changeOf(const Table& t, const std::vector<Fields>& now,
                     const std::vector<CommunityStore::SavedRow>& saved) {
  TableChange change;
  change.from.resize(now.size());
  std::vector<bool> kept(saved.size());
  if (t.key == 0) {
    // The rows after the first that differs are written again, in order.
    for (size_t i = 0; i < now.size() && i < saved.size() && sameRow(now[i], saved[i].row); ++i) {
      change.from[i] = i;
      kept[i] = true;
    }
    for (size_t j = 0; j < now.size(); ++j)
      if (!change.from[j]) change.added.push_back(j);
  } else {
    std::map<Fields, size_t> byKey;
    for (size_t i = 0; i < saved.size(); ++i) {
      Fields key;
      for (size_t c = 0; c < t.key; ++c) key.push_back(fieldOf(saved[i].row[c]));
      byKey.emplace(std::move(key), i);
    }
    for (size_t j = 0; j < now.size(); ++j) {
      const auto it = byKey.find(Fields(now[j].begin(), now[j].begin() + static_cast<ptrdiff_t>(t.key)));
      if (it != byKey.end() && !kept[it->second] && sameRow(now[j], saved[it->second].row)) {
        kept[it->second] = true;
        change.from[j] = it->second;
      } else {
        change.added.push_back(j);
      }
    }
  }
  for (size_t i = 0; i < saved.size(); ++i)
    if (!kept[i]) change.gone.push_back(i);
  return change;
}

}  // namespace

std::unique_ptr<CommunityStore> CommunityStore::Open(const std::string& path, std::string& error) {
  std::unique_ptr<CommunityStore> store(new CommunityStore());
  store->path_ = path;
  lmsdk::SqliteConnection& db = store->db_;
  auto refuse = [&](const std::string& why) {
    error = path + ": " + why;
    return nullptr;
  };
  // Before the file is looked at: another service keeping it commits from
  // its own memory, and one of the two would lose what it accepted.
  platform::DirectoryLock::Refusal refusal;
  store->lock_ = platform::DirectoryLock::takeFile(path + kLockSuffix, refusal);
  if (!store->lock_.held()) {
    if (!refusal.inUse) return refuse(refusal.reason);
    return refuse("in use by another community service" +
                  (refusal.holder ? " (process " + std::to_string(*refusal.holder) + ")" : std::string()));
  }
  if (db.open(path) != SQLITE_OK) return refuse(db.errorMessage());
  std::string why;
  const auto application = readInteger(db, "PRAGMA application_id", why);
  const auto version = application ? readInteger(db, "PRAGMA user_version", why) : std::nullopt;
  const auto objects =
      version ? readInteger(db, "SELECT count(*) FROM sqlite_master", why) : std::nullopt;
  // A file that cannot be read for want of room is not judged.
  if (!objects && why == kNoRoom) return refuse(why);
  if (!objects) return refuse("not a state file of the community service (" + why + ")");
  // An empty database (a new file among them) becomes the service's at its
  // first save.
  store->fresh_ = *application == 0 && *objects == 0;
  if (!store->fresh_ && *application != kApplicationId)
    return refuse("not a state file of the community service (another program's database)");
  if (!store->fresh_ && *version != kLayoutVersion && *version != kOlderLayoutVersion)
    return refuse("a state file of another version of the community service (layout " +
                  std::to_string(*version) + ")");
  if (sqlite3_db_readonly(db.handle(), "main") == 1) return refuse("cannot be written");
  // Every commit is on disk (the log synced) before save() returns.
  if (db.exec("PRAGMA journal_mode=WAL; PRAGMA synchronous=FULL; PRAGMA wal_autocheckpoint=" +
              std::to_string(kCheckpointPages) +
              "; PRAGMA journal_size_limit=" + std::to_string(kLogLimit)) != SQLITE_OK) {
    const std::string failure = failureOf(db);
    return refuse(failure == kNoRoom ? failure : "the state file is damaged (" + failure + ")");
  }
  if (store->fresh_) {
    store->tables_.resize(tables().size());
    return store;
  }
  {
    lmsdk::SqliteStatement check = db.prepare("PRAGMA quick_check");
    const int rc = check.step();
    if (rc != SQLITE_ROW || check.columnView(0) != "ok")
      return refuse("the state file is damaged (" +
                    (rc == SQLITE_ROW ? check.columnText(0) : db.errorMessage()) + ")");
  }
  if (*version == kOlderLayoutVersion && !store->upgrade()) {
    const std::string failure = failureOf(db);
    return refuse(failure == kNoRoom ? failure
                                     : "the state file cannot be written (" + failure + ")");
  }
  if (!store->readAll()) return refuse("the state file is damaged (" + store->error_ + ")");
  return store;
}

CommunityStore::~CommunityStore() = default;

bool CommunityStore::upgrade() {
  lmsdk::SqliteTransaction scope(db_);
  return scope.ok() && db_.exec(pictureTable().create) == SQLITE_OK &&
         db_.exec("PRAGMA user_version=" + std::to_string(kLayoutVersion)) == SQLITE_OK &&
         scope.commit() == SQLITE_OK;
}

bool CommunityStore::readAll() {
  for (const Table& t : tables()) {
    std::vector<SavedRow> rows;
    lmsdk::SqliteStatement st =
        db_.prepare(std::string("SELECT rowid, * FROM ") + t.name + " ORDER BY rowid");
    if (!st.ok() || st.columnCount() != static_cast<int>(t.kinds.size()) + 1) {
      error_ = st.ok() ? std::string("the table ") + t.name + " is not as this service writes it"
                       : db_.errorMessage();
      return false;
    }
    int rc;
    while ((rc = st.step()) == SQLITE_ROW) {
      SavedRow row{st.columnInt64(0), {}};
      for (size_t i = 0; i < t.kinds.size(); ++i)
        row.row.push_back(column(st, static_cast<int>(i) + 1, t.kinds[i]));
      rows.push_back(std::move(row));
    }
    if (rc != SQLITE_DONE) {
      error_ = db_.errorMessage();
      return false;
    }
    tables_.push_back(std::move(rows));
  }
  // The pictures of the older layout: where and how long each is. Its
  // length is in the row's header; the bytes are not read.
  lmsdk::SqliteStatement older =
      db_.prepare("SELECT count(*) FROM sqlite_master WHERE type = 'table' AND name = '" +
                  std::string(kOlderPictures) + "'");
  if (older.step() != SQLITE_ROW) {
    error_ = db_.errorMessage();
    return false;
  }
  if (older.columnInt64(0) != 0) {
    lmsdk::SqliteStatement st =
        db_.prepare("SELECT rowid, path, length(" + std::string(kOlderPicturesColumn) + ") FROM " +
                    kOlderPictures + " ORDER BY rowid");
    int rc;
    while ((rc = st.step()) == SQLITE_ROW)
      storedPictures_.push_back(
          {st.columnText(1), SamplePicture{st.columnInt64(2), st.columnInt64(0)}});
    if (rc != SQLITE_DONE) {
      error_ = db_.errorMessage();
      return false;
    }
  }
  lmsdk::SqliteStatement st = db_.prepare("SELECT name, value FROM service");
  int rc;
  while ((rc = st.step()) == SQLITE_ROW) {
    if (st.columnView(0) == kPortName) {
      const int64_t port = st.columnInt64(1);
      port_ = port > 0 && port <= 65535 ? static_cast<uint16_t>(port) : 0;
    } else if (st.columnView(0) == kLastStampName) {
      lastStamp_ = st.columnInt64(1);
    }
  }
  if (rc != SQLITE_DONE) {
    error_ = db_.errorMessage();
    return false;
  }
  return true;
}

SampleData CommunityStore::saved() const {
  SampleData data;
  for (size_t i = 0; i < tables_.size(); ++i)
    for (const SavedRow& row : tables_[i]) tables()[i].add(data, row.row);
  for (const auto& [path, picture] : storedPictures_) data.uploads.emplace(path, picture);
  if (lastStamp_)
    data.lastStamp = platform::Clock::WallTime(std::chrono::milliseconds(*lastStamp_));
  return data;
}

bool CommunityStore::save(const SampleData& data) {
  // Views into `data`: nothing is copied before it is known to have changed.
  std::vector<std::vector<Fields>> rows;
  std::vector<TableChange> changes;
  bool changed = fresh_;
  for (size_t i = 0; i < tables().size(); ++i) {
    rows.push_back(tables()[i].rows(data));
    changes.push_back(changeOf(tables()[i], rows[i], tables_[i]));
    changed = changed || !changes[i].gone.empty() || !changes[i].added.empty();
  }
  const std::optional<int64_t> stamp = stampOf(data);
  if (!changed && stamp == lastStamp_) return true;

  lmsdk::SqliteTransaction scope(db_);
  auto fail = [&](const char* what) {
    error_ = path_ + ": " + what + ": " + failureOf(db_);
    return false;
  };
  if (!scope.ok()) return fail("BEGIN");
  if (fresh_) {
    for (const Table& t : tables())
      if (db_.exec(t.create) != SQLITE_OK) return fail(t.name);
    if (db_.exec(kServiceTable) != SQLITE_OK ||
        db_.exec("PRAGMA application_id=" + std::to_string(kApplicationId) +
                 "; PRAGMA user_version=" + std::to_string(kLayoutVersion)) != SQLITE_OK)
      return fail("service");
  }
  // Each table's rows that left go first, so that a changed record's row
  // is written again under its key.
  std::vector<std::vector<int64_t>> rowids(tables().size());
  for (size_t i = 0; i < tables().size(); ++i) {
    const Table& t = tables()[i];
    const std::string remove = std::string("DELETE FROM ") + t.name + " WHERE rowid = ?";
    for (size_t gone : changes[i].gone) {
      lmsdk::SqliteStatement st = db_.cached(remove);
      st.bindInt64(1, tables_[i][gone].rowid);
      if (st.run() != SQLITE_DONE) return fail(t.name);
    }
    const std::string insert =
        std::string("INSERT INTO ") + t.name + " VALUES(" + lmsdk::SqlPlaceholders(t.kinds.size()) + ")";
    for (size_t added : changes[i].added) {
      lmsdk::SqliteStatement st = db_.cached(insert);
      for (size_t c = 0; c < t.kinds.size(); ++c)
        bindField(st, static_cast<int>(c + 1), t.kinds[c], rows[i][added][c]);
      if (st.run() != SQLITE_DONE) return fail(t.name);
      rowids[i].push_back(db_.lastInsertRowId());
    }
  }
  if ((fresh_ || stamp != lastStamp_) && !writeValue(kLastStampName, stamp)) return fail("service");
  if (scope.commit() != SQLITE_OK) return fail("COMMIT");

  // What the file holds now, in the community's order: the rows kept, and
  // copies of those written.
  for (size_t i = 0; i < tables().size(); ++i) {
    std::vector<SavedRow> next;
    next.reserve(rows[i].size());
    size_t written = 0;
    for (size_t j = 0; j < rows[i].size(); ++j) {
      if (const auto from = changes[i].from[j]) {
        next.push_back(std::move(tables_[i][*from]));
        continue;
      }
      SavedRow row{rowids[i][written++], {}};
      for (const Field& f : rows[i][j]) row.row.push_back(valueOf(f));
      next.push_back(std::move(row));
    }
    tables_[i] = std::move(next);
  }
  lastStamp_ = stamp;
  fresh_ = false;
  return true;
}

bool CommunityStore::savePort(uint16_t port) {
  if (fresh_) {
    error_ = path_ + ": the port is kept with the community, which was never saved";
    return false;
  }
  if (port == port_) return true;
  if (!writeValue(kPortName, port)) {
    error_ = path_ + ": port: " + failureOf(db_);
    return false;
  }
  port_ = port;
  return true;
}

std::unique_ptr<CommunityStore::StoredPicture> CommunityStore::StoredPicture::Open(
    const std::string& path, int64_t row) {
  std::unique_ptr<StoredPicture> picture(new StoredPicture());
  if (picture->db_.openReadOnly(path) != SQLITE_OK) return nullptr;
  picture->row_ = row;
  return picture;
}

bool CommunityStore::StoredPicture::read(size_t offset, size_t n, std::string& to) {
  // One short read each: the blob handle is a read transaction, which would
  // keep the log from being copied back while a slow download goes on.
  sqlite3_blob* blob = nullptr;
  if (sqlite3_blob_open(db_.handle(), "main", kOlderPictures, kOlderPicturesColumn, row_, 0,
                        &blob) != SQLITE_OK) {
    sqlite3_blob_close(blob);
    return false;
  }
  to.resize(n);
  const bool read = offset + n <= static_cast<size_t>(sqlite3_blob_bytes(blob)) &&
                    sqlite3_blob_read(blob, to.data(), static_cast<int>(n),
                                      static_cast<int>(offset)) == SQLITE_OK;
  sqlite3_blob_close(blob);
  return read;
}

bool CommunityStore::writeValue(const char* name, std::optional<int64_t> value) {
  lmsdk::SqliteStatement st =
      value ? db_.cached("INSERT OR REPLACE INTO service(name, value) VALUES(?, ?)")
            : db_.cached("DELETE FROM service WHERE name = ?");
  st.bindText(1, name);
  if (value) st.bindInt64(2, *value);
  return st.run() == SQLITE_DONE;
}

}  // namespace testpeers
