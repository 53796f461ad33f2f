// Animations: the log of view animations on the main loop's clock.
//
// The platform does not draw, so an animation sets its final values at once
// and only its timing is kept: View::animate records the duration, delay,
// curve and the animatable changes made inside the block (frame, centre,
// alpha, transform, background colour), then calls the completion after
// delay + duration on the main loop (with a VirtualClock: when the test
// advances time that far). Cutting an animation short calls its completion
// at once with finished = false.
//
// Thread safety: main thread only.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/View.h"

namespace platform {

struct AnimationChange {
  std::weak_ptr<View> view;
  std::string viewClass;
  std::string property;  // "frame", "center", "alpha", "transform", "backgroundColor"
  std::string value;     // the final value as descriptions print it
};

struct AnimationRecord {
  enum class State { Running, Finished, CutShort };
  uint64_t id = 0;
  double duration = 0;
  double delay = 0;
  View::Curve curve = View::Curve::EaseInOut;
  std::vector<AnimationChange> changes;
  State state = State::Running;
};

class Animations {
 public:
  // The most recent animations (up to 1000), oldest first.
  static const std::deque<AnimationRecord>& log();
  static void clearLog();
  static size_t runningCount();
  // Cuts every running animation short (completions get false).
  static void cancelAll();
  // Cuts short the running animations that changed `view`.
  static void cancelFor(const View* view);

  // Used by View.
  static void begin(double duration, double delay, View::Curve curve);
  static void commit(std::function<void(bool)> completion);
  static bool recording();
  static void noteChange(View* view, const char* property, const std::string& value);
};

}  // namespace platform
