// Group commit: a message's id reaches its caller only once the message is
// committed; callers that arrive while a commit runs share the next one. A
// write the full file refuses fails alone, a commit the disk refuses is made
// again once, and no id that reached a caller is ever given again.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <condition_variable>
#include <functional>
#include <future>
#include <mutex>
#include <set>
#include <thread>

#include "tests/store/StoreTestSupport.h"
#include "tests/support/FaultyDisk.h"

namespace {

// A disk that fills up while a commit writes: the default VFS, except that
// writes to write-ahead logs fail with SQLITE_FULL while failures are armed.
// In WAL mode a small transaction's pages reach the log only at its commit,
// so each armed failure refuses one commit (SQLite then gives the
// transaction up). For its lifetime it is the default: connections opened
// meanwhile use it.
class DiskFullAtCommit {
 public:
  DiskFullAtCommit()
      : disk_({[this](int openFlags) {
                 if ((openFlags & SQLITE_OPEN_WAL) == 0 || failures_ <= 0) return SQLITE_OK;
                 --failures_;
                 return SQLITE_FULL;
               },
               {}}) {}

  // The next `commits` writes to a log fail.
  void refuse(int commits) { failures_ = commits; }
  int refusalsLeft() const { return failures_; }

 private:
  int failures_ = 0;
  lmtest::FaultyDisk disk_;
};

using storetest::Rows;

class StoreGroupCommitTest : public storetest::StoreTest {
 protected:
  // These tests see the writer wait for a lock, then let time move.
  bool busyPausesPass() const override { return false; }
  int64_t send(int i) { return sendText("{\"n\":" + std::to_string(i) + "}"); }
  int64_t sendText(const std::string& content, lmsdk::CMessageStore* store = nullptr) {
    return (store ? *store : store_)
        .InsertMessage("u2", 1, "LM:TxtMsg", "me", content.c_str(), nullptr, 0, 1, 10, 0, 0);
  }
  std::string countElsewhere() {
    return storetest::Rows(fileOf("me"), "SELECT COUNT(*) FROM LMT_MESSAGE").at(0);
  }
  std::vector<std::string> rowsElsewhere(const std::string& sql) {
    return storetest::Rows(fileOf("me"), sql);
  }
};

TEST_F(StoreGroupCommitTest, AnIdReachesItsCallerOnlyWithItsMessageInTheFile) {
  ASSERT_TRUE(open());
  const uint64_t commits = store_.CommitCount();
  const int64_t first = send(1);
  ASSERT_GT(first, 0);
  EXPECT_EQ(countElsewhere(), "1") << "another connection reads it as the id comes back";
  ASSERT_TRUE(store_.SetSendResult(first, 1700000000000));
  EXPECT_EQ(rowsElsewhere("SELECT send_status, send_time FROM LMT_MESSAGE"),
            (std::vector<std::string>{"30|1700000000000"}));
  const int64_t second = send(2);
  EXPECT_GT(second, first);
  EXPECT_EQ(countElsewhere(), "2");
  EXPECT_EQ(store_.CommitCount(), commits + 3) << "a lone caller commits at once, no waiting";
}

// The first caller's commit is held up by another connection's write lock;
// the callers that arrive meanwhile wait, and all of them share the next
// commit, which starts as soon as the first one ends. One of them brings a
// message too large for the file: it fails alone. A send result queued
// meanwhile lands with the shared commit, and its awaiter returns after it.
TEST_F(StoreGroupCommitTest, CallersArrivingDuringACommitShareTheNextOne) {
  ASSERT_TRUE(open());
  lmsdk::CMessageStore other;
  ASSERT_TRUE(other.Open(base().c_str(), "me"));
  const int64_t acked = send(0);
  ASSERT_GT(acked, 0);
  const int64_t pages = std::stoll(rowsElsewhere("PRAGMA page_count").at(0));
  ASSERT_TRUE(store_.Execute("PRAGMA max_page_count = " + std::to_string(pages + 12)));
  const uint64_t commits = store_.CommitCount();

  ASSERT_TRUE(other.Execute("BEGIN IMMEDIATE"));
  auto firstId = std::async(std::launch::async, [&] { return sendText("first"); });
  ASSERT_TRUE(clock_->awaitWaiters(1)) << "the first commit did not wait for the lock";
  const std::string tooLarge(200 * 1024, 'x');
  const std::vector<std::string> contents = {"a", "b", tooLarge, "c", "d"};
  std::vector<std::future<int64_t>> later;
  for (const std::string& content : contents) {
    later.push_back(std::async(std::launch::async, [&, content] { return sendText(content); }));
  }
  while (store_.WaitingCallers() < contents.size()) std::this_thread::yield();
  const uint64_t ticket = store_.QueueSendResult(acked, 1700000000000);
  // Whoever awaits the result hears of it only once it is in the file.
  auto toldAs = std::async(std::launch::async, [&] {
    store_.AwaitResults(ticket);
    return rowsElsewhere("SELECT send_status FROM LMT_MESSAGE WHERE id = " +
                         std::to_string(acked));
  });
  EXPECT_EQ(store_.WaitingCallers(), contents.size()) << "the result took no commit of its own";

  ASSERT_TRUE(other.Execute("COMMIT"));
  clock_->advance(lmsdk::kSqliteBusyPause);
  EXPECT_EQ(toldAs.get(), (std::vector<std::string>{"30"}));
  std::vector<int64_t> ids = {firstId.get()};
  for (auto& f : later) ids.push_back(f.get());
  EXPECT_EQ(ids[3], lmsdk::kMessageInsertFailed) << "the message the file cannot take";
  ids.erase(ids.begin() + 3);
  std::set<int64_t> distinct(ids.begin(), ids.end());
  EXPECT_EQ(distinct.size(), ids.size());
  EXPECT_GT(*distinct.begin(), acked);
  EXPECT_EQ(store_.CommitCount(), commits + 2) << "the late callers share one commit";
  EXPECT_EQ(rowsElsewhere("SELECT content FROM LMT_MESSAGE WHERE id > " + std::to_string(acked) +
                          " ORDER BY content"),
            (std::vector<std::string>{"a", "b", "c", "d", "first"}));
  EXPECT_EQ(rowsElsewhere("SELECT send_status FROM LMT_MESSAGE WHERE id = " +
                          std::to_string(acked)),
            (std::vector<std::string>{"30"}));
}

// Messages handed over without waiting (InsertMessageThen) while a commit
// is held up share the next commit; each is told its id in the order they
// were handed over, only once its row is in the file. One the store refuses
// fails alone. A store that goes, or is closed, right after a hand-over
// commits (and tells) every message first.
TEST_F(StoreGroupCommitTest, MessagesHandedOverShareACommitAndAreToldInOrderOnceInTheFile) {
  ASSERT_TRUE(open());
  lmsdk::CMessageStore other;
  ASSERT_TRUE(other.Open(base().c_str(), "me"));
  const uint64_t commits = store_.CommitCount();
  struct Told {
    int index;
    int64_t id;
    std::vector<std::string> inFile;
  };
  std::mutex mutex;
  std::vector<Told> told;  // GUARDED_BY(mutex)
  std::condition_variable allTold;
  constexpr int kMessages = 40;
  constexpr int kRefused = 17;
  auto handOver = [&](lmsdk::CMessageStore& store, int i) {
    lmsdk::NewMessage m = storetest::OwnText(
        "u2", i == kRefused ? std::string("nul\0", 4) : "{\"n\":" + std::to_string(i) + "}");
    store.InsertMessageThen(std::move(m), [&, i](int64_t id, const lmsdk::NewMessage&) {
      std::vector<std::string> inFile =
          rowsElsewhere("SELECT content FROM LMT_MESSAGE WHERE id = " + std::to_string(id));
      std::lock_guard lock(mutex);
      told.push_back({i, id, std::move(inFile)});
      allTold.notify_all();
    });
  };

  ASSERT_TRUE(other.Execute("BEGIN IMMEDIATE"));
  handOver(store_, 0);
  ASSERT_TRUE(clock_->awaitWaiters(1)) << "the writer's commit did not wait for the lock";
  for (int i = 1; i < kMessages; ++i) handOver(store_, i);
  ASSERT_TRUE(other.Execute("COMMIT"));
  // From here on virtual time moves whenever a thread waits on it: the
  // reads of the continuations, the closing store and the writer may each
  // meet a lock held for a moment and wait a busy pause.
  storetest::BusyPausesPass timeMoves(clock_);
  std::unique_lock lock(mutex);
  allTold.wait(lock, [&] { return told.size() == kMessages; });
  EXPECT_EQ(store_.CommitCount(), commits + 2) << "those handed over meanwhile share one commit";
  int64_t lastId = 0;
  for (int i = 0; i < kMessages; ++i) {
    SCOPED_TRACE("message " + std::to_string(i));
    EXPECT_EQ(told[i].index, i) << "told out of order";
    if (i == kRefused) {
      EXPECT_EQ(told[i].id, lmsdk::kMessageRefused);
      continue;
    }
    EXPECT_GT(told[i].id, lastId);
    lastId = told[i].id;
    EXPECT_EQ(told[i].inFile, (std::vector<std::string>{"{\"n\":" + std::to_string(i) + "}"}));
  }
  lock.unlock();

  told.clear();
  {
    lmsdk::CMessageStore leaving;
    ASSERT_TRUE(leaving.Open(base().c_str(), "me"));
    for (int i = 100; i < 100 + kMessages; ++i) handOver(leaving, i);
  }
  lock.lock();
  ASSERT_EQ(told.size(), static_cast<size_t>(kMessages));
  for (const Told& t : told) EXPECT_GT(t.id, lastId) << "message " << t.index;
  told.clear();
  lock.unlock();

  // A logout right after a hand-over: the messages reach the file first.
  for (int i = 200; i < 205; ++i) handOver(store_, i);
  ASSERT_TRUE(store_.Close());
  lock.lock();
  allTold.wait(lock, [&] { return told.size() == 5; });
  for (const Told& t : told) {
    EXPECT_EQ(t.inFile, (std::vector<std::string>{"{\"n\":" + std::to_string(t.index) + "}"}));
  }
}

// A store shared through Make() whose last owner is let go on one of the
// store's own threads, by a `then` that held it while more messages were
// handed over: it ends on another thread, once every message handed over
// is committed and told, in order.
TEST_F(StoreGroupCommitTest, AStoreLetGoByItsOwnThreadStillCommitsAndTellsEverything) {
  std::filesystem::create_directories(dir_.path() / "me");
  std::promise<std::thread::id> ended;
  auto shared = lmsdk::CMessageStore::Make([&] { ended.set_value(std::this_thread::get_id()); });
  ASSERT_TRUE(shared->Open(base().c_str(), "me"));
  std::thread::id firstToldOn;
  std::promise<void> ownerGone;
  std::shared_future<void> gone = ownerGone.get_future().share();
  std::mutex mutex;
  std::vector<std::pair<int, int64_t>> told;  // GUARDED_BY(mutex): index, id
  auto message = [](int i) {
    return storetest::OwnText("u2", "{\"n\":" + std::to_string(i) + "}");
  };
  auto record = [&](int i, int64_t id) {
    std::lock_guard lock(mutex);
    told.emplace_back(i, id);
  };
  shared->InsertMessageThen(
      message(0), [&, owner = shared, gone](int64_t id, const lmsdk::NewMessage&) mutable {
        record(0, id);
        firstToldOn = std::this_thread::get_id();
        gone.wait();
        owner.reset();  // the last owner, let go on the writer or the teller
      });
  // Handed over while the first `then` waits: they are told after it.
  constexpr int kMessages = 5;
  for (int i = 1; i < kMessages; ++i) {
    shared->InsertMessageThen(message(i),
                              [&, i](int64_t id, const lmsdk::NewMessage&) { record(i, id); });
  }
  shared.reset();
  ownerGone.set_value();
  const std::thread::id endedOn = ended.get_future().get();
  EXPECT_NE(endedOn, firstToldOn);
  EXPECT_NE(endedOn, std::this_thread::get_id());

  std::lock_guard lock(mutex);
  ASSERT_EQ(told.size(), static_cast<size_t>(kMessages)) << "a message handed over was lost";
  std::vector<std::string> expected;
  for (int i = 0; i < kMessages; ++i) {
    EXPECT_EQ(told[i].first, i) << "told out of order";
    EXPECT_GT(told[i].second, i == 0 ? 0 : told[i - 1].second);
    expected.push_back(std::to_string(told[i].second) + "|{\"n\":" + std::to_string(i) + "}");
  }
  EXPECT_EQ(Rows(fileOf("me"), "SELECT id, content FROM LMT_MESSAGE ORDER BY id"), expected);
}

// The network thread queues the results of one read without calling the
// writer for each, then calls it once: they share one commit and are told
// once in the file. Results nobody called for are still committed and told
// when the store ends.
TEST_F(StoreGroupCommitTest, ResultsCalledForTogetherShareOneCommitAndNoneIsLeftUntold) {
  ASSERT_TRUE(open());
  // Virtual time moves whenever a thread waits on it: a read of the told
  // rows may meet the writer's lock for a moment and wait a busy pause.
  storetest::BusyPausesPass timeMoves(clock_);
  std::mutex mutex;
  std::condition_variable toldChanged;
  std::vector<std::string> told;  // GUARDED_BY(mutex): the sent message's row when told
  auto tell = [&](int64_t id) {
    return [&, id] {
      std::vector<std::string> row = rowsElsewhere(
          "SELECT send_status FROM LMT_MESSAGE WHERE id = " + std::to_string(id));
      std::lock_guard lock(mutex);
      told.push_back(std::to_string(id) + ":" + (row.empty() ? "none" : row[0]));
      toldChanged.notify_all();
    };
  };
  auto ownMessage = [](lmsdk::CMessageStore& store, int n) {
    const std::string content = "{\"n\":" + std::to_string(n) + "}";
    return store.InsertMessage("u2", 1, "LM:TxtMsg", "me", content.c_str(), nullptr, 0, 1, 10, 0,
                               0);
  };
  std::vector<int64_t> ids;
  for (int n = 0; n < 3; ++n) ids.push_back(ownMessage(store_, n));
  const uint64_t commits = store_.CommitCount();
  for (int64_t id : ids) {
    store_.AfterResults(store_.QueueSendResult(id, storetest::kStartMs + id), tell(id),
                        false);
  }
  store_.CommitQueuedResults();
  {
    std::unique_lock lock(mutex);
    toldChanged.wait(lock, [&] { return told.size() == ids.size(); });
    EXPECT_EQ(told, (std::vector<std::string>{std::to_string(ids[0]) + ":30",
                                              std::to_string(ids[1]) + ":30",
                                              std::to_string(ids[2]) + ":30"}));
    told.clear();
  }
  EXPECT_EQ(store_.CommitCount(), commits + 1) << "the three results share one commit";

  // Results another operation wrote on its way leave nothing behind that
  // keeps the next call from reaching the writer.
  const int64_t early = ownMessage(store_, 10);
  const int64_t late = ownMessage(store_, 11);
  store_.AfterResults(store_.QueueSendResult(early, storetest::kStartMs), tell(early), false);
  store_.CommitQueuedResults();
  store_.CommitPending();
  store_.AfterResults(store_.QueueSendResult(late, storetest::kStartMs), tell(late), false);
  store_.CommitQueuedResults();
  {
    std::unique_lock lock(mutex);
    toldChanged.wait(lock, [&] { return told.size() == 2; });
    EXPECT_EQ(told, (std::vector<std::string>{std::to_string(early) + ":30",
                                              std::to_string(late) + ":30"}));
    told.clear();
  }

  int64_t last = 0;
  {
    lmsdk::CMessageStore leaving;
    ASSERT_TRUE(leaving.Open(base().c_str(), "me"));
    last = ownMessage(leaving, 3);
    leaving.AfterResults(leaving.QueueSendResult(last, storetest::kStartMs), tell(last),
                         false);
  }
  std::lock_guard lock(mutex);
  EXPECT_EQ(told, (std::vector<std::string>{std::to_string(last) + ":30"}));
}

// The disk refuses a commit once (the store makes the writes again and
// commits them) or twice (the message fails; nothing of it is in the file).
// Either way the next message takes an id past every one handed out.
TEST_F(StoreGroupCommitTest, ACommitTheDiskRefusesLosesAndReusesNoId) {
  for (int refusals : {1, 2}) {
    SCOPED_TRACE("commits refused: " + std::to_string(refusals));
    DiskFullAtCommit disk;
    lmsdk::CMessageStore store;  // opened on the failing disk, closed before it goes
    const std::string user = "user" + std::to_string(refusals);
    std::filesystem::create_directories(dir_.path() / user);
    ASSERT_TRUE(store.Open(base().c_str(), user.c_str()));
    auto inFile = [&] {
      return Rows(fileOf(user), "SELECT id, content FROM LMT_MESSAGE ORDER BY id");
    };
    const int64_t before = sendText("before", &store);
    ASSERT_GT(before, 0);

    disk.refuse(refusals);
    const int64_t refused = sendText("refused", &store);
    EXPECT_EQ(disk.refusalsLeft(), 0);
    std::vector<std::string> expected = {std::to_string(before) + "|before"};
    if (refusals == 1) {
      EXPECT_EQ(refused, before + 1) << "made again and committed";
      expected.push_back(std::to_string(refused) + "|refused");
    } else {
      EXPECT_EQ(refused, lmsdk::kMessageInsertFailed);
    }
    EXPECT_EQ(inFile(), expected);
    const int64_t after = sendText("after", &store);
    EXPECT_GT(after, std::max(before, refused)) << "an id handed out before is given again";
    expected.push_back(std::to_string(after) + "|after");
    EXPECT_EQ(inFile(), expected);
  }
}

}  // namespace

