// Several threads share the store: writers on the network thread and in a
// sync, a reader on the caller's thread. Every statement is serialised by the
// store lock, and the same message arriving on two threads is stored once.
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <future>
#include <set>
#include <mutex>
#include <thread>

#include "tests/store/StoreTestSupport.h"

namespace {

using StoreThreadsTest = storetest::StoreTest;

TEST_F(StoreThreadsTest, WritersAndAReaderShareTheStore) {
  ASSERT_TRUE(open());

  constexpr int kOwn = 200;
  constexpr int kShared = 100;
  std::atomic<int> writersLeft{2};
  std::atomic<int> refused{0};
  auto writer = [&](const std::string& peer) {
    for (int i = 0; i < kOwn; ++i) {
      const std::string content = peer + std::to_string(i);
      EXPECT_GT(store_.InsertMessage(peer.c_str(), 1, "LM:TxtMsg", peer.c_str(), content.c_str(),
                                    nullptr, 1, 0, 30, 0, i + 1),
                0);
      // The same group message, delivered on both threads.
      if (i < kShared) {
        const std::string shared = "shared" + std::to_string(i);
        const int64_t id = store_.InsertMessage("g", 3, "LM:TxtMsg", "sender", shared.c_str(),
                                               nullptr, 1, 0, 30, 0, i + 1);
        if (id == lmsdk::kMessageDuplicate) ++refused;
        EXPECT_NE(id, lmsdk::kMessageInsertFailed);
      }
    }
    --writersLeft;
  };
  std::thread a(writer, "alice");
  std::thread b(writer, "bob");

  const int32_t types[] = {1, 3};
  int32_t lastTotal = 0;
  while (writersLeft.load() > 0) {
    const int32_t total = store_.GetTotalUnreadCount();
    EXPECT_GE(total, lastTotal);  // nothing marks messages read here
    lastTotal = total;
    lmsdk::CDataBuffer out;
    (void)store_.GetConversationList(types, 2, out);
    (void)store_.GetPagedMessage("alice", 1, 1000000, 20, out);
  }
  a.join();
  b.join();

  EXPECT_EQ(refused.load(), kShared);
  EXPECT_EQ(store_.GetUnreadCount("g", 3), kShared);
  EXPECT_EQ(store_.GetTotalUnreadCount(), 2 * kOwn + kShared);
}

// Two store objects on one user's file (another part of the process, an
// upgrade): a write that meets the other's lock waits for it, up to the busy
// time limit on the shared clock, instead of failing at once.
TEST(StoreThreads, TwoStoresOnOneFileWaitForEachOthersWrites) {
  auto clock = storetest::UseVirtualClock();
  lmtest::TempDir dir;
  std::filesystem::create_directories(dir.path() / "me");
  lmsdk::CMessageStore first;
  lmsdk::CMessageStore second;
  ASSERT_TRUE(first.Open(dir.str().c_str(), "me"));
  ASSERT_TRUE(second.Open(dir.str().c_str(), "me"));
  auto insert = [&](const char* content) {
    return second.InsertMessage("peer", 1, "LM:TxtMsg", "peer", content, nullptr, 1, 0, 30, 0, 1);
  };

  // The lock is let go while the write waits: it goes through.
  ASSERT_TRUE(first.Execute("BEGIN IMMEDIATE"));
  auto waiting = std::async(std::launch::async, insert, "waited");
  ASSERT_TRUE(clock->awaitWaiters(1)) << "the write did not wait for the lock";
  ASSERT_TRUE(first.Execute("COMMIT"));
  clock->advance(lmsdk::kSqliteBusyPause);
  EXPECT_GT(waiting.get(), 0);

  // The lock is held past the time limit: the write fails then, not before.
  ASSERT_TRUE(first.Execute("BEGIN IMMEDIATE"));
  auto refused = std::async(std::launch::async, insert, "refused");
  ASSERT_TRUE(clock->awaitWaiters(1));
  clock->advance(lmsdk::kSqliteBusyTimeout);
  EXPECT_EQ(refused.get(), lmsdk::kMessageInsertFailed);
  ASSERT_TRUE(first.Execute("COMMIT"));

  EXPECT_EQ(second.GetUnreadCount("peer", 1), 1);
  EXPECT_EQ(first.GetUnreadCount("peer", 1), 1);
}

// Group commit as the client core runs it: a sender stores its messages while
// the network thread records their send results and commits groups. Each
// message lands once, under the id the sender was given, with its own result;
// a repeat of a message is refused whichever state its original is in. With
// the writer thread on, the messages are queued and written on it, results
// arriving before or after their message's write.
class StoreThreadsSend : public storetest::StoreTest,
                         public ::testing::WithParamInterface<bool> {};

TEST_P(StoreThreadsSend, SendResultsFromAnotherThreadLandOnTheirMessages) {
  ASSERT_TRUE(open());
  store_.SetGroupCommit(true);
  store_.SetWriterThread(GetParam());

  constexpr int kSends = 600;
  std::mutex mutex;
  std::condition_variable cv;
  std::deque<int64_t> sent;  // ids whose result is due
  bool senderDone = false;
  // Server times lie past the stored send times, as the acknowledgements'
  // do: a result moves its message to the newest time.
  auto serverTime = [](int64_t id) { return storetest::kStartMs + 1000 + id; };
  std::thread network([&] {
    int results = 0;
    for (;;) {
      std::unique_lock lock(mutex);
      cv.wait(lock, [&] { return senderDone || !sent.empty(); });
      if (sent.empty()) return;
      const int64_t id = sent.front();
      sent.pop_front();
      lock.unlock();
      EXPECT_TRUE(store_.SetSendResult(id, serverTime(id)));
      if (++results % 16 == 0) store_.CommitPending(lmsdk::kGroupCommitWrites / 4);
    }
  });

  std::vector<int64_t> ids;
  std::set<int64_t> unacknowledged;
  for (int i = 0; i < kSends; ++i) {
    const std::string content = "m" + std::to_string(i);
    const int64_t id = store_.InsertMessage("peer", 1, "LM:TxtMsg", "me", content.c_str(), nullptr,
                                           0, 1, 10, 0, storetest::kStartMs);
    ASSERT_GT(id, ids.empty() ? 0 : ids.back());
    ids.push_back(id);
    if (i % 50 == 0) {
      // Left without a result, then sent again: still at its first time.
      unacknowledged.insert(id);
      EXPECT_EQ(store_.InsertMessage("peer", 1, "LM:TxtMsg", "me", content.c_str(), nullptr, 0, 1,
                                    10, 0, storetest::kStartMs),
                lmsdk::kMessageDuplicate);
      continue;
    }
    if (i % 50 == 1) {
      // Its result is queued, maybe written by the network thread's commit
      // by now: a repeat at the server time is refused either way.
      EXPECT_TRUE(store_.SetSendResult(id, serverTime(id)));
      EXPECT_EQ(store_.InsertMessage("peer", 1, "LM:TxtMsg", "me", content.c_str(), nullptr, 0, 1,
                                    10, 0, serverTime(id)),
                lmsdk::kMessageDuplicate);
      continue;
    }
    {
      std::lock_guard lock(mutex);
      sent.push_back(id);
    }
    cv.notify_one();
  }
  {
    std::lock_guard lock(mutex);
    senderDone = true;
  }
  cv.notify_one();
  network.join();
  store_.CommitPending();
  store_.SetWriterThread(false);

  std::vector<std::string> expected;
  for (size_t i = 0; i < ids.size(); ++i) {
    const bool acknowledged = unacknowledged.count(ids[i]) == 0;
    expected.push_back(std::to_string(ids[i]) + "|m" + std::to_string(i) + "|" +
                       std::to_string(acknowledged ? serverTime(ids[i]) : storetest::kStartMs) +
                       "|" + (acknowledged ? "30" : "10"));
  }
  EXPECT_EQ(storetest::Rows(fileOf("me"),
                            "SELECT id, content, send_time, send_status FROM LMT_MESSAGE ORDER BY id"),
            expected);
}

INSTANTIATE_TEST_SUITE_P(WriterThread, StoreThreadsSend, ::testing::Bool());

}  // namespace
