// Several threads share the store: writers on the network thread and in a
// sync, a reader on the caller's thread. Every statement is serialised by the
// store lock, and the same message arriving on two threads is stored once.
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <future>
#include <map>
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

// Group commit as the client core runs it: senders store their messages
// while the network thread records their send results. Each message lands
// once, under the id its sender was given, with its own result; a repeat of
// a message is refused whichever state its original is in. With several
// senders the commits are shared, and no id is given twice.
class StoreThreadsSend : public storetest::StoreTest,
                         public ::testing::WithParamInterface<int> {};

TEST_P(StoreThreadsSend, SendResultsFromAnotherThreadLandOnTheirMessages) {
  ASSERT_TRUE(open());
  const int senders = GetParam();
  constexpr int kSends = 300;
  std::mutex mutex;
  std::condition_variable cv;
  std::deque<int64_t> sent;  // ids whose result is due
  int sendersLeft = senders;
  // Server times lie past the stored send times, as the acknowledgements'
  // do: a result moves its message to the newest time.
  auto serverTime = [](int64_t id) { return storetest::kStartMs + 1000 + id; };
  // As the client's network thread: the results of one read are queued,
  // then awaited together.
  std::thread network([&] {
    for (;;) {
      std::unique_lock lock(mutex);
      cv.wait(lock, [&] { return sendersLeft == 0 || !sent.empty(); });
      if (sent.empty()) return;
      std::deque<int64_t> read;
      read.swap(sent);
      lock.unlock();
      uint64_t ticket = 0;
      for (int64_t id : read) ticket = store_.QueueSendResult(id, serverTime(id));
      store_.AwaitResults(ticket);
    }
  });

  // Per sender: (id, content) of every message, and the ids left unacknowledged.
  std::vector<std::vector<std::pair<int64_t, std::string>>> byId(static_cast<size_t>(senders));
  std::vector<std::set<int64_t>> unacknowledged(static_cast<size_t>(senders));
  auto sender = [&](int s) {
    auto& mine = byId[static_cast<size_t>(s)];
    for (int i = 0; i < kSends; ++i) {
      const std::string content = "s" + std::to_string(s) + "m" + std::to_string(i);
      const int64_t id = store_.InsertMessage("peer", 1, "LM:TxtMsg", "me", content.c_str(),
                                             nullptr, 0, 1, 10, 0, storetest::kStartMs);
      ASSERT_GT(id, mine.empty() ? 0 : mine.back().first);
      mine.emplace_back(id, content);
      if (i % 50 == 0) {
        // Left without a result, then sent again: still at its first time.
        unacknowledged[static_cast<size_t>(s)].insert(id);
        EXPECT_EQ(store_.InsertMessage("peer", 1, "LM:TxtMsg", "me", content.c_str(), nullptr, 0,
                                      1, 10, 0, storetest::kStartMs),
                  lmsdk::kMessageDuplicate);
        continue;
      }
      if (i % 50 == 1) {
        // Its result, maybe still queued behind another sender's commit: a
        // repeat at the server time is refused either way.
        (void)store_.QueueSendResult(id, serverTime(id));
        EXPECT_EQ(store_.InsertMessage("peer", 1, "LM:TxtMsg", "me", content.c_str(), nullptr, 0,
                                      1, 10, 0, serverTime(id)),
                  lmsdk::kMessageDuplicate);
        continue;
      }
      {
        std::lock_guard lock(mutex);
        sent.push_back(id);
      }
      cv.notify_one();
    }
  };
  std::vector<std::thread> threads;
  for (int s = 0; s < senders; ++s) {
    threads.emplace_back([&, s] {
      sender(s);
      std::lock_guard lock(mutex);
      --sendersLeft;
      cv.notify_one();
    });
  }
  for (auto& t : threads) t.join();
  network.join();
  store_.CommitPending();

  std::map<int64_t, std::string> expected;
  for (int s = 0; s < senders; ++s) {
    for (const auto& [id, content] : byId[static_cast<size_t>(s)]) {
      const bool acknowledged = unacknowledged[static_cast<size_t>(s)].count(id) == 0;
      ASSERT_TRUE(expected
                      .emplace(id, std::to_string(id) + "|" + content + "|" +
                                       std::to_string(acknowledged ? serverTime(id)
                                                                   : storetest::kStartMs) +
                                       "|" + (acknowledged ? "30" : "10"))
                      .second)
          << "id " << id << " given twice";
    }
  }
  std::vector<std::string> rows;
  for (const auto& [id, row] : expected) rows.push_back(row);
  EXPECT_EQ(storetest::Rows(fileOf("me"),
                            "SELECT id, content, send_time, send_status FROM LMT_MESSAGE ORDER BY id"),
            rows);
}

INSTANTIATE_TEST_SUITE_P(Senders, StoreThreadsSend, ::testing::Values(1, 3));

}  // namespace
