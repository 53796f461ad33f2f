// SimpleNavHttpPost: the one-shot HTTP POST of navigation, through libcurl
// (platform/net/CurlTransfer.h) on a fresh connection.
//
// The URL ("http://" may be left out) is read with platform::parseUrl; its
// path goes out as written, case kept. The host is resolved with the
// options' resolver (IPv4 or IPv6) unless it is an address. One request goes
// out with the fixed header lines, the caller's extra headers and the form
// body; the reply is read until it is whole: its Content-Length or last
// chunk, the close, or, for a reply that announces neither, the "</navi>"
// end (the connection may stay open). Replies above kMaxNavReplyBytes
// (header and body) are refused. The whole exchange (connecting, sending the
// request, receiving the reply) has one deadline, kNavIoTimeout after it
// starts on the process-wide Clock, however the bytes trickle in, read
// before every wait; a reply not complete by then gives 904.
//
// Thread safety: may run on any thread; it keeps no shared state.
#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <string>

#include "platform/core/Clock.h"
#include "protocol-stack/Sockets/connection/HeaderList.h"
#include "protocol-stack/Sockets/connection/HostResolver.h"

namespace lmnet {

// Failure codes of navigation.
enum NavCode : int {
  kNavOk = 0,
  kNavNotSent = 901,
  kNavConnectFailed = 902,
  kNavNothingReceived = 904,
  kNavBadStatus = 3002,
  kNavNoData = 3003,
  kNavDnsFailed = 3004,
  kNavNoSocket = 3005,
  kNavOutOfMemory = 5001,
};

constexpr std::chrono::seconds kNavIoTimeout{30};
constexpr size_t kMaxNavReplyBytes = 64 * 1024;

// A navigation reply: its status, its text as received (header lines and
// body, what the call signalling prints) and its body alone.
struct NavHttpReply {
  int status = 0;
  std::string text;
  std::string body;
};

struct NavHttpOptions {
  // The request's User-Agent line.
  std::string userAgent = "Lumora";
  // Null: HostResolver::shared().
  std::shared_ptr<HostResolver> resolver;
  // Runs once the connection is up, before the request is sent, with the
  // connection's descriptor (for tests that act between the two).
  std::function<void(int descriptor)> afterConnect;
  // Runs on the calling thread each time a wait for the connection has read
  // the clock, found the limit not yet reached and goes on waiting, with the
  // time read (lets a test know its clock move has been seen).
  std::function<void(platform::Clock::TimePoint now)> stillWaiting;
  // Runs on the calling thread with the whole request text (header and body)
  // once it was sent (the caller prints it, masking its secrets).
  std::function<void(const std::string& request)> requestSent;
};

// `url` with "http://" in front when it names no scheme.
std::string NavUrlWithScheme(const std::string& url);

// Returns 0 with the whole reply in `reply` and the address used in
// `address`; otherwise a NavCode: 3004 unreadable URL or unresolvable host,
// 3005 no transfer handle, 902 connect failed, 901 request not sent, 904 no
// whole reply in time (or none at all), 3002 a reply that is not HTTP, 3003
// reply too large.
int SimpleNavHttpPost(const std::string& url, const std::string& body, CHeaderList& headers,
                      NavHttpReply& reply, std::string& address,
                      const NavHttpOptions& options = {});

}  // namespace lmnet
