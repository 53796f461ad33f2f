// SampleCommunity: the community a peer serves, changeable by the acts.
//
// One SampleData behind one lock: acts read it with read() and change it with
// write() (a reply, a new thread, a follow, a saved profile), so later replies
// show the change. Tests may look at it or change it the same way.
//
// Thread safety: read() and write() may be called from any thread; the
// function runs under the lock and must not call back into the community.
#pragma once

#include <mutex>
#include <utility>

#include "testpeers/community/SampleData.h"

namespace testpeers {

class SampleCommunity {
 public:
  explicit SampleCommunity(SampleData data) : data_(std::move(data)) {}
  SampleCommunity(const SampleCommunity&) = delete;
  SampleCommunity& operator=(const SampleCommunity&) = delete;

  template <class F>
  auto read(F&& f) const {
    std::lock_guard lock(mutex_);
    return std::forward<F>(f)(static_cast<const SampleData&>(data_));
  }
  template <class F>
  auto write(F&& f) {
    std::lock_guard lock(mutex_);
    return std::forward<F>(f)(data_);
  }

 private:
  mutable std::mutex mutex_;
  SampleData data_;
};

}  // namespace testpeers
