// Windowed send loops for the messaging benchmarks: at most `window` sends
// wait for their acknowledgement at once; the loop measures from the first
// send to the last acknowledgement on the machine's real clock. Every loop
// (KMTP raw, client with store, MQTT) runs through the same Window, so their
// rates compare like with like.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <functional>
#include <mutex>

#include "bench/BenchMode.h"

namespace benchsupport {

inline const int kMessages = benchmode::Size(100000, 200);
inline constexpr int kWindow = 100;
inline constexpr int kPayloadBytes = 64;

class Window {
 public:
  explicit Window(int size) : size_(size) {}
  // Blocks until a send may start, then counts it in flight.
  void Acquire() {
    std::unique_lock lock(mutex_);
    if (inFlight_ >= size_) {
      ++waiting_;
      slotFree_.wait(lock, [&] { return inFlight_ < size_; });
      --waiting_;
    }
    ++inFlight_;
  }
  // One acknowledgement (any thread). It frees one slot, so it wakes one
  // sender: waking every waiting sender for each acknowledgement would bill
  // the loops with several senders for wake-ups the code measured never makes.
  void Done(bool ok) {
    std::lock_guard lock(mutex_);
    --inFlight_;
    ++done_;
    if (!ok) ++failed_;
    if (waiting_ > 0) slotFree_.notify_one();
    if (done_ == target_) allDone_.notify_all();
  }
  // Waits (real time, bounded) until `n` sends were acknowledged.
  bool AwaitDone(int n, std::chrono::seconds limit) {
    std::unique_lock lock(mutex_);
    target_ = n;
    return allDone_.wait_for(lock, limit, [&] { return done_ >= n; });
  }
  int Failed() {
    std::lock_guard lock(mutex_);
    return failed_;
  }

 private:
  const int size_;
  std::mutex mutex_;
  std::condition_variable slotFree_;
  std::condition_variable allDone_;
  int inFlight_ = 0;
  int done_ = 0;
  int failed_ = 0;
  int target_ = -1;
  int waiting_ = 0;  // senders blocked in Acquire (several may be)
};

// Runs `send(i, window)` for i in [0, count) under the window; returns the
// acknowledged rate in messages per second, or -1 when an acknowledgement
// failed or did not come.
inline double RunWindowed(const char* name, int count, int window,
                          const std::function<void(int, Window&)>& send) {
  Window w(window);
  auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < count; ++i) {
    w.Acquire();
    send(i, w);
  }
  if (!w.AwaitDone(count, std::chrono::seconds(300)) || w.Failed() != 0) {
    std::fprintf(stderr, "bench %s: not every send was acknowledged (%d failed)\n", name,
                 w.Failed());
    return -1;
  }
  double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  return count / seconds;
}

}  // namespace benchsupport
