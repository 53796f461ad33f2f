/*
 * Binds a loopback socket and a wake pipe in the constructor, then runs Run on one accept thread,
 * handing each connection either straight to onAccept_ or to a thread of its own made by Spawn. In
 * threaded mode, mutex_ guards stopping_, serving_ and finished_, and changed_ is signalled
 * whenever one of them changes. A connection thread moves its own std::thread object from serving_
 * to finished_ when it ends, because it cannot join itself; the accept thread joins those objects
 * before each new Spawn, and Stop joins the rest once serving_ is empty. Each wait polls the wake
 * pipe beside its descriptor, so Stop reaches all of them with a single write.
 */
#include "testpeers/listener/LoopbackListener.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <stdexcept>
#include <system_error>

#include "platform/core/Descriptor.h"

namespace testpeers {

LoopbackListener::LoopbackListener(int backlog, uint16_t port) {
  listenFd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (listenFd_ < 0) throw std::runtime_error("socket");
  int one = 1;
  // SO_REUSEADDR lets a peer started again bind the port it had while old connections on it linger
  // in TIME_WAIT.
  setsockopt(listenFd_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  addr.sin_port = htons(port);
  if (::bind(listenFd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
      ::listen(listenFd_, backlog) != 0) {
    ::close(listenFd_);
    throw std::runtime_error("bind/listen");
  }
  socklen_t len = sizeof addr;
  // Reads back the bound port, which is what port() reports; with `port` 0 it is the one the
  // kernel picked.
  getsockname(listenFd_, reinterpret_cast<sockaddr*>(&addr), &len);
  port_ = ntohs(addr.sin_port);
  if (::pipe2(wakeFds_, O_CLOEXEC) != 0) {
    ::close(listenFd_);
    throw std::runtime_error("pipe");
  }
}

LoopbackListener::~LoopbackListener() {
  // Stop comes first, so no thread is still polling the descriptors closed below.
  Stop();
  ::close(listenFd_);
  ::close(wakeFds_[0]);
  ::close(wakeFds_[1]);
}

void LoopbackListener::Start(std::function<void(int fd)> onAccept) {
  // maxConnections_ stays 0 here, which is how Run tells this mode from the threaded one.
  onAccept_ = std::move(onAccept);
  thread_ = std::thread([this] { Run(); });
}

void LoopbackListener::StartThreaded(size_t maxConnections, std::function<void(int fd)> serve) {
  serve_ = std::move(serve);
  // 0 is raised to 1, since maxConnections_ 0 would make Run take the unthreaded path.
  maxConnections_ = maxConnections == 0 ? 1 : maxConnections;
  thread_ = std::thread([this] { Run(); });
}

void LoopbackListener::Stop() {
  {
    std::lock_guard lock(mutex_);
    // Set under the lock so that AwaitSlot's predicate cannot miss it between its check and its
    // wait.
    stopping_ = true;
  }
  changed_.notify_all();
  char byte = 1;
  (void)!::write(wakeFds_[1], &byte, 1);  // never read: stays readable
  // Skipped when Stop runs on the accept thread itself, since a thread cannot join itself.
  if (thread_.joinable() && thread_.get_id() != std::this_thread::get_id()) thread_.join();
  // No connection thread starts once the accept thread has ended; each one
  // running sees the wake pipe in its next wait.
  std::vector<std::thread> finished;
  {
    std::unique_lock lock(mutex_);
    // Each connection thread erases itself from serving_ and notifies changed_, so this returns
    // once the last of them has moved to finished_.
    changed_.wait(lock, [&] { return serving_.empty(); });
    finished.swap(finished_);
  }
  for (auto& thread : finished) thread.join();
}

LoopbackListener::Wait LoopbackListener::WaitReady(int fd, short events,
                                                   platform::Clock::TimePoint deadline,
                                                   const platform::Clock& clock) const {
  pollfd fds[2] = {{fd, events, 0}, {wakeFds_[0], POLLIN, 0}};
  int n = 0;
  if (deadline == platform::Clock::TimePoint::max()) {
    do {
      n = ::poll(fds, 2, -1);
    } while (n < 0 && errno == EINTR);
  } else {
    n = platform::pollUntil(fds, deadline, clock);
  }
  // The wake pipe wins even when `fd` is ready too, so a stopped listener reports kStopped.
  if (fds[1].revents != 0) return Wait::kStopped;
  // A failed poll is left to the next recv or send to report.
  return n == 0 ? Wait::kDeadline : Wait::kReady;
}

bool LoopbackListener::WaitReadable(int fd) const {
  return WaitReady(fd, POLLIN, platform::Clock::TimePoint::max(), *platform::Clock::shared()) ==
         Wait::kReady;
}

bool LoopbackListener::SendAll(int fd, std::string_view bytes, platform::Clock::TimePoint deadline,
                               const platform::Clock& clock) const {
  while (!bytes.empty()) {
    // MSG_NOSIGNAL turns a closed client into an error instead of SIGPIPE; MSG_DONTWAIT makes a
    // full buffer return EAGAIN, so the wait goes through WaitReady, which honours the deadline
    // and Stop.
    const ssize_t n = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
    if (n > 0) {
      bytes.remove_prefix(static_cast<size_t>(n));
    } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      if (WaitReady(fd, POLLOUT, deadline, clock) != Wait::kReady) return false;
    } else if (n == 0 || errno != EINTR) {
      return false;
    }
  }
  return true;
}

bool LoopbackListener::AwaitSlot() {
  std::unique_lock lock(mutex_);
  // Blocks the accept thread while maxConnections_ clients are being served, leaving the next
  // clients in the backlog.
  changed_.wait(lock, [&] { return stopping_ || serving_.size() < maxConnections_; });
  return !stopping_;
}

void LoopbackListener::JoinFinished() {
  std::vector<std::thread> finished;
  {
    std::lock_guard lock(mutex_);
    finished.swap(finished_);
  }
  for (auto& thread : finished) thread.join();
}

void LoopbackListener::Spawn(int fd) {
  std::lock_guard lock(mutex_);
  const uint64_t id = nextConnection_++;
  try {
    // Started under the lock: its end, which takes the lock, finds it listed.
    serving_[id] = std::thread([this, fd, id] {
      serve_(fd);
      ::close(fd);
      std::lock_guard lock(mutex_);
      auto it = serving_.find(id);
      // The thread cannot join itself, so it hands its own object to finished_ for the accept
      // thread or Stop to join.
      finished_.push_back(std::move(it->second));
      serving_.erase(it);
      changed_.notify_all();
    });
  } catch (const std::system_error&) {
    // No thread to be had now: this client is turned away, the next ones
    // are taken as threads end.
    serving_.erase(id);
    ::close(fd);
  }
}

void LoopbackListener::Run() {
  const bool threaded = maxConnections_ > 0;
  while (!threaded || AwaitSlot()) {
    // False only after Stop, which ends the loop and with it the accept thread.
    if (!WaitReadable(listenFd_)) return;
    const int fd = ::accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
    // A failed accept, such as one for a client already gone, does not end the loop.
    if (fd < 0) continue;
    if (!threaded) {
      onAccept_(fd);
      continue;
    }
    // Joins the threads that have ended before starting another, so finished_ holds only threads
    // that ended since the last connection.
    JoinFinished();
    Spawn(fd);
  }
}

}  // namespace testpeers
