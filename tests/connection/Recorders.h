// Test doubles that record what the connection layer tells its callers:
// a waiting caller (ICallback) and the process-wide status and publish
// callbacks. Each keeps its events in order and lets a test wait (real time,
// bounded) for an event to arrive.
#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "protocol-stack/lmsdk/ICallback.h"

namespace conntest {

struct Event {
  Event(std::string k, int c, std::string t, std::string to = "", std::string ta = "", int q = 0)
      : kind(std::move(k)),
        code(c),
        text(std::move(t)),
        topic(std::move(to)),
        target(std::move(ta)),
        qos(q) {}
  std::string kind;  // "callme", "error", "status", "publish"
  int code = 0;
  std::string text;
  std::string topic;  // the caller's name for "callme" and "error"
  std::string target;
  int qos = 0;
};

class EventLog {
 public:
  void add(Event e) {
    std::lock_guard lock(mutex_);
    events_.push_back(std::move(e));
    cv_.notify_all();
  }
  std::vector<Event> events() const {
    std::lock_guard lock(mutex_);
    return events_;
  }
  size_t count(const std::function<bool(const Event&)>& match) const {
    std::lock_guard lock(mutex_);
    size_t n = 0;
    for (const auto& e : events_) n += match(e) ? 1 : 0;
    return n;
  }
  // Waits until at least `n` events match.
  bool await(const std::function<bool(const Event&)>& match, size_t n = 1,
             std::chrono::milliseconds limit = std::chrono::seconds(10)) const {
    std::unique_lock lock(mutex_);
    return cv_.wait_for(lock, limit, [&] {
      size_t k = 0;
      for (const auto& e : events_) k += match(e) ? 1 : 0;
      return k >= n;
    });
  }
  void clear() {
    std::lock_guard lock(mutex_);
    events_.clear();
  }

 private:
  mutable std::mutex mutex_;
  mutable std::condition_variable cv_;
  std::vector<Event> events_;
};

inline std::function<bool(const Event&)> IsError(int code) {
  return [code](const Event& e) { return e.kind == "error" && e.code == code; };
}
inline std::function<bool(const Event&)> IsStatus(int code) {
  return [code](const Event& e) { return e.kind == "status" && e.code == code; };
}
inline std::function<bool(const Event&)> AnyError() {
  return [](const Event& e) { return e.kind == "error"; };
}

// A caller waiting for an answer; records into a shared log with its name.
class RecordingCallback : public lmsdk::ICallback {
 public:
  RecordingCallback(EventLog& log, std::string name = "") : log_(log), name_(std::move(name)) {}
  int Callme(const char* data, int length) override {
    log_.add({"callme", 0, std::string(data, static_cast<size_t>(length)), name_});
    return 1;
  }
  void Error(int status, const char* text) override {
    log_.add({"error", status, text ? text : "", name_});
  }

 private:
  EventLog& log_;
  std::string name_;
};

}  // namespace conntest
