// Keyboard: the simulated on-screen keyboard. It shows while a text input
// (text field, editable text view) is first responder and hides when none
// is. Each change posts on the default notification centre, on the main
// thread: kKeyboardWillShow then kKeyboardDidShow when a text input becomes
// first responder (again when focus moves between inputs), kKeyboardWillHide
// then kKeyboardDidHide when the last one resigns. The user info carries
// kKeyboardFrameBeginKey and kKeyboardFrameEndKey (Rect, screen
// coordinates), kKeyboardAnimationDurationKey (double, seconds) and
// kKeyboardAnimationCurveKey (int).
//
// Thread safety: main thread only.
#pragma once

#include "platform/core/NotificationCenter.h"
#include "platform/image/Geometry.h"
#include "platform/ui/View.h"

namespace platform {

inline constexpr const char* kKeyboardWillShowNotification = "KeyboardWillShowNotification";
inline constexpr const char* kKeyboardDidShowNotification = "KeyboardDidShowNotification";
inline constexpr const char* kKeyboardWillHideNotification = "KeyboardWillHideNotification";
inline constexpr const char* kKeyboardDidHideNotification = "KeyboardDidHideNotification";
inline constexpr const char* kKeyboardFrameBeginKey = "KeyboardFrameBegin";
inline constexpr const char* kKeyboardFrameEndKey = "KeyboardFrameEnd";
inline constexpr const char* kKeyboardAnimationDurationKey = "KeyboardAnimationDuration";
inline constexpr const char* kKeyboardAnimationCurveKey = "KeyboardAnimationCurve";

// The animation a keyboard notification asks views to follow: its duration
// (0 when the notification has none) and its curve (the raw value 1
// ease-in, 2 ease-out, 3 linear, anything else ease-in-out).
struct KeyboardAnimation {
  double duration = 0;
  View::Curve curve = View::Curve::EaseInOut;
  static KeyboardAnimation of(const Notification& note);
};

class Keyboard {
 public:
  static constexpr double kAnimationDuration = 0.25;
  static constexpr int kAnimationCurve = 7;

  static bool isVisible();
  // The keyboard's frame on screen while shown (216 points high on a phone,
  // 264 on a pad, along the bottom of the screen).
  static Rect shownFrame();
  // Frame below the screen (where it is while hidden).
  static Rect hiddenFrame();

  // Used by Window when the first responder changes.
  static void inputBecameActive();
  static void inputEnded();
  // Forgets the state (tests).
  static void reset();
};

}  // namespace platform
