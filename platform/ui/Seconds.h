// Seconds: converts a duration in seconds (as the platform's interfaces give
// them, a double) to the clock's duration, rounded to the nearest tick so
// that 0.35 s is exactly 350 ms.
//
// Thread safety: pure function.
#pragma once

#include <chrono>

#include "platform/core/Clock.h"

namespace platform {

inline Clock::Duration seconds(double s) {
  return std::chrono::round<Clock::Duration>(std::chrono::duration<double>(s));
}

}  // namespace platform
