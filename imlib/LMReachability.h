// LMReachability: watches whether the device can reach the network, and over
// what: Wi-Fi, or a cellular radio and which technology.
//
// Status (LMNetworkStatus): 0 not reachable, 1 Wi-Fi (also cellular with no
// known radio technology on a non-transient connection), 2 cellular, 3 EDGE or
// GPRS, 4 LTE. The internet watcher watches 0.0.0.0; the local Wi-Fi watcher
// watches 169.254.0.0 and uses the local Wi-Fi rule (reachable and direct).
//
// Between startNotifier() and stopNotifier() (or destruction) every change of
// the flags posts "kNetworkReachabilityChangedNotification" on the default
// notification centre, with the watcher (a std::shared_ptr<LMReachability>)
// as its object, on the main loop the notifier was started with.
//
// Thread safety: currentReachabilityStatus() and connectionRequired() on any
// thread; startNotifier/stopNotifier on the thread that runs the loop.
#pragma once

#include <cstdint>
#include <memory>
#include <netinet/in.h>
#include <string>

#include "platform/system/NetworkReachability.h"

namespace platform {
class MainLoop;
}

namespace imlib {

enum LMNetworkStatus {
  LMNotReachable = 0,
  LMReachableViaWiFi = 1,
  LMReachableViaWWAN = 2,
  LMReachableVia2G = 3,
  LMReachableVia4G = 4,
};

inline constexpr const char* kNetworkReachabilityChangedNotification =
    "kNetworkReachabilityChangedNotification";

class LMReachability : public std::enable_shared_from_this<LMReachability> {
 public:
  static std::shared_ptr<LMReachability> reachabilityWithHostName(const std::string& host);
  static std::shared_ptr<LMReachability> reachabilityWithAddress(const sockaddr_in& address);
  static std::shared_ptr<LMReachability> reachabilityForInternetConnection();
  static std::shared_ptr<LMReachability> reachabilityForLocalWiFi();
  ~LMReachability();

  // Posts changes through the given loop (the shared main loop when none).
  bool startNotifier(std::shared_ptr<platform::MainLoop> loop = nullptr);
  void stopNotifier();
  int currentReachabilityStatus() const;
  bool connectionRequired() const;

  // The two classification rules.
  static int localWiFiStatusForFlags(uint32_t flags);
  static int networkStatusForFlags(uint32_t flags);

 private:
  explicit LMReachability(std::shared_ptr<platform::NetworkReachability> ref, bool localWiFi)
      : reachabilityRef_(std::move(ref)), localWiFiRef_(localWiFi) {}

  std::shared_ptr<platform::NetworkReachability> reachabilityRef_;
  bool localWiFiRef_ = false;
};

}  // namespace imlib
