// Group commit: writes of the send path join one transaction that the owner
// commits; this store reads them at once, another connection after the
// commit, and a full group commits by itself. A write the full file refuses
// fails alone: the group's earlier writes survive under their ids; a commit
// the disk refuses keeps every write of the group under its id.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <functional>

#include "tests/store/StoreTestSupport.h"

namespace {

// A disk that fills up while a commit writes: the default VFS, except that
// writes to write-ahead logs fail with SQLITE_FULL while failures are armed.
// In WAL mode a transaction's pages reach the log only at its commit, so each
// armed failure refuses one commit (SQLite then gives the transaction up).
// Default VFS for its lifetime: connections opened meanwhile use it.
class DiskFullAtCommit {
 public:
  DiskFullAtCommit() {
    real_ = sqlite3_vfs_find(nullptr);
    vfs_.iVersion = 2;
    vfs_.szOsFile = static_cast<int>(sizeof(File)) + real_->szOsFile;
    vfs_.mxPathname = real_->mxPathname;
    vfs_.zName = "disk-full-at-commit";
    vfs_.pAppData = this;
    vfs_.xOpen = &DiskFullAtCommit::open;
    vfs_.xDelete = [](sqlite3_vfs* v, const char* n, int s) { return real(v)->xDelete(real(v), n, s); };
    vfs_.xAccess = [](sqlite3_vfs* v, const char* n, int f, int* r) {
      return real(v)->xAccess(real(v), n, f, r);
    };
    vfs_.xFullPathname = [](sqlite3_vfs* v, const char* n, int size, char* out) {
      return real(v)->xFullPathname(real(v), n, size, out);
    };
    vfs_.xRandomness = [](sqlite3_vfs* v, int n, char* out) {
      return real(v)->xRandomness(real(v), n, out);
    };
    vfs_.xSleep = [](sqlite3_vfs* v, int us) { return real(v)->xSleep(real(v), us); };
    vfs_.xCurrentTime = [](sqlite3_vfs* v, double* t) { return real(v)->xCurrentTime(real(v), t); };
    vfs_.xGetLastError = [](sqlite3_vfs* v, int n, char* out) {
      return real(v)->xGetLastError(real(v), n, out);
    };
    vfs_.xCurrentTimeInt64 = [](sqlite3_vfs* v, sqlite3_int64* t) {
      return real(v)->xCurrentTimeInt64(real(v), t);
    };
    sqlite3_vfs_register(&vfs_, 1);
  }
  ~DiskFullAtCommit() {
    sqlite3_vfs_unregister(&vfs_);
    sqlite3_vfs_register(real_, 1);
  }
  DiskFullAtCommit(const DiskFullAtCommit&) = delete;
  DiskFullAtCommit& operator=(const DiskFullAtCommit&) = delete;

  // The next `commits` writes to a log fail.
  void refuse(int commits) { failures_ = commits; }
  int refusalsLeft() const { return failures_; }

 private:
  struct File {
    sqlite3_file base;
    DiskFullAtCommit* owner;
    bool log;
    sqlite3_file* real() { return reinterpret_cast<sqlite3_file*>(this + 1); }
  };
  static sqlite3_vfs* real(sqlite3_vfs* v) { return static_cast<DiskFullAtCommit*>(v->pAppData)->real_; }
  static sqlite3_file* real(sqlite3_file* f) { return reinterpret_cast<File*>(f)->real(); }

