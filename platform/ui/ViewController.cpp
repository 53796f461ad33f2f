/*
 * Loads a controller's view, runs its appearance state machine, links parents and children, and
 * presents and dismisses controllers over the window. Presenting and dismissing first finish any
 * transition in flight and then begin the leaving and arriving controllers' appearance. They hand
 * Transitions::run a closure that rearranges the views and ends both appearances, either at once
 * or from a main-loop timer. Pending transitions live in one static map keyed by increasing ids.
 * beginAppearanceTransition records in forwarded_ the children it reached, so the matching
 * endAppearanceTransition reaches the same ones.
 */
#include "platform/ui/ViewController.h"
#include "platform/ui/Seconds.h"

#include <algorithm>
#include <chrono>
#include <map>

#include "platform/core/MainLoop.h"
#include "platform/ui/Application.h"
#include "platform/ui/Banner.h"
#include "platform/ui/EditMenu.h"
#include "platform/ui/HeldTouches.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Screen.h"
#include "platform/ui/SideMenuController.h"
#include "platform/ui/TabBarController.h"
#include "platform/ui/Window.h"

namespace platform {

// --- transitions ---

namespace {
// The timer id lets completeAll cancel the timer of a transition it finishes early; the loop is
// held weakly, so a loop that is gone is not touched.
struct PendingTransition {
  std::function<void()> finish;
  MainLoop::TimerId timer = 0;
  std::weak_ptr<MainLoop> loop;
};
// Ids only grow, so the map's first entry is always the oldest transition, and completeAll
// finishes them in the order they started.
std::map<uint64_t, PendingTransition>& pendingTransitions() {
  static std::map<uint64_t, PendingTransition> p;
  return p;
}
uint64_t g_nextTransition = 1;

// The entry is erased before `finish` runs, so a finish that starts another transition cannot find
// this one again. An id already run or cleared does nothing, so a stray timer firing is harmless.
void runTransition(uint64_t id) {
  auto& p = pendingTransitions();
  auto it = p.find(id);
  if (it == p.end()) return;
  auto t = std::move(it->second);
  p.erase(it);
  if (t.finish) t.finish();
}
}  // namespace

void Transitions::run(bool animated, std::function<void()> finish) {
  completeAll();
  if (!animated) {
    if (finish) finish();
    return;
  }
  uint64_t id = g_nextTransition++;
  auto loop = MainLoop::shared();
  auto delay = platform::seconds(kTransitionDuration);
  pendingTransitions()[id] = {std::move(finish), 0, loop};
  auto timer = loop->schedule(delay, [id] { runTransition(id); });
  // Looked up again rather than held by reference, so the timer id is stored only if the entry
  // still exists.
  if (auto it = pendingTransitions().find(id); it != pendingTransitions().end()) it->second.timer = timer;
}

void Transitions::completeAll() {
  auto& p = pendingTransitions();
  while (!p.empty()) {
    auto it = p.begin();
    // Cancelling keeps the timer from firing later; the while loop also runs entries that a finish
    // adds while it runs.
    if (auto loop = it->second.loop.lock()) loop->cancel(it->second.timer);
    runTransition(it->first);
  }
}

size_t Transitions::pending() { return pendingTransitions().size(); }
// Timers are not cancelled; when they fire they find no entry and do nothing.
void Transitions::clear() { pendingTransitions().clear(); }

// --- the view ---

std::shared_ptr<View> ViewController::view() {
  if (!view_) {
    // Keeps this controller alive through loadView and viewDidLoad, even if one of them drops the
    // last outside owner.
    auto keep = shared_from_this();
    loadView();
    // An override that sets no view gets a plain screen-sized view, without the white background
    // of the default loadView.
    if (!view_) setView(std::make_shared<View>(Screen::bounds()));
    viewDidLoad();
  }
  return view_;
}

void ViewController::setView(std::shared_ptr<View> view) {
  // The old view stops naming this controller as its owner.
  if (view_) view_->controller_.reset();
  view_ = std::move(view);
  if (view_) view_->controller_ = weak_from_this();
}

void ViewController::loadView() {
  auto v = std::make_shared<View>(Screen::bounds());
  v->setBackgroundColor(Color::white());
  setView(v);
}

// --- appearance ---

std::vector<std::shared_ptr<ViewController>> ViewController::childrenForAppearance() const {
  std::vector<std::shared_ptr<ViewController>> out;
  if (!view_) return out;
  // isDescendantOf is true for the view itself, so a child that shares this view also counts.
  for (auto& c : children_)
    if (c->view_ && c->view_->isDescendantOf(*view_)) out.push_back(c);
  return out;
}

void ViewController::beginAppearanceTransition(bool appearing, bool animated) {
  auto keep = shared_from_this();
  if (appearing) {
    // A begin that would not change the state returns before any callback and before forwarding to
    // children.
    if (appearance_ == Appearance::Appeared || appearance_ == Appearance::Appearing) return;
    view();
    appearance_ = Appearance::Appearing;
    appearanceAnimated_ = animated;
    viewWillAppear(animated);
  } else {
    if (appearance_ == Appearance::Disappeared || appearance_ == Appearance::Disappearing) return;
    // Another page comes in front: an edit menu pointing into this one
    // hides, and the fingers held on it are cancelled.
    if (view_) {
      MenuController::shared()->hideIfTargetIn(*view_);
      HeldTouches::cancelIn(*view_);
    }
    // ... and a banner answering an earlier action goes with its screen.
    Banner::screenChanges();
    appearance_ = Appearance::Disappearing;
    appearanceAnimated_ = animated;
    viewWillDisappear(animated);
  }
  // Only the children reached now are remembered. They are held weakly, so a child released before
  // the end is skipped.
  forwarded_.clear();
  for (auto& c : childrenForAppearance()) {
    forwarded_.push_back(c);
    c->beginAppearanceTransition(appearing, animated);
  }
}

void ViewController::endAppearanceTransition() {
  auto keep = shared_from_this();
  if (appearance_ == Appearance::Appearing) {
    appearance_ = Appearance::Appeared;
    viewDidAppear(appearanceAnimated_);
  } else if (appearance_ == Appearance::Disappearing) {
    appearance_ = Appearance::Disappeared;
    viewDidDisappear(appearanceAnimated_);
  } else {
    // An end with no begin before it changes nothing and forwards nothing.
    return;
  }
  // The list is taken out before forwarding, so each recorded child gets one end.
  auto forwarded = std::move(forwarded_);
  forwarded_.clear();
  for (auto& w : forwarded)
    if (auto c = w.lock()) c->endAppearanceTransition();
}

void ViewController::rootViewMovedToWindow() {
  auto parent = parent_.lock();
  // Containers run their children's appearance themselves, and a parent in
  // the middle of a transition forwards its own to its children.
  if (!parent || parent->shownChild() || !view_ || !parent->view_) return;
  // Only acts under a parent that has fully appeared. For example, a view that enters the window
  // inside the parent's view while the child is Disappeared appears; one that leaves while the
  // child is Appeared disappears; every other state is left alone.
  if (parent->appearance_ != Appearance::Appeared) return;
  bool onScreen = view_->window() && view_->isDescendantOf(*parent->view_);
  bool appearing;
  if (onScreen && appearance_ == Appearance::Disappeared)
    appearing = true;
  else if (!onScreen && appearance_ == Appearance::Appeared)
    appearing = false;
  else
    return;
  auto keep = shared_from_this();
  // Begin and end run back to back, unanimated, so the child gets all four calls at once.
  beginAppearanceTransition(appearing, false);
  endAppearanceTransition();
}

// --- titles ---

void ViewController::setTitle(std::string title) {
  title_ = std::move(title);
  navigationItem_.title = title_;
  // Without an item yet, tabBarItem() titles the new item with title_ when it is made.
  if (tabBarItem_) tabBarItem_->title = title_;
}

std::shared_ptr<TabBarItem> ViewController::tabBarItem() {
  if (!tabBarItem_) {
    tabBarItem_ = std::make_shared<TabBarItem>();
    tabBarItem_->title = title_;
  }
  return tabBarItem_;
}

// --- containment ---

void ViewController::addChildViewController(const std::shared_ptr<ViewController>& child) {
  if (!child || child.get() == this) return;
  // Adding an existing child does nothing. A child of another controller leaves it first, which
  // calls its didMoveToParentViewController(nullptr).
  if (child->parent_.lock().get() == this) return;
  if (child->parent_.lock()) child->removeFromParentViewController();
  child->willMoveToParentViewController(this);
  children_.push_back(child);
  child->parent_ = weak_from_this();
}

void ViewController::removeFromParentViewController() {
  auto parent = parent_.lock();
  if (!parent) return;
  auto keep = shared_from_this();
  auto& list = parent->children_;
  // `keep` holds this controller while it is erased from a list that may own its last strong
  // reference.
  list.erase(std::remove(list.begin(), list.end(), keep), list.end());
  parent_.reset();
  didMoveToParentViewController(nullptr);
}

std::shared_ptr<NavigationController> ViewController::navigationController() const {
  // Walks parents only, nearest first.
  for (auto p = parent_.lock(); p; p = p->parent_.lock())
    if (auto n = as<NavigationController>(p)) return n;
  return nullptr;
}

std::shared_ptr<TabBarController> ViewController::tabBarController() const {
  for (auto p = parent_.lock(); p; p = p->parent_.lock())
    if (auto t = as<TabBarController>(p)) return t;
  return nullptr;
}

std::shared_ptr<SideMenuController> ViewController::sideMenuViewController() const {
  for (auto p = parent_.lock(); p; p = p->parent_.lock())
    if (auto s = as<SideMenuController>(p)) return s;
  return nullptr;
}

void ViewController::placeChildView(const std::shared_ptr<ViewController>& child,
                                    const std::shared_ptr<View>& container, const Rect& frame) {
  auto v = child->view();
  v->setFrame(frame);
  // The frame is set on every call, but the view is added only when it is elsewhere, so its place
  // among its siblings is kept.
  if (v->superview() != container) container->addSubview(v);
}

std::shared_ptr<ViewController> ViewController::visibleController() {
  // A presented controller wins over a container's shown child; both are followed until neither
  // exists.
  if (presented_) return presented_->visibleController();
  if (auto c = shownChild()) return c->visibleController();
  return shared_from_this();
}

// --- presentation ---

void ViewController::presentViewController(const std::shared_ptr<ViewController>& vc, bool animated,
                                           std::function<void()> completion) {
  if (!vc) return;
  Transitions::completeAll();
  auto presenter = shared_from_this();
  while (auto p = presenter->parent_.lock()) presenter = p;
  while (presenter->presented_) presenter = presenter->presented_;
  // Refuses the presenter itself, a controller already presented, or a child of some controller.
  if (vc == presenter || vc->presenting_.lock() || vc->parent_.lock()) return;
  std::shared_ptr<Window> window = presenter->view_ ? presenter->view_->window() : nullptr;
  if (!window) window = Application::shared().keyWindow();
  presenter->presented_ = vc;
  vc->presenting_ = presenter;
  auto v = vc->view();
  if (window) {
    v->setFrame(window->bounds());
    window->addSubview(v);
  }
  // Appearing and Disappearing count as on screen, so they also get the transition calls.
  bool onScreen = presenter->appearance_ != Appearance::Disappeared;
  if (onScreen) {
    presenter->beginAppearanceTransition(false, animated);
    vc->beginAppearanceTransition(true, animated);
  }
  Transitions::run(animated, [presenter, vc, onScreen, window, completion = std::move(completion)] {
    if (onScreen) {
      // The presenter's view leaves only when it is a direct subview of the window; it comes back
      // on dismissal.
      if (auto pv = presenter->view_; pv && window && pv->superview() == std::static_pointer_cast<View>(window))
        pv->removeFromSuperview();
      presenter->endAppearanceTransition();
      vc->endAppearanceTransition();
    }
    if (completion) completion();
  });
}

void ViewController::dismissViewController(bool animated, std::function<void()> completion) {
  Transitions::completeAll();
  auto base = shared_from_this();
  while (auto p = base->parent_.lock()) base = p;
  std::shared_ptr<ViewController> target, presenter;
  if (base->presented_) {
    target = base->presented_;
    presenter = base;
  } else if (auto p = base->presenting_.lock()) {
    target = base;
    presenter = p;
  } else {
    return;
  }
  // A second dismiss of the same target, while the first is in flight, is ignored.
  if (target->beingDismissed_) return;
  target->beingDismissed_ = true;
  // What the target presents goes away with it; the top one is on screen.
  std::vector<std::shared_ptr<ViewController>> chain{target};
  while (chain.back()->presented_) chain.push_back(chain.back()->presented_);
  auto top = chain.back();
  std::shared_ptr<Window> window = top->view_ ? top->view_->window() : nullptr;
  if (!window) window = Application::shared().keyWindow();
  bool onScreen = top->appearance_ != Appearance::Disappeared;
  if (window && onScreen) {
    auto pv = presenter->view();
    // The presenter's view returns to the window at the back, then moves just below the target's
    // view, so it sits above whatever was under it.
    if (pv->superview() != std::static_pointer_cast<View>(window)) {
      pv->setFrame(window->bounds());
      window->insertSubview(pv, 0);
      // Above the views that were under it.
      if (auto tv = target->view_; tv && tv->superview() == std::static_pointer_cast<View>(window))
        window->insertSubviewBelow(pv, tv);
    }
  }
  if (onScreen) {
    top->beginAppearanceTransition(false, animated);
    presenter->beginAppearanceTransition(true, animated);
  }
  Transitions::run(animated, [presenter, chain, top, onScreen, completion = std::move(completion)] {
    // Views are removed from the top of the chain down.
    for (auto it = chain.rbegin(); it != chain.rend(); ++it)
      if ((*it)->view_) (*it)->view_->removeFromSuperview();
    if (onScreen) {
      top->endAppearanceTransition();
      presenter->endAppearanceTransition();
    }
    for (auto& c : chain) {
      c->presented_.reset();
      c->presenting_.reset();
      c->beingDismissed_ = false;
    }
    // The presenter's link to the target is cleared last, after the chain's own links.
    presenter->presented_.reset();
    if (completion) completion();
  });
}

}  // namespace platform
