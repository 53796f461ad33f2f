// Driver: acts on the screen as a user would, for tests and for the
// terminal device of a running app. Every action first runs the main loop
// until idle and lays the windows out, then finds what is on screen in the
// key window (or the given view), as a finger would: a tap goes to the
// front-most interactive view under the point; modal alerts block taps on
// what is under them.
//
// A finger landing anywhere but on the edit menu's items hides that menu
// (EditMenu.h) before the touch goes on as it would without it.
//
// A tap on a view is delivered to the first of the view and its ancestors
// that reacts: an enabled control (touch down, touch up inside and its own
// reaction), a tap recogniser, or a table cell (the table selects the row).
// Tap recognisers of the view and its ancestors that do not cancel touches
// (cancelsTouchesInView off) see the tap as well, before that view, unless
// the tap goes to a control.
//
// Thread safety: main thread only.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/core/Clock.h"
#include "platform/image/Geometry.h"
#include "platform/ui/GestureRecognizer.h"

namespace platform {

class View;
class Control;
class ScrollView;
class TableView;
class TabBarController;
class NavigationController;
class BarButtonItem;
struct IndexPath;
struct ScreenElement;

class Driver {
 public:
  // Runs the main loop until idle and lays every window out.
  static void settle();
  // The key window's description with its overlays.
  static std::string screen();

  // --- finding (visible views in the key window, or under `root`) ---
  // A label, button, text field, text view or tab with exactly this text
  // (a secure field only by its placeholder: its text is not on screen).
  static std::shared_ptr<View> findText(const std::string& text, std::shared_ptr<View> root = nullptr);
  static bool isShown(const std::string& text, std::shared_ptr<View> root = nullptr);
  static std::vector<std::shared_ptr<View>> findAll(const std::function<bool(const View&)>& pred,
                                                    std::shared_ptr<View> root = nullptr);
  template <class T>
  static std::vector<std::shared_ptr<T>> findAllOf(std::shared_ptr<View> root = nullptr) {
    std::vector<std::shared_ptr<T>> out;
    for (auto& v : findAll([](const View& v) { return dynamic_cast<const T*>(&v) != nullptr; }, root))
      out.push_back(std::static_pointer_cast<T>(v));
    return out;
  }

  // --- touches ---
  // Taps the centre of `view` (whatever is on top there gets it). False
  // when nothing reacted.
  static bool tap(const std::shared_ptr<View>& view);
  // Taps a point of the key window.
  static bool tapAt(Point windowPoint);
  // Taps the button (overlay button, button, bar button, tab, segment) or
  // text with this title: the front-most one a touch reaches directly,
  // else the front-most one (a tap that lands on whatever covers it).
  static bool tapText(const std::string& text);
  // Taps an element of a screen reading (ScreenReader.h): an overlay's
  // button, a segment, or where a finger touches the element. False when
  // nothing reacted.
  static bool tapElement(const ScreenElement& element);
  static bool tapBarButton(const std::shared_ptr<BarButtonItem>& item);
  // Taps tab `index` where a finger touches its button: false, and nothing
  // tapped, when the button is out of reach (a bar the page hides, or a
  // screen, side menu or alert in front of it).
  static bool tapTab(const std::shared_ptr<TabBarController>& tabs, size_t index);
  static bool tapBack(const std::shared_ptr<NavigationController>& nav);
  // A long press or a swipe (kSwipe... bits) at the centre of `view`: like a
  // tap it lands on what is on top there (nothing for hidden or covered
  // views, or under a modal alert) and goes to the first matching enabled
  // recogniser of that view and its ancestors. False when none took it.
  static bool longPress(const std::shared_ptr<View>& view);
  static bool swipe(const std::shared_ptr<View>& view, unsigned direction);
  // A pan by `translation` from the centre of `view`'s first view (itself or
  // an ancestor) with an enabled pan recogniser: began at the centre (its
  // translation already the whole move, so a delegate can judge the
  // direction), changed and ended at the centre plus the translation.
  static bool pan(const std::shared_ptr<View>& view, Point translation);
  // Two fingers pinching `scroll` by `factor` (above 1 spreads them). False
  // when the scroll view has nothing to zoom.
  static bool pinch(const std::shared_ptr<ScrollView>& scroll, double factor);
  // A finger swiping sideways across `view` (kSwipeLeft or kSwipeRight):
  // from what it lands on up, the first view that takes a sideways swipe
  // gets it: a swipe recogniser for that direction, a pan recogniser
  // (panned by half its width; screen-edge pans are left to `tapBack`), a
  // list row that can be deleted (left shows its delete button, right
  // hides it) or a horizontally paging scroll view (one page on). False
  // when none took it.
  static bool swipeAcross(const std::shared_ptr<View>& view, unsigned direction);

