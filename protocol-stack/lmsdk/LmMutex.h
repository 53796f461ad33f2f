// LmMutex: the client lock and the store lock of the messaging library.
//
// A plain, non-recursive mutex: locking it twice on one thread deadlocks.
// Besides Lock()/Unlock() it offers lock()/unlock() so std::lock_guard and
// std::unique_lock work with it.
//
// Thread safety: every method may be called from any thread.
#pragma once

#include <mutex>

namespace lmsdk {

class LmMutex final {
 public:
  LmMutex() = default;
  LmMutex(const LmMutex&) = delete;
  LmMutex& operator=(const LmMutex&) = delete;

  void Lock() { mutex_.lock(); }
  void Unlock() { mutex_.unlock(); }
  void lock() { mutex_.lock(); }
  void unlock() { mutex_.unlock(); }

 private:
  std::mutex mutex_;
};

// Holds an LmMutex for the lifetime of the guard.
class LmLockGuard {
 public:
  explicit LmLockGuard(LmMutex& m) : m_(m) { m_.Lock(); }
  ~LmLockGuard() { m_.Unlock(); }
  LmLockGuard(const LmLockGuard&) = delete;
  LmLockGuard& operator=(const LmLockGuard&) = delete;

 private:
  LmMutex& m_;
};

}  // namespace lmsdk
