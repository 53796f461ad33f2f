/*
 * Drives the interface the way a finger and a keyboard would, for tests. Most entry points settle
 * first (they run the main loop until idle and lay out), so they act on what is on screen now.
 * They settle again afterwards, so the caller sees the result. A view is reached through
 * touchedAtCentre, which closes the edit menu, tells the banner that the user acts, and hit-tests
 * the view's centre from its top ancestor; deliverTap then chooses what reacts. Held touches stay
 * tracked in HeldTouches until they are lifted, so they can be cancelled.
 */
#include "platform/ui/Driver.h"

#include "platform/core/MainLoop.h"
#include "platform/ui/Application.h"
#include "platform/ui/Banner.h"
#include "platform/ui/BarItems.h"
#include "platform/ui/Button.h"
#include "platform/ui/CollectionView.h"
#include "platform/ui/EditMenu.h"
#include "platform/ui/HeldTouches.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/ScreenReader.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/Seconds.h"
#include "platform/ui/SimpleControls.h"
#include "platform/ui/TabBarController.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TextInput.h"
#include "platform/ui/Window.h"

namespace platform {

namespace {

std::shared_ptr<View> rootOf(std::shared_ptr<View> root) {
  // A null root means the key window, which may itself be null; in that case findAll returns
  // nothing.
  if (root) return root;
  return Application::shared().keyWindow();
}

std::shared_ptr<View> topAncestor(const std::shared_ptr<View>& v) {
  auto cur = v;
  while (auto p = cur->superview()) cur = p;
  return cur;
}

std::shared_ptr<TableView> enclosingTable(const std::shared_ptr<View>& v) {
  for (auto p = v->superview(); p; p = p->superview())
    if (auto t = std::dynamic_pointer_cast<TableView>(p)) return t;
  return nullptr;
}

bool hasText(const View& v, const std::string& text) {
  // Each kind is matched by the text it shows: a button by its current title, a tab button by its
  // item's title. Any other view never matches.
  if (auto l = dynamic_cast<const Label*>(&v)) return l->text() == text;
  if (auto b = dynamic_cast<const Button*>(&v)) return b->currentTitle() == text;
  if (auto f = dynamic_cast<const TextField*>(&v)) {
    // A secure field shows dots, never its text: it cannot be found by it.
    if (f->text().empty()) return f->placeholder() == text;
    return !f->secureTextEntry && f->text() == text;
  }
  if (auto t = dynamic_cast<const TextView*>(&v)) return t->text() == text;
  if (auto tb = dynamic_cast<const TabBarButton*>(&v)) return tb->item() && tb->item()->title == text;
  return false;
}

}  // namespace

void Driver::settle() {
  MainLoop::shared()->runUntilIdle();
  Application::shared().layoutIfNeeded();
}

std::string Driver::screen() {
  settle();
  return Application::shared().describeScreen();
}

std::vector<std::shared_ptr<View>> Driver::findAll(const std::function<bool(const View&)>& pred,
                                                   std::shared_ptr<View> root) {
  settle();
  auto r = rootOf(std::move(root));
  if (!r) return {};
  std::vector<std::shared_ptr<View>> out;
  // A view outside any window counts as shown as soon as it is found; a view in a window must also
  // be visible.
  for (auto& v : findViews(r, pred))
    if (v->isVisible() || !v->window()) out.push_back(v);
  return out;
}

std::shared_ptr<View> Driver::findText(const std::string& text, std::shared_ptr<View> root) {
  auto all = findAll([&](const View& v) { return hasText(v, text); }, std::move(root));
  // Front-most: the last found in depth-first order is drawn last.
  return all.empty() ? nullptr : all.back();
}

bool Driver::isShown(const std::string& text, std::shared_ptr<View> root) {
  return findText(text, std::move(root)) != nullptr;
}

// Reports whether an overlay is showing a modal; taps on views are refused while one is.
bool Driver::blockedByModal() { return Application::shared().overlays().modalShown(); }

namespace {
// Whether a view takes a tap before any of its ancestors could: a cancelling
// tap recogniser, a text input taking the focus, or a cell.
bool takesTapItself(View& v) {
  // Only enabled recognisers that cancel touches count here; recognisers that let touches through
  // never stop the search for a control.
  for (auto& g : v.gestureRecognizers())
    if (auto t = std::dynamic_pointer_cast<TapGestureRecognizer>(g); t && t->enabled && t->cancelsTouchesInView)
      return true;
  return v.canBecomeFirstResponder() || dynamic_cast<TableViewCell*>(&v) || dynamic_cast<CollectionViewCell*>(&v);
}
}  // namespace

bool Driver::deliverTap(const std::shared_ptr<View>& hit, Point rootPoint) {
  // Tap recognisers that let touches through (cancelsTouchesInView off) see
  // the tap wherever it lands below them, before the view that takes it,
  // unless a control takes it (a control's own action wins).
  for (auto v = hit; v; v = v->superview()) {
    // A control on the path up from the hit view, met before any view that takes the tap itself,
    // gets the tap straight away. The non-cancelling recognisers are then never told of it.
    if (std::dynamic_pointer_cast<Control>(v)) return deliverTapToTaker(hit, rootPoint);
    // Above a view that takes the tap itself, a control no longer wins, so the pass-through
    // recognisers fire first.
    if (takesTapItself(*v)) break;
  }
  // The finger is on `hit` where it landed: what those recognisers do (a
  // list that ends editing, the keyboard going, the list moving) must not
  // hand the tap to whatever has moved under that point meanwhile.
  const Point onHit = hit->convertPointFrom(rootPoint, nullptr);
  bool seen = false;
  // Every enabled non-cancelling recogniser from the hit view up fires, each with the point in its
  // own view's coordinates. seen stays true once any of them reports firing.
  for (auto v = hit; v; v = v->superview())
    for (auto& g : v->gestureRecognizers())
      if (auto t = std::dynamic_pointer_cast<TapGestureRecognizer>(g); t && t->enabled && !t->cancelsTouchesInView)
        seen = t->fire(GestureRecognizer::State::Ended, v->convertPointFrom(rootPoint, nullptr)) || seen;
  // The root point is recomputed from where the finger sits on hit, so the tap follows hit if it
  // moved. For example, if hit scrolled up 50 points, the root point becomes 50 points higher than
  // the original one.
  return deliverTapToTaker(hit, hit->convertPointTo(onHit, nullptr)) || seen;
}

bool Driver::deliverTapToTaker(const std::shared_ptr<View>& hit, Point rootPoint) {
  for (auto v = hit; v; v = v->superview()) {
    Point p = v->convertPointFrom(rootPoint, nullptr);
    if (auto c = std::dynamic_pointer_cast<Control>(v)) {
      // A disabled control ends the search: the tap is swallowed and not passed on to its
      // ancestors.
      if (!c->isEnabled()) return false;
      c->simulateTap(p);
      return true;
    }
    for (auto& g : v->gestureRecognizers())
      if (auto t = std::dynamic_pointer_cast<TapGestureRecognizer>(g); t && t->enabled && t->cancelsTouchesInView) {
        // A cancelling recogniser that does not fire lets the search go on, to later recognisers
        // and then to the ancestors.
        if (t->fire(GestureRecognizer::State::Ended, p)) return true;
      }
    // A text view takes the focus.
    if (v->canBecomeFirstResponder() && v->becomeFirstResponder()) return true;
    // A collection cell reports its tap only to the nearest enclosing collection view. If that
    // view has no index path for the cell, the search goes on upward from the cell.
    if (auto cell = std::dynamic_pointer_cast<CollectionViewCell>(v)) {
      for (auto p2 = cell->superview(); p2; p2 = p2->superview())
        if (auto cv = std::dynamic_pointer_cast<CollectionView>(p2)) {
          if (auto path = cv->indexPathForCell(*cell)) {
            cv->userTapItem(*path);
            return true;
          }
          break;
        }
    }
    // A table cell reports its tap to the nearest enclosing table, if that table knows the cell's
    // path.
    if (auto cell = std::dynamic_pointer_cast<TableViewCell>(v)) {
      if (auto table = enclosingTable(cell)) {
        if (auto path = table->indexPathForCell(*cell)) {
          table->userTapRow(*path);
          return true;
        }
      }
    }
  }
  return false;
}

void Driver::fingerLands() {
  // Any landing finger closes the edit menu before it does anything else.
  MenuController::shared()->setMenuVisible(false);
  Banner::userActs();
}

std::shared_ptr<View> Driver::touchedAtCentre(const std::shared_ptr<View>& view, Point& rootPoint) {
  if (!view) return nullptr;
  fingerLands();
  auto root = topAncestor(view);
  bool inWindow = std::dynamic_pointer_cast<Window>(root) != nullptr;
  if (inWindow) {
    // In a window, the view must be visible and no modal may be in front. In a detached tree, only
    // the view itself must not be hidden.
    if (!view->isVisible() || blockedByModal()) return nullptr;
  } else if (view->isHidden()) {
    return nullptr;
  }
  Rect b = view->bounds();
  rootPoint = view->convertPointTo({b.midX(), b.midY()}, nullptr);
  // Returns the front-most view under the centre, which may be another view covering the given
  // one.
  return root->hitTest(rootPoint);
}

bool Driver::tap(const std::shared_ptr<View>& view) {
  settle();
  Point centreInRoot;
  auto hit = touchedAtCentre(view, centreInRoot);
  if (!hit) return false;
  // The tap goes to whatever the finger hits, not necessarily to the view passed in.
  bool reacted = deliverTap(hit, centreInRoot);
  settle();
  return reacted;
}

bool Driver::tapAt(Point windowPoint) {
  settle();
  auto w = Application::shared().keyWindow();
  // Taps at a point need a key window and are refused while a modal shows.
  if (!w || blockedByModal()) return false;
  fingerLands();
  auto hit = w->hitTest(windowPoint);
  if (!hit) return false;
  bool reacted = deliverTap(hit, windowPoint);
  settle();
  return reacted;
}

bool Driver::tapText(const std::string& text) {
  settle();
  // Overlay buttons win over views with the same text. The edit menu's own buttons do not count as
  // a new finger landing, so tapping one does not close that menu first.
  if (auto o = Application::shared().overlays().withButton(text)) {
    if (o != MenuController::shared()) fingerLands();
    bool ok = o->tapButton(text);
    settle();
    return ok;
  }
  auto matches = findAll([&](const View& v) { return hasText(v, text); });
  // Front-most first: the last found in depth-first order is drawn last.
  for (auto it = matches.rbegin(); it != matches.rend(); ++it) {
    Point centre;
    auto hit = touchedAtCentre(*it, centre);
    // Picks the front-most match that the finger would actually reach at its centre, rather than
    // one covered by another view.
    if (hit && (*it)->isDescendantOf(*hit)) return tap(*it);
  }
  // If every match is covered, the front-most one is tapped anyway, and the tap lands on whatever
  // covers it.
  if (!matches.empty()) return tap(matches.back());
  // Segment titles are not views found by text, so they are searched last, after views and
  // overlays.
  for (auto& seg : findAllOf<SegmentedControl>()) {
    for (int i = 0; i < seg->numberOfSegments(); ++i)
      if (seg->titleForSegment(i) == text) {
        fingerLands();
        seg->userSelectSegment(i);
        settle();
        return true;
      }
  }
  return false;
}

bool Driver::tapElement(const ScreenElement& element) {
  settle();
  if (element.overlay) {
    if (element.overlay != MenuController::shared()) fingerLands();
    bool ok = element.overlay->tapButton(element.button);
    settle();
    return ok;
  }
  auto segments = std::dynamic_pointer_cast<SegmentedControl>(element.view);
  // An element that is a segment of the segmented control itself selects that segment directly
  // rather than tapping a point.
  if (segments && element.segment >= 0 && element.control == element.view) {
    if (blockedByModal() || !segments->isEnabled()) return false;
    fingerLands();
    segments->userSelectSegment(element.segment);
    settle();
    return true;
  }
  // The element where it is now: the settling above (or anything since the
  // screen was read) may have moved it.
  Point at = element.touch;
  // A view that is in no window keeps the point recorded when the screen was read.
  if (element.view && element.view->window()) at = element.view->convertPointTo(element.touchInView, nullptr);
  return tapAt(at);
}

bool Driver::tapBarButton(const std::shared_ptr<BarButtonItem>& item) {
  settle();
  if (!item || !item->enabled || blockedByModal()) return false;
  if (item->customView) {
    bool ok = tap(item->customView);
    // A custom view is tapped like any other view, and tap() does its own settling and modal
    // checks.
    return ok;
  }
  fingerLands();
  item->tap();
  settle();
  return true;
}

bool Driver::tapTab(const std::shared_ptr<TabBarController>& tabs, size_t index) {
  settle();
  if (!tabs || index >= tabs->viewControllers().size()) return false;
  auto buttons = tabs->tabBar()->buttons();
  // The index must exist both among the controllers and among the bar's buttons, and the button
  // must be on screen.
  if (index >= buttons.size() || !buttons[index]->window()) return false;
  // A finger on the tab's button, only where it reaches it: not on a bar
  // the page hides, nor through a screen, side menu or alert in front.
  Point centre;
  auto hit = touchedAtCentre(buttons[index], centre);
  // The hit must be the button or inside it; a tap landing on a cover in front fails instead.
  if (!hit || !hit->isDescendantOf(*buttons[index])) return false;
  bool reacted = deliverTap(hit, centre);
  settle();
  return reacted;
}

bool Driver::tapBack(const std::shared_ptr<NavigationController>& nav) {
  settle();
  // The back button is tapped like a view, so a cover or modal in front stops it.
  if (!nav || !nav->navigationBar()->showsBackButton()) return false;
  return tap(nav->navigationBar()->backButton());
}

bool Driver::longPress(const std::shared_ptr<View>& view) {
  settle();
  Point rootPoint;
  // The finger lands on what is on top at the view's centre; the first
  // long-press recogniser from there up gets the gesture.
  for (auto v = touchedAtCentre(view, rootPoint); v; v = v->superview())
    for (auto& g : v->gestureRecognizers())
      if (auto lp = std::dynamic_pointer_cast<LongPressGestureRecognizer>(g); lp && lp->enabled) {
        Point at = v->convertPointFrom(rootPoint, nullptr);
        // A recogniser that refuses to begin ends the gesture; no recogniser further up is tried.
        if (!lp->fire(GestureRecognizer::State::Began, at)) return false;
        lp->fire(GestureRecognizer::State::Ended, at);
        settle();
        return true;
      }
  return false;
}

bool Driver::swipe(const std::shared_ptr<View>& view, unsigned direction) {
  settle();
  Point rootPoint;
  for (auto v = touchedAtCentre(view, rootPoint); v; v = v->superview())
    for (auto& g : v->gestureRecognizers())
      if (auto s = std::dynamic_pointer_cast<SwipeGestureRecognizer>(g); s && s->enabled && (s->direction & direction)) {
        // Only the first enabled swipe recogniser whose direction mask overlaps the requested one
        // gets the swipe; its result is returned.
        bool ok = s->fire(GestureRecognizer::State::Ended, v->convertPointFrom(rootPoint, nullptr));
        settle();
        return ok;
      }
  return false;
}

bool Driver::pinch(const std::shared_ptr<ScrollView>& scroll, double factor) {
  settle();
  auto d = scroll ? scroll->scrollDelegate() : nullptr;
  // Only a scroll view whose delegate gives a view to zoom can be pinched.
  if (!d || !d->viewForZoomingInScrollView(*scroll)) return false;
  fingerLands();
  scroll->userPinch(factor);
  settle();
  return true;
}

bool Driver::pan(const std::shared_ptr<View>& view, Point translation) {
  settle();
  fingerLands();
  for (auto v = view; v; v = v->superview())
    for (auto& g : v->gestureRecognizers())
      if (auto p = std::dynamic_pointer_cast<PanGestureRecognizer>(g); p && p->enabled) {
        // The pan starts at the centre of the recogniser's view and ends moved by translation. For
        // example, a centre of (50,20) with a translation of (-30,0) ends at (20,20).
        Point c{v->bounds().midX(), v->bounds().midY()};
        // A pan is recognised once the finger has moved: the recogniser (and
        // its delegate, asked whether it may begin) sees that movement's
        // direction as its translation when it begins.
        p->setTranslation(translation);
        if (!p->fire(GestureRecognizer::State::Began, c)) return false;
        // Set again so that Changed reports the full translation, whatever the Began handlers left
        // in it.
        p->setTranslation(translation);
        p->fire(GestureRecognizer::State::Changed, {c.x + translation.x, c.y + translation.y});
        p->fire(GestureRecognizer::State::Ended, {c.x + translation.x, c.y + translation.y});
        settle();
        return true;
      }
  return false;
}

namespace {

bool panAcross(const std::shared_ptr<View>& v, double dx) {
  for (auto& g : v->gestureRecognizers()) {
    auto p = std::dynamic_pointer_cast<PanGestureRecognizer>(g);
    // Screen-edge pans are skipped. Only the first other enabled pan recogniser is used, and its
    // result stands even when it fails.
    if (!p || !p->enabled || std::dynamic_pointer_cast<ScreenEdgePanGestureRecognizer>(g)) continue;
    return Driver::pan(v, {dx, 0});
  }
  return false;
}

bool swipeRow(const std::shared_ptr<View>& v, bool left) {
  auto cell = std::dynamic_pointer_cast<TableViewCell>(v);
  auto table = cell ? enclosingTable(cell) : nullptr;
  auto path = table ? table->indexPathForCell(*cell) : std::nullopt;
  // Only a table cell whose table knows its path can reveal a delete button.
  return path && table->userRevealDeleteButton(*path, left);
}

bool turnPage(const std::shared_ptr<View>& v, bool left) {
  auto scroll = std::dynamic_pointer_cast<ScrollView>(v);
  // Paging needs content wider than the frame. A leftward swipe moves one page forward: an offset
  // of 320 with a width of 320 asks for 640.
  if (!scroll || !scroll->pagingEnabled || scroll->contentSize().width <= scroll->frame().width()) return false;
  Point from = scroll->contentOffset();
  double width = scroll->frame().width();
  scroll->userScroll({from.x + (left ? width : -width), from.y});
  // Success means the offset actually changed, so a swipe past the last page fails.
  return !(scroll->contentOffset() == from);
}

}  // namespace

bool Driver::swipeAcross(const std::shared_ptr<View>& view, unsigned direction) {
  settle();
  // Any direction without the left bit counts as rightward for pans, rows and pages.
  bool left = (direction & kSwipeLeft) != 0;
  Point rootPoint;
  for (auto v = touchedAtCentre(view, rootPoint); v; v = v->superview()) {
    for (auto& g : v->gestureRecognizers())
      if (auto s = std::dynamic_pointer_cast<SwipeGestureRecognizer>(g); s && s->enabled && (s->direction & direction)) {
        bool ok = s->fire(GestureRecognizer::State::Ended, v->convertPointFrom(rootPoint, nullptr));
        settle();
        return ok;
      }
    // A pan moves by half the view's width, negative for a leftward swipe; a 300-point-wide view
    // pans by -150.
    if (panAcross(v, (left ? -0.5 : 0.5) * v->bounds().width()) || swipeRow(v, left) || turnPage(v, left)) {
      settle();
      return true;
    }
  }
  return false;
}

// A finger held on the screen: what it pressed and how the lift ends it.
// Tracked while held, so it is cancelled when what it touched goes out of
// sight (HeldTouches.h).
class Driver::HeldTouch : public HeldTouches::Touch {
 public:
  enum class Kind { Control, LongPress, Tap };
  // The kind is fixed at touch down and decides what the lift or a cancellation does.
  Kind kind = Kind::Tap;
  std::shared_ptr<View> hit;
  Point rootPoint;
  std::shared_ptr<Control> control;
  std::shared_ptr<LongPressGestureRecognizer> press;
  std::shared_ptr<View> pressView;
  ScopedTimer pressTimer;
  bool pressBegan = false;
  bool cancelled = false;
  Clock::TimePoint downAt{};

