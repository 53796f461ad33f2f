/*
 * Both calls go through the shared platform clock; a zero or negative sleep returns at once.
 */
#include "protocol-stack/lmsdk/TimeUtil.h"

#include "platform/core/Clock.h"

namespace lmsdk {

int64_t NowMilliseconds() { return platform::Clock::shared()->wallMillis(); }

void SleepMilliseconds(int64_t ms) {
  if (ms <= 0) return;
  platform::Clock::shared()->sleepFor(std::chrono::milliseconds(ms));
}

}  // namespace lmsdk
