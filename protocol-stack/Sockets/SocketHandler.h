// SocketHandler: the poll()-based event loop of one channel (see
// ISocketHandler for the contract). At most 1024 sockets.
//
// A pass (Select): admit queued sockets; wait with poll() for at most the given
// time on the handler's clock and dispatch read, write and exception events
// in descriptor order; run connect callbacks; examine time-outs (once per
// whole second of the clock); retry connects; run closes; purge dropped
// sockets; drop sockets refused at admission.
//
// Waiting on a VirtualClock: the pass polls in short real-time slices until
// I/O arrives or the test has moved the clock past the deadline; so with a
// VirtualClock a network thread only leaves a quiet pass when time is advanced.
//
// Thread safety: see ISocketHandler. Wakeup() may be called from any thread.
#pragma once

#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include <poll.h>

#include "platform/core/Clock.h"
#include "platform/core/Descriptor.h"
#include "protocol-stack/Sockets/ISocketHandler.h"

namespace lmnet {

class SocketHandler : public ISocketHandler {
 public:
  // Uses the shared platform clock when none is given.
  explicit SocketHandler(std::shared_ptr<platform::Clock> clock = nullptr);
  // Closes every mapped socket's descriptor (the sockets stay with their owners).
  ~SocketHandler() override;
  SocketHandler(const SocketHandler&) = delete;
  SocketHandler& operator=(const SocketHandler&) = delete;

  void LogError(LMSocket* socket, const std::string& where, int code,
                const std::string& text) override;
  void Add(LMSocket* socket) override;
  void Remove(LMSocket* socket) override;
  void ISocketHandler_Add(LMSocket* socket, bool read, bool write) override;
  void ISocketHandler_Mod(LMSocket* socket, bool read, bool write) override;
  void ISocketHandler_Del(LMSocket* socket) override;
  int Select(long seconds, long microseconds) override;
  bool Valid(const LMSocket* socket) const override;
  bool Valid(uint64_t uniqueId) const override;
  size_t GetCount() const override;
  void SetCallOnConnect(bool on) override { checkCallOnConnect_ = on; }
  void SetTimeout(bool on) override { checkTimeout_ = on; }
  void SetRetry(bool on) override { checkRetry_ = on; }
  void SetClose(bool on) override { checkClose_ = on; }
  time_t Now() const override;
  const std::shared_ptr<platform::Clock>& GetClock() const override { return clock_; }
  std::recursive_mutex& GetMutex() override { return mutex_; }

  // Ends a pass's wait early (any thread).
  void Wakeup() override;
  // Mapped sockets (for tests and diagnostics).
  size_t MappedCount() const;

 protected:
  // One poll() and its dispatch; the wait ends at `deadline` on the clock.
  int ISocketHandler_Select(platform::Clock::TimePoint deadline);

 private:
  struct Marks {
    bool read = false;
    bool write = false;
    bool exception = false;
  };

  void AdmitQueuedSockets();
  void DropSocket(LMSocket* socket);
  void PurgeErased();
  void RunConnectCallbacks();
  void RunTimeouts(time_t now);
  void RunRetries();
  void RunCloses();
  void RunWriteErrors();
  std::vector<LMSocket*> Snapshot() const;
  bool StillValid(LMSocket* socket, uint64_t id) const;

  std::shared_ptr<platform::Clock> clock_;
  mutable std::recursive_mutex mutex_;
  std::map<int, LMSocket*> sockets_;
  std::map<int, Marks> marks_;
  std::list<LMSocket*> addQueue_;
  std::list<LMSocket*> deleteQueue_;
  std::list<uint64_t> eraseQueue_;
  int maxDescriptor_ = 0;
  time_t lastTimeCheck_ = -1;
  std::atomic<bool> checkCallOnConnect_{false};
  std::atomic<bool> checkTimeout_{false};
  std::atomic<bool> checkRetry_{false};
  std::atomic<bool> checkClose_{false};
  std::atomic<bool> polling_{false};
  platform::UniqueFd wakeRead_;
  platform::UniqueFd wakeWrite_;
};

}  // namespace lmnet
