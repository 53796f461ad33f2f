// IdleTimer: the application's idle timer, which dims and locks the screen
// while nobody touches the device. Apps disable it while the screen must
// stay on (a call being set up or running). On at start.
//
// Thread safety: every function may be called from any thread.
#pragma once

namespace platform {

class IdleTimer {
 public:
  static bool isDisabled();
  static void setDisabled(bool disabled);
};

}  // namespace platform
