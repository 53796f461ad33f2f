/*
 * Simulates the keyboard with one visibility flag. Window calls inputBecameActive and inputEnded,
 * and each posts a will/did notification pair whose user info holds begin and end frames plus the
 * fixed duration and curve. KeyboardAnimation::of reads those last two back from a posted
 * notification.
 */
#include "platform/ui/Keyboard.h"

#include <any>
#include <map>
#include <string>

#include "platform/core/NotificationCenter.h"
#include "platform/ui/Screen.h"

namespace platform {

namespace {
bool g_visible = false;

void post(const char* name, Rect begin, Rect end) {
  std::map<std::string, std::any> info;
  info[kKeyboardFrameBeginKey] = begin;
  info[kKeyboardFrameEndKey] = end;
  info[kKeyboardAnimationDurationKey] = Keyboard::kAnimationDuration;
  info[kKeyboardAnimationCurveKey] = Keyboard::kAnimationCurve;
  NotificationCenter::defaultCenter().post(name, std::move(info));
}
}  // namespace

bool Keyboard::isVisible() { return g_visible; }

Rect Keyboard::shownFrame() {
  Rect s = Screen::bounds();
  // Example: a pad on a screen 1024 high gives Rect(0, 760, width, 264).
  double h = Device::current().isPad() ? 264 : 216;
  return Rect(0, s.height() - h, s.width(), h);
}

Rect Keyboard::hiddenFrame() {
  Rect s = Screen::bounds();
  Rect f = shownFrame();
  // Same height as the shown frame but with its top at the screen's bottom edge, so showing and
  // hiding is a pure vertical slide.
  return Rect(0, s.height(), s.width(), f.height());
}

void Keyboard::inputBecameActive() {
  // Already visible means focus moved between inputs: begin equals end, a move of zero length.
  Rect begin = g_visible ? shownFrame() : hiddenFrame();
  g_visible = true;
  post(kKeyboardWillShowNotification, begin, shownFrame());
  post(kKeyboardDidShowNotification, begin, shownFrame());
}

void Keyboard::inputEnded() {
  if (!g_visible) return;
  g_visible = false;
  post(kKeyboardWillHideNotification, shownFrame(), hiddenFrame());
  post(kKeyboardDidHideNotification, shownFrame(), hiddenFrame());
}

void Keyboard::reset() { g_visible = false; }

KeyboardAnimation KeyboardAnimation::of(const Notification& note) {
  KeyboardAnimation a;
  if (const auto* d = note.info<double>(kKeyboardAnimationDurationKey)) a.duration = *d;
  if (const auto* c = note.info<int>(kKeyboardAnimationCurveKey)) {
    switch (*c) {
      case 1: a.curve = View::Curve::EaseIn; break;
      case 2: a.curve = View::Curve::EaseOut; break;
      case 3: a.curve = View::Curve::Linear; break;
      // The curve Keyboard itself posts, 7, lands here and reads as EaseInOut.
      default: a.curve = View::Curve::EaseInOut;
    }
  }
  return a;
}

}  // namespace platform
