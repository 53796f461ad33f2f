/*
 * Manages a channel's socket and handler and the waits of its network thread. The channel lock
 * guards only the two pointers: FreeSocketObject moves them out and closes outside that lock, and
 * RecreateSocket frees the old pair before installing a new one. A separate wait mutex and
 * condition variable carry three signals: the early wake-up for teardown, the record of finished
 * periodic checks, and the end of the thread.
 */
#include "protocol-stack/Sockets/connection/KmtpWork.h"

#include "protocol-stack/Sockets/connection/CLmSocket.h"
#include "protocol-stack/lmsdk/VerboseLog.h"

namespace lmnet {

KmtpWork::KmtpWork(std::string applicationName, std::string localPath, std::string deviceId,
                   std::string appKey, std::string token,
                   std::shared_ptr<lmsdk::ICallback> connectCallback)
    : applicationName_(std::move(applicationName)),
      localPath_(std::move(localPath)),
      deviceId_(std::move(deviceId)),
      appKey_(std::move(appKey)),
      token_(std::move(token)),
      connectCallback_(std::move(connectCallback)) {}

KmtpWork::~KmtpWork() {
  LM_DEBUG("deconstruction");
}

std::shared_ptr<CLmSocket> KmtpWork::Socket() const {
  std::lock_guard lock(lock_);
  return socket_;
}

std::shared_ptr<MyHandler> KmtpWork::Handler() const {
  std::lock_guard lock(lock_);
  return handler_;
}

void KmtpWork::FreeSocketObject() {
  std::shared_ptr<CLmSocket> socket;
  std::shared_ptr<MyHandler> handler;
  {
    std::lock_guard lock(lock_);
    // After the move, Socket() and Handler() on other threads see null, while the close itself
    // happens after the lock is released.
    socket = std::move(socket_);
    handler = std::move(handler_);
  }
  if (socket) {
    if (socket->GetSocket() != -1 && handler) {
      // Under the handler's mutex: a sender on another thread never writes
      // to a descriptor number that is being closed (and may be reused).
      std::lock_guard handlerLock(handler->GetMutex());
      socket->Close();
    }
    // Callers still waiting on this socket hear 900 instead of nothing.
    socket->EraseWaittingList();
  }
}

void KmtpWork::RecreateSocket(uint32_t reconnectMarker) {
  FreeSocketObject();
  auto handler = std::make_shared<MyHandler>();
  // shared_from_this requires this channel to be owned by a shared_ptr already, which is the case
  // for channels made by their set.
  auto socket = std::make_shared<CLmSocket>(handler, shared_from_this(), reconnectMarker);
  std::lock_guard lock(lock_);
  handler_ = std::move(handler);
  socket_ = std::move(socket);
}

void KmtpWork::WakeUp() {
  if (auto handler = Handler()) handler->Wakeup();
  // Notifying under the wait mutex means a waiter that has just tested its predicate cannot miss
  // the signal.
  std::lock_guard lock(waitMutex_);
  waitCv_.notify_all();
}

void KmtpWork::PauseBeforeReconnect(platform::Clock::Duration d) {
  std::unique_lock lock(waitMutex_);
  platform::Clock::shared()->waitFor(lock, waitCv_, d, [&] { return destroying.load(); });
}

void KmtpWork::NoteChecksDone(platform::Clock::TimePoint t) {
  std::lock_guard lock(waitMutex_);
  checked_ = true;
  lastChecks_ = t;
  waitCv_.notify_all();
}

bool KmtpWork::AwaitChecksAt(platform::Clock::TimePoint t, std::chrono::milliseconds limit) {
  std::unique_lock lock(waitMutex_);
  return waitCv_.wait_for(lock, limit,
                          [&] { return (checked_ && lastChecks_ >= t) || ended_.load(); });
}

void KmtpWork::MarkEnded() {
  std::lock_guard lock(waitMutex_);
  ended_ = true;
  waitCv_.notify_all();
}

bool KmtpWork::AwaitEnded(std::chrono::milliseconds limit) {
  std::unique_lock lock(waitMutex_);
  return waitCv_.wait_for(lock, limit, [&] { return ended_.load(); });
}

}  // namespace lmnet
