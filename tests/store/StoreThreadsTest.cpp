// Several threads share the store: writers on the network thread and in a
// sync, a reader on the caller's thread. Every statement is serialised by the
// store lock, and the same message arriving on two threads is stored once.
#include <gtest/gtest.h>

#include <atomic>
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

}  // namespace
