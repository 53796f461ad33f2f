#include "platform/system/Telephony.h"

#include <mutex>

namespace platform {

namespace {
struct State {
  std::mutex mutex;
  CarrierInfo carrier;
  std::optional<std::string> radio;
  std::string machine = "x86_64";
};
State& S() {
  static State s;
  return s;
}
}  // namespace

CarrierInfo Telephony::carrier() {
  std::lock_guard lock(S().mutex);
  return S().carrier;
}

void Telephony::setCarrier(const CarrierInfo& info) {
  std::lock_guard lock(S().mutex);
  S().carrier = info;
}

std::optional<std::string> Telephony::radioAccessTechnology() {
  std::lock_guard lock(S().mutex);
  return S().radio;
}

void Telephony::setRadioAccessTechnology(std::optional<std::string> name) {
  std::lock_guard lock(S().mutex);
  S().radio = std::move(name);
}

std::string Telephony::machineIdentifier() {
  std::lock_guard lock(S().mutex);
  return S().machine;
}

void Telephony::setMachineIdentifier(const std::string& machine) {
  std::lock_guard lock(S().mutex);
  S().machine = machine;
}

void Telephony::reset() {
  std::lock_guard lock(S().mutex);
  S().carrier = {};
  S().radio.reset();
  S().machine = "x86_64";
}

}  // namespace platform
