// TcpSocket: a non-blocking IPv4 TCP client socket with a connect time-out,
// an input ring buffer and a queue of output not yet taken by the kernel.
//
// States: idle -> connecting (watched for write, 5 s connect time-out armed)
// -> call-on-connect -> connected (watched for read, and for write while
// output is queued) -> closing (close-and-delete set) -> dropped (OnDelete ran).
// A close requested on a healthy connection first sends queued output (for up
// to 5 s), then shuts the write side, then closes on the next pass.
//
// Received bytes: each pass reads at most InputBuffer().Free() bytes (and at
// most 20480), so a consumer that stores everything it is handed into the
// input buffer never has to drop bytes; what does not fit stays in the kernel
// for the next pass.
//
// Thread safety: events run on the network thread under the handler's mutex.
// SendBuf may be called from any thread and takes only the socket's send lock
// (a leaf lock: nothing is called while it is held), never the handler's
// mutex, so a send never waits behind a receive callback; it writes at once
// when nothing is queued, else queues and lets the network thread flush. A
// write error seen by a sender marks the socket lost at once; its callbacks
// (OnDisconnect) run on the network thread in the next pass. Descriptor
// changes (Open, Close) take the send lock too, so a sender never writes to a
// descriptor number that was closed and reused. Writes use MSG_NOSIGNAL: a
// peer's close never raises SIGPIPE.
#pragma once

#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <vector>

#include "protocol-stack/Sockets/InputBuffer.h"
#include "protocol-stack/Sockets/LMSocket.h"

namespace lmnet {

class TcpSocket : public LMSocket {
 public:
  static constexpr size_t kBlockSize = 20480;
  static constexpr time_t kDefaultConnectTimeout = 5;

  explicit TcpSocket(ISocketHandler& handler);
  ~TcpSocket() override;

  // Resolves `host` and connects to it; true when connected or connecting.
  bool Open(const std::string& host, int port);
  bool Open(const SocketAddress& address);
  bool Open(const SocketAddress& address, const SocketAddress& bindAddress);

  int Close() override;
  bool Ready() const override;
  // 0: sent or queued on a connected socket; -2: not ready; -3: not yet
  // connected (queued, sent right after the connect, before OnConnect).
  int SendBuf(const void* bytes, size_t n) override;
  // While one lives on a thread, SendBuf on that thread queues what it is
  // given for the network thread to write (woken by the first), instead of
  // writing it at once: a run of sends then leaves in a few writes. Nothing
  // waits for the scope's end, so a thread that blocks inside one delays
  // nothing.
  class QueueWritesOnThisThread {
   public:
    QueueWritesOnThisThread();
    ~QueueWritesOnThisThread();
    QueueWritesOnThisThread(const QueueWritesOnThisThread&) = delete;
    QueueWritesOnThisThread& operator=(const QueueWritesOnThisThread&) = delete;

   private:
    const bool previous_;
  };
  uint64_t GetBytesSent(bool clear = false) override;
  uint64_t GetBytesReceived(bool clear = false) override;
  void OnRead() override;
  // Network thread, inside a receive callback: one recv() of at most `room`
  // bytes into `dest`, without waiting. Returns the count read, or 0 when
  // nothing is there now, the stream has ended or failed (the next pass's
  // OnRead meets that again and reports it).
  size_t ReceiveNow(char* dest, size_t room);
  void OnWrite() override;
  void OnOptions(int family, int type, int protocol, int descriptor) override;
  void OnConnectTimeout() override;

  // Received bytes (after the input buffer, unless it is disabled).
  virtual void OnRawData(const char* bytes, size_t n) { (void)bytes, (void)n; }
  // The output queue became empty.
  virtual void OnWriteComplete() {}
  virtual void OnTransferLimit() {}

  // With `on`, OnRead stops storing into the input buffer (the owner stores
  // what OnRawData hands it).
  void DisableInputBuffer(bool on = true) { inputBufferDisabled_ = on; }
  lmnet::InputBuffer& GetInputBuffer() { return inputBuffer_; }

  bool Connecting() const { return connecting_; }
  // Entering or leaving the connecting state arms or disarms the connect time-out.
  void SetConnecting(bool on);
  time_t GetConnectTimeout() const { return connectTimeout_; }
  size_t GetOutputLength() const { return outputLength_; }
  bool HasOutput() const { return GetOutputLength() > 0; }
  // Network thread: runs the callbacks of a write error a sender met (if any).
  void ReportWriteError();
  bool WriteErrorPending() const { return writeError_ != 0; }
  bool FlushBeforeClose() const { return flushBeforeClose_; }
  int ShutdownState() const { return shutdownState_; }
  void SetShutdownState(int s) { shutdownState_ = s; }

 private:
  struct OutputBlock {
    size_t readOffset = 0;
    size_t writeOffset = 0;
    std::vector<char> data = std::vector<char>(kBlockSize);
    size_t Left() const { return writeOffset - readOffset; }
    size_t Space() const { return data.size() - writeOffset; }
  };

  // One send(); -1 on EAGAIN (untouched) or error (the socket is marked lost
  // and the error kept for ReportWriteError). REQUIRES: sendMutex_ held.
  long TryWrite(const char* bytes, size_t n);
  // REQUIRES: sendMutex_ held.
  void Buffer(const char* bytes, size_t n);
  void SendFromOutputBuffer();
  void WatchWriteWhileQueued();

  lmnet::InputBuffer inputBuffer_{kBlockSize};
  std::atomic<bool> connecting_{false};
  time_t connectTimeout_ = kDefaultConnectTimeout;
  std::atomic<bool> flushBeforeClose_{true};
  std::atomic<int> shutdownState_{0};
  std::atomic<bool> inputBufferDisabled_{false};
  std::atomic<uint64_t> bytesSent_{0};
  std::atomic<uint64_t> bytesReceived_{0};
  std::vector<char> readBuffer_ = std::vector<char>(kBlockSize + 1);
  // The send lock: guards output_ and every write to (and close of) the
  // descriptor.
  mutable std::mutex sendMutex_;
  std::deque<OutputBlock> output_;
  std::atomic<size_t> outputLength_{0};
  std::atomic<int> writeError_{0};
};

}  // namespace lmnet
