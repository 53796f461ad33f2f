// NetworkReachability: the stand-in for the platform's network-reachability
// service. A handle watches one target (a host name or a socket address) and
// reports the current reachability flags; when scheduled on a main loop, it
// calls its callback there whenever the flags of its target change.
//
// There is no network probe: the flags are scripted through
// NetworkConditions (the run sets what the device's network looks like; tests
// change it). Targets in the IPv4 link-local network 169.254.0.0/16 report
// the link-local flags (set when the device is on a Wi-Fi network); every
// other target reports the general flags.
//
// Thread safety: every method may be called from any thread; callbacks run on
// the loop the handle was scheduled on.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <sys/socket.h>

namespace platform {

class MainLoop;

// Flag bits.
enum ReachabilityFlag : uint32_t {
  kReachabilityTransientConnection = 1u << 0,
  kReachabilityReachable = 1u << 1,
  kReachabilityConnectionRequired = 1u << 2,
  kReachabilityConnectionOnTraffic = 1u << 3,
  kReachabilityInterventionRequired = 1u << 4,
  kReachabilityConnectionOnDemand = 1u << 5,
  kReachabilityIsLocalAddress = 1u << 16,
  kReachabilityIsDirect = 1u << 17,
  kReachabilityIsWWAN = 1u << 18,
};

class NetworkReachability : public std::enable_shared_from_this<NetworkReachability> {
 public:
  using Callback = std::function<void(uint32_t flags)>;

  // None for an empty host name.
  static std::shared_ptr<NetworkReachability> withName(const std::string& host);
  // None for a null address or one that is not a 16-byte IPv4 address.
  static std::shared_ptr<NetworkReachability> withAddress(const sockaddr* address,
                                                         socklen_t length);
  ~NetworkReachability();

  // False when the flags cannot be read (see NetworkConditions).
  bool getFlags(uint32_t& flags) const;
  bool setCallback(Callback callback);
  // Delivers changes on `loop` until unscheduled. False without a loop or a
  // callback.
  bool schedule(const std::shared_ptr<MainLoop>& loop);
  void unschedule();
  bool linkLocal() const { return linkLocal_; }
  const std::string& target() const { return target_; }

 private:
  friend class NetworkConditions;
  NetworkReachability(std::string target, bool linkLocal);
  void changed();

  std::string target_;
  bool linkLocal_ = false;
  mutable std::mutex mutex_;
  Callback callback_;
  std::weak_ptr<MainLoop> loop_;
  bool scheduled_ = false;
  uint32_t lastFlags_ = 0;
};

// The scripted state of the device's network.
class NetworkConditions {
 public:
  // General flags (default: reachable, direct: a Wi-Fi network).
  static void setFlags(uint32_t flags);
  // Flags of link-local targets (default: reachable, direct).
  static void setLinkLocalFlags(uint32_t flags);
  // When false, no handle can read its flags.
  static void setReadable(bool readable);
  static uint32_t flags();
  static uint32_t linkLocalFlags();
  static bool readable();
  // Back to the defaults; tells nobody.
  static void reset();
};

}  // namespace platform
