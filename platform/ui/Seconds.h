// Seconds: converts a duration in seconds (as the platform's interfaces give
// them, a double or a widened float) to the clock's duration, rounded to the
// nearest microsecond, so that 0.35 s is exactly 350 ms and 0.8f / 10 is
// exactly 80 ms.
//
// Thread safety: pure function.
#pragma once

#include <chrono>

#include "platform/core/Clock.h"

namespace platform {

inline Clock::Duration seconds(double s) {
  return std::chrono::duration_cast<Clock::Duration>(
      std::chrono::round<std::chrono::microseconds>(std::chrono::duration<double>(s)));
}

}  // namespace platform
