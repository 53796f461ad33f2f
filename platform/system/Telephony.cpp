/*
 * Keeps the process-wide carrier codes, radio access technology and machine identifier in one
 * static record guarded by one mutex. Each getter copies a field out under the lock, each setter
 * replaces one field, and reset() restores all three to their initial values.
 */
#include "platform/system/Telephony.h"

#include <mutex>

namespace platform {

namespace {
struct TelephonyState {
  std::mutex mutex;
  CarrierInfo carrier;
  std::optional<std::string> radio;
  // reset() writes this same literal, so the two must change together.
  std::string machine = "x86_64";
};
TelephonyState& telephony() {
  // A function-local static is built on first use with thread-safe initialization, so callers need
  // no setup order.
  static TelephonyState s;
  return s;
}
}  // namespace

CarrierInfo Telephony::carrier() {
  std::lock_guard lock(telephony().mutex);
  return telephony().carrier;
}

void Telephony::setCarrier(const CarrierInfo& info) {
  std::lock_guard lock(telephony().mutex);
  telephony().carrier = info;
}

std::optional<std::string> Telephony::radioAccessTechnology() {
  std::lock_guard lock(telephony().mutex);
  return telephony().radio;
}

void Telephony::setRadioAccessTechnology(std::optional<std::string> name) {
  std::lock_guard lock(telephony().mutex);
  telephony().radio = std::move(name);
}

std::string Telephony::machineIdentifier() {
  std::lock_guard lock(telephony().mutex);
  return telephony().machine;
}

void Telephony::setMachineIdentifier(const std::string& machine) {
  std::lock_guard lock(telephony().mutex);
  telephony().machine = machine;
}

void Telephony::reset() {
  std::lock_guard lock(telephony().mutex);
  telephony().carrier = {};
  telephony().radio.reset();
  telephony().machine = "x86_64";
}

}  // namespace platform
