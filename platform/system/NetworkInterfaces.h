// NetworkInterfaces: the device's list of network interface addresses, as
// the platform's interface-address listing gives it (name, family, address,
// up flag), in the system's order.
//
// There is no probe of the host: the list is whatever the device plays.
// At start (and after reset()) it names the loopback address 127.0.0.1 as
// the Wi-Fi interface "en0", so local runs send their call media over the
// loopback; tests script other lists, or a list that cannot be read.
//
// Thread safety: every method may be called from any thread.
#pragma once

#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace platform {

struct InterfaceAddress {
  std::string name;     // "en0" (Wi-Fi), "pdp_ip0" (cellular), "lo0", ...
  bool ipv4 = true;     // false: an IPv6 entry
  std::string address;  // dotted IPv4 text, or IPv6 text
  bool up = true;

  bool operator==(const InterfaceAddress&) const = default;
};

class NetworkInterfaces {
 public:
  static NetworkInterfaces& shared();

  // The entries; none when the list cannot be read.
  std::optional<std::vector<InterfaceAddress>> addresses() const;

  // What the device plays from now on.
  void setAddresses(std::vector<InterfaceAddress> entries);
  void setUnreadable();
  // Back to the start list: 127.0.0.1 as "en0".
  void reset();

 private:
  NetworkInterfaces();
  mutable std::mutex mutex_;
  std::optional<std::vector<InterfaceAddress>> entries_;
};

}  // namespace platform