  // The view HeldTouches watches; when it goes out of sight, the touch is cancelled.
  std::shared_ptr<View> touchedView() const override { return hit; }
  void touchCancelled() override {
    cancelled = true;
    pressTimer.cancel();
    // A control gets touch cancel instead of a touch up, with its highlight cleared.
    if (kind == Kind::Control) {
      control->setHighlighted(false);
      control->sendActions(kTouchCancel);
    } else if (kind == Kind::LongPress && pressBegan) {
      press->fire(GestureRecognizer::State::Cancelled, pressView->convertPointFrom(rootPoint, nullptr));
    }
  }
};

std::shared_ptr<Driver::HeldTouch> Driver::touchDown(const std::shared_ptr<View>& view) {
  settle();
  auto touch = std::make_shared<HeldTouch>();
  touch->hit = touchedAtCentre(view, touch->rootPoint);
  if (!touch->hit) return nullptr;
  // Walks up from the hit view until a long-press recogniser or a control decides the kind. A long
  // press found lower, or on the same view, wins over a control.
  for (auto v = touch->hit; v && touch->kind == HeldTouch::Kind::Tap; v = v->superview()) {
    for (auto& g : v->gestureRecognizers())
      if (auto lp = std::dynamic_pointer_cast<LongPressGestureRecognizer>(g); lp && lp->enabled) {
        touch->kind = HeldTouch::Kind::LongPress;
        touch->press = lp;
        touch->pressView = v;
        break;
      }
    if (touch->kind != HeldTouch::Kind::Tap) break;
    if (auto c = std::dynamic_pointer_cast<Control>(v)) {
      // Controls with a tap reaction of their own (a switch flips, a field
      // takes the focus) take the lift as a tap.
      bool ownReaction = std::dynamic_pointer_cast<Switch>(c) || std::dynamic_pointer_cast<SegmentedControl>(c) ||
                         std::dynamic_pointer_cast<TextField>(c);
      // A disabled control, or one with its own tap reaction, still stops the walk. The touch then
      // stays a plain tap, delivered through deliverTap on the lift.
      if (c->isEnabled() && !ownReaction) {
        touch->kind = HeldTouch::Kind::Control;
        touch->control = c;
      }
      break;
    }
  }
  // Taken before the touch-down actions, so those actions and touchedAt share this time.
  touch->downAt = Clock::shared()->now();
  if (touch->kind == HeldTouch::Kind::Control) {
    touch->control->setHighlighted(true);
    touch->control->sendActions(kTouchDown, touch->downAt);
  } else if (touch->kind == HeldTouch::Kind::LongPress) {
    auto loop = MainLoop::shared();
    // The timer captures the touch only weakly, so once nothing else holds the touch, a firing
    // timer does nothing.
    std::weak_ptr<HeldTouch> weak = touch;
    touch->pressTimer = ScopedTimer(loop, loop->schedule(seconds(touch->press->minimumPressDuration), [weak] {
      auto t = weak.lock();
      if (!t) return;
      Point at = t->pressView->convertPointFrom(t->rootPoint, nullptr);
      // Began fires only after minimumPressDuration of main-loop time has passed. pressBegan
      // records whether the recogniser accepted it, which decides how the lift ends.
      t->pressBegan = t->press->fire(GestureRecognizer::State::Began, at);
    }));
  }
  HeldTouches::track(touch);
  settle();
  return touch;
}

// A null touch gives a default-constructed time point.
Clock::TimePoint Driver::touchedAt(const std::shared_ptr<HeldTouch>& touch) { return touch ? touch->downAt : Clock::TimePoint{}; }

bool Driver::touchUp(const std::shared_ptr<HeldTouch>& touch, std::optional<Clock::TimePoint> at) {
  // A null touch, or one cancelled while held, is not lifted and reports no reaction.
  if (!touch || touch->cancelled) return false;
  HeldTouches::untrack(*touch);
  bool reacted = true;
  switch (touch->kind) {
    case HeldTouch::Kind::Control:
      touch->control->setHighlighted(false);
      // Without `at`, the lift is dated now. Passing the real lift time keeps a late-handled lift
      // from lengthening reactions timed from the touch.
      touch->control->sendActions(kTouchUpInside, at.value_or(Clock::shared()->now()));
      break;
    case HeldTouch::Kind::LongPress:
      touch->pressTimer.cancel();
      if (touch->pressBegan)
        touch->press->fire(GestureRecognizer::State::Ended, touch->pressView->convertPointFrom(touch->rootPoint, nullptr));
      else
        reacted = deliverTap(touch->hit, touch->rootPoint);
      break;
    case HeldTouch::Kind::Tap:
      reacted = deliverTap(touch->hit, touch->rootPoint);
      break;
  }
  settle();
  return reacted;
}

bool Driver::touchCancelled(const std::shared_ptr<HeldTouch>& touch) { return touch && touch->cancelled; }

void Driver::fireControlEvents(const std::shared_ptr<Control>& control, unsigned events) {
  if (!control) return;
  // Sends the events as happening now, whether or not the control is enabled or reachable by a
  // finger.
  control->sendActions(events);
  settle();
}

namespace {
std::shared_ptr<View> firstResponder() {
  auto w = Application::shared().keyWindow();
  return w ? w->firstResponder() : nullptr;
}
}  // namespace

bool Driver::typeText(const std::string& text) {
  settle();
  auto fr = firstResponder();
  bool ok = false;
  // Only a text field or text view that is first responder takes the text; anything else leaves
  // the result false.
  if (auto f = std::dynamic_pointer_cast<TextField>(fr)) ok = f->insertText(text);
  if (auto t = std::dynamic_pointer_cast<TextView>(fr)) ok = t->insertText(text);
  settle();
  return ok;
}

bool Driver::deleteBackward(size_t characters) {
  settle();
  auto fr = firstResponder();
  bool ok = false;
  if (auto f = std::dynamic_pointer_cast<TextField>(fr)) ok = f->deleteBackward(characters);
  if (auto t = std::dynamic_pointer_cast<TextView>(fr)) ok = t->deleteBackward(characters);
  settle();
  return ok;
}

bool Driver::pressReturn() {
  settle();
  auto fr = firstResponder();
  // Any key press on a focused input counts as the user acting for the banner.
  if (fr) Banner::userActs();
  if (auto f = std::dynamic_pointer_cast<TextField>(fr)) {
    f->tapReturnKey();
    settle();
    return true;
  }
  // A text view that is not editable ignores return, and the method reports false.
  if (auto t = std::dynamic_pointer_cast<TextView>(fr); t && t->editable) {
    // Refused by the delegate: it took the key (to send, for instance).
    t->insertText("\n");
    settle();
    return true;
  }
  return false;
}

void Driver::dismissKeyboard() {
  if (auto fr = firstResponder()) fr->resignFirstResponder();
  settle();
}

bool Driver::dragReaches(const std::shared_ptr<ScrollView>& scroll) {
  if (!scroll) return false;
  Point rootPoint;
  auto hit = touchedAtCentre(scroll, rootPoint);
  // When nothing is hit, or the hit is inside the list itself, the drag reaches the list.
  if (!hit || hit->isDescendantOf(*scroll)) return true;
  // The finger lands on something over the list. A view there that handles
  // touches (a cover that closes a menu) takes the drag as a pan, and the
  // list does not move; a passive view lets it through.
  for (auto v = hit; v && !scroll->isDescendantOf(*v); v = v->superview()) {
    // Checks each view from the hit up to, but not including, the first ancestor of the list. Any
    // enabled recogniser there counts as handling the touch, and only a pan recogniser is actually
    // fired.
    bool handles = false;
    for (auto& g : v->gestureRecognizers()) {
      if (!g->enabled) continue;
      handles = true;
      if (auto p = std::dynamic_pointer_cast<PanGestureRecognizer>(g)) {
        Point c = v->convertPointFrom(rootPoint, nullptr);
        // The pan is reported with zero movement, so the cover sees a drag that began and ended in
        // place.
        p->setTranslation({0, 0});
        if (p->fire(GestureRecognizer::State::Began, c)) p->fire(GestureRecognizer::State::Ended, c);
        break;
      }
    }
    if (handles) {
      settle();
      return false;
    }
  }
  return true;
}

void Driver::scrollTo(const std::shared_ptr<ScrollView>& scroll, Point offset) {
  settle();
  if (dragReaches(scroll)) scroll->userScroll(offset);
  settle();
}

void Driver::scrollToEnd(const std::shared_ptr<ScrollView>& scroll) {
  settle();
  if (dragReaches(scroll)) scroll->userScrollToEnd();
  settle();
}

void Driver::pullToRefresh(const std::shared_ptr<ScrollView>& scroll) {
  settle();
  if (dragReaches(scroll)) scroll->userPullDown();
  settle();
}

void Driver::pullDown(const std::shared_ptr<ScrollView>& scroll, double distance) {
  settle();
  if (dragReaches(scroll)) scroll->userPullDown(distance);
  settle();
}

bool Driver::loadMore(const std::shared_ptr<ScrollView>& scroll) {
  settle();
  auto footer = scroll ? scroll->loadMoreFooter() : nullptr;
  if (!footer || !dragReaches(scroll)) return false;
  // The footer's action count tells whether loading was triggered: first by scrolling to the end,
  // then by pulling up only if that did nothing.
  int before = footer->actionCount();
  scroll->userScrollToEnd();
  if (footer->actionCount() == before) scroll->userPullUp();
  settle();
  return footer->actionCount() != before;
}

bool Driver::scrollUntil(const std::shared_ptr<ScrollView>& scroll, const std::function<bool()>& found) {
  // found is called again so that a null scroll view still reports the current answer.
  if (found() || !scroll) return found();
  const double start = scroll->contentOffset().y;
  // Each step is 80% of the visible height, and at least 1 point; a 500-point frame scrolls 400
  // points per step.
  const double step = std::max(1.0, scroll->frame().height() * 0.8);
  // Down to the end, then from the top down to where it started.
  for (int round = 0; round < 2; ++round) {
    if (round == 1) scrollTo(scroll, {scroll->contentOffset().x, 0});
    for (;;) {
      if (found()) return true;
      double y = scroll->contentOffset().y;
      // The second round stops once it reaches the starting offset, so no stretch is searched
      // twice.
      if (round == 1 && y >= start) return false;
      scrollTo(scroll, {scroll->contentOffset().x, y + step});
      // An offset that did not move means the end was reached, or something in front took the
      // drag.
      if (scroll->contentOffset().y == y) break;
    }
  }
  return found();
}

void Driver::tapRow(const std::shared_ptr<TableView>& table, const IndexPath& path) {
  settle();
  if (!table) return;
  fingerLands();
  // Scrolls the row into view without animation so that a cell exists to tap. With no cell, the
  // table is told of the tap directly.
  table->scrollToRow(path, ScrollPosition::None, false);
  if (auto cell = table->cellForRow(path))
    tap(cell);
  else
    table->userTapRow(path);
  settle();
}

bool Driver::swipeToDelete(const std::shared_ptr<TableView>& table, const IndexPath& path) {
  settle();
  if (table) fingerLands();
  // Deleting goes straight to the table by path; no cover or modal is checked.
  bool ok = table && table->userDeleteRow(path);
  settle();
  return ok;
}

}  // namespace platform
