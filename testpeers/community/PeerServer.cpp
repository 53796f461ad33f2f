#include "testpeers/community/PeerServer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <functional>
#include <list>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "platform/core/Descriptor.h"

namespace testpeers {

// What the server and the task queues the library makes of it share: the
// connections being served, and whether the server stops.
struct PeerServer::Connections {
  std::mutex mutex;
  std::condition_variable_any ended;  // a connection's thread ended, or stopping
  bool stopping = false;
  size_t running = 0;  // threads started and not ended
  std::set<int> open;  // sockets being served
};

// The library's task queue for a PeerServer: each task (one accepted
// connection) on a new thread, at most `limit` at once; enqueue() blocks
// the accept loop while that many run. Threads that ended are joined as
// new ones come; shutdown() joins the rest.
class PeerServer::ConnectionThreads final : public httplib::TaskQueue {
 public:
  ConnectionThreads(std::shared_ptr<Connections> connections, size_t limit)
      : connections_(std::move(connections)), limit_(limit) {}
  ~ConnectionThreads() override { shutdown(); }

  void enqueue(std::function<void()> fn) override {
    Connections& c = *connections_;
    std::unique_lock lock(c.mutex);
    c.ended.wait(lock, [&] { return c.running < limit_ || c.stopping; });
    if (c.stopping) {
      // The task only closes its connection now: no thread for that.
      lock.unlock();
      fn();
      return;
    }
    for (auto it = workers_.begin(); it != workers_.end();) {
      if (it->done) {
        it->thread.join();
        it = workers_.erase(it);
      } else {
        ++it;
      }
    }
    ++c.running;
    Worker& worker = workers_.emplace_back();
    // The worker's entry is written under the lock the thread takes to
    // mark it done, so it is whole before the thread can touch it.
    worker.thread = std::thread([&c, &worker, fn = std::move(fn)] {
      fn();
      {
        std::lock_guard done(c.mutex);
        worker.done = true;
        --c.running;
      }
      c.ended.notify_all();
    });
  }

  void shutdown() override {
    std::list<Worker> all;
    {
      std::lock_guard lock(connections_->mutex);
      all.swap(workers_);  // the nodes move, so each thread's entry stays where it is
    }
    for (Worker& worker : all) worker.thread.join();
  }

 private:
  struct Worker {
    std::thread thread;
    bool done = false;  // under Connections::mutex
  };
  const std::shared_ptr<Connections> connections_;
  const size_t limit_;
  std::list<Worker> workers_;  // under Connections::mutex
};

namespace {

using platform::Clock;

// One connection as the library reads and writes it, every wait bounded by
// the deadline of the leg under way (PeerServer.h): the request being read,
// the reply being written, or the silence between two requests. Once a
// deadline passes the stream is spent: every later call fails.
class ClientStream final : public httplib::Stream {
 public:
  ClientStream(int fd, const Clock& clock, const PeerServer::Limits& limits)
      : fd_(fd), clock_(clock), limits_(limits), deadline_(clock.now() + limits.requestTime) {}

  // Waits for the next request's first byte: the first request's within
  // the request time from the connection, a later one's within the idle
  // time. False when none came (the stream is then spent) or the client
  // closed.
  bool beginRequest(bool first) {
    writing_ = false;
    if (spent_) return false;
    if (begin_ < end_) {
      deadline_ = clock_.now() + limits_.requestTime;
      return true;
    }
    if (!first) deadline_ = clock_.now() + limits_.idleTime;
    if (fill() <= 0) return false;
    if (!first) deadline_ = clock_.now() + limits_.requestTime;
    return true;
  }

  bool is_readable() const override { return !spent_ && (begin_ < end_ || await(POLLIN)); }
  bool is_writable() const override {
    startWriting();
    return !spent_ && await(POLLOUT);
  }

  ssize_t read(char* ptr, size_t size) override {
    if (spent_) return -1;
    if (writing_) {
      // An interim reply went out ("100 Continue"): the body comes next.
      writing_ = false;
      deadline_ = clock_.now() + limits_.requestTime;
    }
    if (begin_ == end_) {
      const ssize_t got = fill();
      if (got <= 0) return got;
    }
    const size_t n = std::min(size, end_ - begin_);
    std::memcpy(ptr, buffer_.data() + begin_, n);
    begin_ += n;
    return static_cast<ssize_t>(n);
  }

  ssize_t write(const char* ptr, size_t size) override {
    startWriting();
    for (size_t sent = 0; sent < size;) {
      if (spent_) return -1;
      const ssize_t n = ::send(fd_, ptr + sent, size - sent, MSG_DONTWAIT | MSG_NOSIGNAL);
      if (n > 0) {
        sent += static_cast<size_t>(n);
      } else if (n < 0 && errno == EINTR) {
        continue;
      } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
        if (!await(POLLOUT)) return -1;
      } else {
        return -1;
      }
    }
    return static_cast<ssize_t>(size);
  }

