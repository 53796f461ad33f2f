// CKmtpSendWaitting: one caller (or several that asked the same query) waiting
// for the server's answer to a PUBLISH or QUERY; CConnectCallbackProxy: the
// session's filter in front of the channel's connect callback.
//
// An entry passes Callme and Error first to each combined caller in the order
// in which they asked, then to the first caller. The session takes an entry
// out of its waiting list before it answers it, so every caller hears exactly
// one Error.
//
// Thread safety: an entry is answered on one thread at a time (the thread that
// took it out of the list); the receiving flag and the combined list are
// guarded for the session's other threads. The proxy may be called from any
// thread.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "protocol-stack/lmsdk/ICallback.h"

namespace lmnet {

class CKmtpSendWaitting final : public lmsdk::ICallback {
 public:
  CKmtpSendWaitting(int64_t createdSeconds, std::shared_ptr<lmsdk::ICallback> callback,
                    std::string key)
      : created_(createdSeconds), callback_(std::move(callback)), key_(std::move(key)) {}

  int Callme(const char* data, int length) override;
  void Error(int status, const char* text) override;
  // Combined callers asked the same query, so they are of one kind.
  bool DeliversMessages() const override { return callback_ && callback_->DeliversMessages(); }
  // Only a lone caller (a publish, never a combined query) is kept for a
  // late answer.
  bool TakesLateAnswer() const override;
  void LateError(int status, const char* text) override;

  int64_t Created() const { return created_; }
  const std::string& Key() const { return key_; }
  // A later caller of the same query; answered before the first caller.
  void Combine(std::shared_ptr<lmsdk::ICallback> callback);
  bool Receiving() const { return receiving_; }
  void SetReceiving() { receiving_ = true; }

 private:
  // Calls `call` for each combined caller in order, then the first caller.
  template <class Call>
  void ForEachCaller(Call call);

  const int64_t created_;
  const std::shared_ptr<lmsdk::ICallback> callback_;
  const std::string key_;
  mutable std::mutex mutex_;
  std::vector<std::shared_ptr<lmsdk::ICallback>> combined_;
  std::atomic<bool> receiving_{false};
};

// Forwards every Callme, and only the first Error, to the connect callback:
// the connect callback hears at most one result from each socket.
class CConnectCallbackProxy final : public lmsdk::ICallback {
 public:
  explicit CConnectCallbackProxy(std::shared_ptr<lmsdk::ICallback> target)
      : target_(std::move(target)) {}
  int Callme(const char* data, int length) override;
  void Error(int status, const char* text) override;

 private:
  const std::shared_ptr<lmsdk::ICallback> target_;
  std::atomic<int> errors_{0};
};

}  // namespace lmnet
