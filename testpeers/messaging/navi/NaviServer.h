// NaviServer: a local navigation service for tests.
//
// A real HTTP/1.1 server on 127.0.0.1 with an ephemeral port, run on its own
// thread. It answers every request (one connection at a time) with a navi XML
// document built from its knobs, and keeps a log of what it received (request
// line, headers, body). Knobs shape the reply: status, XML, the reply written
// in several parts (optionally held until the test releases them), a delay on
// the process-wide Clock, a close without any reply, or a reset right after
// the connection is accepted.
//
// Thread safety: every method may be called from any thread.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/core/Clock.h"
#include "testpeers/listener/LoopbackListener.h"

namespace testpeers {

class NaviServer {
 public:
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

  std::vector<Request> requests() const;
  size_t connectionCount() const;
  bool awaitConnections(size_t n, std::chrono::milliseconds limit = std::chrono::seconds(10));
  // The reply the server would send now.
  std::string reply() const;

 private:
  void serve(int fd);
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
  size_t released_ = 0;
  size_t partsWritten_ = 0;
  platform::Clock::Duration delay_{};
  bool closeWithoutReply_ = false;
  bool resetOnAccept_ = false;
  size_t connections_ = 0;
  std::vector<Request> requests_;
};

}  // namespace testpeers
