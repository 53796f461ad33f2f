// Test teardown of clients on virtual time: channel threads that are ending
// may wait on the clock (a reconnection pause), so time is moved on for them
// until every channel thread has ended.
#pragma once

#include <chrono>

#include "platform/core/Clock.h"
#include "protocol-stack/Sockets/connection/Channel.h"

namespace conntest {

// True once every channel thread has ended; gives up after 100 steps of 1 s.
inline bool EndChannelThreads(platform::VirtualClock& clock) {
  for (int i = 0; i < 100; ++i) {
    if (lmnet::WaitForChannelThreads(std::chrono::milliseconds(50))) return true;
    clock.advance(std::chrono::seconds(1));
  }
  return false;
}

}  // namespace conntest
