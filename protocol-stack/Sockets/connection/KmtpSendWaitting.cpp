/*
 * Sends one answer to every caller waiting on an entry, combined callers first and the first
 * caller last. The connect proxy passes on every Callme but only the first Error it receives.
 */
#include "protocol-stack/Sockets/connection/KmtpSendWaitting.h"

namespace lmnet {

void CKmtpSendWaitting::Combine(std::shared_ptr<lmsdk::ICallback> callback) {
  std::lock_guard lock(mutex_);
  combined_.push_back(std::move(callback));
}

template <class Call>
void CKmtpSendWaitting::ForEachCaller(Call call) {
  // A copy, called without the lock; most entries have no combined caller,
  // and an empty copy allocates nothing.
  std::vector<std::shared_ptr<lmsdk::ICallback>> combined;
  {
    std::lock_guard lock(mutex_);
    // The copy is taken under the lock, so a Combine on another thread during delivery is not part
    // of this answer and cannot disturb the loop.
    combined = combined_;
  }
  for (const auto& caller : combined)
    if (caller) call(*caller);
  if (callback_) call(*callback_);
}

int CKmtpSendWaitting::Callme(const char* data, int length) {
  ForEachCaller([&](lmsdk::ICallback& caller) { caller.Callme(data, length); });
  return 1;
}

void CKmtpSendWaitting::Error(int status, const char* text) {
  ForEachCaller([&](lmsdk::ICallback& caller) { caller.Error(status, text); });
}

bool CKmtpSendWaitting::TakesLateAnswer() const {
  // The first caller is checked without the lock, because the lock guards only the combined list.
  if (!callback_ || !callback_->TakesLateAnswer()) return false;
  std::lock_guard lock(mutex_);
  return combined_.empty();
}

void CKmtpSendWaitting::LateError(int status, const char* text) {
  if (callback_) callback_->LateError(status, text);
}

int CConnectCallbackProxy::Callme(const char* data, int length) {
  return target_ ? target_->Callme(data, length) : 0;
}

void CConnectCallbackProxy::Error(int status, const char* text) {
  // fetch_add lets exactly one thread see 0, so concurrent errors still forward once.
  if (errors_.fetch_add(1) == 0 && target_) target_->Error(status, text);
}

}  // namespace lmnet
