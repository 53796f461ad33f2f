#include "platform/services/Reachability.h"

#include "platform/core/MainLoop.h"

namespace platform {

// Scripted network-status monitor: setStatus() stores the status and, on a real change while
// monitoring with a handler, posts the new value to the main loop.
ReachabilityMonitor& ReachabilityMonitor::shared() {
  static ReachabilityMonitor m;
  return m;
}

void ReachabilityMonitor::startMonitoring() {
  monitoring_ = true;
  auto status = status_;
  // The status is captured now, but the handler is read only when the task runs.
  MainLoop::shared()->post([this, status] {
    if (auto handler = handler_) handler(status);
  });
}

void ReachabilityMonitor::setStatus(ReachabilityStatus s) {
  bool changed = s != status_;
  status_ = s;
  if (changed && monitoring_ && handler_) {
    auto handler = handler_;
    MainLoop::shared()->post([handler, s] { handler(s); });
  }
}

void ReachabilityMonitor::reset() {
  handler_ = nullptr;
  status_ = ReachabilityStatus::ViaWiFi;
  monitoring_ = false;
}

}  // namespace platform
