// Control: a view that turns touches into actions for control events
// (touch down, touch up inside or outside, value changed, editing), and
// keeps the enabled, selected and highlighted states.
//
// Actions are functions registered per event mask; sendActions() runs the
// matching ones in registration order. A disabled control ignores touches
// (the test driver's taps) but code may still send its actions.
//
// Touch events carry the time the finger did what they tell (touchTime()),
// on the shared clock: a lift handled late, the main loop busy elsewhere,
// still says when the finger left, so a reaction timed from the touch (a
// recording that ends a moment after the lift) does not stretch with the
// delay.
//
// Thread safety: main thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "platform/core/Clock.h"
#include "platform/ui/View.h"

namespace platform {

enum ControlEvent : unsigned {
  kTouchDown = 1u << 0,
  kTouchDownRepeat = 1u << 1,
  kTouchDragInside = 1u << 2,
  kTouchDragOutside = 1u << 3,
  kTouchDragEnter = 1u << 4,
  kTouchDragExit = 1u << 5,
  kTouchUpInside = 1u << 6,
  kTouchUpOutside = 1u << 7,
  kTouchCancel = 1u << 8,
  kValueChanged = 1u << 12,
  kEditingDidBegin = 1u << 16,
  kEditingChanged = 1u << 17,
  kEditingDidEnd = 1u << 18,
  kEditingDidEndOnExit = 1u << 19,
  kAllTouchEvents = 0xFFFu,
  kAllEvents = 0xFFFFFFFFu,
};

enum ControlState : unsigned {
  kStateNormal = 0,
  kStateHighlighted = 1u << 0,
  kStateDisabled = 1u << 1,
  kStateSelected = 1u << 2,
};

class Control : public View {
 public:
  using Action = std::function<void(Control& sender)>;
  using ActionId = uint64_t;

  using View::View;
  std::string className() const override { return "Control"; }

  bool isEnabled() const { return enabled_; }
  virtual void setEnabled(bool on);
  bool isSelected() const { return selected_; }
  virtual void setSelected(bool on);
  bool isHighlighted() const { return highlighted_; }
  virtual void setHighlighted(bool on);
  unsigned state() const;

  // Registers `action` for every event in `events`.
  ActionId addTarget(unsigned events, Action action);
  ActionId addAction(unsigned events, std::function<void()> action);
  void removeTarget(ActionId id);
  void removeAllTargets(unsigned events = kAllEvents);
  size_t actionCount(unsigned events) const;
  // Runs the actions registered for any event in `events`, as happening
  // now.
  void sendActions(unsigned events);
  // The same for a touch that happened at `at` (the shared clock's time, at
  // or before now).
  void sendActions(unsigned events, Clock::TimePoint at);
  // While its actions run: when the touch they answer happened (the time
  // they were sent for events sent without one).
  Clock::TimePoint touchTime() const { return touchTime_; }

  // A finger goes down and up inside the control: touch down, highlight,
  // touch up inside. Ignored while disabled. Subclasses add their own
  // reaction (a switch toggles, a segmented control selects).
  virtual void simulateTap(Point location);
  // A finger goes down inside and is lifted outside: touch down, touch up
  // outside.
  void simulateTapReleasedOutside();

  void describeSelf(std::string& out) const override;

 private:
  struct Target {
    ActionId id;
    unsigned events;
    Action action;
  };
  std::vector<Target> targets_;
  ActionId nextId_ = 1;
  bool enabled_ = true;
  bool selected_ = false;
  bool highlighted_ = false;
  Clock::TimePoint touchTime_{};
};

}  // namespace platform
