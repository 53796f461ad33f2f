// LoopbackListener: the listening half of the local HTTP peers (navigation,
// file store). It listens on 127.0.0.1 (an ephemeral port unless one is
// given, so that a peer started again comes back on its address) and runs an
// accept loop on a thread of its own that hands each accepted connection to
// the peer; Stop() ends the loop and wakes every wait of WaitReady /
// WaitReadable / SendAll, through one wake pipe that stays readable once
// written.
//
// A peer either takes each connection on the accept thread itself (Start:
// one at a time, the peer decides where it is served) or has each served on a
// thread of its own (StartThreaded), so that a client that connects and then
// sends nothing, or sends slowly, holds up only its own connection:
//
//   LoopbackListener listener(16);         // listening from here on
//   listener.StartThreaded(64, [this](int fd) { ... });  // on its own thread
//   ...
//   listener.Stop();  // joins the accept thread and every connection's
//
// Thread safety: port(), WaitReady(), WaitReadable(), SendAll() and Stop()
// may be called from any thread; Start() or StartThreaded() once.
#pragma once

#include <poll.h>

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string_view>
#include <thread>
#include <vector>

#include "platform/core/Clock.h"

namespace testpeers {

class LoopbackListener {
 public:
  // Throws std::runtime_error when the socket or the wake pipe cannot be
  // made, or `port` (0: any free one) cannot be listened on.
  explicit LoopbackListener(int backlog, uint16_t port = 0);
  ~LoopbackListener();  // Stop(), then closes the sockets
  LoopbackListener(const LoopbackListener&) = delete;
  LoopbackListener& operator=(const LoopbackListener&) = delete;

  uint16_t port() const { return port_; }

  // Hands each accepted connection to `onAccept` on the accept thread, one
  // at a time; the descriptor belongs to the callback.
  void Start(std::function<void(int fd)> onAccept);
  // Serves each accepted connection with `serve` on a thread of its own, at
  // most `maxConnections` at once: while that many are served, the next
  // clients wait in the backlog until one ends. The descriptor stays the
  // listener's: it is closed once `serve` returns. `serve` must return soon
  // after Stop() (its waits through this listener end then). Threads whose
  // connection ended are joined as the next connections come, and by Stop().
  void StartThreaded(size_t maxConnections, std::function<void(int fd)> serve);
  // Ends the accept loop (a connection being handed over is handed over
  // first), wakes every wait, and joins the accept thread and every
  // connection thread; idempotent. Not from a connection thread.
  void Stop();

  enum class Wait { kReady, kDeadline, kStopped };
  // Blocks until `fd` reports one of `events` (POLLIN, POLLOUT; a hang-up or
  // an error counts too: the next recv or send tells which), `clock` reaches
  // `deadline` (TimePoint::max(): never), or Stop() was called.
  Wait WaitReady(int fd, short events, platform::Clock::TimePoint deadline,
                 const platform::Clock& clock) const;
  // Blocks until `fd` is readable (true) or Stop() was called (false).
  bool WaitReadable(int fd) const;
  // Sends all of `bytes` on the blocking socket `fd`, waiting for room while
  // the client does not read; false when a send fails, `clock` reaches
  // `deadline` with bytes still unsent, or Stop() was called.
  bool SendAll(int fd, std::string_view bytes, platform::Clock::TimePoint deadline,
               const platform::Clock& clock) const;

 private:
  void Run();
  // Accept thread: waits for a free connection slot; false once stopping.
  bool AwaitSlot();
  // Accept thread: joins the threads of connections that ended.
  void JoinFinished();
  void Spawn(int fd);

  int listenFd_ = -1;
  int wakeFds_[2] = {-1, -1};
  uint16_t port_ = 0;
  std::function<void(int fd)> onAccept_;
  std::thread thread_;

  // Threaded serving.
  std::function<void(int fd)> serve_;
  size_t maxConnections_ = 0;  // 0: connections are handed to onAccept_
  std::mutex mutex_;
  std::condition_variable changed_;
  bool stopping_ = false;
  uint64_t nextConnection_ = 0;
  std::map<uint64_t, std::thread> serving_;  // by connection number
  std::vector<std::thread> finished_;        // ended, not yet joined
};

}  // namespace testpeers
