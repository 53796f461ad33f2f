// Random: the platform's source of random 32-bit numbers (the C library's
// arc4random), with a seam for tests: a scripted source replaces it until
// cleared.
//
// Thread safety: every function may be called from any thread.
#pragma once

#include <cstdint>
#include <functional>

namespace platform {

// A uniformly distributed 32-bit number.
uint32_t random32();
// `source` answers random32() from now on; an empty one restores the
// platform's source.
void setRandomSource(std::function<uint32_t()> source);

}  // namespace platform
