// Descriptor: the owner of one file descriptor, and the one wait for
// descriptors to become ready before a deadline on a Clock.
//
// Thread safety: a UniqueFd belongs to one thread at a time; pollUntil() may
// run on any thread.
#pragma once

#include <poll.h>

#include <span>

#include "platform/core/Clock.h"

namespace platform {

// Closes its descriptor when it goes (or is given another). Move-only.
class UniqueFd {
 public:
  UniqueFd() = default;
  explicit UniqueFd(int fd) : fd_(fd) {}
  ~UniqueFd() { reset(); }
  UniqueFd(UniqueFd&& other) noexcept : fd_(other.release()) {}
  UniqueFd& operator=(UniqueFd&& other) noexcept {
    if (this != &other) reset(other.release());
    return *this;
  }
  UniqueFd(const UniqueFd&) = delete;
  UniqueFd& operator=(const UniqueFd&) = delete;

  int get() const { return fd_; }
  explicit operator bool() const { return fd_ >= 0; }
  // Hands the descriptor over; this owner holds none after.
  int release() {
    const int fd = fd_;
    fd_ = -1;
    return fd;
  }
  // Closes the held descriptor (if any) and holds `fd`.
  void reset(int fd = -1);

 private:
  int fd_ = -1;
};

// Polls `fds` until one of them reports an event (their revents set; the
// count returned), `clock` reaches `deadline` (0), or poll() fails (-1, errno
// kept; an interrupted poll is repeated). Under a VirtualClock, whose time
// moves without any descriptor seeing it, the clock is read again every 10 ms
// of real time; under any other clock one poll() waits out the time left.
int pollUntil(std::span<pollfd> fds, Clock::TimePoint deadline, const Clock& clock);

}  // namespace platform
