// Screen: the main screen's bounds in points and its scale, read from the
// current device profile (platform/core/Device.h).
//
// Thread safety: any thread.
#pragma once

#include "platform/core/Device.h"
#include "platform/image/Geometry.h"

namespace platform {

class Screen {
 public:
  static Rect bounds() {
    auto d = Device::current();
    return Rect(0, 0, d.screenWidth, d.screenHeight);
  }
  static double scale() { return Device::current().scale; }
};

}  // namespace platform
