// NaviServer: a local navigation service for tests.
//
// A real HTTP/1.1 server on 127.0.0.1 with an ephemeral port. It answers
// every request with a navi XML document built from its knobs, and keeps a
// log of what it received (request line, headers, body). Knobs shape the
// reply: status, XML, the reply written in several parts (optionally held
// until the test releases them), a delay on the process-wide Clock, a close
// without any reply, or a reset right after the connection is accepted.
//
// Each connection is served on a thread of its own (at most
// kMaxConnections at once; further clients wait to be accepted), so a
// client that connects and sends nothing, sends its request a byte at a
// time, or stops midway holds up only itself. A request is read whole (the
// head, then Content-Length bytes of body) within the request limit on the
// process-wide Clock, counted from its acceptance (default
// kDefaultRequestLimit); a client that has not sent it by then, or whose
// head or body is over its bound (kMaxHeadBytes, kMaxBodyBytes), is closed
// without a reply and nothing is logged. A client that ends its side early
// is answered what arrived. Each part of a reply that the client does not
// read is given the same limit, then the connection is closed.
//
// Thread safety: every method may be called from any thread.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/core/Clock.h"
#include "testpeers/listener/LoopbackListener.h"

namespace testpeers {

class NaviServer {
 public:
  static constexpr size_t kMaxConnections = 64;
  static constexpr size_t kMaxHeadBytes = 16 * 1024;
  static constexpr size_t kMaxBodyBytes = 64 * 1024;
  // As long as the app waits for its navigation reply.
  static constexpr platform::Clock::Duration kDefaultRequestLimit = std::chrono::seconds(30);

  struct Request {
    std::string method;
    std::string target;
    std::vector<std::pair<std::string, std::string>> headers;  // as sent
    std::string body;
    // The value of the first header named `name` (ASCII case ignored).
    std::optional<std::string> header(const std::string& name) const;
  };

  // On `port` (0: any free one).
  explicit NaviServer(uint16_t port = 0);
  ~NaviServer();
  NaviServer(const NaviServer&) = delete;
  NaviServer& operator=(const NaviServer&) = delete;

  uint16_t port() const { return port_; }
  // "http://127.0.0.1:<port>/navi.xml"
  std::string url() const;

  // The reply's status code (default 200).
  void setStatus(int status);
  // The navi document's elements; an empty text leaves the element out.
  void setNavi(const std::string& server, const std::string& voipServer = "",
               const std::string& uploadServer = "");
  // Replaces the whole body (default: the navi document).
  void setBody(const std::string& body);
  // Replaces the whole reply, status line and headers included.
  void setRawReply(const std::string& reply);
  // Writes the reply in parts cut at these byte offsets.
  void setSplitAt(std::vector<size_t> offsets);
  // With parts: after each part but the last, wait for releaseParts().
  void setHoldBetweenParts(bool hold);
  // Lets every reply held between parts send the rest; and lets one held
  // reset (setResetOnAccept) go ahead: the one waiting or, when none is, the
  // next.
  void releaseParts();
  // Blocks (real time, up to `limit`) until `n` reply parts were written.
  bool awaitPartsWritten(size_t n, std::chrono::milliseconds limit = std::chrono::seconds(10));
  // Waits this long on the process-wide Clock before replying.
  void setDelay(platform::Clock::Duration delay);
  // Reads the request and closes without replying.
  void setCloseWithoutReply(bool on);
  // Resets each connection as soon as it is accepted, before reading (with
  // setHoldBetweenParts: once releaseParts() is called).
  void setResetOnAccept(bool on);
  // The time a client has to send its request, and to take each part of
  // the reply, before its connection is closed (from then on).
  void setRequestLimit(platform::Clock::Duration limit);

  // The requests read whole (or up to an early end of the client's side).
  std::vector<Request> requests() const;
  // Connections answered, closed unanswered by a knob, or reset.
  size_t connectionCount() const;
  bool awaitConnections(size_t n, std::chrono::milliseconds limit = std::chrono::seconds(10));
  // Blocks (real time, up to `limit`) until `n` connections are open at the
  // server at once, each with its request limit running.
  bool awaitOpen(size_t n, std::chrono::milliseconds limit = std::chrono::seconds(10));
  // The reply the server would send now.
  std::string reply() const;

 private:
  // Connection thread: counts the connection open while answer() runs.
  void serve(int fd);
  // Resets, or reads the request (by `accepted` + the request limit) and
  // answers it, as the knobs say.
  void answer(int fd, platform::Clock& clock, platform::Clock::TimePoint accepted);
  // Reads one request from `fd` until `deadline` on `clock`; none when the
  // connection is to be closed unanswered (deadline, bounds, stop).
  std::optional<Request> readRequest(int fd, platform::Clock::TimePoint deadline,
                                     const platform::Clock& clock) const;
  std::string replyLocked() const;

  LoopbackListener listener_;
  uint16_t port_ = 0;

  mutable std::mutex mutex_;
  std::condition_variable_any cv_;
  bool stopping_ = false;
  int status_ = 200;
  std::string naviServer_ = "127.0.0.1:1883";
  std::string voipServer_;
  std::string uploadServer_;
  std::optional<std::string> body_;
  std::optional<std::string> rawReply_;
  std::vector<size_t> splitAt_;
  bool hold_ = false;
  uint64_t releases_ = 0;       // releaseParts() calls so far
  bool resetReleased_ = false;  // a held reset may go (taken by the first)
  size_t partsWritten_ = 0;
  platform::Clock::Duration delay_{};
  bool closeWithoutReply_ = false;
  bool resetOnAccept_ = false;
  platform::Clock::Duration requestLimit_ = kDefaultRequestLimit;
  size_t connections_ = 0;
  size_t open_ = 0;
  std::vector<Request> requests_;
};

}  // namespace testpeers
