/*
 * Implements the call manager and the listener that carries each signalling result to the main
 * loop. A shared atomic counter tracks in-flight operations. A counted listener raises it on
 * construction and lowers it after its receiver runs, or in its destructor if nothing was
 * delivered. The manager copies its app key, token and user id under one mutex and hands a new
 * listener to the start, accept or end operation. The idle timer is disabled by start and accept
 * and re-enabled first thing by end.
 */
#include "imkit/voip/LMVoipManager.h"

#include "imkit/voip/LMAVLibCaller.h"
#include "platform/core/MainLoop.h"
#include "platform/system/IdleTimer.h"

namespace imkit {

namespace {

// Shared by the signalling listeners and the screens' sends; pending() reads it without any lock.
std::atomic<int> inFlight{0};

}  // namespace

void LMVoipActivity::begin() { inFlight.fetch_add(1); }
void LMVoipActivity::end() { inFlight.fetch_sub(1); }
int LMVoipActivity::pending() { return inFlight.load(); }

LMVoipListener::LMVoipListener(LMVoipDataReceiver data, LMVoipErrorReceiver error, bool counted)
    : data_(std::move(data)), error_(std::move(error)), counted_(counted) {
  if (counted_) LMVoipActivity::begin();
}

LMVoipListener::~LMVoipListener() {
  // Once a result is delivered, the posted task owns the decrement; doing it here too would count
  // the operation out twice.
  if (counted_ && !delivered_.load()) LMVoipActivity::end();
}

void LMVoipListener::OnData(const char* data, int length) {
  // exchange makes the first of OnData or OnError win even when they race on different threads;
  // the other returns without posting.
  if (delivered_.exchange(true)) return;
  std::vector<uint8_t> bytes;
  // A null pointer or a non-positive length gives an empty vector, and the buffer is not read.
  if (data && length > 0) bytes.assign(data, data + length);
  // The bytes and the receiver are copied into the task, so the task does not depend on the
  // caller's buffer or on the listener still existing.
  platform::MainLoop::shared()->post([receiver = data_, bytes = std::move(bytes), counted = counted_] {
    if (receiver) receiver(bytes);
    if (counted) LMVoipActivity::end();
  });
}

void LMVoipListener::OnError(int code, const char* text) {
  if (delivered_.exchange(true)) return;
  // A null text becomes an empty string.
  std::string copy = text ? text : "";
  platform::MainLoop::shared()->post([receiver = error_, code, copy = std::move(copy), counted = counted_] {
    if (receiver) receiver(static_cast<int32_t>(code), copy);
    if (counted) LMVoipActivity::end();
  });
}

LMVoipManager::LMVoipManager() : signalling_(LMVoipSignalling::process()) {}

LMVoipManager& LMVoipManager::sharedVoipManager() {
  static LMVoipManager manager;
  return manager;
}

std::string LMVoipManager::currentAppKey() const {
  std::lock_guard lock(mutex_);
  return appKey_;
}

void LMVoipManager::setCurrentAppKey(const std::string& appKey) {
  std::lock_guard lock(mutex_);
  appKey_ = appKey;
}

std::string LMVoipManager::connectToken() const {
  std::lock_guard lock(mutex_);
  return token_;
}

void LMVoipManager::setConnectToken(const std::string& token) {
  std::lock_guard lock(mutex_);
  token_ = token;
}

std::string LMVoipManager::currentUserId() const {
  std::lock_guard lock(mutex_);
  return userId_;
}

void LMVoipManager::setCurrentUserId(const std::string& userId) {
  std::lock_guard lock(mutex_);
  userId_ = userId;
}

void LMVoipManager::setSignalling(LMVoipSignalling s) {
  const auto process = LMVoipSignalling::process();
  // Members left empty fall back to the process signalling, so a test can replace a single
  // operation.
  if (!s.startVoip) s.startVoip = process.startVoip;
  if (!s.acceptVoip) s.acceptVoip = process.acceptVoip;
  if (!s.endVoip) s.endVoip = process.endVoip;
  std::lock_guard lock(mutex_);
  signalling_ = std::move(s);
}

LMVoipSignalling LMVoipManager::signalling() const {
  std::lock_guard lock(mutex_);
  return signalling_;
}

void LMVoipManager::startVoipWith(const std::string& targetId, LMVoipDataReceiver data, LMVoipErrorReceiver error) {
  auto listener = std::make_shared<LMVoipListener>(std::move(data), std::move(error));
  // All three values are copied under one lock, so the request sees a consistent set even while
  // the facade sets them from another thread.
  std::string appKey, token, userId;
  {
    std::lock_guard lock(mutex_);
    appKey = appKey_;
    token = token_;
    userId = userId_;
  }
  if (targetId.empty() || userId.empty()) {
    // The listener already counts as in flight; OnError posts the error together with the matching
    // decrement, so the count returns to where it was.
    listener->OnError(kLMVoipNotConnected, "not connected");
    return;
  }
  // signalling() takes the lock again and returns a copy, so no lock is held while the operation
  // runs.
  signalling().startVoip(appKey, token, userId, targetId, LMAVLibCaller::sharedAVLibCaller().voipLocalPort(),
                         listener);
  platform::IdleTimer::setDisabled(true);
}

void LMVoipManager::acceptVoipWith(const std::string& callerId, const std::string& sessionId,
                                   const std::string& remoteIP, int32_t remotePort, int32_t remoteControlPort,
                                   LMVoipDataReceiver data, LMVoipErrorReceiver error) {
  // Returns before any listener exists, so nothing is counted and no receiver runs.
  if (callerId.empty() || sessionId.empty() || remoteIP.empty()) return;
  auto listener = std::make_shared<LMVoipListener>(std::move(data), std::move(error));
  signalling().acceptVoip(currentAppKey(), sessionId, callerId, remoteIP, remotePort,
                          LMAVLibCaller::sharedAVLibCaller().voipLocalPort(), remoteControlPort, listener);
  platform::IdleTimer::setDisabled(true);
}

void LMVoipManager::endVoipWith(const std::string& otherId, const std::string& sessionId, LMVoipDataReceiver data,
                                LMVoipErrorReceiver error) {
  // Re-enabled before the argument check, so the screen may sleep again even when no end request
  // goes out.
  platform::IdleTimer::setDisabled(false);
  if (otherId.empty() || sessionId.empty()) return;
  // With counted false, neither the destructor nor the posted task touches the activity count.
  auto listener = std::make_shared<LMVoipListener>(std::move(data), std::move(error), false);
  signalling().endVoip(currentAppKey(), sessionId, otherId, listener);
}

}  // namespace imkit
