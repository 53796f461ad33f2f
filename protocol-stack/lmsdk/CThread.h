// CThread: base of objects that run once on a thread of their own.
//
// Start() runs Run() and then OnFinished() on a new, detached thread. Nothing
// waits for that thread; the thread keeps the object alive (it holds a
// shared_ptr to it) until OnFinished() has returned, so an object may be
// started and forgotten. Objects must be owned by a std::shared_ptr when
// Start() is called.
//
// Thread safety: Start() once, from any thread; Run() and OnFinished() run on
// the new thread.
#pragma once

#include <memory>

namespace lmsdk {

class CThread : public std::enable_shared_from_this<CThread> {
 public:
  CThread() = default;
  virtual ~CThread() = default;
  CThread(const CThread&) = delete;
  CThread& operator=(const CThread&) = delete;

  // Starts the thread. Returns 0 on success, else an errno-style code (also
  // kept in CreateResult()). REQUIRES: *this is owned by a shared_ptr.
  int Start();
  int CreateResult() const { return createResult_; }

 protected:
  virtual void Run() = 0;
  // Called on the thread after Run() returns.
  virtual void OnFinished() {}

 private:
  int createResult_ = 0;
};

}  // namespace lmsdk
