// Waiting in a test for what another thread brings about (a reader thread
// queueing lines, a worker publishing, a thread reaching a callback) when
// that thread signals nothing the test could block on: the condition ends
// the wait, never a count of tries, which a busy machine uses up before the
// other thread is scheduled. Between two asks the waiting thread sleeps, so
// on a shared core it leaves its turns to the thread it waits for.
//
// Time here is the machine's (platform::RealClock): a VirtualClock the test
// holds does not move unless `between` moves it.
//
// Thread safety: runs pred and between on the calling thread only.
#pragma once

#include <chrono>
#include <functional>

#include "platform/core/Clock.h"

namespace lmtest {

// How long a test waits at most for another thread: only a hang reaches it,
// never a slow but working machine.
inline constexpr std::chrono::seconds kWaitLimit{60};

// Asks pred() about every millisecond until it holds or `limit` of real
// time has passed; runs between() (when given) after each ask that found it
// false, before the pause. Returns pred()'s last value.
inline bool waitUntil(const std::function<bool()>& pred, const std::function<void()>& between = {},
                      std::chrono::milliseconds limit = kWaitLimit) {
  platform::RealClock real;
  const auto giveUp = real.now() + limit;
  while (!pred()) {
    if (real.now() >= giveUp) return false;
    if (between) between();
    real.sleepFor(std::chrono::milliseconds(1));
  }
  return true;
}

}  // namespace lmtest
