// RawReplyPeer: a local HTTP peer that answers every request with the bytes
// a test scripts, written in pieces of a given size, and then either closes
// its side or keeps the connection open until the client closes it. For the
// replies the file store never writes: chunked, without a length, not HTTP.
#pragma once

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <mutex>
#include <string>
#include <vector>

#include "testpeers/listener/LoopbackListener.h"

namespace mediatest {

class RawReplyPeer {
 public:
  RawReplyPeer() {
    listener_.StartThreaded(64, [this](int fd) { serve(fd); });
  }
  ~RawReplyPeer() { listener_.Stop(); }
  RawReplyPeer(const RawReplyPeer&) = delete;
  RawReplyPeer& operator=(const RawReplyPeer&) = delete;

  std::string url(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(listener_.port()) + path;
  }
  // The next replies: `reply` in pieces of `piece` bytes (0: at once); with
  // `hold` the connection stays open once it is out.
  void script(std::string reply, size_t piece, bool hold) {
    std::lock_guard lock(mutex_);
    reply_ = std::move(reply);
    piece_ = piece;
    hold_ = hold;
  }
  // The request heads received, in order.
  std::vector<std::string> requests() const {
    std::lock_guard lock(mutex_);
    return requests_;
  }

 private:
  void serve(int fd) {
    std::string head;
    char buffer[4096];
    while (head.find("\r\n\r\n") == std::string::npos && listener_.WaitReadable(fd)) {
      ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
      if (n <= 0) break;
      head.append(buffer, static_cast<size_t>(n));
    }
    std::string reply;
    size_t piece = 0;
    bool hold = false;
    {
      std::lock_guard lock(mutex_);
      requests_.push_back(head);
      reply = reply_;
      piece = piece_ == 0 ? reply.size() : piece_;
      hold = hold_;
    }
    int one = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    for (size_t at = 0; at < reply.size(); at += piece) {
      const size_t n = std::min(piece, reply.size() - at);
      if (::send(fd, reply.data() + at, n, MSG_NOSIGNAL) != static_cast<ssize_t>(n)) break;
    }
    if (!hold) ::shutdown(fd, SHUT_WR);
    // Until the client closes (or the peer stops).
    while (listener_.WaitReadable(fd) && ::recv(fd, buffer, sizeof buffer, 0) > 0) {
    }
  }

  testpeers::LoopbackListener listener_{16};
  mutable std::mutex mutex_;
  std::vector<std::string> requests_;
  std::string reply_;
  size_t piece_ = 0;
  bool hold_ = false;
};

}  // namespace mediatest
