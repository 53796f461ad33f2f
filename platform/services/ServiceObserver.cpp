/*
 * Holds one process-wide observer behind a mutex; noteServiceCall copies it under the lock and
 * calls the copy after releasing it, so an observer may call setServiceObserver without deadlock.
 */
#include "platform/services/ServiceObserver.h"

#include <mutex>

namespace platform {

namespace {

std::mutex& observerMutex() {
  static std::mutex m;
  return m;
}

ServiceObserver& currentObserver() {
  static ServiceObserver o;
  return o;
}

}  // namespace

void setServiceObserver(ServiceObserver observer) {
  std::lock_guard lock(observerMutex());
  currentObserver() = std::move(observer);
}

void noteServiceCall(const std::string& call) {
  ServiceObserver observer;
  {
    std::lock_guard lock(observerMutex());
    observer = currentObserver();
  }
  if (observer) observer(call);
}

}  // namespace platform
