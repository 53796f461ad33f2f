// UdpEndpoint: the UDP socket of one signalling request (internal to the call
// signalling).
//
// Owns its descriptor (closed when the endpoint goes). Close() only marks the
// endpoint closed and wakes a thread waiting in ReceiveFrom(), which gives up
// at once; the descriptor stays open under it, so nothing can reuse it.
//
// Thread safety: Close() and closed() may be called from any thread; the
// other operations belong to the operation thread that opened it.
#pragma once

#include <atomic>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/core/Clock.h"
#include "platform/core/Descriptor.h"

namespace lmvoip {

class UdpEndpoint {
 public:
  UdpEndpoint();
  ~UdpEndpoint();
  UdpEndpoint(const UdpEndpoint&) = delete;
  UdpEndpoint& operator=(const UdpEndpoint&) = delete;

  // A socket with address reuse, bound to any local address and `port`.
  // 0, or kVoipNoSocket / kVoipBindFailed with errno kept.
  int Open(int port);
  // Sends the whole datagram once: 0 or kVoipSendFailed.
  int SendTo(const std::string& ip, int port, std::string_view datagram);
  // Waits until `deadline` on the shared Clock for one datagram from exactly
  // `ip`:`port` (others are read and dropped). The datagram, or none with
  // `error` set to the reason's text.
  std::optional<std::string> ReceiveFrom(const std::string& ip, int port, platform::Clock::TimePoint deadline,
                                         std::string& error);

  void Close();
  bool closed() const { return closed_; }

 private:
  platform::UniqueFd fd_;
  // Readable once Close() was called (an eventfd).
  platform::UniqueFd closeSignal_;
  std::atomic<bool> closed_{false};
};

// The system's text of the error number (thread-safe).
std::string SystemErrorText(int error);

// True for a dotted IPv4 text of four decimal numbers 0..255.
bool IsDottedIpv4(std::string_view text);
// The port of a decimal text holding 1..65535 and nothing else, or none.
std::optional<int> PortOfText(std::string_view text);
inline bool IsPort(int port) { return port >= 1 && port <= 65535; }

}  // namespace lmvoip
