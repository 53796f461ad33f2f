// ProximitySensor: the device's proximity sensor, which tells whether the
// phone is held close to something (the user's ear). Apps switch monitoring
// on while it matters; only then does the state follow the sensor and each
// change post kDeviceProximityStateDidChangeNotification (no object, no
// user info) on the default notification centre, on the thread that reported
// the change.
//
// The sensor's readings come from whoever plays the device: a test, or the
// terminal device (sensorReads()).
//
// Thread safety: every method may be called from any thread; the
// notification is posted outside the sensor's lock.
#pragma once

#include <mutex>

namespace platform {

inline constexpr const char* kDeviceProximityStateDidChangeNotification =
    "DeviceProximityStateDidChangeNotification";

class ProximitySensor {
 public:
  static ProximitySensor& shared();

  // Switching monitoring off also drops the state to "far", without a
  // notification.
  void setMonitoringEnabled(bool enabled);
  bool isMonitoringEnabled() const;
  // True while monitoring is on and something is near; false otherwise.
  bool proximityState() const;

  // A reading of the sensor: near or not. Changes the state and posts the
  // notification only while monitoring is on and the state differs.
  void sensorReads(bool near);
  // Monitoring off, far.
  void reset();

 private:
  mutable std::mutex mutex_;
  bool enabled_ = false;
  bool near_ = false;
};

}  // namespace platform
