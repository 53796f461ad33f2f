// Store files: a new user's layout, in-memory stores, user ids that must not
// leave the store root, and the upgrade of every older layout to the current
// one, including upgrades that fail half-way.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <future>
#include <iterator>
#include <map>

#include "protocol-stack/lmsdk/store/CDatabase.h"
#include "protocol-stack/lmsdk/store/StorePaths.h"
#include "protocol-stack/lmsdk/store/StoreSchema.h"
#include "tests/store/StoreTestSupport.h"

namespace {

using lmsdk::CDatabase;
using storetest::Exec;
using storetest::Rows;
using Lines = std::vector<std::string>;

constexpr char kNowWholeSeconds[] = "1767225600000";

// ---- Older layouts, as the copy statements of each step read them ----

const char kFirstLayout[] =
    "CREATE TABLE LMT_CONVERSATION(target_id VARCHAR (64) NOT NULL,category_id SMALLINT NOT NULL,"
    "conversation_title VARCHAR (64),draft_message TEXT,is_top BOOLEAN DEFAULT 0,"
    "PRIMARY KEY (target_id, category_id));"
    "CREATE TABLE LMT_GROUP(group_id VARCHAR (64) PRIMARY KEY NOT NULL,category_id SMALLINT,"
    "group_name VARCHAR (64),member_count INTEGER,admin_id VARCHAR (64),member_ids TEXT,"
    "create_time INTEGER);"
    "CREATE TABLE LMT_MEMBER(user_id VARCHAR (64) NOT NULL,group_id VARCHAR (64) NOT NULL);"
    "CREATE TABLE LMT_MESSAGE(id INTEGER PRIMARY KEY AUTOINCREMENT,target_id VARCHAR (64),"
    "category_id SMALLINT,message_direction BOOLEAN,read_status SMALLINT,receive_time INTEGER,"
    "send_time INTEGER,object_name VARCHAR (64),content TEXT,send_status SMALLINT,"
    "sender_user_id VARCHAR (64),extra_content VARCHAR(1024));"
    "CREATE TABLE LMT_SESSION(target_id VARCHAR (64) NOT NULL,session_id VARCHAR (255),"
    "session_time TIMESTAMP);"
    "CREATE TABLE LMT_SYNC(user_id VARCHAR(64) NOT NULL,last_sync_time INTEGER);"
    "CREATE TABLE LMT_USER (user_id VARCHAR (64) PRIMARY KEY NOT NULL,user_name VARCHAR (64),"
    "buddy_category SMALLINT,portrait_url VARCHAR (1024),remark_name VARCHAR (64),"
    "update_time INTEGER);"
    "INSERT INTO LMT_MESSAGE(id,target_id,category_id,message_direction,read_status,receive_time,"
    "send_time,object_name,content,send_status,sender_user_id,extra_content) VALUES"
    "(1,'peer',1,1,0,1000,2000,'LM:TxtMsg','{\"content\":\"hi\"}',30,'peer','x'),"
    "(5,'grp',3,0,1,1001,2001,'LM:ImgMsg',NULL,20,'me',NULL);"
    "INSERT INTO LMT_SESSION(target_id,session_id,session_time) VALUES('me','sess',123);"
    "INSERT INTO LMT_SYNC(user_id,last_sync_time) VALUES('me',9000);"
    "INSERT INTO LMT_USER(user_id,user_name,buddy_category,portrait_url,remark_name,update_time)"
    " VALUES('peer','Peer Name',1,'http://p','remark',77);";

// Rows of the tables whose columns kept their names in every layout.
const char kCommonRows[] =
    "INSERT INTO LMT_CONVERSATION(target_id,category_id,conversation_title,draft_message,is_top)"
    " VALUES('peer',1,'Peer','draft',1),('grp',3,'Group',NULL,0);"
    "INSERT INTO LMT_GROUP(group_id,category_id,group_name,member_count,admin_id,member_ids,"
    "create_time) VALUES('grp',3,'Group',2,'admin','a'||char(10)||'b',500);"
    "INSERT INTO LMT_MEMBER(user_id,group_id) VALUES('a','grp'),('b','grp');";

// The rows of a layout that already has the current column names.
const char kRenamedRows[] =
    "INSERT INTO LMT_MESSAGE(id,target_id,category_id,message_direction,read_status,receive_time,"
    "send_time,clazz_name,content,send_status,sender_id,extra_content) VALUES"
    "(1,'peer',1,1,0,1000,2000,'LM:TxtMsg','{\"content\":\"hi\"}',30,'peer','x'),"
    "(5,'grp',3,0,1,1001,2001,'LM:ImgMsg',NULL,20,'me',NULL);"
    "INSERT INTO LMT_SESSION(target_id,category_id,session_id,session_time) "
    "VALUES('me',1,'sess',123);"
    "INSERT INTO LMT_SYNC(user_id,sync_time) VALUES('me',9000);"
    "INSERT INTO LMT_USER(user_id,user_name,category_id,portrait_url,remark_name,update_time)"
    " VALUES('peer','Peer Name',1,'http://p','remark',77);";

// Builds the schema of an intermediate version from the library's own CREATE statements. It starts
// from the "1.0100" set. For "1.0200" it swaps in only that version's LMT_CONVERSATION. For
// "1.0300" it replaces the whole set. The version row is appended last. Any other string gets the
// "1.0100" tables stamped with that string, as the "9.9" file in the walk test relies on.
std::string LayoutOf(const std::string& version) {
  std::string sql;
  auto creates = lmsdk::GetCreateStatements("1.0100", false);
  if (version == "1.0200") creates["LMT_CONVERSATION"] = lmsdk::GetCreateStatements("1.0200", false)["LMT_CONVERSATION"];
  if (version == "1.0300") creates = lmsdk::GetCreateStatements("", true);
  // Each statement ends with ';' so that the whole schema plus rows runs as one script through
  // Exec.
  for (const auto& [table, create] : creates) sql += create + ";";
  return sql + lmsdk::GetVersionRowSql(version) + ";";
}

// One starting file for the upgrade tests: name also makes the user directory ("u" + name), and
// sql holds both schema and rows.
struct OldLayout {
  const char* name;
  std::string sql;
  std::string conversationLastTime;  // what the conversations hold afterwards
};

// Every layout holds the same conversations, group, members and messages, so one
// ExpectUpgradedRows fits all. The first layout uses its own old column names, while the later
// ones use kRenamedRows. Tests pick by index: [0] is "first" and [2] is "1.0200". The 1.0200 rows
// also get top_time 7, which must come out NULL.
std::vector<OldLayout> OldLayouts() {
  return {
      {"first", std::string(kFirstLayout) + kCommonRows, kNowWholeSeconds},
      {"1.0100", LayoutOf("1.0100") + kCommonRows + kRenamedRows, kNowWholeSeconds},
      {"1.0200", LayoutOf("1.0200") + kCommonRows + kRenamedRows +
                     "UPDATE LMT_CONVERSATION SET last_time=4242,top_time=7;",
       kNowWholeSeconds},
      {"1.0300", LayoutOf("1.0300") + kCommonRows + kRenamedRows +
                     "UPDATE LMT_CONVERSATION SET last_time=4242;",
       "4242"},
  };
}

// Everything in a file: its schema, then every row of every table.
Lines Dump(const std::string& path) {
  // Schema lines come first, so a changed CREATE text, index or leftover table shows up as well as
  // changed rows. sqlite_sequence appears only here; its rows are not compared.
  Lines dump = Rows(path, "SELECT type,name,sql FROM sqlite_master ORDER BY name");
  for (const std::string& table :
       Rows(path, "SELECT name FROM sqlite_master WHERE type='table' AND name LIKE 'LMT%' ORDER BY name")) {
    // LIKE 'LMT%' also takes any leftover LMT_*_back table. ORDER BY 1,2 makes two dumps of the
    // same content come out line for line equal.
    for (const std::string& row : Rows(path, "SELECT * FROM " + table + " ORDER BY 1,2")) {
      dump.push_back(table + ": " + row);
    }
  }
  return dump;
}

// The rows every old layout must come out with at "1.1000".
void ExpectUpgradedRows(const std::string& path, const std::string& lastTime) {
  // Exactly one row: an older version row left beside the new one would fail this.
  EXPECT_EQ(Rows(path, "SELECT database_version,sdk_version,create_time FROM LMT_VERSION"),
            Lines{std::string("1.1000|1200|") + kNowWholeSeconds});
  // In LIKE '_' matches any one character, so this also catches names shaped like LMT_x_back, not
  // only exact backup names.
  EXPECT_EQ(Rows(path, "SELECT name FROM sqlite_master WHERE name LIKE 'LMT_%_back'"), Lines{});
  // The renamed columns object_name→clazz_name and sender_user_id→sender_id keep their values.
  // Copied rows get extra_column1's default 0, and NULL content stays NULL rather than becoming
  // empty.
  EXPECT_EQ(Rows(path,
                 "SELECT id,target_id,category_id,message_direction,read_status,receive_time,"
                 "send_time,clazz_name,content,send_status,sender_id,extra_content,extra_column1 "
                 "FROM LMT_MESSAGE ORDER BY id"),
            (Lines{"1|peer|1|1|0|1000|2000|LM:TxtMsg|{\"content\":\"hi\"}|30|peer|x|0",
                   "5|grp|3|0|1|1001|2001|LM:ImgMsg|NULL|20|me|NULL|0"}));
  // top_time is NULL on every path, including the 1.0200 file that had 7.
  EXPECT_EQ(Rows(path,
                 "SELECT target_id,category_id,conversation_title,draft_message,is_top,last_time,"
                 "top_time,extra_column1 FROM LMT_CONVERSATION ORDER BY target_id"),
            (Lines{"grp|3|Group|NULL|0|" + lastTime + "|NULL|0",
                   "peer|1|Peer|draft|1|" + lastTime + "|NULL|0"}));
  // invite_status 1 and block_push 0 come from the current layout's column defaults. The
  // member_ids value with its embedded newline must survive the copy unchanged.
  EXPECT_EQ(Rows(path,
                 "SELECT group_id,category_id,group_name,member_count,admin_id,member_ids,"
                 "create_time,invite_status,block_push FROM LMT_GROUP"),
            Lines{"grp|3|Group|2|admin|a\nb|500|1|0"});
  EXPECT_EQ(Rows(path, "SELECT user_id,group_id FROM LMT_MEMBER ORDER BY user_id"),
            (Lines{"a|grp", "b|grp"}));
  // last_sync_time of the first layout arrives as sync_time.
  EXPECT_EQ(Rows(path, "SELECT user_id,sync_time FROM LMT_SYNC"), Lines{"me|9000"});
  // buddy_category of the first layout arrives as category_id, and block_push takes its default 0.
  EXPECT_EQ(Rows(path,
                 "SELECT user_id,user_name,category_id,portrait_url,remark_name,update_time,"
                 "block_push FROM LMT_USER"),
            Lines{"peer|Peer Name|1|http://p|remark|77|0"});
  // The step to "1.1000" empties the session table.
  EXPECT_EQ(Rows(path, "SELECT * FROM LMT_SESSION"), Lines{});
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  // Reads every byte as is (binary, so no newline translation), for exact comparison with what was
  // written.
  return std::string(std::istreambuf_iterator<char>(in), {});
}

void WriteFile(const std::string& path, const std::string& bytes) {
  // trunc makes the new bytes the whole file, even when shorter than before.
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

class StoreFiles : public storetest::StoreTest {
 protected:
  // Writes an old-layout file for `user` and returns its path.
  std::string makeFile(const std::string& user, const std::string& sql) {
    // Exec creates the file at fileOf(user), so the user's directory under the store root is made
    // first.
    std::filesystem::create_directories(dir_.path() / user);
    const std::string path = fileOf(user);
    Exec(path, sql);
    return path;
  }
};

TEST_F(StoreFiles, ANewUserGetsTheCurrentLayoutAndOneVersionRow) {
  ASSERT_TRUE(open("u1"));
  EXPECT_EQ(store_.Path(), fileOf("u1"));
  EXPECT_EQ(store_.GetDatabaseVersion(), "1.1000");
  EXPECT_EQ(Rows(fileOf("u1"), "SELECT name FROM sqlite_master WHERE type='table' AND name LIKE "
                               "'LMT%' ORDER BY name"),
            (Lines{"LMT_CONVERSATION", "LMT_GROUP", "LMT_MEMBER", "LMT_MESSAGE", "LMT_SESSION",
                   "LMT_SYNC", "LMT_USER", "LMT_VERSION"}));
  EXPECT_EQ(Rows(fileOf("u1"), "SELECT * FROM LMT_VERSION"),
            Lines{std::string("1.1000|1200|") + kNowWholeSeconds});
  // WAL mode is stored in the file itself, so a separate connection reads it back.
  EXPECT_EQ(Rows(fileOf("u1"), "PRAGMA journal_mode"), Lines{"wal"});
  // Every table is exactly its current CREATE text, written out here on its
  // own so that a change to the layout in the code cannot pass unnoticed.
  const std::pair<const char*, const char*> kCurrentLayout[] = {
      {"LMT_CONVERSATION",
       "CREATE TABLE LMT_CONVERSATION(target_id VARCHAR (64) NOT NULL,category_id SMALLINT NOT "
       "NULL,conversation_title VARCHAR (64),draft_message TEXT,is_top BOOLEAN DEFAULT 0,"
       "last_time INTEGER,top_time INTEGER,extra_column1 INTEGER DEFAULT 0,extra_column2 INTEGER "
       "DEFAULT 0,extra_column3 INTEGER DEFAULT 0,extra_column4 TEXT,extra_column5 TEXT,"
       "extra_column6 TEXT,PRIMARY KEY (target_id, category_id))"},
      {"LMT_MESSAGE",
       "CREATE TABLE LMT_MESSAGE(id INTEGER PRIMARY KEY AUTOINCREMENT,target_id VARCHAR (64) NOT "
       "NULL,category_id SMALLINT,message_direction BOOLEAN,read_status SMALLINT DEFAULT 0,"
       "receive_time INTEGER,send_time INTEGER,clazz_name VARCHAR (64),content TEXT,send_status "
       "SMALLINT DEFAULT 0,sender_id VARCHAR (64),extra_content VARCHAR(1024),extra_column1 "
       "INTEGER DEFAULT 0,extra_column2 INTEGER DEFAULT 0,extra_column3 INTEGER DEFAULT 0,"
       "extra_column4 TEXT,extra_column5 TEXT,extra_column6 TEXT)"},
      {"LMT_SESSION",
       "CREATE TABLE LMT_SESSION(target_id VARCHAR (64) NOT NULL,category_id SMALLINT NOT NULL,"
       "session_id VARCHAR (255),session_time TIMESTAMP,PRIMARY KEY (target_id,category_id))"},
      {"LMT_GROUP",
       "CREATE TABLE LMT_GROUP(group_id VARCHAR (64) PRIMARY KEY NOT NULL,category_id SMALLINT "
       "DEFAULT 2,group_name VARCHAR (64),member_count INTEGER DEFAULT 1,admin_id VARCHAR (64),"
       "member_ids TEXT,member_names TEXT,portrait_urls TEXT,remark_names TEXT,invite_status "
       "INTEGER DEFAULT 1,block_push INTEGER DEFAULT 0,group_settings TEXT,create_time INTEGER,"
       "extra_column1 INTEGER DEFAULT 0,extra_column2 INTEGER DEFAULT 0,extra_column3 INTEGER "
       "DEFAULT 0,extra_column4 TEXT,extra_column5 TEXT,extra_column6 TEXT)"},
      {"LMT_MEMBER",
       "CREATE TABLE LMT_MEMBER(user_id VARCHAR (64) NOT NULL,group_id VARCHAR (64) NOT NULL,"
       "PRIMARY KEY (user_id, group_id))"},
      {"LMT_SYNC",
       "CREATE TABLE LMT_SYNC(user_id VARCHAR(64) NOT NULL,sync_time INTEGER, PRIMARY KEY "
       "(user_id))"},
      {"LMT_USER",
       "CREATE TABLE LMT_USER (user_id VARCHAR (64) PRIMARY KEY NOT NULL,user_name VARCHAR (64),"
       "category_id SMALLINT,portrait_url VARCHAR (1024),remark_name VARCHAR (64),update_time "
       "INTEGER,block_push INTEGER DEFAULT 0,user_settings TEXT,extra_column1 INTEGER DEFAULT 0,"
       "extra_column2 INTEGER DEFAULT 0,extra_column3 INTEGER DEFAULT 0,extra_column4 TEXT,"
       "extra_column5 TEXT,extra_column6 TEXT)"},
      {"LMT_VERSION",
       "CREATE TABLE LMT_VERSION (database_version VARCHAR (64) PRIMARY KEY NOT NULL,sdk_version "
       "VARCHAR(32) NOT NULL,create_time INTEGER)"},
  };
  // Compares the stored sql text of each table, so even a changed default or column order fails.
  for (const auto& [table, create] : kCurrentLayout) {
    EXPECT_EQ(Rows(fileOf("u1"), std::string("SELECT sql FROM sqlite_master WHERE name='") +
                                     table + "'"),
              Lines{create});
  }
}

TEST_F(StoreFiles, WithoutABaseDirectoryTheStoreLivesInMemory) {
  // Both a null and an empty base directory must give the same in-memory store; each pass uses a
  // fresh store.
  for (const char* base : {static_cast<const char*>(nullptr), ""}) {
    lmsdk::CMessageStore store;
    ASSERT_TRUE(store.Open(base, "me"));
    EXPECT_EQ(store.Path(), ":memory:");
    EXPECT_EQ(store.GetDatabaseVersion(), "1.1000");
    EXPECT_GT(store.InsertMessage("peer", 1, "LM:TxtMsg", "peer", "hi", nullptr, 1, 0, 30, 0, 1), 0);
    EXPECT_EQ(store.GetUnreadCount("peer", 1), 1);
  }
}

TEST_F(StoreFiles, AUserIdNeverReachesOutsideTheStoreRoot) {
  ASSERT_TRUE(open("me"));
  const std::string tooLong(64, 'a');
  // Rejected ids: empty, "." and "..", a path climbing out, either separator inside a name, an
  // absolute path, and 64 characters.
  for (const char* id : {"", ".", "..", "../escaped", "a/b", "/abs", "a\\b", tooLong.c_str()}) {
    SCOPED_TRACE(id);
    EXPECT_FALSE(lmsdk::IsValidUserDirectoryName(id));
    // Open fails on each of them, whether or not a store is already open.
    EXPECT_FALSE(store_.Open(base().c_str(), id));
    // The previous user's store is given up too: nothing may reach it now.
    EXPECT_FALSE(store_.IsOpen());
    // Each case starts again from an open store, so each one checks that the failure closes it.
    ASSERT_TRUE(open("me"));
  }
  // The length is given explicitly so the embedded NUL reaches the check, instead of ending the id
  // at "a".
  EXPECT_FALSE(lmsdk::IsValidUserDirectoryName(std::string_view("a\0b", 3)));
  // Nothing may have been created beside the store root by any rejected id.
  EXPECT_FALSE(std::filesystem::exists(dir_.path().parent_path() / "escaped"));
  EXPECT_FALSE(std::filesystem::exists(dir_.path().parent_path() / "storage"));

  // 63 characters pass while 64 fail, so the bound lies between them.
  const std::string longest(63, 'z');
  EXPECT_TRUE(open(longest));
  // Letters of both cases, digits, '-', '_' and '.' are accepted inside a name.
  EXPECT_TRUE(open("user-1_A.b"));
  EXPECT_TRUE(std::filesystem::exists(fileOf("user-1_A.b")));
}

// A file that cannot be read as a store must not open as an empty one (the
// user would see no chats and new messages would be written over the old
// ones): Open fails, and the file is kept aside byte for byte, named once.
TEST_F(StoreFiles, AFileThatIsNotAReadableStoreIsKeptAsideNeverOpenedAsEmpty) {
  // Damage at the start of the file and, separately, damage 8 bytes into the third 4096-byte page.
  const struct {
    const char* what;
    size_t offset;  // where garbage overwrites 100 bytes
  } cases[] = {
      {"garbage header", 0},
      {"garbage third page", 2 * 4096 + 8},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(open("me"));
    // Fifty messages make the file long enough to reach the third page, which line-level ASSERT_GT
    // below confirms before any overwrite.
    for (int i = 0; i < 50; ++i) {
      ASSERT_GT(store_.InsertMessage("peer", 1, "LM:TxtMsg", "peer", ("text " + std::to_string(i)).c_str(),
                                     nullptr, 1, 0, 30, 0, 1000 + i),
                0);
    }
    ASSERT_TRUE(store_.Close());
    std::string bytes = ReadFile(fileOf("me"));
    ASSERT_GT(bytes.size(), c.offset + 100);
    bytes.replace(c.offset, 100, std::string(100, '\x5a'));
    WriteFile(fileOf("me"), bytes);

    // Open must fail rather than start an empty store over the damaged bytes.
    EXPECT_FALSE(open("me"));
    EXPECT_FALSE(store_.IsOpen());
    const std::string kept = store_.TakeKeptDamagedFile();
    EXPECT_EQ(kept, fileOf("me") + ".damaged");
    EXPECT_EQ(store_.TakeKeptDamagedFile(), "") << "named once";
    EXPECT_EQ(ReadFile(kept), bytes) << "kept byte for byte";
    // The damaged file is moved aside, not copied, so the user's file name is free again.
    EXPECT_FALSE(std::filesystem::exists(fileOf("me")));

    // The next open starts a new store beside it; a second damaged file
    // does not replace the first.
    ASSERT_TRUE(open("me"));
    EXPECT_EQ(Rows(fileOf("me"), "SELECT COUNT(*) FROM LMT_MESSAGE"), Lines{"0"});
    ASSERT_TRUE(store_.Close());
    // 8192 garbage bytes make a second unreadable file, which must get the ".damaged.2" name.
    WriteFile(fileOf("me"), std::string(8192, '\x5a'));
    EXPECT_FALSE(open("me"));
    EXPECT_EQ(store_.TakeKeptDamagedFile(), fileOf("me") + ".damaged.2");
    EXPECT_EQ(ReadFile(kept), bytes);
    // Clearing the user directory lets the next case expect the plain ".damaged" name again.
    for (const auto& entry : std::filesystem::directory_iterator(dir_.path() / "me"))
      std::filesystem::remove(entry.path());
  }
}

// Opening the user that is already open leaves the message's send_status 10 as it was. A real
// reopen after another user rewrites it to 20.
TEST_F(StoreFiles, OpeningTheOpenUserAgainChangesNothing) {
  ASSERT_TRUE(open("me"));
  const int64_t id = store_.InsertMessage("peer", 1, "LM:TxtMsg", "me", "out", nullptr, 0, 1, 10, 0, 0);
  ASSERT_GT(id, 0);
  ASSERT_TRUE(open("me"));
  EXPECT_EQ(Rows(fileOf("me"), "SELECT send_status FROM LMT_MESSAGE"), Lines{"10"});
  // Another user, then back: the send is no longer believed in progress.
  ASSERT_TRUE(open("other"));
  ASSERT_TRUE(open("me"));
  EXPECT_EQ(Rows(fileOf("me"), "SELECT send_status FROM LMT_MESSAGE"), Lines{"20"});
}

// Each layout is upgraded by CDatabase directly in its own directory, then checked row by row.
// Afterwards the store must read the result.
TEST_F(StoreFiles, EveryOldLayoutUpgradesWithoutLosingARow) {
  for (const OldLayout& layout : OldLayouts()) {
    SCOPED_TRACE(layout.name);
    const std::string user = std::string("u") + layout.name;
    const std::string path = makeFile(user, layout.sql);
    CDatabase database;
    database.SetPath(base(), user);
    ASSERT_EQ(database.Open(), SQLITE_OK);
    EXPECT_TRUE(database.Upgrade("1.1000"));
    EXPECT_EQ(database.Close(), SQLITE_OK);
    ExpectUpgradedRows(path, layout.conversationLastTime);

    // The upgraded file serves the store.
    ASSERT_TRUE(open(user));
    lmsdk::CDataBuffer out;
    EXPECT_TRUE(store_.GetPagedMessage("peer", 1, 5, 20, out));
    // The message content, itself JSON text, appears escaped as a string value in the paged
    // output.
    EXPECT_NE(out.Str().find("\"content\":\"{\\\"content\\\":\\\"hi\\\"}\""), std::string::npos);
  }
}

// Builds a root holding an old first-layout store, an old 1.0200 store, a store stamped with an
// unknown version, an empty user directory and a plain file.
TEST_F(StoreFiles, TheWalkUpgradesEveryUserStoreAndLeavesUnknownVersionsAlone) {
  const std::string first = makeFile("a", OldLayouts()[0].sql);
  const std::string second = makeFile("b", OldLayouts()[2].sql);
  const std::string unknown =
      makeFile("c", LayoutOf("1.0300") + "UPDATE LMT_VERSION SET database_version='9.9';");
  std::filesystem::create_directories(dir_.path() / "no-store");
  Exec(base() + "/plain-file", "CREATE TABLE x(y)");
  // The unknown-version file is dumped first, so the walk can be shown to change nothing in it.
  const Lines unknownBefore = Dump(unknown);

  CDatabase::UpgradeAll(base(), "1.1000");

  ExpectUpgradedRows(first, kNowWholeSeconds);
  ExpectUpgradedRows(second, kNowWholeSeconds);
  EXPECT_EQ(Dump(unknown), unknownBefore);
  // The walk does not create a store in a directory that had none.
  EXPECT_FALSE(std::filesystem::exists(dir_.path() / "no-store" / "storage"));
}

TEST_F(StoreFiles, OpeningAnOldFileBeforeItsUpgradeDoesNotStampItCurrent) {
  const std::string path = makeFile("early", OldLayouts()[0].sql);
  ASSERT_TRUE(open("early"));
  // The first layout has no version table, so the version reads empty. Opening it does not write
  // the current one, which would make the walk skip the file.
  EXPECT_EQ(store_.GetDatabaseVersion(), "");
  ASSERT_TRUE(open("someone-else"));

  CDatabase::UpgradeAll(base(), "1.1000");
  ExpectUpgradedRows(path, kNowWholeSeconds);
}

// A client starting while time stands still (a test that moves the clock
// only for what it checks): its walk meets another connection holding the
// file, one closing with its checkpoint under the file's lock, and takes the
// file as soon as that connection lets go, with nobody moving time.
class StoreFilesTimeStill : public StoreFiles {
 protected:
  bool busyPausesPass() const override { return false; }
};

// Another connection holds an exclusive transaction on the file while the walk runs on its own
// thread. awaitWaiters(1) confirms the walk has reached a busy pause on the test clock before the
// lock is released.
TEST_F(StoreFilesTimeStill, TheWalkGoesOnOnceAClosingConnectionLetsGo) {
  const std::string path = makeFile("me", OldLayouts()[0].sql);
  lmsdk::SqliteConnection closing;
  ASSERT_EQ(closing.open(path), SQLITE_OK);
  ASSERT_EQ(closing.exec("BEGIN EXCLUSIVE"), SQLITE_OK);

  auto walk = std::async(std::launch::async, [&] { CDatabase::UpgradeAll(base(), "1.1000"); });
  ASSERT_TRUE(clock_->awaitWaiters(1)) << "the walk did not meet the lock";
  ASSERT_EQ(closing.close(), SQLITE_OK);
  // The 10 seconds are real time; the test clock is never moved on this path.
  const bool ended = walk.wait_for(std::chrono::seconds(10)) == std::future_status::ready;
  if (!ended) clock_->advance(lmsdk::kSqliteBusyTimeout);  // lets it end, upgraded or not
  EXPECT_TRUE(ended) << "the walk waits for a time nobody moves";
  // get() also rethrows anything the walk threw.
  walk.get();
  ExpectUpgradedRows(path, kNowWholeSeconds);
}

// Each broken file must survive a failed upgrade unchanged, even when tried twice.
TEST_F(StoreFiles, AStepThatCannotCompleteLeavesTheFileAsItWas) {
  const struct {
    const char* name;
    std::string sql;
  } cases[] = {
      // A table of the layout is missing: the step stops at its rename.
      {"missing table", std::string(kFirstLayout) + kCommonRows + "DROP TABLE LMT_SYNC;"},
      // A row the new layout refuses: its copy fails, and the old rows stay.
      {"refused row", std::string(kFirstLayout) + kCommonRows +
                          "INSERT INTO LMT_MESSAGE(id,target_id) VALUES(9,NULL);"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The first letter picks the directory: "missing table" becomes u-missing, anything else
    // becomes u-refused.
    const std::string user = std::string("u-") + (c.name[0] == 'm' ? "missing" : "refused");
    const std::string path = makeFile(user, c.sql);
    const Lines before = Dump(path);
    // The second attempt shows the first left nothing behind, such as a backup table, that would
    // change the next try.
    for (int attempt = 0; attempt < 2; ++attempt) {
      CDatabase database;
      database.SetPath(base(), user);
      ASSERT_EQ(database.Open(), SQLITE_OK);
      EXPECT_FALSE(database.Upgrade("1.1000"));
      EXPECT_EQ(Dump(path), before);
    }
  }
}

// Fails the n-th call of one kind an upgrade makes: a change (as a full disk
// or a crash would), a query about the file (a statement that cannot be
// prepared, as when memory runs out) or the commit of a step (as when another
// connection keeps the file busy).
class FailingDatabase : public CDatabase {
 public:
  enum Kind { kChange, kQuery, kCommit };
  FailingDatabase(Kind kind, int failAt) : kind_(kind), failAt_(failAt) {}
  // A failing change returns before reaching the database, so nothing of that statement is
  // written.
  bool Execute(const std::string& sql) override {
    if (fails(kChange)) return false;
    return CDatabase::Execute(sql);
  }
  int calls() const { return calls_; }

 protected:
  lmsdk::SqliteStatement Prepare(const std::string& sql) override {
    // An empty statement stands for one that could not be prepared.
    if (fails(kQuery)) return lmsdk::SqliteStatement();
    return CDatabase::Prepare(sql);
  }
  int Commit(lmsdk::SqliteTransaction& transaction) override {
    // SQLITE_BUSY is returned without committing, so the step's transaction is left uncommitted.
    if (fails(kCommit)) return SQLITE_BUSY;
    return CDatabase::Commit(transaction);
  }

 private:
  // Counts only calls of the chosen kind and fails exactly the failAt-th of them. With failAt 0
  // the count starts at 1 and never equals 0, so nothing fails and calls() gives the total.
  bool fails(Kind kind) { return kind == kind_ && ++calls_ == failAt_; }

  Kind kind_;
  int failAt_;
  int calls_ = 0;
};

TEST_F(StoreFiles, AnUpgradeInterruptedAnywhereSucceedsOnTheNextTry) {
  const struct {
    const char* name;
    FailingDatabase::Kind kind;
  } kinds[] = {{"change", FailingDatabase::kChange},
               {"query", FailingDatabase::kQuery},
               {"commit", FailingDatabase::kCommit}};
  const std::vector<OldLayout> layouts = OldLayouts();
  int files = 0;
  // The first layout and the 1.0200 layout; files++ gives every file its own directory.
  for (const OldLayout* layout : {&layouts[0], &layouts[2]}) {
    // The file at every whole version along the walk: an interrupted walk
    // must leave exactly one of them.
    const std::string walked = makeFile("walk" + std::to_string(files++), layout->sql);
    std::vector<Lines> wholeVersions{Dump(walked)};
    {
      CDatabase database;
      // files was already incremented when the file was made, so files - 1 names that same
      // directory: "walk0" for the first layout.
      database.SetPath(base(), "walk" + std::to_string(files - 1));
      ASSERT_EQ(database.Open(), SQLITE_OK);
      for (const char* version : {"1.0100", "1.0200", "1.0300", "1.1000"}) {
        // String comparison works because the versions share one shape: "1.0200" >= "1.0100" skips
        // that step. A file whose version reads lower runs it, and its dump is added.
        if (database.GetVersion() >= version) continue;
        ASSERT_TRUE(database.UpgradeTo(version)) << version;
        wholeVersions.push_back(Dump(walked));
      }
    }
    for (const auto& kind : kinds) {
      // Count the calls of this kind in a whole walk.
      const std::string counted = "count" + std::to_string(files++);
      makeFile(counted, layout->sql);
      // failAt 0 never fails, so this upgrade only counts the calls of this kind.
      FailingDatabase counter(kind.kind, 0);
      counter.SetPath(base(), counted);
      ASSERT_EQ(counter.Open(), SQLITE_OK);
      ASSERT_TRUE(counter.Upgrade("1.1000"));
      const int calls = counter.calls();
      // At least two calls, so failing each in turn reaches more than one point of the walk.
      ASSERT_GT(calls, 1);

      // Every call of this kind fails once, each on a fresh copy of the layout.
      for (int failAt = 1; failAt <= calls; ++failAt) {
        SCOPED_TRACE(std::string(layout->name) + ": failing " + kind.name + " " +
                     std::to_string(failAt));
        const std::string user = "f" + std::to_string(files++);
        const std::string path = makeFile(user, layout->sql);
        {
          FailingDatabase failing(kind.kind, failAt);
          failing.SetPath(base(), user);
          ASSERT_EQ(failing.Open(), SQLITE_OK);
          EXPECT_FALSE(failing.Upgrade("1.1000"));
        }
        // Whatever failed, the file is at a whole version, with every row.
        const Lines after = Dump(path);
        // Any failure must leave the file exactly at one of the dumps taken at whole versions,
        // never between two.
        EXPECT_NE(std::find(wholeVersions.begin(), wholeVersions.end(), after),
                  wholeVersions.end());
        // Both messages survive every interruption.
        EXPECT_EQ(Rows(path, "SELECT COUNT(*) FROM LMT_MESSAGE"), Lines{"2"});

        CDatabase retry;
        retry.SetPath(base(), user);
        ASSERT_EQ(retry.Open(), SQLITE_OK);
        // A plain retry from wherever the failure stopped must reach "1.1000" with every row.
        EXPECT_TRUE(retry.Upgrade("1.1000"));
        EXPECT_EQ(retry.Close(), SQLITE_OK);
        ExpectUpgradedRows(path, layout->conversationLastTime);
      }
    }
  }
}

// Each user's store saves its own session id, which the search then looks up across the user
// directories.
TEST_F(StoreFiles, TheSessionSearchFindsTheUserDirectoryHoldingIt) {
  for (const char* user : {"alice", "bob"}) {
    lmsdk::CMessageStore store;
    std::filesystem::create_directories(dir_.path() / user);
    ASSERT_TRUE(store.Open(base().c_str(), user));
    ASSERT_TRUE(store.SaveSession((std::string("session-of-") + user).c_str()));
  }
  // The search returns the user directory name, not a path.
  EXPECT_EQ(CDatabase::FindSessionDirectory(base(), "session-of-bob"), "bob");
  EXPECT_EQ(CDatabase::FindSessionDirectory(base(), "session-of-alice"), "alice");
  EXPECT_EQ(CDatabase::FindSessionDirectory(base(), "nobody"), "");
  // The session id is a value, not SQL.
  EXPECT_EQ(CDatabase::FindSessionDirectory(base(), "x' OR '1'='1"), "");
  // A base directory that does not exist gives an empty answer rather than an error.
  EXPECT_EQ(CDatabase::FindSessionDirectory(base() + "/missing", "session-of-bob"), "");
}

}  // namespace
