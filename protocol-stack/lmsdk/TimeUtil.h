// Millisecond clock and sleep of the messaging client, both on the shared
// platform clock (platform::Clock::shared()), so tests run them on virtual time.
//
// Thread safety: any thread.
#pragma once

#include <cstdint>

namespace lmsdk {

// Wall-clock milliseconds since 1970 (UTC).
int64_t NowMilliseconds();
// Blocks the calling thread for `ms` milliseconds of clock time.
void SleepMilliseconds(int64_t ms);

}  // namespace lmsdk
