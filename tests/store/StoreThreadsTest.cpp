// Several threads share the store: writers on the network thread and in a
// sync, a reader on the caller's thread. Every statement is serialised by the
// store lock, and the same message arriving on two threads is stored once.
#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <thread>

#include "tests/store/StoreTestSupport.h"

namespace {

TEST(StoreThreads, WritersAndAReaderShareTheStore) {
  storetest::UseVirtualClock();
  lmtest::TempDir dir;
  std::filesystem::create_directories(dir.path() / "me");
  lmsdk::CMessageStore store;
  ASSERT_TRUE(store.Open(dir.str().c_str(), "me"));

  constexpr int kOwn = 200;
  constexpr int kShared = 100;
  std::atomic<int> writersLeft{2};
  std::atomic<int> refused{0};
  auto writer = [&](const std::string& peer) {
    for (int i = 0; i < kOwn; ++i) {
      const std::string content = peer + std::to_string(i);
      EXPECT_GT(store.InsertMessage(peer.c_str(), 1, "LM:TxtMsg", peer.c_str(), content.c_str(),
                                    nullptr, 1, 0, 30, 0, i + 1),
                0);
      // The same group message, delivered on both threads.
      if (i < kShared) {
        const std::string shared = "shared" + std::to_string(i);
        const int64_t id = store.InsertMessage("g", 3, "LM:TxtMsg", "sender", shared.c_str(),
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
    const int32_t total = store.GetTotalUnreadCount();
    EXPECT_GE(total, lastTotal);  // nothing marks messages read here
    lastTotal = total;
    lmsdk::CDataBuffer out;
    (void)store.GetConversationList(types, 2, out);
    (void)store.GetPagedMessage("alice", 1, 1000000, 20, out);
  }
  a.join();
  b.join();

  EXPECT_EQ(refused.load(), kShared);
  EXPECT_EQ(store.GetUnreadCount("g", 3), kShared);
  EXPECT_EQ(store.GetTotalUnreadCount(), 2 * kOwn + kShared);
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

}  // namespace