  void get_remote_ip_and_port(std::string& ip, int& port) const override {
    sockaddr_storage address{};
    socklen_t length = sizeof address;
    if (::getpeername(fd_, reinterpret_cast<sockaddr*>(&address), &length) == 0)
      describe(address, ip, port);
  }
  void get_local_ip_and_port(std::string& ip, int& port) const override {
    sockaddr_storage address{};
    socklen_t length = sizeof address;
    if (::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length) == 0)
      describe(address, ip, port);
  }
  socket_t socket() const override { return fd_; }

 private:
  // The reply's first byte starts its leg of time.
  void startWriting() const {
    if (writing_) return;
    writing_ = true;
    deadline_ = clock_.now() + limits_.requestTime;
  }

  // Waits until the socket is ready for `events` (or closed, or failed:
  // the next call says which); false, the stream then spent, when the
  // deadline passed first.
  bool await(short events) const {
    pollfd ready{fd_, events, 0};
    if (platform::pollUntil({&ready, 1}, deadline_, clock_) > 0) return true;
    spent_ = true;
    return false;
  }

  // Reads what the client sent into the empty buffer: the count, 0 when it
  // closed, -1 when the deadline passed or the read failed.
  ssize_t fill() {
    begin_ = end_ = 0;
    for (;;) {
      const ssize_t n = ::recv(fd_, buffer_.data(), buffer_.size(), MSG_DONTWAIT);
      if (n >= 0) {
        end_ = static_cast<size_t>(n);
        return n;
      }
      if (errno == EINTR) continue;
      if ((errno != EAGAIN && errno != EWOULDBLOCK) || !await(POLLIN)) return -1;
    }
  }

  static void describe(const sockaddr_storage& address, std::string& ip, int& port) {
    char text[INET6_ADDRSTRLEN] = {};
    if (address.ss_family == AF_INET) {
      const auto& v4 = reinterpret_cast<const sockaddr_in&>(address);
      ::inet_ntop(AF_INET, &v4.sin_addr, text, sizeof text);
      port = ntohs(v4.sin_port);
    } else if (address.ss_family == AF_INET6) {
      const auto& v6 = reinterpret_cast<const sockaddr_in6&>(address);
      ::inet_ntop(AF_INET6, &v6.sin6_addr, text, sizeof text);
      port = ntohs(v6.sin6_port);
    }
    ip = text;
  }

  const int fd_;
  const Clock& clock_;
  const PeerServer::Limits& limits_;
  mutable Clock::TimePoint deadline_;
  mutable bool writing_ = false;
  mutable bool spent_ = false;
  std::vector<char> buffer_ = std::vector<char>(16 * 1024);
  size_t begin_ = 0;  // unread bytes of buffer_: [begin_, end_)
  size_t end_ = 0;
};

}  // namespace

PeerServer::PeerServer(std::shared_ptr<platform::Clock> clock, Limits limits)
    : clock_(std::move(clock)), limits_(limits), connections_(std::make_shared<Connections>()) {
  // The library owns the queue it asks for (and deletes it once it stops
  // listening); the connections it serves are shared with the server.
  new_task_queue = [connections = connections_, limit = limits_.connections] {
    return new ConnectionThreads(connections, limit);
  };
  // What the replies announce ("Keep-Alive: timeout=5, max=100").
  set_keep_alive_max_count(limits_.requestsPerConnection);
  set_keep_alive_timeout(
      std::chrono::duration_cast<std::chrono::seconds>(limits_.idleTime).count());
}

PeerServer::~PeerServer() = default;

void PeerServer::stopServing() {
  {
    std::lock_guard lock(connections_->mutex);
    connections_->stopping = true;
    for (int fd : connections_->open) ::shutdown(fd, SHUT_RDWR);
  }
  connections_->ended.notify_all();
  stop();
}

bool PeerServer::process_and_close_socket(socket_t sock) {
  const platform::UniqueFd connection(sock);
  {
    std::lock_guard lock(connections_->mutex);
    if (connections_->stopping) return false;
    connections_->open.insert(sock);
  }
  ClientStream stream(sock, *clock_, limits_);
  bool answered = false;
  for (size_t n = 1; n <= limits_.requestsPerConnection && stream.beginRequest(n == 1); ++n) {
    bool closed = false;
    answered = process_request(stream, n == limits_.requestsPerConnection, closed, nullptr);
    if (!answered || closed) break;
  }
  {
    // Out of the set before it is closed: stopServing() never shuts down
    // a number the system has handed to another file.
    std::lock_guard lock(connections_->mutex);
    connections_->open.erase(sock);
  }
  ::shutdown(sock, SHUT_RDWR);
  return answered;
}

}  // namespace testpeers
