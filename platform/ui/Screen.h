// Screen: the main screen's bounds in points and its scale, read from the
// current device profile (platform/core/Device.h).
//
// Thread safety: any thread.
#pragma once

#include "platform/core/Device.h"
#include "platform/image/Geometry.h"

namespace platform {

// The device profiles the app is run and tested on.
inline DeviceProfile phoneProfile320x480() {
  DeviceProfile d;
  d.model = "iPhone";
  d.screenWidth = 320;
  d.screenHeight = 480;
  d.scale = 2;
  d.systemVersion = "7.1";
  return d;
}
inline DeviceProfile phoneProfile375x667() {
  DeviceProfile d;
  d.model = "iPhone";
  d.screenWidth = 375;
  d.screenHeight = 667;
  d.scale = 2;
  d.systemVersion = "8.4";
  return d;
}
inline DeviceProfile padProfile() {
  DeviceProfile d;
  d.model = "iPad";
  d.name = "iPad";
  d.screenWidth = 768;
  d.screenHeight = 1024;
  d.scale = 2;
  d.systemVersion = "8.4";
  return d;
}

class Screen {
 public:
  static Rect bounds() {
    auto d = Device::current();
    return Rect(0, 0, d.screenWidth, d.screenHeight);
  }
  static double scale() { return Device::current().scale; }
};

}  // namespace platform
