// LMSocket: base of every socket of the socket layer (only TcpSocket derives
// from it here). Holds the descriptor and the flags through which the socket
// and its handler talk: close-and-delete, connected, lost, call-on-connect,
// retry, and an armed time-out in whole seconds of the handler's clock.
//
// Event operations (On...) are called by the handler on the network thread;
// their base versions do nothing unless stated.
//
// Thread safety: the flags are atomic so that other threads may read them;
// changing anything else belongs to the network thread or needs the handler's
// mutex.
#pragma once

#include <atomic>
#include <cstdint>
#include <ctime>
#include <memory>
#include <string>

#include "protocol-stack/Sockets/ISocketHandler.h"
#include "protocol-stack/Sockets/SocketAddress.h"

namespace lmnet {

class LMSocket {
 public:
  explicit LMSocket(ISocketHandler& handler);
  // Removes itself from the handler, then closes a descriptor it still holds.
  virtual ~LMSocket();
  LMSocket(const LMSocket&) = delete;
  LMSocket& operator=(const LMSocket&) = delete;

  // Closes the descriptor; returns close()'s result (0 when none was held).
  virtual int Close();
  // Descriptor valid and not marked to close.
  virtual bool Ready() const;
  virtual int GetPort();
  // 0 sent or queued; negative: not sent (see TcpSocket).
  virtual int SendBuf(const void* bytes, size_t n);
  virtual int Send(const std::string& text) { return SendBuf(text.data(), text.size()); }
  virtual uint64_t GetBytesSent(bool clear = false);
  virtual uint64_t GetBytesReceived(bool clear = false);

  virtual void OnRead() {}
  virtual void OnWrite() {}
  // Logs the pending socket error and marks the socket to close.
  virtual void OnException();
  virtual void OnDelete() {}
  virtual void OnConnect() {}
  virtual void OnConnectFailed() {}
  // Options right after socket().
  virtual void OnOptions(int family, int type, int protocol, int descriptor) = 0;
  virtual bool OnConnectRetry() { return true; }
  virtual void OnReconnect() {}
  virtual void OnDisconnect() {}
  // info 0: orderly close by the peer; 2: read error; 3: write error (code errno).
  virtual void OnDisconnect(short info, int code) { (void)info, (void)code; }
  virtual void OnTimeout() {}
  virtual void OnConnectTimeout() {}

  // Makes a descriptor (-1 on failure, then marked to close).
  int CreateSocket(int family, int type, const std::string& protocol);
  void Attach(int descriptor);
  int GetSocket() const { return descriptor_; }
  bool SetNonblocking(bool on);
  bool SetNonblocking(bool on, int descriptor);
  void SetCloseAndDelete(bool on = true);
  bool CloseAndDelete() const { return closeAndDelete_; }
  // SO_ERROR of the descriptor (0 when it cannot be read).
  int SoError();
  // Arms a time-out of `seconds` from now; 0 disarms.
  void SetTimeout(time_t seconds);
  bool TimeoutArmed() const { return timeoutArmed_; }
  time_t TimeoutStart() const { return timeoutStart_; }
  time_t TimeoutLimit() const { return timeoutLimit_; }
  bool IsConnected() const { return connected_; }
  void SetConnected(bool on = true) { connected_ = on; }
  bool Lost() const { return lost_; }
  void SetLost() { lost_ = true; }
  time_t TimeSinceClose() const;
  uint64_t UniqueIdentifier() const { return uniqueId_; }
  void SetCallOnConnect(bool on = true);
  bool CallOnConnect() const { return callOnConnect_; }
  void SetRetryClientConnect(bool on = true);
  bool RetryClientConnect() const { return retryClientConnect_; }
  void SetClientRemoteAddress(const SocketAddress& address);
  std::shared_ptr<SocketAddress> GetClientRemoteAddress();
  bool SetSoReuseaddr(bool on);
  bool SetSoKeepalive(bool on);
  // No such option on Linux: writes use MSG_NOSIGNAL instead; returns true.
  bool SetSoNosigpipe(bool on);

  ISocketHandler& Handler() const { return handler_; }

 protected:
  // Closes the descriptor without the TCP shutdown steps.
  int CloseDescriptor();

 private:
  bool SetIntOption(int option, int value, const char* name);

  ISocketHandler& handler_;
  std::atomic<int> descriptor_{-1};
  std::atomic<bool> closeAndDelete_{false};
  std::atomic<bool> connected_{false};
  std::atomic<time_t> closeTime_{0};
  std::shared_ptr<SocketAddress> remoteAddress_;
  std::atomic<bool> timeoutArmed_{false};
  std::atomic<time_t> timeoutStart_{0};
  std::atomic<time_t> timeoutLimit_{0};
  std::atomic<bool> lost_{false};
  const uint64_t uniqueId_;
  std::atomic<bool> callOnConnect_{false};
  std::atomic<bool> retryClientConnect_{false};
};

}  // namespace lmnet
