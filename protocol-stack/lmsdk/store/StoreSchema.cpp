/*
 * Holds the SQL texts of the store's layouts and hands them out as maps keyed by table. Each map
 * starts with all eight table names mapped to "". GetCreateStatements and GetCopyStatements pick
 * the texts of one step by version string, and GetCopyStatements always fills LMT_VERSION from
 * GetVersionRowSql. The copy texts read from tables with the suffix _back. Times that SQL writes
 * by itself come from lm_now_ms, which RegisterStoreFunctions adds to a connection.
 */
#include "protocol-stack/lmsdk/store/StoreSchema.h"

#include "platform/core/Clock.h"

namespace lmsdk {

namespace {

// Current layout.
constexpr char kConversation[] =
    "CREATE TABLE LMT_CONVERSATION(target_id VARCHAR (64) NOT NULL,category_id SMALLINT NOT "
    "NULL,conversation_title VARCHAR (64),draft_message TEXT,is_top BOOLEAN DEFAULT 0,last_time "
    "INTEGER,top_time INTEGER,extra_column1 INTEGER DEFAULT 0,extra_column2 INTEGER DEFAULT "
    "0,extra_column3 INTEGER DEFAULT 0,extra_column4 TEXT,extra_column5 TEXT,extra_column6 "
    "TEXT,PRIMARY KEY (target_id, category_id));";
// The six extra_column fields follow the older columns. extra_column1 is the column that the
// partial unread indexes filter on.
constexpr char kMessage[] =
    "CREATE TABLE LMT_MESSAGE(id INTEGER PRIMARY KEY AUTOINCREMENT,target_id VARCHAR (64) NOT "
    "NULL,category_id SMALLINT,message_direction BOOLEAN,read_status SMALLINT DEFAULT "
    "0,receive_time INTEGER,send_time INTEGER,clazz_name VARCHAR (64),content TEXT,send_status "
    "SMALLINT DEFAULT 0,sender_id VARCHAR (64),extra_content VARCHAR(1024),extra_column1 INTEGER "
    "DEFAULT 0,extra_column2 INTEGER DEFAULT 0,extra_column3 INTEGER DEFAULT 0,extra_column4 "
    "TEXT,extra_column5 TEXT,extra_column6 TEXT);";
// Only the 1.0100 step creates the session table. Later create steps leave it alone, and the copy
// step of 1.1000 only empties it.
constexpr char kSession[] =
    "CREATE TABLE LMT_SESSION(target_id VARCHAR (64) NOT NULL,category_id SMALLINT NOT "
    "NULL,session_id VARCHAR (255),session_time TIMESTAMP,PRIMARY KEY (target_id,category_id));";
// Compared with kGroup0100, this adds member_names, portrait_urls, remark_names, invite_status,
// block_push, group_settings and the extra columns.
constexpr char kGroup[] =
    "CREATE TABLE LMT_GROUP(group_id VARCHAR (64) PRIMARY KEY NOT NULL,category_id SMALLINT "
    "DEFAULT 2,group_name VARCHAR (64),member_count INTEGER DEFAULT 1,admin_id VARCHAR "
    "(64),member_ids TEXT,member_names TEXT,portrait_urls TEXT,remark_names TEXT,invite_status "
    "INTEGER DEFAULT 1,block_push INTEGER DEFAULT 0,group_settings TEXT,create_time "
    "INTEGER,extra_column1 INTEGER DEFAULT 0,extra_column2 INTEGER DEFAULT 0,extra_column3 "
    "INTEGER DEFAULT 0,extra_column4 TEXT,extra_column5 TEXT,extra_column6 TEXT);";
constexpr char kMember[] =
    "CREATE TABLE LMT_MEMBER(user_id VARCHAR (64) NOT NULL,group_id VARCHAR (64) NOT NULL,PRIMARY "
    "KEY (user_id, group_id));";
constexpr char kSync[] =
    "CREATE TABLE LMT_SYNC(user_id VARCHAR(64) NOT NULL,sync_time INTEGER, PRIMARY KEY "
    "(user_id));";
constexpr char kUser[] =
    "CREATE TABLE LMT_USER (user_id VARCHAR (64) PRIMARY KEY NOT NULL,user_name VARCHAR "
    "(64),category_id SMALLINT,portrait_url VARCHAR (1024),remark_name VARCHAR (64),update_time "
    "INTEGER,block_push INTEGER DEFAULT 0,user_settings TEXT,extra_column1 INTEGER DEFAULT "
    "0,extra_column2 INTEGER DEFAULT 0,extra_column3 INTEGER DEFAULT 0,extra_column4 "
    "TEXT,extra_column5 TEXT,extra_column6 TEXT);";
// database_version is the key, so GetVersionRowSql empties the table before inserting, leaving one
// row.
constexpr char kVersion[] =
    "CREATE TABLE LMT_VERSION (database_version VARCHAR (64) PRIMARY KEY NOT NULL,sdk_version "
    "VARCHAR(32) NOT NULL,create_time INTEGER)";

// Layouts introduced by the older steps.
constexpr char kConversation0100[] =
    "CREATE TABLE LMT_CONVERSATION(target_id VARCHAR (64) NOT NULL,category_id SMALLINT NOT "
    "NULL,conversation_title VARCHAR (64),draft_message TEXT,is_top BOOLEAN DEFAULT 0,PRIMARY KEY "
    "(target_id, category_id));";
// Group layout of 1.0100. The 1.0300 step replaces it with kGroup, and 1.0200 leaves it alone.
constexpr char kGroup0100[] =
    "CREATE TABLE LMT_GROUP(group_id VARCHAR (64) PRIMARY KEY NOT NULL,category_id SMALLINT "
    "DEFAULT 2,group_name VARCHAR (64),member_count INTEGER DEFAULT 1,admin_id VARCHAR "
    "(64),member_ids TEXT,create_time INTEGER);";
// Message layout of 1.0100: the current columns up to extra_content, without the extra_column
// fields.
constexpr char kMessage0100[] =
    "CREATE TABLE LMT_MESSAGE(id INTEGER PRIMARY KEY AUTOINCREMENT,target_id VARCHAR (64) NOT "
    "NULL,category_id SMALLINT,message_direction BOOLEAN,read_status SMALLINT DEFAULT "
    "0,receive_time INTEGER,send_time INTEGER,clazz_name VARCHAR (64),content TEXT,send_status "
    "SMALLINT DEFAULT 0,sender_id VARCHAR (64),extra_content VARCHAR(1024));";
constexpr char kUser0100[] =
    "CREATE TABLE LMT_USER (user_id VARCHAR (64) PRIMARY KEY NOT NULL,user_name VARCHAR "
    "(64),category_id SMALLINT,portrait_url VARCHAR (1024),remark_name VARCHAR (64),update_time "
    "INTEGER);";
// At 1.0200 the conversation gains last_time and top_time. The 1.0300 step adds the extra columns.
constexpr char kConversation0200[] =
    "CREATE TABLE LMT_CONVERSATION(target_id VARCHAR (64) NOT NULL,category_id SMALLINT NOT "
    "NULL,conversation_title VARCHAR (64),draft_message TEXT,is_top BOOLEAN DEFAULT 0,last_time "
    "INTEGER,top_time INTEGER,PRIMARY KEY (target_id, category_id));";

// Copy statements.
constexpr char kCopyConversation0100[] =
    "INSERT INTO LMT_CONVERSATION(target_id,category_id,conversation_title,draft_message,is_top) "
    "SELECT target_id,category_id,conversation_title,draft_message,is_top FROM "
    "LMT_CONVERSATION_back";
// Copies group rows column for column. The 1.0300 step reuses it because kGroup keeps these seven
// columns under the same names.
constexpr char kCopyGroup0100[] =
    "INSERT INTO "
    "LMT_GROUP(group_id,category_id,group_name,member_count,admin_id,member_ids,create_time) "
    "SELECT group_id,category_id,group_name,member_count,admin_id,member_ids,create_time FROM "
    "LMT_GROUP_back";
constexpr char kCopyMember0100[] =
    "INSERT INTO LMT_MEMBER(user_id,group_id) SELECT user_id,group_id FROM LMT_MEMBER_back";
// The 1.0100 step renames columns: object_name goes into clazz_name and sender_user_id into
// sender_id. id is copied, so message ids carry over.
constexpr char kCopyMessage0100[] =
    "INSERT INTO "
    "LMT_MESSAGE(id,target_id,category_id,message_direction,read_status,receive_time,send_time,"
    "clazz_name,content,send_status,sender_id,extra_content) SELECT "
    "id,target_id,category_id,message_direction,read_status,receive_time,send_time,object_name,"
    "content,send_status,sender_user_id,extra_content FROM LMT_MESSAGE_back";
// The old session table has no category column, so every copied session gets category 1.
constexpr char kCopySession0100[] =
    "INSERT INTO LMT_SESSION(target_id,category_id,session_id,session_time) SELECT target_id,1 AS "
    "category_id,session_id,session_time FROM LMT_SESSION_back";
constexpr char kCopySync0100[] =
    "INSERT INTO LMT_SYNC(user_id,sync_time) SELECT user_id,last_sync_time FROM LMT_SYNC_back";
constexpr char kCopyUser0100[] =
    "INSERT INTO "
    "LMT_USER(user_id,user_name,category_id,portrait_url,remark_name,update_time) SELECT "
    "user_id,user_name,buddy_category,portrait_url,remark_name,update_time FROM LMT_USER_back";
// Stamps last_time with lm_now_ms(), the step time in whole seconds, because the old table has no
// such value. The 1.0300 step reuses this text too, so last_time is stamped again there and
// top_time is left NULL.
constexpr char kCopyConversation0200[] =
    "INSERT INTO "
    "LMT_CONVERSATION(target_id,category_id,conversation_title,draft_message,is_top,last_time) "
    "SELECT target_id,category_id,conversation_title,draft_message,is_top,lm_now_ms() FROM "
    "LMT_CONVERSATION_back ";
// The same columns as kCopyMessage0100, read under the names that the 1.0100 step gave them.
constexpr char kCopyMessage0300[] =
    "INSERT INTO "
    "LMT_MESSAGE(id,target_id,category_id,message_direction,read_status,receive_time,send_time,"
    "clazz_name,content,send_status,sender_id,extra_content) SELECT "
    "id,target_id,category_id,message_direction,read_status,receive_time,send_time,clazz_name,"
    "content,send_status,sender_id,extra_content FROM LMT_MESSAGE_back";
constexpr char kCopyUser0300[] =
    "INSERT INTO "
    "LMT_USER(user_id,user_name,category_id,portrait_url,remark_name,update_time) SELECT "
    "user_id,user_name,category_id,portrait_url,remark_name,update_time FROM LMT_USER_back";

// The eight table names. EmptyMap gives each one an entry.
const char* const kTables[] = {"LMT_CONVERSATION", "LMT_GROUP", "LMT_MEMBER", "LMT_MESSAGE",
                               "LMT_SESSION",      "LMT_SYNC",  "LMT_USER",   "LMT_VERSION"};

// Walking any returned map meets all eight tables; "" marks a table that the step leaves alone.
TableStatements EmptyMap() {
  TableStatements map;
  for (const char* table : kTables) map[table] = "";
  return map;
}

// Integer division drops the milliseconds: 12345678 / 1000 * 1000 is 12345000. The arguments are
// ignored, in line with the zero-argument registration.
void NowMs(sqlite3_context* context, int, sqlite3_value**) {
  int64_t ms = platform::Clock::shared()->wallMillis();
  sqlite3_result_int64(context, ms / 1000 * 1000);
}

}  // namespace

// With latest set, the version is ignored and the full current layout is returned. Otherwise only
// the tables that the step to version changes get a text. A version no branch names, such as
// 1.1000, gets "" for every table.
TableStatements GetCreateStatements(const std::string& version, bool latest) {
  TableStatements map = EmptyMap();
  if (latest) {
    map["LMT_CONVERSATION"] = kConversation;
    map["LMT_GROUP"] = kGroup;
    map["LMT_MEMBER"] = kMember;
    map["LMT_MESSAGE"] = kMessage;
    map["LMT_SESSION"] = kSession;
    map["LMT_SYNC"] = kSync;
    map["LMT_USER"] = kUser;
    map["LMT_VERSION"] = kVersion;
  } else if (version == "1.0100") {
    map["LMT_CONVERSATION"] = kConversation0100;
    map["LMT_GROUP"] = kGroup0100;
    map["LMT_MEMBER"] = kMember;
    map["LMT_MESSAGE"] = kMessage0100;
    map["LMT_SESSION"] = kSession;
    map["LMT_SYNC"] = kSync;
    map["LMT_USER"] = kUser0100;
    map["LMT_VERSION"] = kVersion;
  } else if (version == "1.0200") {
    map["LMT_CONVERSATION"] = kConversation0200;
  } else if (version == "1.0300") {
    map["LMT_CONVERSATION"] = kConversation;
    map["LMT_GROUP"] = kGroup;
    map["LMT_MESSAGE"] = kMessage;
    map["LMT_USER"] = kUser;
  }
  return map;
}

// Mirrors the create steps table for table. 1.1000 has no new table and only empties the sessions.
// LMT_VERSION is set for every version, and it is "" when GetVersionRowSql knows none.
TableStatements GetCopyStatements(const std::string& version) {
  TableStatements map = EmptyMap();
  if (version == "1.0100") {
    map["LMT_CONVERSATION"] = kCopyConversation0100;
    map["LMT_GROUP"] = kCopyGroup0100;
    map["LMT_MEMBER"] = kCopyMember0100;
    map["LMT_MESSAGE"] = kCopyMessage0100;
    map["LMT_SESSION"] = kCopySession0100;
    map["LMT_SYNC"] = kCopySync0100;
    map["LMT_USER"] = kCopyUser0100;
  } else if (version == "1.0200") {
    map["LMT_CONVERSATION"] = kCopyConversation0200;
  } else if (version == "1.0300") {
    map["LMT_CONVERSATION"] = kCopyConversation0200;
    map["LMT_GROUP"] = kCopyGroup0100;
    map["LMT_MESSAGE"] = kCopyMessage0300;
    map["LMT_USER"] = kCopyUser0300;
  } else if (version == "1.1000") {
    map["LMT_SESSION"] = "DELETE FROM LMT_SESSION";
  }
  map["LMT_VERSION"] = GetVersionRowSql(version);
  return map;
}

// The three older versions map to sdk code 0900 and the current one to 1200. Any other version
// returns "".
std::string GetVersionRowSql(const std::string& version) {
  const char* sdk = nullptr;
  if (version == "1.0100" || version == "1.0200" || version == "1.0300") {
    sdk = "0900";
  } else if (version == kLatestStoreVersion) {
    sdk = "1200";
  } else {
    return "";
  }
  // The text holds two statements, so it needs a runner that executes several statements, not a
  // single prepare. version is spliced in only after matching one of four fixed strings.
  return "DELETE FROM LMT_VERSION;INSERT INTO LMT_VERSION(database_version,sdk_version,create_time)"
         " VALUES ('" +
         version + "','" + sdk + "',lm_now_ms())";
}

// A function-local static, built once on the first call and returned by reference. The drops
// precede the creates, so the old full indexes go before the partial ones are made.
const std::vector<std::string>& StoreIndexStatements() {
  static const std::vector<std::string> statements = {
      // Pages (newest first) and the latest message of a conversation.
      "CREATE INDEX IF NOT EXISTS LMI_MESSAGE_CONVERSATION ON LMT_MESSAGE(target_id,category_id)",
      // Read marking of one conversation.
      "CREATE INDEX IF NOT EXISTS LMI_MESSAGE_READ ON LMT_MESSAGE(target_id,category_id,read_status)",
      // Unread counts (of one conversation, over conversation types) and the
      // unread marking of a conversation. Only messages that still count as
      // unread are indexed, so storing one's own sends (which never count)
      // maintains neither index. A query reaches them only through the exact
      // term "extra_column1 < 1". Files of earlier builds carry full indexes
      // under the older names; they are dropped first (nothing else uses them).
      "DROP INDEX IF EXISTS LMI_MESSAGE_UNREAD",
      "DROP INDEX IF EXISTS LMI_MESSAGE_UNREAD_TYPE",
      "CREATE INDEX IF NOT EXISTS LMI_MESSAGE_UNCOUNTED ON LMT_MESSAGE(target_id,category_id) "
      "WHERE extra_column1 < 1",
      "CREATE INDEX IF NOT EXISTS LMI_MESSAGE_UNCOUNTED_TYPE ON LMT_MESSAGE(category_id) "
      "WHERE extra_column1 < 1",
      // Duplicate check of a stored message.
      "CREATE INDEX IF NOT EXISTS LMI_MESSAGE_SENT ON LMT_MESSAGE(send_time,sender_id)",
  };
  return statements;
}

// Returns SQLITE_MISUSE on a closed connection. Otherwise it registers lm_now_ms with zero
// arguments as UTF-8, with no user data and no destructor.
int RegisterStoreFunctions(SqliteConnection& connection) {
  if (!connection.isOpen()) return SQLITE_MISUSE;
  return sqlite3_create_function_v2(connection.handle(), "lm_now_ms", 0, SQLITE_UTF8, nullptr,
                                    &NowMs, nullptr, nullptr, nullptr);
}

}  // namespace lmsdk