  static int open(sqlite3_vfs* v, const char* name, sqlite3_file* f, int flags, int* outFlags) {
    auto* file = reinterpret_cast<File*>(f);
    file->base.pMethods = nullptr;
    file->owner = static_cast<DiskFullAtCommit*>(v->pAppData);
    file->log = (flags & SQLITE_OPEN_WAL) != 0;
    int rc = real(v)->xOpen(real(v), name, file->real(), flags, outFlags);
    if (file->real()->pMethods == nullptr) return rc;
    static const sqlite3_io_methods methods = makeMethods();
    file->base.pMethods = &methods;
    return rc;
  }
  static sqlite3_io_methods makeMethods() {
    sqlite3_io_methods m{};
    m.iVersion = 2;
    m.xClose = [](sqlite3_file* f) { return real(f)->pMethods->xClose(real(f)); };
    m.xRead = [](sqlite3_file* f, void* out, int n, sqlite3_int64 at) {
      return real(f)->pMethods->xRead(real(f), out, n, at);
    };
    m.xWrite = [](sqlite3_file* f, const void* in, int n, sqlite3_int64 at) {
      auto* file = reinterpret_cast<File*>(f);
      if (file->log && file->owner->failures_ > 0) {
        --file->owner->failures_;
        return SQLITE_FULL;
      }
      return real(f)->pMethods->xWrite(real(f), in, n, at);
    };
    m.xTruncate = [](sqlite3_file* f, sqlite3_int64 n) {
      return real(f)->pMethods->xTruncate(real(f), n);
    };
    m.xSync = [](sqlite3_file* f, int flags) { return real(f)->pMethods->xSync(real(f), flags); };
    m.xFileSize = [](sqlite3_file* f, sqlite3_int64* n) {
      return real(f)->pMethods->xFileSize(real(f), n);
    };
    m.xLock = [](sqlite3_file* f, int l) { return real(f)->pMethods->xLock(real(f), l); };
    m.xUnlock = [](sqlite3_file* f, int l) { return real(f)->pMethods->xUnlock(real(f), l); };
    m.xCheckReservedLock = [](sqlite3_file* f, int* out) {
      return real(f)->pMethods->xCheckReservedLock(real(f), out);
    };
    m.xFileControl = [](sqlite3_file* f, int op, void* arg) {
      return real(f)->pMethods->xFileControl(real(f), op, arg);
    };
    m.xSectorSize = [](sqlite3_file* f) { return real(f)->pMethods->xSectorSize(real(f)); };
    m.xDeviceCharacteristics = [](sqlite3_file* f) {
      return real(f)->pMethods->xDeviceCharacteristics(real(f));
    };
    m.xShmMap = [](sqlite3_file* f, int page, int size, int extend, void volatile** out) {
      return real(f)->pMethods->xShmMap(real(f), page, size, extend, out);
    };
    m.xShmLock = [](sqlite3_file* f, int offset, int n, int flags) {
      return real(f)->pMethods->xShmLock(real(f), offset, n, flags);
    };
    m.xShmBarrier = [](sqlite3_file* f) { real(f)->pMethods->xShmBarrier(real(f)); };
    m.xShmUnmap = [](sqlite3_file* f, int drop) {
      return real(f)->pMethods->xShmUnmap(real(f), drop);
    };
    return m;
  }

