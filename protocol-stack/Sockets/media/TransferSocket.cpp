/*
 * Runs a nonblocking IPv4 TCP socket as if it were blocking. Send and receive retry on EINTR; on
 * EAGAIN, or EINPROGRESS for connect, they wait in WaitReady, which polls in short slices and
 * rereads the shared Clock after each. Open() must come first, since it sets the deadline that
 * BeforeDeadline checks before each send and receive call.
 */
#include "protocol-stack/Sockets/media/TransferSocket.h"

#include <errno.h>
#include <fcntl.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <memory>
#include <mutex>

namespace lmnet {

namespace {

// Real-time slice of one poll() while waiting on the Clock's limit.
constexpr int kPollSliceMs = 20;

std::mutex g_observerMutex;
std::shared_ptr<const TransferWaitObserver> g_observer;

// Returns a copy of the shared pointer taken under the lock. The observer is then called without
// holding the lock, and a concurrent SetTransferWaitObserver cannot destroy it mid-call.
std::shared_ptr<const TransferWaitObserver> Observer() {
  std::lock_guard lock(g_observerMutex);
  return g_observer;
}

}  // namespace

void SetTransferWaitObserver(TransferWaitObserver observer) {
  std::lock_guard lock(g_observerMutex);
  g_observer = observer ? std::make_shared<const TransferWaitObserver>(std::move(observer))
                        : nullptr;
}

TransferSocket::~TransferSocket() {
  if (fd_ >= 0) ::close(fd_);
}

int TransferSocket::Open() {
  deadline_ = platform::Clock::shared()->now() + kTransferDeadline;
  fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd_ < 0) return errno;
  // Requests are written in large blocks; the last, short one must not wait
  // for the peer's acknowledgement of the ones before.
  int one = 1;
  setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  return 0;
}

bool TransferSocket::BeforeDeadline() const {
  if (platform::Clock::shared()->now() < deadline_) return true;
  errno = ETIMEDOUT;
  return false;
}

bool TransferSocket::WaitReady(short events) {
  auto clock = platform::Clock::shared();
  // The wait ends at whichever comes first: 60 s from now or the transfer's deadline. For example,
  // with 10 s of the transfer left, it ends after 10 s.
  const auto deadline = std::min(clock->now() + kTransferIdleLimit, deadline_);
  while (true) {
    pollfd p{fd_, events, 0};
    // Short slices let a move of a virtual clock end the wait within about 20 ms of real time,
    // even when no event arrives.
    int n = ::poll(&p, 1, kPollSliceMs);
    if (n > 0) return true;
    if (n < 0 && errno != EINTR) return false;
    auto now = clock->now();
    if (now >= deadline) {
      errno = ETIMEDOUT;
      return false;
    }
    if (auto observer = Observer()) (*observer)(now);
  }
}

int TransferSocket::Connect(in_addr address, uint16_t port) {
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_port = htons(port);
  to.sin_addr = address;
  if (::connect(fd_, reinterpret_cast<sockaddr*>(&to), sizeof to) == 0) return 0;
  if (errno != EINPROGRESS) return errno;
  if (!WaitReady(POLLOUT)) return errno;
  int error = 0;
  socklen_t length = sizeof error;
  // Once a nonblocking connect becomes writable, SO_ERROR holds its outcome: 0 when connected,
  // else the errno of the failure.
  if (getsockopt(fd_, SOL_SOCKET, SO_ERROR, &error, &length) != 0) return errno;
  return error;
}

int TransferSocket::SendAll(const char* data, size_t size) {
  while (size > 0) {
    if (!BeforeDeadline()) return errno;
    ssize_t n = ::send(fd_, data, size, MSG_NOSIGNAL);
    if (n > 0) {
      data += n;
      size -= static_cast<size_t>(n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno == EAGAIN) {
      if (!WaitReady(POLLOUT)) return errno;
      continue;
    }
    return n == 0 ? EPIPE : errno;
  }
  return 0;
}

ssize_t TransferSocket::Receive(char* buffer, size_t size) {
  while (true) {
    if (!BeforeDeadline()) return -1;
    ssize_t n = ::recv(fd_, buffer, size, 0);
    if (n >= 0) return n;
    if (errno == EINTR) continue;
    if (errno != EAGAIN) return -1;
    if (!WaitReady(POLLIN)) return -1;
  }
}

}  // namespace lmnet
