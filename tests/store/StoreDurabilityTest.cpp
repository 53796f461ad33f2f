// Every change the store reports committed survives a crash of its process.
//
// A child process runs the store as the app does (its writer and checkpoint
// threads, its connection settings) and reports each change on a pipe once
// the store has said it is committed, after announcing it before it starts.
// The parent kills the child with SIGKILL at a random report, reopens the
// file and checks that it is intact and that every reported change is there
// (and every announced one whole or not at all); the next child goes on with
// the same file.
//
// The work includes what makes commits fragile at a crash: transactions
// larger than the page cache (a catch-up of thousands of received messages,
// clearing a conversation of 100,000 messages) that write pages again after
// the cache spilled them to the log, and a rollback to a savepoint after a
// spill, while the checkpoint thread copies the log beside the writer.
//
// Prints "STORE-CRASH <n> runs <c> commits <l> lost <d> damaged sqlite <version>".
#include <gtest/gtest.h>
#include <unistd.h>

#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>
#include <random>
#include <set>

#include "tests/store/StoreTestSupport.h"

namespace {

constexpr int kRuns = 30;
// Conversation cleared at the start of some runs, and its size.
constexpr char kBig[] = "big";
constexpr int kBigMessages = 100000;
// Received messages in one catch-up, and their texts' length: together well
// over the 2000 pages of the connection's cache.
constexpr int kCatchUpMessages = 5000;
constexpr size_t kCatchUpBytes = 2000;
// Rows of each insert in the large transactions (600-character texts).
constexpr int kProbeRows = 15000;
// Own messages handed to the group commit in each round, all in flight.
constexpr int kSends = 20;

// One message on the pipe (one write, atomic under PIPE_BUF).
struct Report {
  enum Kind : int32_t { kStarting, kCommitted, kSent };
  Kind kind;
  char target[40];
  int64_t value;  // kStarting/kCommitted: the target's state after; kSent: the id
  int64_t send;   // kSent: the send's number (its text)
};

std::string SendText(int64_t n) { return "send " + std::to_string(n); }

// What the parent reads of a conversation (or a tag of crash_probe): its
// rows * 1000 + its rows marked read_status 2, so that one number shows a
// transaction whole.
int64_t StateOf(lmsdk::SqliteConnection& db, const std::string& target) {
  lmsdk::SqliteStatement st = db.prepare(
      "SELECT (SELECT count(*) * 1000 + coalesce(sum(read_status = 2), 0) FROM LMT_MESSAGE "
      "WHERE target_id = ?1) + (SELECT count(*) * 1000 FROM crash_probe WHERE tag = ?1)");
  st.bindText(1, target);
  return st.step() == SQLITE_ROW ? st.columnInt64(0) : -1;
}

// The child's side: each call announces or reports one change.
class Reporter {
 public:
  explicit Reporter(int fd) : fd_(fd) {}
  void starting(const std::string& target, int64_t state) { put(Report::kStarting, target, state); }
  void committed(const std::string& target, int64_t state) { put(Report::kCommitted, target, state); }
  void sent(int64_t id, int64_t send) {
    Report r{};
    r.kind = Report::kSent;
    r.value = id;
    r.send = send;
    write(r);
  }

