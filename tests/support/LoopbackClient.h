// Client ends of TCP connections to servers on 127.0.0.1, for tests that
// speak to a peer byte by byte rather than through the app's clients.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <cstdint>
#include <string_view>

#include "platform/core/Descriptor.h"

namespace lmtest {

// A connection to 127.0.0.1:`port`; an empty descriptor when it is refused.
inline platform::UniqueFd ConnectToLoopback(uint16_t port) {
  platform::UniqueFd fd(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  addr.sin_port = htons(port);
  if (::connect(fd.get(), reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) fd.reset();
  return fd;
}

// Sends all of `bytes`, `chunk` bytes per send at most (0: as many as the
// socket takes). False once the peer stopped taking them or closed.
inline bool SendWhole(int fd, std::string_view bytes, size_t chunk = 0) {
  while (!bytes.empty()) {
    const size_t size = chunk == 0 || chunk > bytes.size() ? bytes.size() : chunk;
    const ssize_t n = ::send(fd, bytes.data(), size, MSG_NOSIGNAL);
    if (n <= 0) return false;
    bytes.remove_prefix(static_cast<size_t>(n));
  }
  return true;
}

}  // namespace lmtest
