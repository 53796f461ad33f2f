#include "protocol-stack/Sockets/connection/KmtpSendWaitting.h"

namespace lmnet {

void CKmtpSendWaitting::Combine(std::shared_ptr<lmsdk::ICallback> callback) {
  std::lock_guard lock(mutex_);
  combined_.push_back(std::move(callback));
}

std::vector<std::shared_ptr<lmsdk::ICallback>> CKmtpSendWaitting::Callers() {
  std::lock_guard lock(mutex_);
  std::vector<std::shared_ptr<lmsdk::ICallback>> callers = combined_;
  callers.push_back(callback_);
  return callers;
}

int CKmtpSendWaitting::Callme(const char* data, int length) {
  for (const auto& caller : Callers())
    if (caller) caller->Callme(data, length);
  return 1;
}

void CKmtpSendWaitting::Error(int status, const char* text) {
  for (const auto& caller : Callers())
    if (caller) caller->Error(status, text);
}

int CConnectCallbackProxy::Callme(const char* data, int length) {
  return target_ ? target_->Callme(data, length) : 0;
}

void CConnectCallbackProxy::Error(int status, const char* text) {
  if (errors_.fetch_add(1) == 0 && target_) target_->Error(status, text);
}

}  // namespace lmnet
