#include "platform/core/Clock.h"

#include <iterator>
#include <map>
#include <set>
#include <thread>

namespace platform {

namespace {
// The process-wide clock and its lock. Never destroyed: a detached thread
// (the messaging client's worker) may first ask for the clock, or ask again,
// after main() returned, while static objects are being destroyed; a
// destroyed shared_ptr copied then would take a reference on freed memory.
std::mutex& SharedClockMutex() {
  static auto* mutex = new std::mutex;
  return *mutex;
}
std::shared_ptr<Clock>& SharedClock() {
  static auto* clock = new std::shared_ptr<Clock>;
  return *clock;
}

// The deadline of every thread inside a VirtualClock's sleepUntil() or
// waitUntil(), per clock: a thread that an advance released but that has not
// run yet must not count as waiting, or a test that moves time whenever
// enough threads wait moves it again before the woken thread did its work.
// Taken after the clock's own mutex. Never destroyed: a detached thread may
// still wait on a clock while the process exits.
using DeadlineMap = std::map<const VirtualClock*, std::multiset<Clock::TimePoint>>;
std::mutex& DeadlinesMutex() {
  static auto* mutex = new std::mutex;
  return *mutex;
}
DeadlineMap& Deadlines() {
  static auto* deadlines = new DeadlineMap;
  return *deadlines;
}

// Registers one waiting thread's deadline for its time inside the wait.
class DeadlineEntry {
 public:
  DeadlineEntry(const VirtualClock* clock, Clock::TimePoint deadline) : clock_(clock) {
    std::lock_guard lock(DeadlinesMutex());
    entry_ = Deadlines()[clock].insert(deadline);
  }
  ~DeadlineEntry() {
    std::lock_guard lock(DeadlinesMutex());
    auto it = Deadlines().find(clock_);
    it->second.erase(entry_);
    if (it->second.empty()) Deadlines().erase(it);
  }
  DeadlineEntry(const DeadlineEntry&) = delete;
  DeadlineEntry& operator=(const DeadlineEntry&) = delete;

 private:
  const VirtualClock* clock_;
  std::multiset<Clock::TimePoint>::iterator entry_;
};

// Threads of `clock` whose deadline is still after `now`.
int BlockedAfter(const VirtualClock* clock, Clock::TimePoint now) {
  std::lock_guard lock(DeadlinesMutex());
  auto it = Deadlines().find(clock);
  if (it == Deadlines().end()) return 0;
  return static_cast<int>(std::distance(it->second.upper_bound(now), it->second.end()));
}
}  // namespace

int64_t Clock::wallMillis() const {
  return std::chrono::duration_cast<std::chrono::milliseconds>(wallNow().time_since_epoch())
      .count();
}

std::shared_ptr<Clock> Clock::shared() {
  std::lock_guard lock(SharedClockMutex());
  auto& clock = SharedClock();
  if (!clock) clock = std::make_shared<RealClock>();
  return clock;
}

void Clock::setShared(std::shared_ptr<Clock> clock) {
  std::lock_guard lock(SharedClockMutex());
  SharedClock() = std::move(clock);
}

void RealClock::sleepUntil(TimePoint deadline) { std::this_thread::sleep_until(deadline); }

bool RealClock::waitUntil(std::unique_lock<std::mutex>& lock, std::condition_variable_any& cv,
                          TimePoint deadline, const std::function<bool()>& pred) {
  return cv.wait_until(lock, deadline, pred);
}

VirtualClock::VirtualClock(WallTime start) : wall_(start) {}

Clock::WallTime VirtualClock::wallNow() const {
  std::lock_guard lock(mutex_);
  return wall_;
}

Clock::TimePoint VirtualClock::now() const {
  std::lock_guard lock(mutex_);
  return now_;
}

void VirtualClock::sleepUntil(TimePoint deadline) {
  std::unique_lock lock(mutex_);
  DeadlineEntry entry(this, deadline);
  ++waiters_;
  changed_.notify_all();
  changed_.wait(lock, [&] { return now_ >= deadline; });
  --waiters_;
}

void VirtualClock::pauseUntil(TimePoint deadline) {
  std::unique_lock lock(mutex_);
  if (now_ >= deadline) return;
  // The pause's length, waited in the machine's time when no advance ends it.
  const Duration length = deadline - now_;
  DeadlineEntry entry(this, deadline);
  ++waiters_;
  changed_.notify_all();
  changed_.wait_for(lock, length, [&] { return now_ >= deadline; });
  --waiters_;
}

namespace {
// Locks the caller's mutex and the clock's mutex together, so that a
// condition_variable_any waiting on it releases both atomically: neither a
// notification of the caller's condition nor an advance of time can slip in
// between the check and the wait.
struct BothLocks {
  std::unique_lock<std::mutex>& user;
  std::mutex& clock;
  void lock() {
    std::lock(*user.mutex(), clock);
  }
  void unlock() {
    clock.unlock();
    user.mutex()->unlock();
  }
};
}  // namespace

bool VirtualClock::waitUntil(std::unique_lock<std::mutex>& lock, std::condition_variable_any& cv,
                             TimePoint deadline, const std::function<bool()>& pred) {
  // `lock` is held; take the clock's mutex as well.
  mutex_.lock();
  BothLocks both{lock, mutex_};
  waiting_.insert(&cv);
  bool ok = false;
  {
    DeadlineEntry entry(this, deadline);
    ++waiters_;
    changed_.notify_all();
    ok = pred();
    while (!ok && now_ < deadline) {
      cv.wait(both);
      ok = pred();
    }
    --waiters_;
  }
  waiting_.erase(waiting_.find(&cv));
  mutex_.unlock();
  return ok;
}

void VirtualClock::advance(Duration d) {
  std::lock_guard lock(mutex_);
  now_ += d;
  wall_ += std::chrono::duration_cast<WallTime::duration>(d);
  for (auto* cv : waiting_) cv->notify_all();
  changed_.notify_all();
}

void VirtualClock::setWall(WallTime t) {
  std::lock_guard lock(mutex_);
  wall_ = t;
}

// Of the waiters_ threads inside a wait, only those time has not released.
int VirtualClock::waiters() const {
  std::lock_guard lock(mutex_);
  return BlockedAfter(this, now_);
}

bool VirtualClock::awaitWaiters(int n, std::chrono::milliseconds limit) const {
  std::unique_lock lock(mutex_);
  return changed_.wait_for(lock, limit, [&] { return BlockedAfter(this, now_) >= n; });
}

}  // namespace platform