  // A finger held down at the centre of `view` until touchUp: on a control
  // it is touch down (highlighted) then touch up inside; on a view with a
  // long-press recogniser the press begins once the recogniser's minimum
  // duration has passed on the main loop's clock and ends with the lift (a
  // shorter press is a tap); elsewhere the lift is a tap. None when the
  // finger lands on nothing or under a modal alert. While held, the touch is
  // cancelled when what it landed on goes out of sight (HeldTouches.h).
  // A control's touch events carry their times (Control::touchTime()): the
  // touch down the clock's time as it lands, before anything it starts runs.
  class HeldTouch;
  static std::shared_ptr<HeldTouch> touchDown(const std::shared_ptr<View>& view);
  // When the finger landed (the shared clock's time).
  static Clock::TimePoint touchedAt(const std::shared_ptr<HeldTouch>& touch);
  // Lifts the finger inside, at `at` (now when none; a time at or before
  // now: a lift handled late happened when the finger left). False when
  // nothing reacted (a cancelled touch's lift does nothing).
  static bool touchUp(const std::shared_ptr<HeldTouch>& touch, std::optional<Clock::TimePoint> at = std::nullopt);
  // Whether the touch was cancelled before its lift.
  static bool touchCancelled(const std::shared_ptr<HeldTouch>& touch);
  static void fireControlEvents(const std::shared_ptr<Control>& control, unsigned events);

  // --- typing (into the first responder of the key window) ---
  static bool typeText(const std::string& text);
  // The delete key, held for `characters` code points: one edit of the
  // focused input (TextField/TextView::deleteBackward), however many. A
  // select-all and delete is deleteBackward(codePointCount(text)).
  static bool deleteBackward(size_t characters = 1);
  // The return key of the focused input: a text field asks its delegate
  // and ends on exit; a text view takes a line break unless its delegate
  // takes the key itself (a send key). True when an input got the key.
  static bool pressReturn();
  static void dismissKeyboard();

  // --- lists ---
  // A drag of a list starts where a finger lands on its middle: when a view
  // over the list that handles touches is there (a cover that closes a
  // menu), that view gets the drag (a pan recogniser's began and ended) and
  // the list does not move.
  static void scrollTo(const std::shared_ptr<ScrollView>& scroll, Point offset);
  static void scrollToEnd(const std::shared_ptr<ScrollView>& scroll);
  static void pullToRefresh(const std::shared_ptr<ScrollView>& scroll);
  // A finger dragging `scroll` `distance` points down past its top and
  // letting go (ScrollView::userPullDown(distance)): what the list does
  // comes from its delegate's drag events.
  static void pullDown(const std::shared_ptr<ScrollView>& scroll, double distance);
  // Drags a list to its end, and once more past it when it was there: its
  // load-more footer starts unless hidden, loading, out of data or not
  // automatic. True when it started loading.
  static bool loadMore(const std::shared_ptr<ScrollView>& scroll);
  // Drags `scroll` down a screen at a time, from where it is to the end and
  // then from the top, until `found` holds. Returns `found`'s last answer.
  static bool scrollUntil(const std::shared_ptr<ScrollView>& scroll, const std::function<bool()>& found);
  static void tapRow(const std::shared_ptr<TableView>& table, const IndexPath& path);
  static bool swipeToDelete(const std::shared_ptr<TableView>& table, const IndexPath& path);

  // A modal alert or sheet is shown: nothing under it takes touches.
  static bool blockedByModal();

 private:
  static bool deliverTap(const std::shared_ptr<View>& hit, Point rootPoint);
  // Whether a drag from the middle of `scroll` reaches it (see "lists").
  static bool dragReaches(const std::shared_ptr<ScrollView>& scroll);
  // The first of `hit` and its ancestors that takes the tap.
  static bool deliverTapToTaker(const std::shared_ptr<View>& hit, Point rootPoint);
  // What a finger at the centre of `view` touches (none when the view is
  // not on screen or a modal blocks it); `rootPoint` gets that centre in
  // the top ancestor's coordinates.
  static std::shared_ptr<View> touchedAtCentre(const std::shared_ptr<View>& view, Point& rootPoint);
  // A finger lands on the screen, not on the edit menu: the menu hides.
  static void fingerLands();
};

}  // namespace platform