  sqlite3_vfs* real_ = nullptr;
  sqlite3_vfs vfs_{};
  int failures_ = 0;
};

using storetest::Rows;

class StoreGroupCommitTest : public storetest::StoreTest {
 protected:
  int64_t send(int i) {
    std::string content = "{\"n\":" + std::to_string(i) + "}";
    return store_.InsertMessage("u2", 1, "LM:TxtMsg", "me", content.c_str(), nullptr, 0, 1, 10, 0,
                                0);
  }
  std::string countElsewhere() {
    return storetest::Rows(fileOf("me"), "SELECT COUNT(*) FROM LMT_MESSAGE").at(0);
  }
  std::vector<std::string> rowsElsewhere(const std::string& sql) {
    return storetest::Rows(fileOf("me"), sql);
  }
};

TEST_F(StoreGroupCommitTest, WritesWaitForTheCommitElsewhereButNotHere) {
  ASSERT_TRUE(open());
  store_.SetGroupCommit(true);
  int64_t id = send(1);
  ASSERT_GT(id, 0);
  ASSERT_TRUE(store_.SetSendResult(id, 1700000000000));
  EXPECT_EQ(store_.GetUnreadCount("u2", 1), 0);
  lmsdk::CDataBuffer rows;
  ASSERT_TRUE(store_.GetConversation("u2", 1, rows));
  EXPECT_NE(rows.Str().find("1700000000000"), std::string::npos) << "this store reads it at once";
  EXPECT_EQ(countElsewhere(), "0") << "another connection waits for the commit";
  store_.CommitPending();
  EXPECT_EQ(countElsewhere(), "1");
  EXPECT_EQ(storetest::Rows(fileOf("me"), "SELECT send_status FROM LMT_MESSAGE"),
            (std::vector<std::string>{"30"}));

  // An operation that writes outside the group (reading the first page marks
  // the conversation read) commits the group first.
  ASSERT_GT(send(2), 0);
  ASSERT_TRUE(store_.GetPagedMessage("u2", 1, -1, 10, rows));
  EXPECT_EQ(countElsewhere(), "2");
}

TEST_F(StoreGroupCommitTest, AFullGroupACloseAndTurningItOffCommit) {
  ASSERT_TRUE(open());
  store_.SetGroupCommit(true);
  for (int i = 0; i < lmsdk::kGroupCommitWrites; ++i) ASSERT_GT(send(i), 0);
  EXPECT_EQ(countElsewhere(), std::to_string(lmsdk::kGroupCommitWrites));
  send(-1);
  EXPECT_EQ(countElsewhere(), std::to_string(lmsdk::kGroupCommitWrites));
  store_.SetGroupCommit(false);
  EXPECT_EQ(countElsewhere(), std::to_string(lmsdk::kGroupCommitWrites + 1));
  send(-2);
  EXPECT_EQ(countElsewhere(), std::to_string(lmsdk::kGroupCommitWrites + 2)) << "off: each alone";

  store_.SetGroupCommit(true);
  send(-3);
  ASSERT_TRUE(open("other"));  // a change of user commits the group first
  EXPECT_EQ(countElsewhere(), std::to_string(lmsdk::kGroupCommitWrites + 3));
}

TEST_F(StoreGroupCommitTest, AWriteTheFullFileRefusesFailsAloneAndNoIdIsGivenTwice) {
  ASSERT_TRUE(open());
  // The file may grow by a few pages only: a group of large messages fills
  // them, and the write that needs one more page fails. SQLite then gives up
  // the group's whole transaction.
  int64_t pages = std::stoll(rowsElsewhere("PRAGMA page_count").at(0));
  ASSERT_TRUE(store_.Execute("PRAGMA max_page_count = " + std::to_string(pages + 12)));
  store_.SetGroupCommit(true);

  const std::string padding(1500, 'x');
  auto content = [&](int i) { return "{\"n\":" + std::to_string(i) + ",\"p\":\"" + padding + "\"}"; };
  std::vector<std::string> expected;  // id|content|send_status of every write reported done
  int64_t lastId = 0;
  int64_t failedAt = -1;
  for (int i = 0; i < 200 && failedAt < 0; ++i) {
    int64_t id = store_.InsertMessage("u2", 1, "LM:TxtMsg", "me", content(i).c_str(), nullptr, 0,
                                      1, 10, 0, 0);
    if (id < 1) {
      EXPECT_EQ(id, lmsdk::kMessageInsertFailed);
      failedAt = i;
      break;
    }
    EXPECT_GT(id, lastId);
    lastId = id;
    // Every other message is marked sent, as its acknowledgement would.
    bool sent = i % 2 == 0;
    if (sent) {
      ASSERT_TRUE(store_.SetSendResult(id, 1700000000000 + i));
    }
    expected.push_back(std::to_string(id) + "|" + content(i) + "|" + (sent ? "30" : "10"));
    if (i == 3) {
      // A pushed message and the sync time it brings join the group too.
      lmsdk::NewMessage pushed;
      pushed.target = "u3";
      pushed.objectName = "LM:TxtMsg";
      pushed.senderId = "u3";
      pushed.content = "{\"pushed\":1}";
      pushed.sendTime = 1700000000500;
      auto ids = store_.InsertMessages({pushed});
      ASSERT_EQ(ids.size(), 1u);
      ASSERT_GT(ids[0], lastId);
      lastId = ids[0];
      expected.push_back(std::to_string(ids[0]) + "|{\"pushed\":1}|30");
      ASSERT_TRUE(store_.SetSyncTime(1700000000500));
    }
  }
  ASSERT_GT(failedAt, 4) << "the file never filled up";
  ASSERT_LT(failedAt, lmsdk::kGroupCommitWrites) << "the failure came inside one group";

  // This store still reads every write it reported done.
  EXPECT_EQ(store_.GetUnreadCount("u3", 1), 1);
  int64_t syncTime = 0;
  ASSERT_TRUE(store_.GetSyncTime(syncTime));
  EXPECT_EQ(syncTime, 1700000000500);

  // Room again: the next message opens a new group and takes an id past
  // every earlier one.
  ASSERT_TRUE(store_.Execute("PRAGMA max_page_count = 1000000"));
  int64_t next = store_.InsertMessage("u2", 1, "LM:TxtMsg", "me", "{\"after\":1}", nullptr, 0, 1,
                                      10, 0, 0);
  EXPECT_GT(next, lastId) << "an id handed out before is given again";
  EXPECT_EQ(countElsewhere(), std::to_string(expected.size())) << "the new group is still open";
  store_.CommitPending();
  expected.push_back(std::to_string(next) + "|{\"after\":1}|10");
  EXPECT_EQ(rowsElsewhere("SELECT id, content, send_status FROM LMT_MESSAGE ORDER BY id"),
            expected);
  EXPECT_EQ(rowsElsewhere("SELECT sync_time FROM LMT_SYNC"),
            (std::vector<std::string>{"1700000000500"}));
}

// The disk refuses the group's commit once (the store makes the group again
// and commits it at once) or twice (the group waits in the store, still read
// by it, for the next commit while new writes join it).
TEST_F(StoreGroupCommitTest, ACommitTheDiskRefusesLosesAndReusesNoId) {
  for (int refusals : {1, 2}) {
    SCOPED_TRACE("commits refused: " + std::to_string(refusals));
    DiskFullAtCommit disk;
    lmsdk::CMessageStore store;  // opened on the failing disk, closed before it goes
    const std::string user = "user" + std::to_string(refusals);
    std::filesystem::create_directories(dir_.path() / user);
    ASSERT_TRUE(store.Open(base().c_str(), user.c_str()));
    store.SetGroupCommit(true);

    std::vector<std::string> expected;  // id|content|send_status
    int64_t lastId = 0;
    auto sendOne = [&](int i, bool markSent) {
      const std::string content = "{\"n\":" + std::to_string(i) + "}";
      int64_t id = store.InsertMessage("u2", 1, "LM:TxtMsg", "me", content.c_str(), nullptr, 0, 1,
                                       10, 0, 0);
      ASSERT_GT(id, lastId) << "an id handed out before is given again";
      lastId = id;
      if (markSent) {
        ASSERT_TRUE(store.SetSendResult(id, 1700000000000 + i));
      }
      expected.push_back(std::to_string(id) + "|" + content + "|" + (markSent ? "30" : "10"));
    };
    auto inFile = [&] {
      return Rows(fileOf(user), "SELECT id, content, send_status FROM LMT_MESSAGE ORDER BY id");
    };
    for (int i = 0; i < 6; ++i) sendOne(i, i % 2 == 0);
    ASSERT_TRUE(store.SetSyncTime(1700000000500));

    disk.refuse(refusals);
    store.CommitPending();
    EXPECT_EQ(disk.refusalsLeft(), 0);
    if (refusals == 1) {
      EXPECT_EQ(inFile(), expected) << "made again and committed at once";
    } else {
      EXPECT_TRUE(inFile().empty()) << "nothing of the refused group reached the file";
      // This store still reads what it reported done, and the group goes on.
      int64_t syncTime = 0;
      ASSERT_TRUE(store.GetSyncTime(syncTime));
      EXPECT_EQ(syncTime, 1700000000500);
      EXPECT_TRUE(store.IsDuplicateMessage(0, "{\"n\":4}", 1700000000004, user.c_str()));
      sendOne(6, true);
      store.CommitPending();
      EXPECT_EQ(inFile(), expected);
    }
    EXPECT_EQ(Rows(fileOf(user), "SELECT sync_time FROM LMT_SYNC"),
              (std::vector<std::string>{"1700000000500"}));
    sendOne(7, false);  // past every id given before the refusal
    store.CommitPending();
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
  store_.SetGroupCommit(true);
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
      {"moved by its server time, result still queued",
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
         store_.CommitPending();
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
  store_.CommitPending();
  EXPECT_EQ(rowsElsewhere("SELECT content, send_time, send_status FROM LMT_MESSAGE WHERE "
                          "content IN ('c','changed') ORDER BY id"),
            (std::vector<std::string>{"changed|2000|30", "c|1501|20"}));
}

}  // namespace

namespace {

// With the writer thread on, own messages to one conversation are queued
// with ids from memory and written later; nothing here wakes the writer
// (fewer than kWriterBatch wait), so each write of the queue comes from an
// operation of the test.
class StoreQueueTest : public StoreGroupCommitTest {
 protected:
  void SetUp() override {
    StoreGroupCommitTest::SetUp();
    ASSERT_TRUE(open());
    store_.SetGroupCommit(true);
    store_.SetWriterThread(true);
  }
  void TearDown() override { store_.SetWriterThread(false); }
  int64_t sendText(const std::string& content, const char* target = "u2") {
    return store_.InsertMessage(target, 1, "LM:TxtMsg", "me", content.c_str(), nullptr, 0, 1, 10,
                                0, 0);
  }
  // A text `sender` sent the user, as a pull stores it.
  static lmsdk::NewMessage receivedFrom(const char* sender, const char* content) {
    lmsdk::NewMessage m;
    m.target = sender;
    m.objectName = "LM:TxtMsg";
    m.senderId = sender;
    m.content = content;
    m.sendTime = storetest::kStartMs;
    return m;
  }
};

TEST_F(StoreQueueTest, QueuedMessagesAreReadAtOnceAndLandUnderTheirIdsWithTheirResults) {
  std::vector<int64_t> ids;
  for (int i = 0; i < 6; ++i) ids.push_back(sendText("q" + std::to_string(i)));
  for (size_t i = 1; i < ids.size(); ++i) ASSERT_EQ(ids[i], ids[i - 1] + 1);
  // Results for messages still queued go into their rows; a failure too.
  ASSERT_TRUE(store_.SetSendResult(ids[1], storetest::kStartMs + 7));
  ASSERT_TRUE(store_.SetSendResult(ids[2], 0));

  // This store reads every queued message at once, without a commit.
  EXPECT_TRUE(store_.IsDuplicateMessage(0, "q5", storetest::kStartMs, "me"));
  EXPECT_TRUE(store_.IsDuplicateMessage(0, "q1", storetest::kStartMs + 7, "me"));
  EXPECT_EQ(sendText("q3"), lmsdk::kMessageDuplicate);
  EXPECT_EQ(countElsewhere(), "0");

  // Queued again; a result after the write is an update.
  const int64_t later = sendText("q6");
  ASSERT_GT(later, ids.back());
  store_.CommitPending();
  ASSERT_TRUE(store_.SetSendResult(ids[0], storetest::kStartMs + 9));
  ASSERT_TRUE(store_.SetSendResult(later, storetest::kStartMs + 9));
  store_.CommitPending();
  const std::string t = std::to_string(storetest::kStartMs);
  EXPECT_EQ(rowsElsewhere("SELECT id - " + std::to_string(ids[0]) +
                          ", content, send_time - " + t + ", send_status FROM LMT_MESSAGE "
                          "ORDER BY id"),
            (std::vector<std::string>{"0|q0|9|30", "1|q1|7|30", "2|q2|0|20", "3|q3|0|10",
                                      "4|q4|0|10", "5|q5|0|10", "6|q6|9|30"}));
}

TEST_F(StoreQueueTest, OnlyOwnMessagesToTheLastConversationAreQueued) {
  ASSERT_GT(sendText("first"), 0);
  ASSERT_GT(sendText("queued"), 0);
  EXPECT_EQ(countElsewhere(), "0");
  // Another conversation's message is stored under the lock, after the queue.
  const int64_t other = sendText("elsewhere", "u9");
  ASSERT_GT(other, 0);
  ASSERT_GT(store_.InsertMessages({receivedFrom("u2", "theirs")}).at(0), other);
  store_.CommitPending();
  EXPECT_EQ(rowsElsewhere("SELECT content FROM LMT_MESSAGE ORDER BY id"),
            (std::vector<std::string>{"first", "queued", "elsewhere", "theirs"}));
}

TEST_F(StoreQueueTest, AChangeOfUserWritesTheQueueToTheFileItWasQueuedFor) {
  ASSERT_GT(sendText("first"), 0);
  ASSERT_GT(sendText("queued"), 0);
  ASSERT_TRUE(open("someone"));
  EXPECT_EQ(rowsElsewhere("SELECT content FROM LMT_MESSAGE ORDER BY id"),
            (std::vector<std::string>{"first", "queued"}));
  EXPECT_EQ(storetest::Rows(fileOf("someone"), "SELECT COUNT(*) FROM LMT_MESSAGE").at(0), "0");
}

// A queued message the full file refuses waits in memory under its id:
// later messages fail rather than take an id handed out before, and once
// the file has room again every queued message lands under its own id.
TEST_F(StoreQueueTest, AQueuedMessageTheFullFileRefusesWaitsAndKeepsItsId) {
  const int64_t pages = std::stoll(rowsElsewhere("PRAGMA page_count").at(0));
  ASSERT_TRUE(store_.Execute("PRAGMA max_page_count = " + std::to_string(pages + 12)));
  const std::string padding(1500, 'x');
  auto content = [&](int i) { return "{\"n\":" + std::to_string(i) + ",\"p\":\"" + padding + "\"}"; };
  auto readHere = [&](int i) {
    return store_.IsDuplicateMessage(0, content(i).c_str(), storetest::kStartMs, "me");
  };
  std::vector<int64_t> ids;
  for (int i = 0; i < 60; ++i) {
    ids.push_back(sendText(content(i)));
    ASSERT_GT(ids.back(), i == 0 ? 0 : ids[ids.size() - 2]);
  }
  ASSERT_TRUE(store_.SetSendResult(ids.back(), storetest::kStartMs + 5));
  // Writing the queue runs into the full file; the messages it took stay
  // readable here.
  EXPECT_EQ(store_.GetUnreadCount("u2", 1), 0);
  EXPECT_TRUE(readHere(0));
  EXPECT_FALSE(readHere(58)) << "the file never filled up";
  EXPECT_EQ(sendText("while full"), lmsdk::kMessageInsertFailed);
  EXPECT_EQ(store_.InsertMessages({receivedFrom("u3", "pulled")}).at(0),
            lmsdk::kMessageInsertFailed);

  ASSERT_TRUE(store_.Execute("PRAGMA max_page_count = 1000000"));
  const int64_t next = sendText("after");
  EXPECT_GT(next, ids.back()) << "an id handed out before is given again";
  store_.CommitPending();
  std::vector<std::string> expected;
  for (size_t i = 0; i < ids.size(); ++i) {
    expected.push_back(std::to_string(ids[i]) + "|" + std::to_string(i) + "|" +
                       (i + 1 == ids.size() ? "30" : "10"));
  }
  expected.push_back(std::to_string(next) + "|after|10");
  EXPECT_EQ(rowsElsewhere("SELECT id, CASE WHEN content LIKE '{%' THEN json_extract(content, "
                          "'$.n') ELSE content END, send_status FROM LMT_MESSAGE ORDER BY id"),
            expected);
}

}  // namespace
