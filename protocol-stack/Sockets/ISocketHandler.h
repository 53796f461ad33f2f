// ISocketHandler: the event loop that multiplexes the sockets of one channel.
//
// One pass (Select) waits for readiness with poll() and calls each socket's
// event operations (OnRead, OnWrite, OnException, OnConnect, OnTimeout,
// OnDelete, ...) on the thread that runs the pass, the channel's network
// thread. The handler never owns a socket: dropping one means calling its
// OnDelete and forgetting it; the owner destroys it, and the destructor calls
// Remove. Every socket must therefore be destroyed before its handler.
//
// Thread safety: the handler's recursive mutex (GetMutex) is held during each
// pass except while poll() waits, and by every call that changes a socket's
// watch marks; a change made while the loop waits wakes it. Sends from other
// threads never take it (see TcpSocket): a pass watches for writability
// while a socket has output queued, and a sender that queued output or met a
// write error calls Wakeup(). Everything else belongs to the network thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <ctime>
#include <memory>
#include <mutex>
#include <string>

namespace platform {
class Clock;
}

namespace lmnet {

class LMSocket;

class ISocketHandler {
 public:
  virtual ~ISocketHandler() = default;

  // Verbose log only: "fd <n> :: <where>: <code> <text>" (or without the fd).
  virtual void LogError(LMSocket* socket, const std::string& where, int code,
                        const std::string& text) = 0;
  // Queues a socket for admission at the start of the next pass.
  virtual void Add(LMSocket* socket) = 0;
  // The socket is being destroyed: forget it wherever it is.
  virtual void Remove(LMSocket* socket) = 0;

  // Sets or clears the read and write marks; the exception mark is always set.
  virtual void ISocketHandler_Add(LMSocket* socket, bool read, bool write) = 0;
  virtual void ISocketHandler_Mod(LMSocket* socket, bool read, bool write) = 0;
  // Clears the read and write marks (the exception mark stays).
  virtual void ISocketHandler_Del(LMSocket* socket) = 0;

  // One full pass; waits at most the given time on the handler's clock.
  // Returns the number of descriptors with events, 0 on time-out, -1 on error.
  virtual int Select(long seconds, long microseconds) = 0;

  virtual bool Valid(const LMSocket* socket) const = 0;
  virtual bool Valid(uint64_t uniqueId) const = 0;
  virtual size_t GetCount() const = 0;
  virtual size_t MaxCount() const { return 1024; }
  virtual size_t MaxTcpLineSize() const { return 8192; }

  // Check flags raised by sockets.
  virtual void SetCallOnConnect(bool on) = 0;
  virtual void SetTimeout(bool on) = 0;
  virtual void SetRetry(bool on) = 0;
  virtual void SetClose(bool on) = 0;

  // Whole seconds of the handler's monotonic clock (time-outs, close delay).
  virtual time_t Now() const = 0;
  virtual const std::shared_ptr<platform::Clock>& GetClock() const = 0;
  virtual std::recursive_mutex& GetMutex() = 0;
  // Ends a pass's wait early (any thread, no lock taken).
  virtual void Wakeup() {}
};

}  // namespace lmnet
