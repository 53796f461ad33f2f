#include "platform/core/MainLoop.h"

#include <algorithm>
#include <cassert>

namespace platform {

namespace {
std::mutex g_mainLoopMutex;
std::shared_ptr<MainLoop> g_mainLoop;
}  // namespace

MainLoop::MainLoop(std::shared_ptr<Clock> clock)
    : clock_(std::move(clock)),
      virtualClock_(std::dynamic_pointer_cast<VirtualClock>(clock_)),
      mainThread_(std::this_thread::get_id()) {}

std::shared_ptr<MainLoop> MainLoop::shared() {
  std::lock_guard lock(g_mainLoopMutex);
  if (!g_mainLoop) g_mainLoop = std::make_shared<MainLoop>(Clock::shared());
  return g_mainLoop;
}

void MainLoop::setShared(std::shared_ptr<MainLoop> loop) {
  std::lock_guard lock(g_mainLoopMutex);
  g_mainLoop = std::move(loop);
}

void MainLoop::post(Task task) {
  {
    std::lock_guard lock(mutex_);
    queue_.push_back(std::move(task));
  }
  cv_.notify_all();
}

MainLoop::TimerId MainLoop::schedule(Clock::Duration delay, Task task, Clock::Duration interval) {
  auto when = clock_->now() + delay;
  TimerId id;
  {
    std::lock_guard lock(mutex_);
    id = nextId_++;
    timers_[id] = Timer{std::move(task), interval};
    due_[{when, id}] = id;
  }
  cv_.notify_all();
  return id;
}

void MainLoop::cancel(TimerId id) {
  std::lock_guard lock(mutex_);
  timers_.erase(id);
  for (auto it = due_.begin(); it != due_.end(); ++it) {
    if (it->second == id) {
      due_.erase(it);
      break;
    }
  }
}

size_t MainLoop::pendingTimers() const {
  std::lock_guard lock(mutex_);
  return timers_.size();
}

// Runs one queued task, or else one due timer. Returns false when none was ready.
//
// A repeating timer is re-armed once its turn has run, at the first turn of
// its schedule (its first due time plus whole intervals) after the clock's
// time then: the turns it missed, because the loop was busy, the clock jumped
// or the turn itself took longer than its interval, are skipped, never made
// up one after another. So a slow turn cannot keep the loop from the timers
// due behind it.
bool MainLoop::runOneReady() {
  assert(isMainThread());
  Task task;
  TimerId repeating = 0;
  Clock::TimePoint dueAt;
  Clock::Duration interval{};
  {
    std::lock_guard lock(mutex_);
    if (!queue_.empty()) {
      task = std::move(queue_.front());
      queue_.pop_front();
    } else if (!due_.empty() && due_.begin()->first.first <= clock_->now()) {
      auto [key, id] = *due_.begin();
      due_.erase(due_.begin());
      auto it = timers_.find(id);
      if (it == timers_.end()) return true;
      if (it->second.interval > Clock::Duration::zero()) {
        task = it->second.task;  // copy: the timer stays for its next turn
        repeating = id;
        dueAt = key.first;
        interval = it->second.interval;
      } else {
        task = std::move(it->second.task);
        timers_.erase(it);
      }
    } else {
      return false;
    }
  }
  task();
  if (repeating != 0) {
    std::lock_guard lock(mutex_);
    // Cancelled while it ran: it stays cancelled.
    if (timers_.count(repeating) != 0) {
      auto late = std::max(clock_->now() - dueAt, Clock::Duration::zero());
      due_[{dueAt + (late / interval + 1) * interval, repeating}] = repeating;
    }
  }
  return true;
}

size_t MainLoop::runUntilIdle() {
  size_t n = 0;
  while (runOneReady()) ++n;
  return n;
}

void MainLoop::waitForWork(Clock::TimePoint until) {
  std::unique_lock lock(mutex_);
  auto ready = [&] {
    if (!queue_.empty() || quit_) return true;
    return !virtualClock_ && !due_.empty() && due_.begin()->first.first <= clock_->now();
  };
  if (ready()) return;
  auto deadline = until;
  if (!virtualClock_ && !due_.empty()) deadline = std::min(deadline, due_.begin()->first.first);
  // Waiting for other threads' posts is real waiting, whatever the clock.
  cv_.wait_until(lock, std::chrono::steady_clock::now() + (deadline - clock_->now()), ready);
}

bool MainLoop::runUntil(const std::function<bool()>& pred, std::chrono::milliseconds limit) {
  auto realDeadline = std::chrono::steady_clock::now() + limit;
  while (true) {
    runUntilIdle();
    if (pred()) return true;
    auto left = realDeadline - std::chrono::steady_clock::now();
    if (left <= Clock::Duration::zero()) return pred();
    std::unique_lock lock(mutex_);
    auto ready = [&] {
      if (!queue_.empty()) return true;
      return !virtualClock_ && !due_.empty() && due_.begin()->first.first <= clock_->now();
    };
    auto wakeAt = realDeadline;
    if (!virtualClock_ && !due_.empty()) {
      auto untilTimer = due_.begin()->first.first - clock_->now();
      wakeAt = std::min(wakeAt, std::chrono::steady_clock::now() + untilTimer);
    }
    cv_.wait_until(lock, wakeAt, ready);
  }
}

void MainLoop::advance(Clock::Duration d) {
  assert(virtualClock_ && "advance() needs a VirtualClock");
  auto target = clock_->now() + d;
  runUntilIdle();
  while (true) {
    Clock::TimePoint next;
    {
      std::lock_guard lock(mutex_);
      if (due_.empty() || due_.begin()->first.first > target) break;
      next = due_.begin()->first.first;
    }
    if (next > clock_->now()) virtualClock_->advance(next - clock_->now());
    runUntilIdle();
  }
  if (target > clock_->now()) virtualClock_->advance(target - clock_->now());
  runUntilIdle();
}

void MainLoop::run() {
  adoptCurrentThread();
  while (true) {
    runUntilIdle();
    {
      std::lock_guard lock(mutex_);
      if (quit_) {
        quit_ = false;
        return;
      }
    }
    waitForWork(clock_->now() + std::chrono::hours(1));
  }
}

void MainLoop::quit() {
  {
    std::lock_guard lock(mutex_);
    quit_ = true;
  }
  cv_.notify_all();
}

void runOnMain(MainLoop::Task task) { MainLoop::shared()->post(std::move(task)); }

void runOnMainNow(MainLoop::Task task) {
  auto loop = MainLoop::shared();
  if (loop->isMainThread())
    task();
  else
    loop->post(std::move(task));
}

MainLoop::TimerId runOnMainAfter(Clock::Duration delay, MainLoop::Task task) {
  return MainLoop::shared()->schedule(delay, std::move(task));
}

}  // namespace platform
