/*
 * Client TCP connection over the handler: Open starts a non-blocking connect, OnWrite finishes it,
 * OnRead feeds received bytes to the input buffer and OnRawData, and SendBuf either sends at once
 * or queues bytes in blocks that SendFromOutputBuffer drains when the socket is writable. Open and
 * Close take the handler mutex before sendMutex_; SendBuf takes sendMutex_ alone and releases it
 * before Wakeup. Send errors are only recorded in writeError_ and reported later from the network
 * thread by ReportWriteError.
 */
#include "protocol-stack/Sockets/TcpSocket.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <sys/socket.h>
#include <unistd.h>

#include "platform/core/Descriptor.h"
#include "protocol-stack/Sockets/SocketUtils.h"

namespace lmnet {

TcpSocket::TcpSocket(ISocketHandler& handler) : LMSocket(handler) { (void)handler.MaxTcpLineSize(); }

TcpSocket::~TcpSocket() = default;

bool TcpSocket::Open(const std::string& host, int port) {
  in_addr address{};
  if (!u2ip(host, address)) {
    SetCloseAndDelete(true);
    return false;
  }
  // A failed resolution marks the socket for close-and-delete so the handler disposes of it.
  return Open(Ipv4Address(address, port), Ipv4Address(0));
}

bool TcpSocket::Open(const SocketAddress& address) {
  // The bind address has port 0, so Open skips bind and the kernel picks the local address.
  return Open(address, Ipv4Address(std::string("0.0.0.0"), 0));
}

bool TcpSocket::Open(const SocketAddress& address, const SocketAddress& bindAddress) {
  std::lock_guard lock(Handler().GetMutex());
  std::lock_guard sendLock(sendMutex_);
  writeError_ = 0;
  if (!address.IsValid()) {
    Handler().LogError(this, "Open", 0, "Invalid SocketAddress");
    SetCloseAndDelete(true);
    return false;
  }
  if (Handler().GetCount() >= Handler().MaxCount()) {
    Handler().LogError(this, "Open", 0, "no space left for more sockets");
    SetCloseAndDelete(true);
    return false;
  }
  if (connecting_) SetConnecting(false);
  // A new attempt (also the handler's retry of a closed one) starts afresh.
  SetConnected(false);
  shutdownState_ = 0;
  flushBeforeClose_ = true;
  // Held in UniqueFd so every failing return below closes the descriptor; it is released to Attach
  // only once connect has succeeded or is in progress.
  platform::UniqueFd fd(CreateSocket(address.GetFamily(), SOCK_STREAM, "tcp"));
  if (!fd) {
    Handler().LogError(this, "CreateSocket", 0, "CrateSocket failed");
    return false;
  }
  if (!SetNonblocking(true, fd.get())) {
    SetCloseAndDelete(true);
    return false;
  }
  SetClientRemoteAddress(address);
  if (bindAddress.GetPort() != 0) (void)::bind(fd.get(), bindAddress.Address(), bindAddress.Length());
  int r = ::connect(fd.get(), address.Address(), address.Length());
  // An immediate connect leaves the OnConnect call to the handler's connect step; EINPROGRESS arms
  // the connect time-out and waits for OnWrite.
  if (r == 0) {
    Attach(fd.release());
    SetCallOnConnect(true);
    return true;
  }
  if (errno == EINPROGRESS) {
    Attach(fd.release());
    SetConnecting(true);
    return true;
  }
  Handler().LogError(this, "connect: failed", errno, std::strerror(errno));
  SetCloseAndDelete(true);
  return false;
}

void TcpSocket::SetConnecting(bool on) {
  connecting_ = on;
  // Entering the connecting state arms connectTimeout_; leaving it disarms the time-out.
  SetTimeout(on ? connectTimeout_ : 0);
}

bool TcpSocket::Ready() const { return LMSocket::Ready() && !connecting_; }

uint64_t TcpSocket::GetBytesSent(bool clear) {
  return clear ? bytesSent_.exchange(0) : bytesSent_.load();
}

uint64_t TcpSocket::GetBytesReceived(bool clear) {
  return clear ? bytesReceived_.exchange(0) : bytesReceived_.load();
}

void TcpSocket::OnOptions(int, int, int, int) {
  SetSoNosigpipe(true);
  SetSoReuseaddr(true);
  SetSoKeepalive(true);
}

void TcpSocket::OnRead() {
  // At most one block per call, and never more than the input buffer can take.
  size_t room = std::min(kBlockSize, inputBuffer_.Free());
  if (room == 0) {
    // The owner has not consumed its buffer; leave the bytes in the kernel.
    Handler().LogError(this, "OnRead", 0, "ibuf full, read deferred");
    return;
  }
  ssize_t n = ::recv(GetSocket(), readBuffer_.data(), room, 0);
  if (n == -1) {
    int err = errno;
    // Transient errors leave the socket as it is; the next readable event retries.
    if (err == EAGAIN || err == EWOULDBLOCK || err == EINTR) return;
    Handler().LogError(this, "read", err, std::strerror(err));
    OnDisconnect();
    // Code 2 carries the errno; end of stream below uses 0 and a send error 3.
    OnDisconnect(2, err);
    SetCloseAndDelete(true);
    flushBeforeClose_ = false;
    SetLost();
    return;
  }
  if (n == 0) {
    OnDisconnect();
    OnDisconnect(0, 0);
    SetCloseAndDelete(true);
    flushBeforeClose_ = false;
    SetLost();
    // The peer closed, so Close skips its own shutdown.
    shutdownState_ = 1;
    return;
  }
  if (static_cast<size_t>(n) > room) {
    Handler().LogError(this, "OnRead", static_cast<int>(n), "abnormal value from recv");
    return;
  }
  bytesReceived_ += static_cast<uint64_t>(n);
  // The bytes reach OnRawData even when the input buffer overflows or is disabled.
  if (!inputBufferDisabled_ && !inputBuffer_.Write(readBuffer_.data(), static_cast<size_t>(n)))
    Handler().LogError(this, "OnRead", 0, "ibuf overflow");
  OnRawData(readBuffer_.data(), static_cast<size_t>(n));
}

size_t TcpSocket::ReceiveNow(char* dest, size_t room) {
  if (room == 0 || GetSocket() < 0) return 0;
  ssize_t n = ::recv(GetSocket(), dest, room, MSG_DONTWAIT);
  // Errors, would-block and end of stream all return 0, so the caller cannot tell them apart.
  if (n <= 0) return 0;
  bytesReceived_ += static_cast<uint64_t>(n);
  return static_cast<size_t>(n);
}

void TcpSocket::OnWrite() {
  if (connecting_) {
    // SO_ERROR 0 at the first writable event means the connect succeeded; the socket then goes
    // back to read-only watching and OnConnect runs in the handler's connect step.
    int err = SoError();
    if (err == 0) {
      Handler().ISocketHandler_Mod(this, true, false);
      SetConnecting(false);
      SetCallOnConnect(true);
      return;
    }
    Handler().LogError(this, "tcp: connect failed", err, std::strerror(err));
    Handler().ISocketHandler_Mod(this, false, false);
    SetConnecting(false);
    SetCloseAndDelete(true);
    OnConnectFailed();
    return;
  }
  SendFromOutputBuffer();
}

void TcpSocket::OnConnectTimeout() {
  Handler().LogError(this, "connect", -1, "connect timeout");
  SetCloseAndDelete(true);
  OnConnectFailed();
  SetConnecting(false);
}

long TcpSocket::TryWrite(const char* bytes, size_t n) {
  ssize_t r = ::send(GetSocket(), bytes, n, MSG_NOSIGNAL);
  if (r == -1) {
    int err = errno;
    // Both would-block and a fatal error return -1; callers tell them apart with Lost().
    if (err == EAGAIN || err == EWOULDBLOCK || err == EINTR) return -1;
    Handler().LogError(this, "send", err, std::strerror(err));
    // The callbacks wait for the network thread (ReportWriteError): a sender
    // may hold locks of its own, and this one is held.
    writeError_ = err == 0 ? -1 : err;
    SetCloseAndDelete(true);
    flushBeforeClose_ = false;
    SetLost();
    return -1;
  }
  bytesSent_ += static_cast<uint64_t>(r);
  return r;
}

void TcpSocket::ReportWriteError() {
  // exchange(0) reports each recorded error once, however many times this runs.
  int err = writeError_.exchange(0);
  if (err == 0) return;
  OnDisconnect();
  OnDisconnect(3, err);
}

void TcpSocket::Buffer(const char* bytes, size_t n) {
  outputLength_ += n;
  while (n > 0) {
    // Fills the last block's free space before adding a new one: with 10 bytes free and n of 25,
    // 10 go there and 15 into a new block.
    if (output_.empty() || output_.back().Space() == 0) output_.emplace_back();
    OutputBlock& block = output_.back();
    size_t take = std::min(n, block.Space());
    std::memcpy(block.data.data() + block.writeOffset, bytes, take);
    block.writeOffset += take;
    bytes += take;
    n -= take;
  }
}

void TcpSocket::WatchWriteWhileQueued() {
  Handler().ISocketHandler_Mod(this, true, HasOutput());
}

namespace {
thread_local bool tQueueWrites = false;
}  // namespace

TcpSocket::QueueWritesOnThisThread::QueueWritesOnThisThread() : previous_(tQueueWrites) {
  // Saves the previous value so nested scopes restore it correctly.
  tQueueWrites = true;
}

TcpSocket::QueueWritesOnThisThread::~QueueWritesOnThisThread() { tQueueWrites = previous_; }

int TcpSocket::SendBuf(const void* data, size_t n) {
  std::unique_lock lock(sendMutex_);
  const char* bytes = static_cast<const char*>(data);
  // Return codes: -2 not ready, -3 buffered until the connection is up, 0 otherwise, including
  // when bytes were only queued.
  if (!Ready() && !connecting_) {
    Handler().LogError(this, "SendBuf", -1, "Attempt to write to a non-ready socket");
    if (GetSocket() == -1) Handler().LogError(this, "SendBuf", 0, " * GetSocket() == INVALID_SOCKET");
    if (CloseAndDelete()) Handler().LogError(this, "SendBuf", 0, " * CloseAndDelete()");
    return -2;
  }
  if (!IsConnected()) {
    Handler().LogError(this, "SendBuf", -1,
                       "Attempt to write to a non-connected socket, will be sent on connect");
    Buffer(bytes, n);
    return -3;
  }
  // Bytes already queued mean the network thread has been asked to flush;
  // these join them (one send() then carries many frames).
  if (!output_.empty()) {
    // Appending behind queued bytes keeps the stream in order; sending directly here would
    // overtake them.
    Buffer(bytes, n);
    return 0;
  }
  if (tQueueWrites) {
    Buffer(bytes, n);
    lock.unlock();
    Handler().Wakeup();
    return 0;
  }
  long written = TryWrite(bytes, n);
  size_t done = written > 0 ? static_cast<size_t>(written) : 0;
  bool failed = Lost();
  // n of 100 with 60 sent queues the remaining 40; nothing is queued once the connection is lost.
  if (done < n && !failed) Buffer(bytes + done, n - done);
  lock.unlock();
  // The pass watches for writability while output is queued, and handles a
  // write error: wake it if it is waiting.
  if ((done < n && !failed) || failed) Handler().Wakeup();
  return 0;
}

void TcpSocket::SendFromOutputBuffer() {
  bool complete = false;
  {
    std::lock_guard lock(sendMutex_);
    if (output_.empty()) {
      Handler().LogError(this, "OnWrite", static_cast<int>(outputLength_), "Empty output buffer in OnWrite");
    }
    while (!output_.empty()) {
      OutputBlock& block = output_.front();
      long r = TryWrite(block.data.data() + block.readOffset, block.Left());
      // Stops at would-block or error, and below at a partial write, since the socket has no more
      // room.
      if (r < 1) break;
      block.readOffset += static_cast<size_t>(r);
      outputLength_ -= static_cast<size_t>(r);
      if (block.Left() > 0) break;
      output_.pop_front();
    }
    complete = output_.empty();
  }
  // Runs after sendMutex_ is released so the disconnect callbacks are not invoked under it.
  ReportWriteError();
  if (complete) OnWriteComplete();
  // Keeps write interest exactly while output remains, so poll() does not report a drained socket
  // as writable forever.
  if (!Lost()) WatchWriteWhileQueued();
}

int TcpSocket::Close() {
  std::lock_guard handlerLock(Handler().GetMutex());
  std::lock_guard sendLock(sendMutex_);
  if (GetSocket() == -1) {
    Handler().LogError(this, "Socket::Close", 0, "file descriptor invalid");
    return 0;
  }
  SetNonblocking(true);
  // Half-closes first unless the peer already closed or a shutdown was already sent.
  if (!Lost() && IsConnected() && shutdownState_ == 0) {
    if (::shutdown(GetSocket(), SHUT_WR) == -1)
      Handler().LogError(this, "shutdown", errno, std::strerror(errno));
  }
  if (!Lost()) {
    char scratch[1000];
    // One non-blocking read drains what the peer sent before the descriptor closes; anything found
    // is only logged.
    ssize_t n = ::recv(GetSocket(), scratch, sizeof scratch, 0);
    if (n > 0) Handler().LogError(this, "read() after shutdown", static_cast<int>(n), "bytes read");
  }
  return LMSocket::Close();
}

}  // namespace lmnet
