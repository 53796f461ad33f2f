#include "platform/core/Clock.h"

#include <thread>

namespace platform {

namespace {
std::mutex g_sharedMutex;
std::shared_ptr<Clock> g_shared;
}  // namespace

int64_t Clock::wallMillis() const {
  return std::chrono::duration_cast<std::chrono::milliseconds>(wallNow().time_since_epoch())
      .count();
}

std::shared_ptr<Clock> Clock::shared() {
  std::lock_guard lock(g_sharedMutex);
  if (!g_shared) g_shared = std::make_shared<RealClock>();
  return g_shared;
}

void Clock::setShared(std::shared_ptr<Clock> clock) {
  std::lock_guard lock(g_sharedMutex);
  g_shared = std::move(clock);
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
  ++waiters_;
  changed_.notify_all();
  changed_.wait(lock, [&] { return now_ >= deadline; });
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
  ++waiters_;
  changed_.notify_all();
  bool ok = pred();
  while (!ok && now_ < deadline) {
    cv.wait(both);
    ok = pred();
  }
  --waiters_;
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

int VirtualClock::waiters() const {
  std::lock_guard lock(mutex_);
  return waiters_;
}

bool VirtualClock::awaitWaiters(int n, std::chrono::milliseconds limit) const {
  std::unique_lock lock(mutex_);
  return changed_.wait_for(lock, limit, [&] { return waiters_ >= n; });
}

}  // namespace platform
