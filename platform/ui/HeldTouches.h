// HeldTouches: the fingers held on the screen between their touch down and
// their lift (Driver::touchDown / Driver::touchUp), as the system tracks
// them.
//
// As on a phone, a held touch ends cancelled, never lifted, when what it
// touched goes out of sight under the finger: its view leaves the window, or
// the page holding it begins to disappear (a screen presented over it,
// another page pushed, another tab chosen) or a modal overlay (an alert, a
// sheet) comes over the whole screen. What the touch had begun is
// told so (a control gets kTouchCancel, a long press that had begun its
// Cancelled state, one that had not never begins), and the lift does
// nothing.
//
// Thread safety: main thread only.
#pragma once

#include <memory>

namespace platform {

class View;

class HeldTouches {
 public:
  // One finger on the screen. Whoever holds it owns it; the registry knows
  // it weakly, so a touch nobody holds is no longer tracked.
  class Touch {
   public:
    virtual ~Touch() = default;
    // The view the finger landed on.
    virtual std::shared_ptr<View> touchedView() const = 0;
    // Called once, when what it touched goes out of sight.
    virtual void touchCancelled() = 0;
  };

  // Tracks `touch` until it is cancelled or nobody holds it any more.
  static void track(const std::shared_ptr<Touch>& touch);
  // Stops tracking `touch` (its finger lifted).
  static void untrack(const Touch& touch);
  // Cancels every tracked touch whose view is `root` or lies inside it.
  static void cancelIn(const View& root);
  // Cancels every tracked touch (the whole screen went out of reach).
  static void cancelAll();
};

}  // namespace platform
