/*
 * Serves one HTTP request on each accepted loopback connection and answers it as the test's knobs
 * say. The listener runs serve() on a thread per connection. serve() counts the connection open
 * and calls answer(), which either resets the socket, or reads the request through readRequest()
 * (with ParseHead splitting its head), logs it and writes replyLocked()'s text in parts. Every
 * knob, counter and log sits under mutex_. cv_ wakes both the test's await methods and connection
 * threads waiting on a hold or a delay. The destructor sets stopping_ and notifies before stopping
 * the listener, so held threads return.
 */
#include "testpeers/messaging/navi/NaviServer.h"

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <strings.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <string_view>

namespace testpeers {

namespace {

// One request's head: its request line and header lines, as sent.
void ParseHead(std::string_view head, NaviServer::Request& request) {
  // The method is the text before the first space and the target the text between the first and
  // second spaces: for "GET /navi.xml HTTP/1.1", sp1 is 3 and sp2 is 13, so the target is
  // substr(4, 9), "/navi.xml".
  size_t lineEnd = head.find("\r\n");
  std::string_view first = head.substr(0, lineEnd);
  size_t sp1 = first.find(' ');
  size_t sp2 = first.find(' ', sp1 + 1);
  request.method = std::string(first.substr(0, sp1));
  request.target = std::string(first.substr(sp1 + 1, sp2 - sp1 - 1));
  // Header lines start after the first CRLF; a head with no CRLF has no headers.
  size_t pos = lineEnd == std::string_view::npos ? head.size() : lineEnd + 2;
  while (pos < head.size()) {
    // The head is cut before the blank line, so its last header line has no CRLF and ends at
    // head.size().
    size_t eol = std::min(head.find("\r\n", pos), head.size());
    std::string_view line = head.substr(pos, eol - pos);
    size_t colon = line.find(':');
    // A line without a colon keeps the whole line as its name (substr(0, npos)) with an empty
    // value; only leading spaces are stripped, not trailing ones.
    std::string_view value = colon == std::string_view::npos ? "" : line.substr(colon + 1);
    while (!value.empty() && value[0] == ' ') value.remove_prefix(1);
    request.headers.emplace_back(std::string(line.substr(0, colon)), std::string(value));
    pos = eol + 2;
  }
}

}  // namespace

// First match wins, and names of unequal length never match, so "content-length" matches
// "Content-Length".
std::optional<std::string> NaviServer::Request::header(const std::string& name) const {
  for (const auto& [n, v] : headers)
    if (n.size() == name.size() && strncasecmp(n.c_str(), name.c_str(), n.size()) == 0) return v;
  return std::nullopt;
}

NaviServer::NaviServer(uint16_t port) : listener_(16, port) {
  // Read back from the listener, so a port of 0 reports the ephemeral port actually bound.
  port_ = listener_.port();
  listener_.StartThreaded(kMaxConnections, [this](int fd) { serve(fd); });
}

NaviServer::~NaviServer() {
  {
    std::lock_guard lock(mutex_);
    // Set under the lock so a thread between its predicate check and its wait cannot miss the
    // wake-up.
    stopping_ = true;
  }
  cv_.notify_all();
  listener_.Stop();
}

std::string NaviServer::url() const {
  return "http://127.0.0.1:" + std::to_string(port_) + "/navi.xml";
}

void NaviServer::setStatus(int status) {
  std::lock_guard lock(mutex_);
  status_ = status;
}

void NaviServer::setNavi(const std::string& server, const std::string& voipServer,
                         const std::string& uploadServer) {
  std::lock_guard lock(mutex_);
  naviServer_ = server;
  voipServer_ = voipServer;
  uploadServer_ = uploadServer;
}

void NaviServer::setBody(const std::string& body) {
  std::lock_guard lock(mutex_);
  body_ = body;
}

void NaviServer::setRawReply(const std::string& reply) {
  std::lock_guard lock(mutex_);
  rawReply_ = reply;
}

void NaviServer::setSplitAt(std::vector<size_t> offsets) {
  std::lock_guard lock(mutex_);
  splitAt_ = std::move(offsets);
}

void NaviServer::setHoldBetweenParts(bool hold) {
  std::lock_guard lock(mutex_);
  hold_ = hold;
}

void NaviServer::releaseParts() {
  {
    std::lock_guard lock(mutex_);
    ++releases_;
    // A single flag, so several releases before any reset waits still let only one reset through.
    resetReleased_ = true;
  }
  cv_.notify_all();
}

bool NaviServer::awaitPartsWritten(size_t n, std::chrono::milliseconds limit) {
  std::unique_lock lock(mutex_);
  return cv_.wait_for(lock, limit, [&] { return partsWritten_ >= n; });
}

void NaviServer::setDelay(platform::Clock::Duration delay) {
  std::lock_guard lock(mutex_);
  delay_ = delay;
}

void NaviServer::setCloseWithoutReply(bool on) {
  std::lock_guard lock(mutex_);
  closeWithoutReply_ = on;
}

void NaviServer::setResetOnAccept(bool on) {
  std::lock_guard lock(mutex_);
  resetOnAccept_ = on;
}

void NaviServer::setRequestLimit(platform::Clock::Duration limit) {
  std::lock_guard lock(mutex_);
  requestLimit_ = limit;
}

std::vector<NaviServer::Request> NaviServer::requests() const {
  std::lock_guard lock(mutex_);
  return requests_;
}

size_t NaviServer::connectionCount() const {
  std::lock_guard lock(mutex_);
  return connections_;
}

bool NaviServer::awaitConnections(size_t n, std::chrono::milliseconds limit) {
  std::unique_lock lock(mutex_);
  return cv_.wait_for(lock, limit, [&] { return connections_ >= n; });
}

bool NaviServer::awaitOpen(size_t n, std::chrono::milliseconds limit) {
  std::unique_lock lock(mutex_);
  return cv_.wait_for(lock, limit, [&] { return open_ >= n; });
}

std::string NaviServer::reply() const {
  std::lock_guard lock(mutex_);
  return replyLocked();
}

std::string NaviServer::replyLocked() const {
  // A raw reply wins over a set body, which wins over the generated navi document.
  if (rawReply_) return *rawReply_;
  std::string body;
  if (body_) {
    body = *body_;
  } else {
    body = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<navi>\n";
    if (!naviServer_.empty()) body += "  <server>" + naviServer_ + "</server>\n";
    if (!voipServer_.empty()) body += "  <voipServer>" + voipServer_ + "</voipServer>\n";
    if (!uploadServer_.empty()) body += "  <uploadServer>" + uploadServer_ + "</uploadServer>\n";
    body += "</navi>\n";
  }
  // Any status other than 200 gets the reason " Error".
  return "HTTP/1.1 " + std::to_string(status_) + (status_ == 200 ? " OK" : " Error") +
         "\r\nContent-Type: text/xml\r\nContent-Length: " + std::to_string(body.size()) +
         "\r\nConnection: close\r\n\r\n" + body;
}

std::optional<NaviServer::Request> NaviServer::readRequest(int fd,
                                                           platform::Clock::TimePoint deadline,
                                                           const platform::Clock& clock) const {
  // The head, then Content-Length bytes of body; never more than their
  // bounds are held.
  Request request;
  std::string data;
  char buffer[4096];
  size_t headEnd = std::string::npos;
  size_t contentLength = 0;
  while (headEnd == std::string::npos || data.size() < headEnd + 4 + contentLength) {
    if (listener_.WaitReady(fd, POLLIN, deadline, clock) != LoopbackListener::Wait::kReady)
      return std::nullopt;
    // Bounds each recv so data never exceeds kMaxHeadBytes + 4 before the head ends, nor head plus
    // body after. For example, with the head ending at 100, Content-Length 10 and 105 bytes held,
    // room is 9.
    const size_t room = headEnd == std::string::npos ? kMaxHeadBytes + 4 - data.size()
                                                      : headEnd + 4 + contentLength - data.size();
    const ssize_t n = ::recv(fd, buffer, std::min(sizeof buffer, room), 0);
    // If the head never completed, the request comes back with empty fields and is still logged.
    if (n <= 0) break;  // the client's side ended: what arrived is the request
    data.append(buffer, static_cast<size_t>(n));
    if (headEnd != std::string::npos) continue;
    headEnd = data.find("\r\n\r\n");
    if (headEnd == std::string::npos) {
      if (data.size() >= kMaxHeadBytes + 4) return std::nullopt;
      continue;
    }
    ParseHead(std::string_view(data).substr(0, headEnd), request);
    if (auto length = request.header("Content-Length")) {
      // A value that is not a number gives 0, so no body is read.
      contentLength = std::strtoul(length->c_str(), nullptr, 10);
      if (contentLength > kMaxBodyBytes) return std::nullopt;
    }
  }
  // Bytes past the body are not the request's.
  if (headEnd != std::string::npos) request.body = data.substr(headEnd + 4, contentLength);
  return request;
}

void NaviServer::serve(int fd) {
  const auto clock = platform::Clock::shared();
  // The request limit runs from here; a test that saw the connection open
  // may move the clock.
  const auto accepted = clock->now();
  {
    std::lock_guard lock(mutex_);
    ++open_;
  }
  cv_.notify_all();
  answer(fd, *clock, accepted);
  // open_ falls without a notify; the await methods only wait for counts to rise.
  std::lock_guard lock(mutex_);
  --open_;
}

void NaviServer::answer(int fd, platform::Clock& clock, platform::Clock::TimePoint accepted) {
  bool reset;
  platform::Clock::Duration limit;
  {
    std::unique_lock lock(mutex_);
    limit = requestLimit_;
    reset = resetOnAccept_;
    if (reset && hold_) {
      cv_.wait(lock, [&] { return resetReleased_ || stopping_; });
      // Consumed here, so one releaseParts() lets exactly one held reset go ahead.
      resetReleased_ = false;
    }
  }
  if (reset) {
    // Linger on with a zero timeout makes the close send an RST instead of a FIN.
    linger hard{1, 0};
    setsockopt(fd, SOL_SOCKET, SO_LINGER, &hard, sizeof hard);
    std::lock_guard lock(mutex_);
    ++connections_;
    cv_.notify_all();
    return;
  }

  std::optional<Request> request = readRequest(fd, accepted + limit, clock);
  // An unread request is neither logged nor counted in connectionCount().
  if (!request) return;

  std::unique_lock lock(mutex_);
  requests_.push_back(std::move(*request));
  ++connections_;
  cv_.notify_all();
  if (closeWithoutReply_) return;
  if (delay_ > platform::Clock::Duration::zero()) {
    auto delay = delay_;
    // The delay runs on the shared clock and ends early when the server stops.
    clock.waitFor(lock, cv_, delay, [&] { return stopping_; });
    if (stopping_) return;
  }
  // These knobs are copied under the lock, so changes made while the parts are written do not
  // affect this reply.
  std::string reply = replyLocked();
  std::vector<size_t> cuts = splitAt_;
  bool hold = hold_;
  // Only a releaseParts() after this snapshot moves releases_ past it.
  const uint64_t releases = releases_;  // a later releaseParts() lets this reply go on
  limit = requestLimit_;
  lock.unlock();

  int one = 1;
  // Disables Nagle so each part leaves promptly instead of being merged with the next.
  setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  size_t start = 0;
  // The final cut makes the last part run to the end of the reply.
  cuts.push_back(reply.size());
  for (size_t i = 0; i < cuts.size(); ++i) {
    // Cuts are clamped to [start, size]. With a 200-byte reply and cuts {50, 30, 500}, the parts
    // are [0,50), an empty one at 50, [50,200), and an empty one at 200; each is counted in
    // partsWritten_.
    size_t end = std::min(std::max(cuts[i], start), reply.size());
    const std::string_view part = std::string_view(reply).substr(start, end - start);
    // Each part gets its own limit, counted from the moment it starts.
    if (!listener_.SendAll(fd, part, clock.now() + limit, clock)) return;
    start = end;
    lock.lock();
    ++partsWritten_;
    cv_.notify_all();
    if (hold && i + 1 < cuts.size())
      cv_.wait(lock, [&] { return releases_ != releases || stopping_; });
    bool stop = stopping_;
    lock.unlock();
    if (stop) return;
  }
  ::shutdown(fd, SHUT_WR);
}

}  // namespace testpeers
