// Gesture recognisers: tap, long press, swipe, pan and screen-edge pan.
// Headless: the test driver (Driver.h) recognises a gesture on a view and
// fires its recogniser, which runs its actions with its state set.
//
// A recogniser belongs to one view (the view owns it; it knows the view
// weakly). A disabled recogniser, or one whose delegate refuses to begin,
// does not fire.
//
// Thread safety: main thread only.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/image/Geometry.h"

namespace platform {

class View;
class GestureRecognizer;

class GestureRecognizerDelegate {
 public:
  virtual ~GestureRecognizerDelegate() = default;
  virtual bool gestureRecognizerShouldBegin(GestureRecognizer&) { return true; }
};

class GestureRecognizer : public std::enable_shared_from_this<GestureRecognizer> {
 public:
  enum class State { Possible, Began, Changed, Ended, Cancelled, Failed };
  using Action = std::function<void(GestureRecognizer&)>;

  explicit GestureRecognizer(Action action = {}) {
    if (action) actions_.push_back(std::move(action));
  }
  virtual ~GestureRecognizer() = default;
  virtual std::string kind() const = 0;

  void addAction(Action action) { actions_.push_back(std::move(action)); }
  std::shared_ptr<View> view() const { return view_.lock(); }
  bool enabled = true;
  bool cancelsTouchesInView = true;
  void setDelegate(std::weak_ptr<GestureRecognizerDelegate> d) { delegate_ = std::move(d); }
  State state() const { return state_; }
  // Where the gesture is, in `view`'s coordinates (none: the window's).
  Point locationInView(const View* view) const;

  // Runs the actions for one step of the gesture at `location` (in the
  // recogniser's view). Returns false when disabled or refused.
  bool fire(State state, Point location);

  // Used by View.
  void attach(std::weak_ptr<View> view) { view_ = std::move(view); }

 private:
  std::vector<Action> actions_;
  std::weak_ptr<View> view_;
  std::weak_ptr<GestureRecognizerDelegate> delegate_;
  State state_ = State::Possible;
  Point location_;
};

class TapGestureRecognizer : public GestureRecognizer {
 public:
  using GestureRecognizer::GestureRecognizer;
  std::string kind() const override { return "tap"; }
  int numberOfTapsRequired = 1;
  int numberOfTouchesRequired = 1;
};

class LongPressGestureRecognizer : public GestureRecognizer {
 public:
  using GestureRecognizer::GestureRecognizer;
  std::string kind() const override { return "longPress"; }
  double minimumPressDuration = 0.5;
};

enum SwipeDirection : unsigned { kSwipeRight = 1, kSwipeLeft = 2, kSwipeUp = 4, kSwipeDown = 8 };

class SwipeGestureRecognizer : public GestureRecognizer {
 public:
  using GestureRecognizer::GestureRecognizer;
  std::string kind() const override { return "swipe"; }
  unsigned direction = kSwipeRight;
};

class PanGestureRecognizer : public GestureRecognizer {
 public:
  using GestureRecognizer::GestureRecognizer;
  std::string kind() const override { return "pan"; }
  Point translation() const { return translation_; }
  void setTranslation(Point t) { translation_ = t; }
  Point velocity() const { return velocity_; }
  void setVelocity(Point v) { velocity_ = v; }

 private:
  Point translation_;
  Point velocity_;
};

class ScreenEdgePanGestureRecognizer : public PanGestureRecognizer {
 public:
  using PanGestureRecognizer::PanGestureRecognizer;
  std::string kind() const override { return "edgePan"; }
  unsigned edges = 2;  // left
};

}  // namespace platform
