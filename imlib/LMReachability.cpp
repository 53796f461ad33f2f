/*
 * Wraps a platform NetworkReachability handle to report whether and how the network can be
 * reached. The factories build the handle from a host name or an IPv4 address and return nullptr
 * when the platform gives none. The local Wi-Fi factory then switches the watcher to the local
 * rule. Status queries read the handle's current flags and classify them with one of the two
 * static rules. startNotifier registers a callback that posts on every flag change until
 * stopNotifier or destruction unschedules it.
 */
#include "imlib/LMReachability.h"

#include <arpa/inet.h>
#include <cstdlib>

#include "platform/core/Device.h"
#include "platform/core/MainLoop.h"
#include "platform/core/NotificationCenter.h"
#include "platform/system/Telephony.h"

namespace imlib {

using namespace platform;

std::shared_ptr<LMReachability> LMReachability::reachabilityWithHostName(const std::string& host) {
  auto ref = NetworkReachability::withName(host);
  if (!ref) return nullptr;
  return std::shared_ptr<LMReachability>(new LMReachability(ref, false));
}

std::shared_ptr<LMReachability> LMReachability::reachabilityWithAddress(const sockaddr_in& address) {
  auto ref = NetworkReachability::withAddress(reinterpret_cast<const sockaddr*>(&address),
                                              sizeof address);
  if (!ref) return nullptr;
  return std::shared_ptr<LMReachability>(new LMReachability(ref, false));
}

std::shared_ptr<LMReachability> LMReachability::reachabilityForInternetConnection() {
  // Only the family is set and the address stays zeroed; localWiFiRef_ stays false, so the general
  // rule classifies its flags.
  sockaddr_in zero{};
  zero.sin_family = AF_INET;
  return reachabilityWithAddress(zero);
}

std::shared_ptr<LMReachability> LMReachability::reachabilityForLocalWiFi() {
  sockaddr_in linkLocal{};
  linkLocal.sin_family = AF_INET;
  linkLocal.sin_addr.s_addr = htonl(0xA9FE0000u);  // 169.254.0.0
  auto watcher = reachabilityWithAddress(linkLocal);
  // Set after construction so that currentReachabilityStatus applies the local Wi-Fi rule to this
  // watcher only.
  if (watcher) watcher->localWiFiRef_ = true;
  return watcher;
}

LMReachability::~LMReachability() { stopNotifier(); }

bool LMReachability::startNotifier(std::shared_ptr<MainLoop> loop) {
  if (!loop) loop = MainLoop::shared();
  // The callback holds only a weak reference, so it never keeps the watcher alive, and a flag
  // change after the watcher is gone posts nothing. weak_from_this needs the watcher to be owned
  // by a shared_ptr, which every factory ensures because the constructor is private.
  std::weak_ptr<LMReachability> weak = weak_from_this();
  if (!reachabilityRef_->setCallback([weak](uint32_t) {
        if (auto self = weak.lock())
          NotificationCenter::defaultCenter().post(kNetworkReachabilityChangedNotification, {},
                                                   self);
      }))
    return false;
  return reachabilityRef_->schedule(loop);
}

void LMReachability::stopNotifier() {
  if (reachabilityRef_) reachabilityRef_->unschedule();
}

int LMReachability::currentReachabilityStatus() const {
  uint32_t flags = 0;
  // Flags that cannot be read count as not reachable, and connectionRequired reports false for
  // them.
  if (!reachabilityRef_->getFlags(flags)) return LMNotReachable;
  return localWiFiRef_ ? localWiFiStatusForFlags(flags) : networkStatusForFlags(flags);
}

bool LMReachability::connectionRequired() const {
  uint32_t flags = 0;
  return reachabilityRef_->getFlags(flags) && (flags & kReachabilityConnectionRequired);
}

int LMReachability::localWiFiStatusForFlags(uint32_t flags) {
  return (flags & kReachabilityReachable) && (flags & kReachabilityIsDirect) ? LMReachableViaWiFi
                                                                             : LMNotReachable;
}

int LMReachability::networkStatusForFlags(uint32_t flags) {
  if (!(flags & kReachabilityReachable)) return LMNotReachable;
  int candidate = LMNotReachable;
  if (!(flags & kReachabilityConnectionRequired)) candidate = LMReachableViaWiFi;
  if ((flags & (kReachabilityConnectionOnDemand | kReachabilityConnectionOnTraffic)) &&
      !(flags & kReachabilityInterventionRequired))
    candidate = LMReachableViaWiFi;
  // Off cellular the candidate stands. Reachable with no connection required, or with an on-demand
  // or on-traffic connection that needs no intervention, gives Wi-Fi; anything else reachable
  // gives not reachable.
  if (!(flags & kReachabilityIsWWAN)) return candidate;

  // On system version 7.0 or later with a known radio technology, that technology decides: LTE
  // gives 4G, EDGE or GPRS gives 2G, and any other gives WWAN. Otherwise the transient and
  // connection-required flags below decide.
  if (std::atof(Device::current().systemVersion.c_str()) >= 7.0) {
    if (auto radio = Telephony::radioAccessTechnology()) {
      if (*radio == kRadioLTE) return LMReachableVia4G;
      if (*radio == kRadioEdge || *radio == kRadioGPRS) return LMReachableVia2G;
      return LMReachableViaWWAN;
    }
  }
  if (!(flags & kReachabilityTransientConnection)) return LMReachableViaWiFi;
  return (flags & kReachabilityConnectionRequired) ? LMReachableVia2G : LMReachableViaWWAN;
}

}  // namespace imlib
