// A recorder of every listener interface of the client: each answer becomes
// one line ("OnResponse(0)", "OnError(21406)", "OnResponse(a\nb)") in call
// order, and a test can wait (real time, bounded) for lines to arrive.
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

#include "protocol-stack/lmsdk/Listeners.h"

namespace clienttest {

// A single object implements every listener interface, so one `Answers` can be passed as any of
// them. All the lines are kept in one list under one mutex, in the order the calls arrived from
// any thread.
class Answers final : public lmsdk::ConnectAckListener,
                      public lmsdk::PublishAckListener,
                      public lmsdk::BizAckListener,
                      public lmsdk::UserInfoListener,
                      public lmsdk::BlacklistInfoListener,
                      public lmsdk::PushSettingListener,
                      public lmsdk::CreateDiscussionListener,
                      public lmsdk::DiscussionInfoListener,
                      public lmsdk::ExceptionListener,
                      public lmsdk::LateSendListener {
 public:
  // ConnectAckListener
  void OnResponse(int32_t code, const char* text) override {
    // The line starts with "connect" rather than "OnResponse", so a connect answer can be told
    // apart from a two-argument reply.
    Add("connect(" + std::to_string(code) + "," + Text(text) + ")");
  }
  // PublishAckListener
  void OnResponse(int32_t status) override { Add("OnResponse(" + std::to_string(status) + ")"); }
  // BizAckListener
  void OnResponse(int32_t status, int32_t value) override {
    Add("OnResponse(" + std::to_string(status) + "," + std::to_string(value) + ")");
  }
  // UserInfoListener
  void OnResponse(const char* id, const char* name, const char* portrait) override {
    Add("OnResponse(" + Text(id) + "," + Text(name) + "," + Text(portrait) + ")");
  }
  // BlacklistInfoListener, CreateDiscussionListener
  void OnResponse(const char* text) override { Add("OnResponse(" + Text(text) + ")"); }
  // PushSettingListener
  void OnResponse(const char* start, int32_t span) override {
    Add("OnResponse(" + Text(start) + "," + std::to_string(span) + ")");
  }
  // DiscussionInfoListener
  void OnResponse(const lmsdk::StoredGroupInfo& info) override {
    // Each field of the stored group info is written through `Str()`, in the order id, name,
    // admin, members.
    Add("OnResponse(" + info.groupId.Str() + "," + info.name.Str() + "," + info.adminId.Str() +
        "," + info.memberIds.Str() + ")");
  }
  // every OnError(code)
  void OnError(int32_t code) override { Add("OnError(" + std::to_string(code) + ")"); }
  // ExceptionListener
  void OnException(int32_t code, const char* text) override {
    Add("exception(" + std::to_string(code) + "," + Text(text) + ")");
  }
  // LateSendListener (the store file is left out: it numbers files of a run)
  void OnLateResponse(int64_t messageId, int32_t status, int32_t type, const char* target,
                      uint64_t) override {
    Add("late(" + std::to_string(messageId) + "," + std::to_string(status) + "," +
        std::to_string(type) + "," + Text(target) + ")");
  }

  // Returns a copy taken under the lock, so a test can read the lines while listener threads keep
  // adding to them.
  std::vector<std::string> Lines() const {
    std::lock_guard lock(mutex_);
    return lines_;
  }
  std::string Last() const {
    std::lock_guard lock(mutex_);
    return lines_.empty() ? "" : lines_.back();
  }
  size_t Count() const {
    std::lock_guard lock(mutex_);
    return lines_.size();
  }
  // Waits until the list holds at least `n` lines in all, counting those recorded before the call,
  // and returns false if `limit` passes first. Call `Clear` first to wait for new lines only.
  bool Await(size_t n, std::chrono::milliseconds limit = std::chrono::seconds(10)) const {
    std::unique_lock lock(mutex_);
    return cv_.wait_for(lock, limit, [&] { return lines_.size() >= n; });
  }
  // Succeeds as soon as any recorded line, old or new, equals `line` exactly.
  bool AwaitLine(const std::string& line,
                 std::chrono::milliseconds limit = std::chrono::seconds(10)) const {
    std::unique_lock lock(mutex_);
    return cv_.wait_for(lock, limit, [&] {
      for (const auto& l : lines_)
        if (l == line) return true;
      return false;
    });
  }
  // Clearing wakes no waiter. A waiting `Await` or `AwaitLine` checks its condition again only
  // when the next line arrives or its time runs out.
  void Clear() {
    std::lock_guard lock(mutex_);
    lines_.clear();
  }

 private:
  // A null text is recorded as "null". Building a `std::string` from a null pointer would be
  // undefined behaviour.
  static std::string Text(const char* t) { return t ? t : "null"; }
  void Add(std::string line) {
    std::lock_guard lock(mutex_);
    lines_.push_back(std::move(line));
    // Every waiter is woken, because each `Await` or `AwaitLine` waits on a condition of its own.
    cv_.notify_all();
  }
  // These are `mutable` so that the `const` readers and waiters can lock and wait.
  mutable std::mutex mutex_;
  mutable std::condition_variable cv_;
  std::vector<std::string> lines_;
};

}  // namespace clienttest
