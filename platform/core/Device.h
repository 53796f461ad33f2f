// Device: the profile of the device the app runs on.
//
// The app reads the model ("iPhone" or "iPad"), the system name and version
// text, the screen size in points with its scale, and the time zone in which
// dates are shown and parsed. The profile is plain data that a run or a test
// sets as a whole; the default is an iPhone with a 375x667-point screen at
// scale 2 running system version "8.4", in the machine's time zone.
//
// Thread safety: current() and setCurrent() may be called from any thread;
// current() returns a copy.
#pragma once

#include <string>

namespace platform {

struct DeviceProfile {
  std::string model = "iPhone";            // "iPhone", "iPad", "iPod touch"
  std::string systemName = "iPhone OS";
  std::string systemVersion = "8.4";       // dotted decimal text, e.g. "7.1.2"
  double screenWidth = 375;                // points, portrait
  double screenHeight = 667;               // points, portrait
  double scale = 2;                        // pixels per point
  std::string name = "iPhone";             // the owner's name for the device
  // IANA zone name ("Asia/Shanghai"); empty means the machine's zone.
  std::string timeZone;

  bool isPad() const { return model.rfind("iPad", 0) == 0; }
};

class Device {
 public:
  static DeviceProfile current();
  static void setCurrent(const DeviceProfile& profile);
};

}  // namespace platform
