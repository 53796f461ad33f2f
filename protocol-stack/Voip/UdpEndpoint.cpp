/*
 * Provides the UDP socket of one signalling request and small text checks for addresses and ports.
 * Open binds a nonblocking IPv4 socket, SendTo sends one datagram to a dotted address, and
 * ReceiveFrom waits on both the socket and an eventfd. Close writes to that eventfd, so a thread
 * blocked in ReceiveFrom wakes and returns no datagram while the descriptor stays open.
 */
#include "protocol-stack/Voip/UdpEndpoint.h"

#include <arpa/inet.h>
#include <errno.h>
#include <netinet/in.h>
#include <poll.h>
#include <string.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include "protocol-stack/Voip/Voip.h"

namespace lmvoip {

// The eventfd starts at 0 and is nonblocking, so it reads as readable only after Close has written
// to it.
UdpEndpoint::UdpEndpoint() : closeSignal_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}

UdpEndpoint::~UdpEndpoint() = default;

void UdpEndpoint::Close() {
  // The flag is set before the signal, so a waiter woken by it, or one not yet polling, finds
  // closed_ already true.
  closed_ = true;
  const uint64_t one = 1;
  ssize_t r = ::write(closeSignal_.get(), &one, sizeof one);
  (void)r;  // a signal already raised wakes the wait as well
}

int UdpEndpoint::Open(int port) {
  fd_.reset(::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
  if (!fd_) return kVoipNoSocket;
  int on = 1;
  ::setsockopt(fd_.get(), SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  sockaddr_in local{};
  local.sin_family = AF_INET;
  local.sin_addr.s_addr = htonl(INADDR_ANY);
  local.sin_port = htons(static_cast<uint16_t>(port));
  // With an invalid port, bind is skipped by the short-circuit and errno is set to EINVAL, so the
  // caller reads a meaningful error; the socket stays in fd_.
  if (!IsPort(port) || ::bind(fd_.get(), reinterpret_cast<sockaddr*>(&local), sizeof local) != 0) {
    if (!IsPort(port)) errno = EINVAL;
    return kVoipBindFailed;
  }
  return 0;
}

int UdpEndpoint::SendTo(const std::string& ip, int port, std::string_view datagram) {
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_port = htons(static_cast<uint16_t>(port));
  if (!IsPort(port) || inet_pton(AF_INET, ip.c_str(), &to.sin_addr) != 1) {
    errno = EINVAL;
    return kVoipSendFailed;
  }
  ssize_t n = ::sendto(fd_.get(), datagram.data(), datagram.size(), MSG_NOSIGNAL, reinterpret_cast<sockaddr*>(&to),
                       sizeof to);
  // A short send counts as a failure and the datagram is not sent again.
  if (n <= 0 || static_cast<size_t>(n) != datagram.size()) return kVoipSendFailed;
  return 0;
}

std::optional<std::string> UdpEndpoint::ReceiveFrom(const std::string& ip, int port,
                                                   platform::Clock::TimePoint deadline, std::string& error) {
  in_addr want{};
  inet_pton(AF_INET, ip.c_str(), &want);
  char buffer[kVoipMaxDatagram];
  const auto clock = platform::Clock::shared();
  while (true) {
    pollfd fds[2] = {{fd_.get(), POLLIN, 0}, {closeSignal_.get(), POLLIN, 0}};
    // Once closed, the poll is skipped; ready stays 0 and the error text becomes "socket closed".
    const int ready = closed_ ? 0 : platform::pollUntil(fds, deadline, *clock);
    if (ready <= 0 || fds[1].revents != 0 || closed_) {
      // A poll that returns 0 at the deadline gives the text of ETIMEDOUT.
      error = closed_ ? "socket closed" : SystemErrorText(ready < 0 ? errno : ETIMEDOUT);
      return std::nullopt;
    }
    sockaddr_in from{};
    socklen_t fromLength = sizeof from;
    ssize_t n = ::recvfrom(fd_.get(), buffer, sizeof buffer, 0, reinterpret_cast<sockaddr*>(&from), &fromLength);
    if (n < 0) {
      // The loop polls again with the same deadline, so a spurious wakeup does not extend the
      // wait.
      if (errno == EAGAIN || errno == EINTR) continue;
      error = SystemErrorText(errno);
      return std::nullopt;
    }
    // Only the peer the request went to answers it.
    if (from.sin_family != AF_INET || from.sin_addr.s_addr != want.s_addr ||
        ntohs(from.sin_port) != static_cast<uint16_t>(port))
      continue;
    return std::string(buffer, static_cast<size_t>(n));
  }
}

std::string SystemErrorText(int error) {
  char buffer[128];
  // Only the GNU strerror_r returns a char pointer, which may point into buffer or to static text;
  // either way it is copied into the returned string.
  return strerror_r(error, buffer, sizeof buffer);
}

bool IsDottedIpv4(std::string_view text) {
  int parts = 0;
  size_t i = 0;
  while (true) {
    size_t digits = 0;
    int value = 0;
    // At most four digits are read, so "1234" stops early and is refused as longer than three;
    // leading zeros such as "010" pass.
    while (i < text.size() && text[i] >= '0' && text[i] <= '9' && digits < 4) {
      value = value * 10 + (text[i] - '0');
      ++i;
      ++digits;
    }
    if (digits == 0 || digits > 3 || value > 255) return false;
    ++parts;
    if (i == text.size()) return parts == 4;
    if (text[i] != '.' || parts == 4) return false;
    ++i;
  }
}

std::optional<int> PortOfText(std::string_view text) {
  // At most five digits keeps value below 100000 with no overflow; "0" and "65536" are then
  // refused by IsPort.
  if (text.empty() || text.size() > 5) return std::nullopt;
  int value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + (c - '0');
  }
  if (!IsPort(value)) return std::nullopt;
  return value;
}

}  // namespace lmvoip
