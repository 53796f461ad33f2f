#include "platform/core/Clock.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <thread>

using namespace std::chrono_literals;
using platform::VirtualClock;

TEST(VirtualClock, SleeperWakesOnlyWhenTimePassesItsDeadline) {
  auto clock = std::make_shared<VirtualClock>();
  std::atomic<bool> woke{false};
  std::thread t([&] {
    clock->sleepFor(5s);
    woke = true;
  });
  ASSERT_TRUE(clock->awaitWaiters(1));
  clock->advance(4s);
  EXPECT_FALSE(woke.load());
  clock->advance(1s);
  t.join();
  EXPECT_TRUE(woke.load());
}

TEST(VirtualClock, TimedWaitEndsByNotifyOrByDeadline) {
  auto clock = std::make_shared<VirtualClock>();
  std::mutex m;
  std::condition_variable_any cv;
  bool flag = false;
  bool result = true;

  // Deadline: time passes, the predicate never holds.
  std::thread timeout([&] {
    std::unique_lock lock(m);
    result = clock->waitFor(lock, cv, 10s, [&] { return flag; });
  });
  ASSERT_TRUE(clock->awaitWaiters(1));
  clock->advance(10s);
  timeout.join();
  EXPECT_FALSE(result);

  // Notify: the predicate comes true before the deadline.
  std::thread notified([&] {
    std::unique_lock lock(m);
    result = clock->waitFor(lock, cv, 10s, [&] { return flag; });
  });
  ASSERT_TRUE(clock->awaitWaiters(1));
  {
    std::lock_guard lock(m);
    flag = true;
  }
  cv.notify_all();
  notified.join();
  EXPECT_TRUE(result);
}

TEST(VirtualClock, WallTimeMovesWithAdvance) {
  VirtualClock clock;
  auto start = clock.wallMillis();
  clock.advance(1500ms);
  EXPECT_EQ(clock.wallMillis() - start, 1500);
}

TEST(VirtualClock, ASleeperReleasedByAnAdvanceNoLongerCountsAsWaiting) {
  // A test that moves time whenever a thread waits must not move it again
  // before the released thread has run.
  auto clock = std::make_shared<VirtualClock>();
  std::thread t([&] { clock->sleepFor(10ms); });
  ASSERT_TRUE(clock->awaitWaiters(1));
  clock->advance(10ms);
  EXPECT_EQ(clock->waiters(), 0);
  EXPECT_FALSE(clock->awaitWaiters(1, 0ms));
  t.join();
}

TEST(VirtualClock, APauseEndsAfterItsLengthEvenWhileTimeStandsStill) {
  // The next try at something outside the clock (another connection's lock)
  // comes while a test holds time still; an advance ends a pause at once.
  auto clock = std::make_shared<VirtualClock>();
  const auto start = clock->now();
  auto still = std::async(std::launch::async, [&] { clock->pauseUntil(start + 5ms); });
  const bool ended = still.wait_for(10s) == std::future_status::ready;
  if (!ended) clock->advance(5ms);
  EXPECT_TRUE(ended) << "the pause waits for a time nobody moves";

  auto moved = std::async(std::launch::async, [&] { clock->pauseUntil(start + 1h); });
  ASSERT_TRUE(clock->awaitWaiters(1)) << "a pause is a wait on the clock";
  clock->advance(1h);
  EXPECT_EQ(moved.wait_for(10s), std::future_status::ready);
}
