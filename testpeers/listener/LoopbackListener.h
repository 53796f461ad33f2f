// LoopbackListener: the listening half of the local HTTP peers (navigation,
// file store). It listens on 127.0.0.1 (an ephemeral port unless one is
// given, so that a peer started again comes back on its address) and runs an
// accept loop on a thread of its own that hands each accepted connection to
// the peer; Stop() ends the loop and wakes every WaitReadable, through one
// wake pipe that stays readable once written.
//
//   LoopbackListener listener(16);         // listening from here on
//   listener.Start([this](int fd) { ... });  // fd belongs to the callback
//   ...
//   listener.Stop();                       // joins the accept thread
//
// Thread safety: port(), WaitReadable() and Stop() may be called from any
// thread; Start() once. The accept callback runs on the accept thread, one
// connection at a time.
#pragma once

#include <cstdint>
#include <functional>
#include <thread>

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

  void Start(std::function<void(int fd)> onAccept);
  // Ends the accept loop (a connection being handed over is handed over
  // first) and joins it; idempotent.
  void Stop();
  // Blocks until `fd` is readable (true) or Stop() was called (false).
  bool WaitReadable(int fd) const;

 private:
  void Run();

  int listenFd_ = -1;
  int wakeFds_[2] = {-1, -1};
  uint16_t port_ = 0;
  std::function<void(int fd)> onAccept_;
  std::thread thread_;
};

}  // namespace testpeers