namespace {

// A new own message skips the duplicate lookup only when the store can tell
// from what it wrote that nothing stored matches; each step here is a way a
// matching message can come to be stored, and it must still be found.
TEST_F(StoreGroupCommitTest, AnOwnMessageMatchingAStoredOneIsADuplicateWhicheverWayItCame) {
  ASSERT_TRUE(open());
  auto sendAt = [&](const char* content, int64_t time) {
    return store_.InsertMessage("u2", 1, "LM:TxtMsg", "me", content, nullptr, 0, 1, 10, 0, time);
  };
  ASSERT_GT(sendAt("a", 1000), 0);
  ASSERT_GT(sendAt("b", 1000), 0);
  const int64_t acked = sendAt("c", 1500);
  ASSERT_GT(acked, 0);

  const struct {
    const char* name;
    std::function<void()> before;
    const char* content;
    int64_t time;
    bool duplicate;
  } steps[] = {
      {"the newest", [] {}, "c", 1500, true},
      {"another at the newest time", [] {}, "d", 1500, false},
      {"an older one", [] {}, "a", 1000, true},
      {"a later time", [] {}, "c", 1501, false},
      {"moved by its server time",
       [&] { ASSERT_TRUE(store_.SetSendResult(acked, 2000)); }, "c", 2000, true},
      {"beside it at that time", [] {}, "e", 2000, false},
      {"content changed in place",
       [&] { ASSERT_TRUE(store_.UpdateContent(acked, "changed")); }, "changed", 2000, true},
      {"pulled from another device",
       [&] {
         lmsdk::NewMessage pulled;
         pulled.target = "u2";
         pulled.objectName = "LM:TxtMsg";
         pulled.content = "pulled";
         pulled.direction = 0;
         pulled.sendTime = 3000;
         ASSERT_GT(store_.InsertMessages({pulled}).at(0), 0);
       },
       "pulled", 3000, true},
      {"written by another connection",
       [&] {
         storetest::Exec(fileOf("me"),
                         "INSERT INTO LMT_MESSAGE(target_id,category_id,clazz_name,sender_id,"
                         "content,message_direction,read_status,send_status,receive_time,"
                         "send_time,extra_column1) VALUES('u2',1,'LM:TxtMsg','me','other',0,0,30,"
                         "4000,4000,1)");
       },
       "other", 4000, true},
      {"after reopening",
       [&] {
         ASSERT_TRUE(open("someone"));
         ASSERT_TRUE(open("me"));
       },
       "other", 4000, true},
  };
  for (const auto& step : steps) {
    SCOPED_TRACE(step.name);
    step.before();
    const int64_t id = sendAt(step.content, step.time);
    if (step.duplicate) {
      EXPECT_EQ(id, lmsdk::kMessageDuplicate);
    } else {
      EXPECT_GT(id, 0);
    }
  }
  EXPECT_EQ(rowsElsewhere("SELECT content, send_time, send_status FROM LMT_MESSAGE WHERE "
                          "content IN ('c','changed') ORDER BY id"),
            (std::vector<std::string>{"changed|2000|30", "c|1501|20"}));
}

}  // namespace

namespace {

}  // namespace
