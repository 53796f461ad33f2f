#include "platform/core/MainLoop.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

using namespace std::chrono_literals;
using platform::MainLoop;
using platform::VirtualClock;

namespace {
struct LoopFixture : ::testing::Test {
  std::shared_ptr<VirtualClock> clock = std::make_shared<VirtualClock>();
  std::shared_ptr<MainLoop> loop = std::make_shared<MainLoop>(clock);
};
}  // namespace

TEST_F(LoopFixture, TimersFireInDueOrderAsTimeAdvances) {
  std::vector<std::string> fired;
  loop->schedule(3s, [&] { fired.push_back("c"); });
  loop->schedule(1s, [&] { fired.push_back("a"); });
  loop->schedule(1s, [&] { fired.push_back("b"); });  // same time: creation order
  auto cancelled = loop->schedule(2s, [&] { fired.push_back("x"); });
  loop->cancel(cancelled);

  loop->advance(999ms);
  EXPECT_TRUE(fired.empty());
  loop->advance(1ms);
  EXPECT_EQ(fired, (std::vector<std::string>{"a", "b"}));
  loop->advance(5s);
  EXPECT_EQ(fired, (std::vector<std::string>{"a", "b", "c"}));
}

TEST_F(LoopFixture, RepeatingTimerSeesTheClockAtEachTurn) {
  std::vector<int64_t> at;
  auto start = clock->now();
  auto id = loop->schedule(1s, [&] {
    at.push_back(std::chrono::duration_cast<std::chrono::seconds>(clock->now() - start).count());
  }, 1s);
  loop->advance(3500ms);
  loop->cancel(id);
  loop->advance(5s);
  EXPECT_EQ(at, (std::vector<int64_t>{1, 2, 3}));
}

// A tick that costs more than its interval (a slow screen read on a loaded
// machine) runs once per turn it reaches and skips the turns it missed:
// the loop gets to the timers due behind it on time, and a count of ticks
// is not a count of intervals. A clock that jumped over many turns (a
// stall) fires the timer once, not once per turn.
TEST_F(LoopFixture, ARepeatingTimerSkipsTheTurnsItMissed) {
  auto start = clock->now();
  auto since = [&] { return std::chrono::duration_cast<std::chrono::milliseconds>(clock->now() - start).count(); };
  std::vector<int64_t> ticks;
  auto tick = loop->schedule(100ms, [&] {
    ticks.push_back(since());
    // The slow turn (a bounded number of times: a loop that made up every
    // missed turn would never idle).
    if (ticks.size() < 100) clock->advance(300ms);
  }, 100ms);
  int64_t liftedAt = -1;
  loop->schedule(2s, [&] { liftedAt = since(); });
  loop->advance(3s);
  // Each turn comes at the first of the timer's turns after the last ended.
  EXPECT_EQ(ticks, (std::vector<int64_t>{100, 500, 900, 1300, 1700, 2100, 2500, 2900}));
  EXPECT_EQ(liftedAt, 2000) << "the timer due behind the slow ticks came on time";
  loop->cancel(tick);

  std::vector<int64_t> fast;
  loop->schedule(1s, [&] { fast.push_back(since()); }, 1s);
  clock->advance(10s);  // nothing ran meanwhile
  loop->runUntilIdle();
  ASSERT_EQ(fast.size(), 1u) << "the missed turns were made up";
  loop->advance(1s);
  EXPECT_EQ(fast.size(), 2u);
}

TEST_F(LoopFixture, WorkPostedFromOtherThreadsRunsOnTheMainThreadInOrder) {
  std::vector<int> seen;
  bool onMain = true;
  std::thread worker([&] {
    for (int i = 0; i < 100; ++i)
      loop->post([&, i] {
        onMain = onMain && loop->isMainThread();
        seen.push_back(i);
      });
  });
  ASSERT_TRUE(loop->runUntil([&] { return seen.size() == 100; }));
  worker.join();
  EXPECT_TRUE(onMain);
  for (int i = 0; i < 100; ++i) EXPECT_EQ(seen[i], i);
}

TEST_F(LoopFixture, ScopedTimerCancelsWhenDropped) {
  int fired = 0;
  {
    platform::ScopedTimer t(loop, loop->schedule(1s, [&] { ++fired; }));
  }
  loop->advance(2s);
  EXPECT_EQ(fired, 0);
  EXPECT_EQ(loop->pendingTimers(), 0u);
}

TEST_F(LoopFixture, RunUntilGivesUpWhenItsRealTimeLimitPasses) {
  int asked = 0;
  EXPECT_FALSE(loop->runUntil([&] { return ++asked, false; }, 1ms));
  EXPECT_GE(asked, 1);
  // Work already queued still runs before it gives up.
  bool ran = false;
  loop->post([&] { ran = true; });
  EXPECT_FALSE(loop->runUntil([] { return false; }, 1ms));
  EXPECT_TRUE(ran);
}
