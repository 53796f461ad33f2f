// MainLoop: the main queue. All screen work and every completion that pages
// see runs here, on the one thread that runs the loop (the main thread).
//
// Other threads hand work over with post(). Timers are kept on the loop's
// Clock: with a RealClock the loop waits for them; with a VirtualClock they fire
// only when the test moves time with advance(), in due order.
//
// Thread safety: post() and cancel() may be called from any thread; the run*
// methods and advance() only from the main thread.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

#include "platform/core/Clock.h"

namespace platform {

class VirtualClock;

class MainLoop {
 public:
  using Task = std::function<void()>;
  using TimerId = uint64_t;

  // The calling thread becomes the main thread.
  explicit MainLoop(std::shared_ptr<Clock> clock);
  MainLoop(const MainLoop&) = delete;
  MainLoop& operator=(const MainLoop&) = delete;

  // The process-wide loop; set once at start-up (tests set their own).
  static std::shared_ptr<MainLoop> shared();
  static void setShared(std::shared_ptr<MainLoop> loop);

  const std::shared_ptr<Clock>& clock() const { return clock_; }
  bool isMainThread() const { return std::this_thread::get_id() == mainThread_; }
  // Makes the calling thread the main thread (the app's run loop thread).
  void adoptCurrentThread() { mainThread_ = std::this_thread::get_id(); }

  // Queues a task to run on the main thread after the tasks already queued.
  void post(Task task);
  // Runs `task` after `delay`; with `interval` > 0 it repeats every interval
  // (`delay` + k * `interval`), skipping the turns that came while the loop
  // was busy (a turn that took longer than its interval included): a late
  // turn runs once and the next comes at the first of its turns after that.
  TimerId schedule(Clock::Duration delay, Task task, Clock::Duration interval = {});
  // A cancelled timer never runs again (a running one finishes).
  void cancel(TimerId id);
  size_t pendingTimers() const;

  // Runs queued tasks and due timers until nothing is ready; no waiting.
  // Returns how many ran.
  size_t runUntilIdle();
  // Runs work as it arrives until pred() holds, waiting in real time at most
  // `limit` for work posted from other threads. On a RealClock due timers run
  // too; on a VirtualClock time does not move. Returns pred()'s last value.
  bool runUntil(const std::function<bool()>& pred,
                std::chrono::milliseconds limit = std::chrono::seconds(10));
  // VirtualClock only: moves time forward by d, stopping at each timer's due
  // time to fire it, with the queue run to idle between steps.
  void advance(Clock::Duration d);
  // The app's loop: runs until quit() is called.
  void run();
  void quit();

 private:
  struct Timer {
    Task task;
    Clock::Duration interval;
  };
  bool runOneReady();
  void waitForWork(Clock::TimePoint until);

  std::shared_ptr<Clock> clock_;
  std::shared_ptr<VirtualClock> virtualClock_;
  std::thread::id mainThread_;
  mutable std::mutex mutex_;
  std::condition_variable_any cv_;
  std::deque<Task> queue_;
  // Due time, then creation order, keeps timers in the order they must fire.
  std::map<std::pair<Clock::TimePoint, TimerId>, TimerId> due_;
  std::map<TimerId, Timer> timers_;
  TimerId nextId_ = 1;
  bool quit_ = false;
};

// Cancels its timer when it goes away. Move-only.
class ScopedTimer {
 public:
  ScopedTimer() = default;
  ScopedTimer(std::weak_ptr<MainLoop> loop, MainLoop::TimerId id) : loop_(std::move(loop)), id_(id) {}
  ScopedTimer(ScopedTimer&& o) noexcept : loop_(std::move(o.loop_)), id_(o.id_) { o.id_ = 0; }
  ScopedTimer& operator=(ScopedTimer&& o) noexcept {
    if (this != &o) {
      cancel();
      loop_ = std::move(o.loop_);
      id_ = o.id_;
      o.id_ = 0;
    }
    return *this;
  }
  ~ScopedTimer() { cancel(); }
  void cancel() {
    if (id_ != 0)
      if (auto l = loop_.lock()) l->cancel(id_);
    id_ = 0;
  }
  bool active() const { return id_ != 0; }

 private:
  std::weak_ptr<MainLoop> loop_;
  MainLoop::TimerId id_ = 0;
};

// Shorthands for the shared loop: dispatch to the main queue, now or later.
void runOnMain(MainLoop::Task task);
// Runs `task` at once when called on the main thread, else posts it.
void runOnMainNow(MainLoop::Task task);
MainLoop::TimerId runOnMainAfter(Clock::Duration delay, MainLoop::Task task);

}  // namespace platform
