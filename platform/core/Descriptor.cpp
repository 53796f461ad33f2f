/*
 * Owns one descriptor and waits on descriptors against a Clock's deadline instead of poll's own
 * timer.
 */
#include "platform/core/Descriptor.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>

namespace platform {

namespace {

// Real time between two readings of a virtual clock.
constexpr long long kVirtualSliceMs = 10;

}  // namespace

void UniqueFd::reset(int fd) {
  // Resetting to the descriptor already held keeps it open.
  if (fd_ >= 0 && fd_ != fd) ::close(fd_);
  fd_ = fd;
}

int pollUntil(std::span<pollfd> fds, Clock::TimePoint deadline, const Clock& clock) {
  const bool virtualTime = dynamic_cast<const VirtualClock*>(&clock) != nullptr;
  for (;;) {
    const auto now = clock.now();
    // Rounding up means 0.4 ms left waits 1 ms rather than spinning on zero-timeout polls.
    const long long left = now < deadline ? std::chrono::ceil<std::chrono::milliseconds>(deadline - now).count() : 0;
    // The clamp keeps the value within poll's int timeout.
    const int wait = static_cast<int>(std::min(virtualTime ? std::min(left, kVirtualSliceMs) : left,
                                               static_cast<long long>(INT_MAX)));
    const int n = ::poll(fds.data(), fds.size(), wait);
    if (n > 0) return n;
    if (n < 0 && errno != EINTR) return -1;
    // A timeout before the deadline loops again; with left at 0, one non-blocking poll ends it.
    if (n == 0 && (left == 0 || clock.now() >= deadline)) return 0;
  }
}

}  // namespace platform
