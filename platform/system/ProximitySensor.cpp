/*
 * Keeps the enabled and near bits under one mutex; sensorReads() changes near only while enabled
 * and on a real change, then posts the notification after releasing the lock, so observers may
 * query the sensor.
 */
#include "platform/system/ProximitySensor.h"

#include "platform/core/NotificationCenter.h"

namespace platform {

ProximitySensor& ProximitySensor::shared() {
  static ProximitySensor sensor;
  return sensor;
}

void ProximitySensor::setMonitoringEnabled(bool enabled) {
  std::lock_guard lock(mutex_);
  enabled_ = enabled;
  // Disabling forces far silently, so proximityState() is never true while monitoring is off.
  if (!enabled) near_ = false;
}

bool ProximitySensor::isMonitoringEnabled() const {
  std::lock_guard lock(mutex_);
  return enabled_;
}

bool ProximitySensor::proximityState() const {
  std::lock_guard lock(mutex_);
  return near_;
}

void ProximitySensor::sensorReads(bool near) {
  {
    std::lock_guard lock(mutex_);
    if (!enabled_ || near_ == near) return;
    near_ = near;
  }
  NotificationCenter::defaultCenter().post(kDeviceProximityStateDidChangeNotification);
}

void ProximitySensor::reset() {
  std::lock_guard lock(mutex_);
  enabled_ = false;
  near_ = false;
}

}  // namespace platform
