// IMutex / Mutex / Lock: the socket layer's mutex interface, a plain mutex
// and a scoped holder (Lock locks on construction, unlocks on destruction).
//
// Thread safety: any thread; Mutex is not recursive.
#pragma once

#include <mutex>

namespace lmnet {

class IMutex {
 public:
  virtual ~IMutex() = default;
  virtual void Lock() const = 0;
  virtual void Unlock() const = 0;
};

class Mutex : public IMutex {
 public:
  Mutex() = default;
  Mutex(const Mutex&) = delete;
  Mutex& operator=(const Mutex&) = delete;
  void Lock() const override { mutex_.lock(); }
  void Unlock() const override { mutex_.unlock(); }

 private:
  mutable std::mutex mutex_;
};

class Lock {
 public:
  explicit Lock(const IMutex& m) : m_(m) { m_.Lock(); }
  ~Lock() { m_.Unlock(); }
  Lock(const Lock&) = delete;
  Lock& operator=(const Lock&) = delete;

 private:
  const IMutex& m_;
};

}  // namespace lmnet
