// CapturingPort: a KmtpPort that records every request a command sends and
// lets the test answer it as the session would (a reply body first, then one
// status with the server time in seconds). Commands run their real code
// against it, store included; nothing goes over the network.
//
// Thread safety: requests may come from any thread; Answer runs the
// command's answer on the calling thread.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "protocol-stack/lmsdk/client/KmtpPort.h"

namespace clienttest {

struct SentRequest {
  bool publish = false;
  std::string topic;
  std::string target;
  int qos = 0;
  std::string body;
};

class CapturingPort final : public lmsdk::KmtpPort {
 public:
  void Publish(const std::string& topic, const std::string& targetId, int qos,
               const std::string& body, std::shared_ptr<lmsdk::ICallback> callback) override {
    Record(true, topic, targetId, qos, body, std::move(callback));
  }
  void Query(const std::string& topic, const std::string& targetId, int qos,
             const std::string& body, std::shared_ptr<lmsdk::ICallback> callback) override {
    Record(false, topic, targetId, qos, body, std::move(callback));
  }

  std::vector<SentRequest> Sent() const {
    std::lock_guard lock(mutex_);
    std::vector<SentRequest> out;
    for (const auto& e : entries_) out.push_back(e.request);
    return out;
  }
  size_t Count() const {
    std::lock_guard lock(mutex_);
    return entries_.size();
  }
  // Requests not yet answered.
  size_t Waiting() const {
    std::lock_guard lock(mutex_);
    size_t n = 0;
    for (const auto& e : entries_) n += e.callback ? 1 : 0;
    return n;
  }

  // Answers request `index` as the session answers a PUBACK or QUERYACK:
  // a QUERYACK without a body reaches its caller as 903 "no payload".
  void Answer(size_t index, int status, uint32_t seconds = 0,
              std::optional<std::string> body = std::nullopt) {
    std::shared_ptr<lmsdk::ICallback> callback;
    bool publish = false;
    {
      std::lock_guard lock(mutex_);
      callback = std::move(entries_.at(index).callback);
      publish = entries_.at(index).request.publish;
    }
    if (!callback) return;
    if (!publish && (!body || body->empty())) {
      callback->Error(903, "no payload");
      return;
    }
    if (body && !body->empty()) callback->Callme(body->data(), static_cast<int>(body->size()));
    callback->Error(status, std::to_string(seconds).c_str());
  }
  // A failure of the session (900, 3001, 100...) with its text.
  void Fail(size_t index, int status, const char* text) {
    std::shared_ptr<lmsdk::ICallback> callback;
    {
      std::lock_guard lock(mutex_);
      callback = std::move(entries_.at(index).callback);
    }
    if (callback) callback->Error(status, text);
  }
  // Answers the newest request.
  void AnswerLast(int status, uint32_t seconds = 0, std::optional<std::string> body = std::nullopt) {
    Answer(Count() - 1, status, seconds, std::move(body));
  }
  // Drops every unanswered caller without an answer (ends the test).
  void Forget() {
    std::lock_guard lock(mutex_);
    for (auto& e : entries_) e.callback.reset();
  }

 private:
  struct Entry {
    SentRequest request;
    std::shared_ptr<lmsdk::ICallback> callback;
  };
  void Record(bool publish, const std::string& topic, const std::string& target, int qos,
              const std::string& body, std::shared_ptr<lmsdk::ICallback> callback) {
    std::lock_guard lock(mutex_);
    entries_.push_back({{publish, topic, target, qos, body}, std::move(callback)});
  }

  mutable std::mutex mutex_;
  std::vector<Entry> entries_;
};

}  // namespace clienttest
