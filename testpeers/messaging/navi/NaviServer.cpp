#include "testpeers/messaging/navi/NaviServer.h"

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <strings.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>

namespace testpeers {

namespace {

bool SendAll(int fd, const char* data, size_t size) {
  while (size > 0) {
    ssize_t n = ::send(fd, data, size, MSG_NOSIGNAL);
    if (n <= 0) return false;
    data += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

}  // namespace

std::optional<std::string> NaviServer::Request::header(const std::string& name) const {
  for (const auto& [n, v] : headers)
    if (n.size() == name.size() && strncasecmp(n.c_str(), name.c_str(), n.size()) == 0) return v;
  return std::nullopt;
}

NaviServer::NaviServer(uint16_t port) : listener_(16, port) {
  port_ = listener_.port();
  // One connection at a time, served on the accept thread.
  listener_.Start([this](int fd) {
    serve(fd);
    ::close(fd);
  });
}

NaviServer::~NaviServer() {
  {
    std::lock_guard lock(mutex_);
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
    released_ = SIZE_MAX;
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

std::string NaviServer::reply() const {
  std::lock_guard lock(mutex_);
  return replyLocked();
}

std::string NaviServer::replyLocked() const {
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
  return "HTTP/1.1 " + std::to_string(status_) + (status_ == 200 ? " OK" : " Error") +
         "\r\nContent-Type: text/xml\r\nContent-Length: " + std::to_string(body.size()) +
         "\r\nConnection: close\r\n\r\n" + body;
}

void NaviServer::serve(int fd) {
  bool reset;
  {
    std::unique_lock lock(mutex_);
    reset = resetOnAccept_;
    if (reset && hold_) {
      cv_.wait(lock, [&] { return released_ > 0 || stopping_; });
      released_ = 0;
    }
  }
  if (reset) {
    linger hard{1, 0};
    setsockopt(fd, SOL_SOCKET, SO_LINGER, &hard, sizeof hard);
    std::lock_guard lock(mutex_);
    ++connections_;
    cv_.notify_all();
    return;
  }

  // Read the request: the header block, then Content-Length bytes of body.
  std::string data;
  char buffer[4096];
  size_t headerEnd = std::string::npos;
  size_t contentLength = 0;
  while (true) {
    if (!listener_.WaitReadable(fd)) return;
    ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
    if (n <= 0) break;
    data.append(buffer, static_cast<size_t>(n));
    if (headerEnd == std::string::npos) {
      headerEnd = data.find("\r\n\r\n");
      if (headerEnd != std::string::npos) {
        size_t pos = data.find("\r\n") + 2;
        while (pos < headerEnd) {
          size_t eol = data.find("\r\n", pos);
          std::string line = data.substr(pos, eol - pos);
          if (strncasecmp(line.c_str(), "Content-Length:", 15) == 0)
            contentLength = std::strtoul(line.c_str() + 15, nullptr, 10);
          pos = eol + 2;
        }
      }
    }
    if (headerEnd != std::string::npos && data.size() >= headerEnd + 4 + contentLength) break;
  }

  Request request;
  if (headerEnd != std::string::npos) {
    size_t lineEnd = data.find("\r\n");
    std::string first = data.substr(0, lineEnd);
    size_t sp1 = first.find(' ');
    size_t sp2 = first.find(' ', sp1 + 1);
    request.method = first.substr(0, sp1);
    request.target = first.substr(sp1 + 1, sp2 - sp1 - 1);
    size_t pos = lineEnd + 2;
    while (pos < headerEnd) {
      size_t eol = data.find("\r\n", pos);
      std::string line = data.substr(pos, eol - pos);
      size_t colon = line.find(':');
      std::string value = colon == std::string::npos ? "" : line.substr(colon + 1);
      while (!value.empty() && value[0] == ' ') value.erase(0, 1);
      request.headers.emplace_back(line.substr(0, colon), value);
      pos = eol + 2;
    }
    request.body = data.substr(headerEnd + 4);
  }

  std::unique_lock lock(mutex_);
  requests_.push_back(std::move(request));
  ++connections_;
  cv_.notify_all();
  if (closeWithoutReply_) return;
  if (delay_ > platform::Clock::Duration::zero()) {
    auto delay = delay_;
    platform::Clock::shared()->waitFor(lock, cv_, delay, [&] { return stopping_; });
    if (stopping_) return;
  }
  std::string reply = replyLocked();
  std::vector<size_t> cuts = splitAt_;
  bool hold = hold_;
  released_ = 0;
  lock.unlock();

  int one = 1;
  setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  size_t start = 0;
  cuts.push_back(reply.size());
  for (size_t i = 0; i < cuts.size(); ++i) {
    size_t end = std::min(std::max(cuts[i], start), reply.size());
    if (!SendAll(fd, reply.data() + start, end - start)) return;
    start = end;
    lock.lock();
    ++partsWritten_;
    cv_.notify_all();
    if (hold && i + 1 < cuts.size()) cv_.wait(lock, [&] { return released_ > i || stopping_; });
    bool stop = stopping_;
    lock.unlock();
    if (stop) return;
  }
  ::shutdown(fd, SHUT_WR);
}

}  // namespace testpeers
