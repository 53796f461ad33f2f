// ReachabilityMonitor: the network-state monitor, scriptable. Its status is
// set by the run (or the test) with setStatus(); it has no network probe.
//
// startMonitoring() posts one report of the current status to the main loop;
// it goes to the handler installed when it arrives (so a handler installed
// right after starting gets it), even when the monitor was stopped in
// between. Later status changes reach the handler only while monitoring.
//
// Thread safety: main thread only.
#pragma once

#include <functional>

namespace platform {

enum class ReachabilityStatus { Unknown = -1, NotReachable = 0, ViaWWAN = 1, ViaWiFi = 2 };

class ReachabilityMonitor {
 public:
  using Handler = std::function<void(ReachabilityStatus)>;
  static ReachabilityMonitor& shared();

  void setStatusHandler(Handler h) { handler_ = std::move(h); }
  void startMonitoring();
  void stopMonitoring() { monitoring_ = false; }
  bool isMonitoring() const { return monitoring_; }

  ReachabilityStatus status() const { return status_; }
  void setStatus(ReachabilityStatus s);
  void reset();

 private:
  Handler handler_;
  ReachabilityStatus status_ = ReachabilityStatus::ViaWiFi;
  bool monitoring_ = false;
};

}  // namespace platform
