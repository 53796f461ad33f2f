// A message listener that keeps one line per delivered message:
// "<message id>:<left>:<target>:<sender>:<content>", plus "own" for a
// message the user sent into a chat room.
#pragma once

#include <mutex>
#include <string>
#include <vector>

#include "protocol-stack/lmsdk/Listeners.h"

namespace clienttest {

class Received final : public lmsdk::MessageListener {
 public:
  void OnReceive(lmsdk::CMessageInfo* m, int32_t left) override {
    std::string line = std::to_string(m->messageId) + ":" + std::to_string(left) + ":" +
                       m->targetId.Str() + ":" + m->senderUserId.Str() + ":" + m->content.Str();
    if (!m->received) line += ":own";
    std::lock_guard lock(mutex_);
    lines_.push_back(line);
    contents_.push_back(m->content.Str());
  }
  std::vector<std::string> Lines() const {
    std::lock_guard lock(mutex_);
    return lines_;
  }
  std::vector<std::string> Contents() const {
    std::lock_guard lock(mutex_);
    return contents_;
  }
  void Clear() {
    std::lock_guard lock(mutex_);
    lines_.clear();
    contents_.clear();
  }

 private:
  mutable std::mutex mutex_;
  std::vector<std::string> lines_;
  std::vector<std::string> contents_;
};

}  // namespace clienttest
