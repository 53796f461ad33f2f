/*
 * Implements the base socket: an atomic descriptor (-1 when none), an id from a process-wide
 * counter, and the flags its handler reads. The setters for close-and-delete, time-out,
 * call-on-connect and retry also raise the matching flag on the handler; clearing a socket's flag
 * does not lower the handler's. Failures go to handler_.LogError and come back as false, -1 or 0
 * rather than exceptions. CreateSocket only makes and configures a descriptor; the socket holds it
 * once Attach is called.
 */
#include "protocol-stack/Sockets/LMSocket.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <netdb.h>
#include <sys/socket.h>
#include <unistd.h>

namespace lmnet {

namespace {
// Starts at 1 and is atomic, so sockets made on any thread get distinct ids.
std::atomic<uint64_t> g_nextUniqueId{1};
}

LMSocket::LMSocket(ISocketHandler& handler) : handler_(handler), uniqueId_(g_nextUniqueId++) {}

LMSocket::~LMSocket() {
  handler_.Remove(this);
  if (descriptor_ != -1) CloseDescriptor();
}

int LMSocket::CloseDescriptor() {
  // The exchange lets only one caller close the descriptor; a later Close or the destructor sees
  // -1 and returns 0.
  int fd = descriptor_.exchange(-1);
  if (fd == -1) return 0;
  int r = ::close(fd);
  if (r == -1) handler_.LogError(this, "close", errno, std::strerror(errno));
  return r;
}

int LMSocket::Close() {
  if (descriptor_ == -1) {
    handler_.LogError(this, "Socket::Close", 0, "file descriptor invalid");
    return 0;
  }
  // The handler forgets the socket before its descriptor is closed.
  handler_.ISocketHandler_Del(this);
  return CloseDescriptor();
}

bool LMSocket::Ready() const { return descriptor_ != -1 && !closeAndDelete_; }

int LMSocket::GetPort() {
  handler_.LogError(this, "GetPort", 0, "GetPort only implemented for ListenSocket");
  return 0;
}

int LMSocket::SendBuf(const void*, size_t) { return -1; }
uint64_t LMSocket::GetBytesSent(bool) { return 0; }
uint64_t LMSocket::GetBytesReceived(bool) { return 0; }

void LMSocket::OnException() {
  int err = SoError();
  handler_.LogError(this, "exception on select", err, std::strerror(err));
  SetCloseAndDelete(true);
}

int LMSocket::CreateSocket(int family, int type, const std::string& protocol) {
  int proto = 0;
  if (!protocol.empty()) {
    protoent entry{};
    protoent* found = nullptr;
    char buf[1024];
    // The reentrant lookup; on a failed or empty lookup only "tcp" has a fallback, and any other
    // name fails the call.
    if (getprotobyname_r(protocol.c_str(), &entry, buf, sizeof buf, &found) != 0 || !found) {
      // No protocol database in minimal systems: TCP is known anyway.
      if (protocol == "tcp") {
        proto = IPPROTO_TCP;
      } else {
        handler_.LogError(this, "getprotobyname", errno, std::strerror(errno));
        SetCloseAndDelete(true);
        return -1;
      }
    } else {
      proto = found->p_proto;
    }
  }
  // SOCK_CLOEXEC keeps the descriptor from passing to programs started by exec.
  int fd = ::socket(family, type | SOCK_CLOEXEC, proto);
  if (fd == -1) {
    handler_.LogError(this, "socket", errno, std::strerror(errno));
    SetCloseAndDelete(true);
    return -1;
  }
  // Held only for OnOptions, so option setters that use descriptor_ act on the new socket;
  // afterwards it is -1 again and the caller must Attach the returned fd.
  descriptor_ = fd;
  OnOptions(family, type, proto, fd);
  descriptor_ = -1;
  return fd;
}

void LMSocket::Attach(int descriptor) { descriptor_ = descriptor; }

bool LMSocket::SetNonblocking(bool on) { return SetNonblocking(on, descriptor_); }

bool LMSocket::SetNonblocking(bool on, int descriptor) {
  int flags = fcntl(descriptor, F_GETFL, 0);
  if (flags == -1 ||
      fcntl(descriptor, F_SETFL, on ? (flags | O_NONBLOCK) : (flags & ~O_NONBLOCK)) == -1) {
    handler_.LogError(this, on ? "fcntl(F_SETFL, O_NONBLOCK)" : "fcntl(F_SETFL, 0)", errno,
                      std::strerror(errno));
    return false;
  }
  return true;
}

void LMSocket::SetCloseAndDelete(bool on) {
  // Setting the same value again changes nothing; the close time is stamped only when the flag
  // turns on.
  if (on != closeAndDelete_) {
    handler_.SetClose(true);
    if (on) closeTime_ = handler_.Now();
  }
  closeAndDelete_ = on;
}

int LMSocket::SoError() {
  int value = 0;
  socklen_t len = sizeof value;
  // A failed read returns 0, the same value as no pending error.
  if (getsockopt(descriptor_, SOL_SOCKET, SO_ERROR, &value, &len) == -1) {
    handler_.LogError(this, "getsockopt(SOL_SOCKET, SO_ERROR)", errno, std::strerror(errno));
    return 0;
  }
  return value;
}

void LMSocket::SetTimeout(time_t seconds) {
  // Zero or a negative count disarms; e.g. SetTimeout(30) at Now() 1000 stores start 1000 and
  // limit 30.
  if (seconds > 0) {
    timeoutStart_ = handler_.Now();
    timeoutLimit_ = seconds;
    timeoutArmed_ = true;
    handler_.SetTimeout(true);
  } else {
    timeoutArmed_ = false;
    timeoutStart_ = 0;
    timeoutLimit_ = 0;
  }
}

// Before the socket is marked to close, closeTime_ is 0 and this is simply Now().
time_t LMSocket::TimeSinceClose() const { return handler_.Now() - closeTime_; }

void LMSocket::SetCallOnConnect(bool on) {
  if (on) handler_.SetCallOnConnect(true);
  callOnConnect_ = on;
}

void LMSocket::SetRetryClientConnect(bool on) {
  if (on) handler_.SetRetry(true);
  retryClientConnect_ = on;
}

void LMSocket::SetClientRemoteAddress(const SocketAddress& address) {
  // An invalid address is logged but stored all the same.
  if (!address.IsValid())
    handler_.LogError(this, "SetClientRemoteAddress", 0, "remote address not valid");
  remoteAddress_ = address.GetCopy();
}

std::shared_ptr<SocketAddress> LMSocket::GetClientRemoteAddress() {
  if (!remoteAddress_) handler_.LogError(this, "GetClientRemoteAddress", 0, "remote address not yet set");
  return remoteAddress_;
}

bool LMSocket::SetIntOption(int option, int value, const char* name) {
  // The option value is passed as an int.
  if (setsockopt(descriptor_, SOL_SOCKET, option, &value, sizeof value) == -1) {
    handler_.LogError(this, name, errno, std::strerror(errno));
    return false;
  }
  return true;
}

bool LMSocket::SetSoReuseaddr(bool on) {
  return SetIntOption(SO_REUSEADDR, on ? 1 : 0, "setsockopt(SOL_SOCKET, SO_REUSEADDR)");
}

bool LMSocket::SetSoKeepalive(bool on) {
  return SetIntOption(SO_KEEPALIVE, on ? 1 : 0, "setsockopt(SOL_SOCKET, SO_KEEPALIVE)");
}

bool LMSocket::SetSoNosigpipe(bool on) {
#ifdef SO_NOSIGPIPE
  return SetIntOption(SO_NOSIGPIPE, on ? 1 : 0, "setsockopt(SOL_SOCKET, SO_NOSIGPIPE)");
#else
  (void)on;
  return true;
#endif
}

}  // namespace lmnet
