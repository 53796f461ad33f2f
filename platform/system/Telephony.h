// Telephony: the stand-in for the platform's telephony information: the
// subscriber's carrier codes and the current radio access technology, and the
// hardware machine identifier of the device ("iPhone7,2", "x86_64").
//
// Scripted: runs and tests set what the device reports. Defaults: no SIM (no
// carrier codes), no radio technology, machine "x86_64".
//
// Thread safety: every function may be called from any thread.
#pragma once

#include <optional>
#include <string>

namespace platform {

// Names of radio access technologies as the platform reports them.
inline constexpr const char* kRadioGPRS = "GPRS";
inline constexpr const char* kRadioEdge = "Edge";
inline constexpr const char* kRadioWCDMA = "WCDMA";
inline constexpr const char* kRadioHSDPA = "HSDPA";
inline constexpr const char* kRadioHSUPA = "HSUPA";
inline constexpr const char* kRadioCDMA1x = "CDMA1x";
inline constexpr const char* kRadioLTE = "LTE";

struct CarrierInfo {
  std::optional<std::string> mobileCountryCode;  // e.g. "460"
  std::optional<std::string> mobileNetworkCode;  // e.g. "00"
};

class Telephony {
 public:
  static CarrierInfo carrier();
  static void setCarrier(const CarrierInfo& info);
  // The current radio access technology, none when no radio is up.
  static std::optional<std::string> radioAccessTechnology();
  static void setRadioAccessTechnology(std::optional<std::string> name);
  static std::string machineIdentifier();
  static void setMachineIdentifier(const std::string& machine);
  static void reset();
};

}  // namespace platform
