// Clock: the one source of time for the whole system.
//
// Every read of the time, every timer and every wait with a time limit goes
// through a Clock, so that tests can run on a VirtualClock whose time only
// moves when the test says so. The process-wide clock is set once at start-up
// (RealClock in the app, VirtualClock in tests) and read with Clock::shared().
//
// Thread safety: all methods may be called from any thread.
#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <set>

namespace platform {

class Clock {
 public:
  using WallTime = std::chrono::system_clock::time_point;
  using TimePoint = std::chrono::steady_clock::time_point;
  using Duration = std::chrono::steady_clock::duration;

  virtual ~Clock() = default;

  // Calendar time (for dates shown to people and stored in records).
  virtual WallTime wallNow() const = 0;
  // Monotonic time (for time limits, timers and intervals).
  virtual TimePoint now() const = 0;

  // Blocks the calling thread until now() >= deadline.
  virtual void sleepUntil(TimePoint deadline) = 0;
  void sleepFor(Duration d) { sleepUntil(now() + d); }

  // The pause between two tries at something that changes in the machine's
  // time, outside this clock (another connection's lock on a file): blocks
  // until now() >= deadline. A clock whose time moves only when told
  // (VirtualClock) also ends it once as much of the machine's time has
  // passed, so a test holding time still does not hold the next try back
  // for good. A time limit over the tries is still read on now().
  virtual void pauseUntil(TimePoint deadline) { sleepUntil(deadline); }

  // Waits on `cv` with `lock` held on entry and on return until `pred()` holds
  // or now() >= deadline. Returns pred()'s last value. Whoever changes what
  // pred reads must do so under `lock`'s mutex and then notify `cv`.
  virtual bool waitUntil(std::unique_lock<std::mutex>& lock, std::condition_variable_any& cv,
                         TimePoint deadline, const std::function<bool()>& pred) = 0;
  bool waitFor(std::unique_lock<std::mutex>& lock, std::condition_variable_any& cv, Duration d,
               const std::function<bool()>& pred) {
    return waitUntil(lock, cv, now() + d, pred);
  }

  // Milliseconds since the Unix epoch of wallNow().
  int64_t wallMillis() const;

  // The process-wide clock. Defaults to a RealClock when nothing was set.
  static std::shared_ptr<Clock> shared();
  static void setShared(std::shared_ptr<Clock> clock);
};

// The machine's clocks.
class RealClock final : public Clock {
 public:
  WallTime wallNow() const override { return std::chrono::system_clock::now(); }
  TimePoint now() const override { return std::chrono::steady_clock::now(); }
  void sleepUntil(TimePoint deadline) override;
  bool waitUntil(std::unique_lock<std::mutex>& lock, std::condition_variable_any& cv,
                 TimePoint deadline, const std::function<bool()>& pred) override;
};

// A clock whose time moves only through advance()/setWall(). Threads blocked in
// sleepUntil()/waitUntil() wake when advance() carries time past their
// deadline. Listeners (the main loop) are told after every advance.
class VirtualClock final : public Clock {
 public:
  // Starts at the given calendar time (default 2026-01-01 00:00:00 UTC).
  explicit VirtualClock(WallTime start = WallTime(std::chrono::seconds(1767225600)));

  WallTime wallNow() const override;
  TimePoint now() const override;
  void sleepUntil(TimePoint deadline) override;
  // Counts as a waiter (as sleepUntil) while it lasts.
  void pauseUntil(TimePoint deadline) override;
  bool waitUntil(std::unique_lock<std::mutex>& lock, std::condition_variable_any& cv,
                 TimePoint deadline, const std::function<bool()>& pred) override;

  // Moves time forward by d and wakes every waiter whose deadline passed.
  void advance(Duration d);
  // Sets the calendar time without moving monotonic time.
  void setWall(WallTime t);
  // Number of threads currently blocked in sleepUntil()/waitUntil(); lets a
  // test wait until a worker has reached its timed wait before advancing.
  int waiters() const;
  // Blocks (in real time, up to `limit`) until at least n threads wait.
  bool awaitWaiters(int n, std::chrono::milliseconds limit = std::chrono::seconds(10)) const;

 private:
  mutable std::mutex mutex_;
  mutable std::condition_variable_any changed_;
  std::multiset<std::condition_variable_any*> waiting_;
  TimePoint now_{};
  WallTime wall_;
  int waiters_ = 0;
};

}  // namespace platform
