/*
 * Starts a detached thread that holds a shared_ptr to the object and runs Run, then releases
 * digest state, then runs OnFinished. A creation failure becomes an errno-style result.
 */
#include "protocol-stack/lmsdk/CThread.h"

#include <cerrno>
#include <system_error>
#include <thread>

#include "protocol-stack/lmsdk/Md5.h"

namespace lmsdk {

int CThread::Start() {
  std::shared_ptr<CThread> self = shared_from_this();
  try {
    std::thread([self] {
      self->Run();
      ReleaseThreadDigestState();
      self->OnFinished();
    }).detach();
    createResult_ = 0;
  } catch (const std::system_error& e) {
    createResult_ = e.code().value() != 0 ? e.code().value() : EAGAIN;
  }
  return createResult_;
}

}  // namespace lmsdk