 private:
  void put(Report::Kind kind, const std::string& target, int64_t value) {
    Report r{};
    r.kind = kind;
    std::snprintf(r.target, sizeof r.target, "%s", target.c_str());
    r.value = value;
    write(r);
  }
  void write(const Report& r) {
    if (::write(fd_, &r, sizeof r) != static_cast<ssize_t>(sizeof r)) _exit(4);
  }
  int fd_;
};

// Inserts `count` received messages into `target` (600-character texts,
// send times -1 down to -count).
std::string RowsSql(const std::string& target, int count) {
  return "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < " +
         std::to_string(count) +
         ") INSERT INTO LMT_MESSAGE(target_id, category_id, clazz_name, sender_id, content, "
         "message_direction, read_status, send_status, receive_time, send_time, extra_column1) "
         "SELECT '" + target + "', 1, 'LM:TxtMsg', 'peer', hex(randomblob(300)), 1, 0, 30, i, -i, "
         "0 FROM n;";
}

// The table of the savepoint transaction, beside the store's own: rows with
// a tag, no index.
constexpr char kProbeTableSql[] =
    "CREATE TABLE IF NOT EXISTS crash_probe(id INTEGER PRIMARY KEY, tag TEXT, body BLOB)";

// Inserts `count` rows of 600 bytes tagged `tag` into crash_probe.
std::string ProbeRowsSql(const std::string& tag, int count) {
  return "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < " +
         std::to_string(count) + ") INSERT INTO crash_probe(tag, body) SELECT '" + tag +
         "', randomblob(600) FROM n;";
}

// Runs in the child until killed: rounds of a catch-up, sends, a
// transaction that writes spilled pages again, one rolled back to a
// savepoint after a spill, and the removal of the round's rows.
[[noreturn]] void WorkUntilKilled(const std::string& base, int run, int fd) {
  lmsdk::CMessageStore store;
  if (!store.Open(base.c_str(), "me")) _exit(2);
  Reporter report(fd);
  // What earlier runs left (checked after their kill) goes, unreported, so
  // that the file stays small.
  if (!store.Execute("DELETE FROM LMT_MESSAGE WHERE target_id GLOB '[cp]r*';"
                     "DELETE FROM crash_probe")) {
    _exit(3);
  }
  if (store.GetUnreadCount(kBig, 1) > 0) {
    report.starting(kBig, 0);
    if (!store.ClearMessages(kBig, 1)) _exit(3);
    report.committed(kBig, 0);
  }
  int64_t time = 1;
  for (int round = 0;; ++round) {
    const std::string name = "r" + std::to_string(run) + "-" + std::to_string(round);

    // A catch-up: one transaction of received messages.
    const std::string caughtUp = "c" + name;
    std::vector<lmsdk::NewMessage> batch(kCatchUpMessages);
    for (int i = 0; i < kCatchUpMessages; ++i) {
      batch[i].target = caughtUp;
      batch[i].objectName = "LM:TxtMsg";
      batch[i].senderId = "peer";
      batch[i].content = caughtUp + "-" + std::to_string(i) + std::string(kCatchUpBytes, 'x');
      batch[i].sendTime = batch[i].receiveTime = ++time;
      batch[i].unreadFlag = 1;
    }
    report.starting(caughtUp, kCatchUpMessages * 1000);
    for (int64_t id : store.InsertMessages(batch)) {
      if (id < 1) _exit(3);
    }
    report.committed(caughtUp, kCatchUpMessages * 1000);

    // Own messages through the group commit, reported as their ids arrive.
    std::mutex mutex;
    std::condition_variable done;
    int left = kSends;
    for (int i = 0; i < kSends; ++i) {
      const int64_t n = static_cast<int64_t>(run) * 1000000 + round * 100 + i;
      lmsdk::NewMessage m;
      m.target = "friend";
      m.objectName = "LM:TxtMsg";
      m.direction = 0;
      m.content = SendText(n);
      store.InsertMessageThen(std::move(m), [&, n](int64_t id, const lmsdk::NewMessage&) {
        if (id < 1) _exit(3);
        report.sent(id, n);
        std::lock_guard lock(mutex);
        if (--left == 0) done.notify_one();
      });
    }
    {
      std::unique_lock lock(mutex);
      done.wait(lock, [&] { return left == 0; });
    }

    // A transaction that spills and then writes spilled pages again.
    const std::string rewritten = "p" + name;
    report.starting(rewritten, kProbeRows * 1000 + 100);
    if (!store.Execute("BEGIN IMMEDIATE;" + RowsSql(rewritten, kProbeRows) +
                       "UPDATE LMT_MESSAGE SET read_status = 2 WHERE target_id = '" + rewritten +
                       "' AND send_time >= -100;COMMIT;")) {
      _exit(3);
    }
    report.committed(rewritten, kProbeRows * 1000 + 100);

    // A transaction that spills; inside a savepoint it spills, writes
    // spilled pages again and spills them once more, rolls back to the
    // savepoint and writes a few rows more. On a table without an index: an
    // index's pages written again before the savepoint hide a log whose
    // checksums the rollback left wrong.
    const std::string saved = "s" + name;
    const std::string rolledBack = "q" + name;
    report.starting(rolledBack, 0);  // never holds a row
    report.starting(saved, (kProbeRows + 1000) * 1000);
    if (!store.Execute("BEGIN IMMEDIATE;" + ProbeRowsSql(saved, kProbeRows) +
                       "SAVEPOINT crash_probe;" + ProbeRowsSql(rolledBack, kProbeRows) +
                       "UPDATE crash_probe SET body = randomblob(600) WHERE id IN (SELECT id FROM "
                       "crash_probe WHERE tag = '" + rolledBack + "' ORDER BY id LIMIT 50);" +
                       ProbeRowsSql(rolledBack, kProbeRows) +
                       "ROLLBACK TO crash_probe;RELEASE crash_probe;" +
                       ProbeRowsSql(saved, 1000) + "COMMIT;")) {
      _exit(3);
    }
    report.committed(saved, (kProbeRows + 1000) * 1000);

    // The round's rows removed: deletes of thousands of rows.
    for (const std::string& target : {caughtUp, rewritten}) {
      report.starting(target, 0);
      if (!store.ClearMessages(target.c_str(), 1)) _exit(3);
      report.committed(target, 0);
    }
    report.starting(saved, 0);
    if (!store.Execute("DELETE FROM crash_probe WHERE tag = '" + saved + "'")) _exit(3);
    report.committed(saved, 0);
  }
}

// Stores kBigMessages received messages in the conversation kBig.
void FillBig(const std::string& base) {
  lmsdk::CMessageStore store;
  ASSERT_TRUE(store.Open(base.c_str(), "me"));
  std::vector<lmsdk::NewMessage> batch(kBigMessages);
  for (int i = 0; i < kBigMessages; ++i) {
    batch[i].target = kBig;
    batch[i].objectName = "LM:TxtMsg";
    batch[i].senderId = "peer";
    batch[i].content = "big " + std::to_string(i);
    batch[i].sendTime = batch[i].receiveTime = 1000000000 + i;
    batch[i].unreadFlag = 1;
  }
  for (int64_t id : store.InsertMessages(batch)) ASSERT_GE(id, 1);
}

TEST(StoreDurability, EveryReportedCommitSurvivesKillsAtRandomMoments) {
  lmtest::TempDir dir;
  std::filesystem::create_directories(dir.path() / "me");
  const std::string path = dir.str() + "/me/storage";
  std::mt19937 random(20261215);

  // What the file must show: per conversation, the states it may be in
  // (one once its change was reported; two while a change was announced);
  // per reported send, its id's text.
  std::map<std::string, std::set<int64_t>> states;
  std::map<int64_t, int64_t> sends;
  int64_t commits = 0;
  int64_t lost = 0;
  int64_t damaged = 0;

  int runs = 0;
  // The line is printed however the runs end.
  struct PrintLine {
    const int& runs;
    const int64_t &commits, &lost, &damaged;
    ~PrintLine() {
      std::printf("STORE-CRASH %d runs %lld commits %lld lost %lld damaged sqlite %s\n", runs,
                  static_cast<long long>(commits), static_cast<long long>(lost),
                  static_cast<long long>(damaged), sqlite3_libversion());
    }
  } printLine{runs, commits, lost, damaged};

  for (int run = 0; run < kRuns; ++run) {
    SCOPED_TRACE("run " + std::to_string(run));
    // Every tenth run starts with a conversation of kBig messages to clear
    // (when the last is cleared), as does the first run on a fresh file.
    if (states.count(kBig) == 0 ||
        (run % 10 == 0 && states[kBig] == std::set<int64_t>{0})) {
      ASSERT_NO_FATAL_FAILURE(FillBig(dir.str()));
      ASSERT_NO_FATAL_FAILURE(storetest::Exec(path, kProbeTableSql));
      states[kBig] = {int64_t{kBigMessages} * 1000};
    }
    storetest::Writer child =
        storetest::StartWriter([&](int reports) { WorkUntilKilled(dir.str(), run, reports); });
    ASSERT_GE(child.pid, 0);

    // Half the runs end right after a large transaction was reported
    // committed (before the store's next write), the others after any report.
    const bool afterLarge = std::uniform_int_distribution<int>(0, 1)(random) == 1;
    int reportsLeft = afterLarge ? std::uniform_int_distribution<int>(1, 6)(random)
                                 : std::uniform_int_distribution<int>(1, 60)(random);
    while (reportsLeft > 0) {
      Report r;
      ASSERT_EQ(read(child.reports, &r, sizeof r), static_cast<ssize_t>(sizeof r))
          << "the child stopped on its own";
      if (r.kind == Report::kSent) {
        sends[r.value] = r.send;
        ++commits;
        if (!afterLarge) --reportsLeft;
        continue;
      }
      std::set<int64_t>& may = states[r.target];
      if (r.kind == Report::kStarting) {
        may.insert(r.value);
        continue;
      }
      may = {r.value};
      ++commits;
      --reportsLeft;
    }
    storetest::KillWriter(child);

    lmsdk::SqliteConnection db;
    ++runs;
    ASSERT_EQ(db.open(path, false), SQLITE_OK);
    bool intact = false;
    {
      lmsdk::SqliteStatement check = db.prepare("PRAGMA integrity_check");
      intact = check.step() == SQLITE_ROW && check.columnText(0) == "ok";
    }
    if (!intact) {
      ADD_FAILURE() << "damaged after run " << run;
      ++damaged;
      // What it holds cannot be told: the next run starts on a fresh file.
      ASSERT_EQ(db.close(), SQLITE_OK);
      std::filesystem::remove_all(dir.path() / "me");
      std::filesystem::create_directories(dir.path() / "me");
      states.clear();
      sends.clear();
      continue;
    }
    for (auto& [target, may] : states) {
      const int64_t seen = StateOf(db, target);
      if (may.count(seen) == 0) {
        ADD_FAILURE() << target << " reads " << seen << ", not one of " << *may.begin() << "/"
                      << *may.rbegin();
        // A reported change missing is lost; an announced one in part is a
        // transaction torn apart.
        ++(may.size() == 1 ? lost : damaged);
      }
      may = {seen};
    }
    for (auto it = sends.begin(); it != sends.end();) {
      lmsdk::SqliteStatement st = db.prepare("SELECT content FROM LMT_MESSAGE WHERE id = ?");
      st.bindInt64(1, it->first);
      if (st.step() != SQLITE_ROW || st.columnText(0) != SendText(it->second)) {
        ADD_FAILURE() << "sent message " << it->first << " is gone";
        ++lost;
        it = sends.erase(it);
      } else {
        ++it;
      }
    }
    ASSERT_EQ(db.close(), SQLITE_OK);
    // The next child removes what this one left.
    std::erase_if(states, [](const auto& entry) { return entry.first != kBig; });
  }

  EXPECT_EQ(runs, kRuns);
  EXPECT_EQ(lost, 0);
  EXPECT_EQ(damaged, 0);
}

}  // namespace
