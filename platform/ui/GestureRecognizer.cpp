/*
 * Runs one step of a headless gesture and reports where it happened in any view's coordinates.
 */
#include "platform/ui/GestureRecognizer.h"

#include "platform/ui/View.h"

namespace platform {

Point GestureRecognizer::locationInView(const View* view) const {
  auto own = view_.lock();
  if (!own) return location_;
  Point inWindow = own->convertPointTo(location_, nullptr);
  return view ? view->convertPointFrom(inWindow, nullptr) : inWindow;
}

bool GestureRecognizer::fire(State state, Point location) {
  if (!enabled) return false;
  if (state == State::Began || state == State::Ended) {
    // Only a gesture at rest asks its delegate: a tap's Ended asks, an Ended after Began does not.
    if (auto d = delegate_.lock(); d && state_ == State::Possible && !d->gestureRecognizerShouldBegin(*this))
      return false;
  }
  auto keep = shared_from_this();
  state_ = state;
  location_ = location;
  auto actions = actions_;
  for (auto& a : actions)
    if (a) a(*this);
  // A finished gesture rests again, so the next one asks its delegate anew.
  if (state == State::Ended || state == State::Cancelled || state == State::Failed) state_ = State::Possible;
  return true;
}

}  // namespace platform
