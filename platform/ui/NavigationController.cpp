/*
 * Keeps a stack of child controllers whose top is shown under a navigation bar, and lays that bar
 * out from the top's navigation item. Push, pop, pop-to and setViewControllers first finish
 * pending transitions, then change stack_ and the child links, place the arriving top's view and
 * refresh the bars, and finally hand off to transition(), which sends appearance calls and removes
 * leaving views inside Transitions::run. The bar holds only a weak link back to its controller and
 * reads the stack on every layout, while the root view's onLayout hook keeps the top's view at
 * frameForChild.
 */
#include "platform/ui/NavigationController.h"

#include <algorithm>
#include <cmath>

#include "platform/ui/Screen.h"
#include "platform/ui/TabBarController.h"

namespace platform {

// --- bar ---

NavigationBar::Appearance& NavigationBar::appearance() {
  // One shared instance for the process; each bar copies it in its constructor, so later edits
  // reach only bars built afterwards.
  static Appearance a;
  return a;
}

NavigationBar::NavigationBar() : View(Rect(0, kStatusBarHeight, Screen::bounds().width(), kHeight)) {
  const auto& a = appearance();
  setTintColor(a.tintColor);
  barTintColor = a.barTintColor;
  titleTextAttributes = a.titleTextAttributes;
  backIndicatorImage = a.backIndicatorImage;
  backIndicatorTransitionMaskImage = a.backIndicatorTransitionMaskImage;
  setAutoresizingMask(kFlexibleWidth);
}

std::string NavigationBar::shownTitle() const {
  auto nav = nav_.lock();
  if (!nav || !nav->topViewController()) return {};
  auto& item = nav->topViewController()->navigationItem();
  // The item's own title wins; an empty one falls back to the controller's title.
  return item.title.empty() ? nav->topViewController()->title() : item.title;
}

std::shared_ptr<View> NavigationBar::shownTitleView() const {
  auto nav = nav_.lock();
  if (!nav || !nav->topViewController()) return nullptr;
  auto view = nav->topViewController()->navigationItem().titleView;
  // A title view that is not yet a subview of this bar counts as none.
  return view && view->superview().get() == this ? view : nullptr;
}

void NavigationBar::layoutSubviews() {
  // Holds a reference to the bar for the whole pass while subviews are added and removed.
  auto keep = shared_from_this();
  // Lays out again in every pass: titles and items may change at any time.
  setNeedsLayout();
  // Each view the pass wants on the bar, paired with its frame; collected first and applied only
  // at the end.
  std::vector<std::pair<std::shared_ptr<View>, Rect>> wanted;
  auto nav = nav_.lock();
  if (nav && nav->topViewController()) {
    auto top = nav->topViewController();
    auto& item = top->navigationItem();
    double w = frame().width();
    // Left items run rightward from 8 points in, with 8 points between views; an item without a
    // view only moves x on by its width, acting as a spacer.
    double x = 8;
    if (!item.leftBarButtonItems.empty()) {
      for (auto& i : item.leftBarButtonItems) {
        if (!i) continue;
        if (auto v = i->barView()) {
          Rect f = v->frame();
          wanted.push_back({v, Rect(x, (kHeight - f.height()) / 2, f.width(), f.height())});
          x += f.width() + 8;
        } else {
          x += i->width;
        }
      }
    } else if (nav->viewControllers().size() > 1 && !item.hidesBackButton) {
      // Built once and reused. The action captures the controller weakly: the controller owns the
      // bar, which owns this button and its action, so a strong capture would keep all three alive
      // together.
      if (!backButton_) {
        backButton_ = Button::make(ButtonType::System);
        // Read out when only the arrow shows.
        backButton_->setAccessibilityLabel(kDefaultBackTitle);
        std::weak_ptr<NavigationController> weakNav = nav;
        backButton_->addAction(kTouchUpInside, [weakNav] {
          if (auto n = weakNav.lock()) n->popViewController(true);
        });
      }
      // The title comes from the controller just below the top: its backBarButtonItem's title,
      // else its item title, else kDefaultBackTitle.
      auto& below = nav->viewControllers()[nav->viewControllers().size() - 2];
      std::string backTitle = below->navigationItem().backBarButtonItem
                                  ? below->navigationItem().backBarButtonItem->title
                                  : (below->navigationItem().title.empty() ? kDefaultBackTitle : below->navigationItem().title);
      // The app-wide adjustment can move the title out of sight: only the
      // arrow shows then.
      Point adjust = BarButtonItem::appearance().backButtonTitlePositionAdjustment;
      // Example: on a bar 320 wide, an adjustment of (-400, 0) clears the title, leaving the arrow
      // and its accessibility label.
      if (std::abs(adjust.x) >= w || std::abs(adjust.y) >= kHeight) backTitle.clear();
      // Title and image are set only when they differ, so the layout that repeats every pass
      // doesn't keep resetting the button.
      if (backButton_->currentTitle() != backTitle) backButton_->setTitle(backTitle);
      if (backButton_->currentImage() != backIndicatorImage) backButton_->setImage(backIndicatorImage);
      // The back button always takes a fixed 60 by 44 slot starting at x.
      wanted.push_back({backButton_, Rect(x, 0, 60, kHeight)});
    }
    // Right items run leftward from 8 points inside the right edge, mirroring the left side, each
    // centred vertically in the 44-point bar.
    double right = w - 8;
    for (auto& i : item.rightBarButtonItems) {
      if (!i) continue;
      if (auto v = i->barView()) {
        Rect f = v->frame();
        right -= f.width();
        wanted.push_back({v, Rect(right, (kHeight - f.height()) / 2, f.width(), f.height())});
        right -= 8;
      } else {
        right -= i->width;
      }
    }
    if (item.titleView) {
      Rect f = item.titleView->frame();
      wanted.push_back({item.titleView, Rect((w - f.width()) / 2, (kHeight - f.height()) / 2, f.width(), f.height())});
    } else {
      // The built-in label serves only when there is no title view; its font and colour fall back
      // to bold 17 and black.
      if (!titleLabel_) titleLabel_ = std::make_shared<Label>();
      titleLabel_->setText(shownTitle());
      titleLabel_->setFont(titleTextAttributes.font.value_or(Font::boldSystem(17)));
      titleLabel_->setTextColor(titleTextAttributes.foregroundColor.value_or(Color::black()));
      Size sz = titleLabel_->sizeThatFits({w, kHeight});
      // Example: a bar 320 wide and a title 100 by 20 put the label at (110, 12), centred on the
      // whole bar whatever the side items take.
      wanted.push_back({titleLabel_, Rect((w - sz.width) / 2, (kHeight - sz.height) / 2, sz.width, sz.height)});
    }
  }
  // Only the item views that leave are removed (a title view being edited
  // keeps its focus); views a page added to the bar itself stay.
  auto subs = subviews();
  // A subview goes only when the last pass placed it and this one doesn't want it; views others
  // added to the bar were never in placed_, so they survive.
  for (auto& sv : subs) {
    bool keepIt = false;
    for (auto& [v, f] : wanted) keepIt = keepIt || v == sv;
    bool placed = false;
    for (auto& m : placed_) placed = placed || m.lock() == sv;
    if (placed && !keepIt) sv->removeFromSuperview();
  }
  // Rebuilt from this pass's list with weak links, so the bar keeps no departed item view alive.
  placed_.clear();
  for (auto& [v, f] : wanted) {
    if (!(v->frame() == f)) v->setFrame(f);
    if (v->superview().get() != this) addSubview(v);
    placed_.push_back(v);
  }
}

void NavigationBar::describeSelf(std::string& out) const {
  View::describeSelf(out);
  auto nav = nav_.lock();
  if (nav && nav->topViewController() && nav->topViewController()->navigationItem().titleView)
    out += " titleView";
  else
    out += " title=" + quoted(shownTitle());
  if (barTintColor) out += " barTint=" + barTintColor->toHex();
  if (overlayColor_) out += " overlay=" + overlayColor_->toHex();
}

// --- controller ---

std::shared_ptr<NavigationController> NavigationController::make(std::shared_ptr<ViewController> root) {
  // The root becomes a child before it enters stack_, then hears didMoveToParentViewController; no
  // appearance calls go out here.
  auto nav = std::make_shared<NavigationController>();
  if (root) {
    nav->addChildViewController(root);
    nav->stack_.push_back(root);
    root->didMoveToParentViewController(nav.get());
  }
  return nav;
}

std::shared_ptr<NavigationBar> NavigationController::navigationBar() {
  // Made on first call; the bar gets a weak link back so it can read the stack without owning the
  // controller.
  if (!bar_) {
    bar_ = std::make_shared<NavigationBar>();
    bar_->nav_ = std::static_pointer_cast<NavigationController>(shared_from_this());
  }
  return bar_;
}

void NavigationController::loadView() {
  auto v = std::make_shared<ContainerView>(Screen::bounds());
  v->setBackgroundColor(Color::white());
  // The layout pass keeps the top's view where its edges ask (a page may
  // change edgesForExtendedLayout after it was pushed). It places the view
  // again only when that place changes, so a page may move its own view
  // (out of the keyboard's way) in between.
  std::weak_ptr<NavigationController> weak = std::static_pointer_cast<NavigationController>(shared_from_this());
  v->onLayout = [weak] {
    auto nav = weak.lock();
    if (!nav) return;
    if (auto top = nav->topViewController())
      if (auto tv = top->viewIfLoaded(); tv && tv->superview() == nav->viewIfLoaded()) {
        Rect f = nav->frameForChild(*top);
        if (nav->laidOutTop_.lock() == top && nav->laidOutFrame_ == f) return;
        nav->laidOutTop_ = top;
        nav->laidOutFrame_ = f;
        if (!(tv->frame() == f)) tv->setFrame(f);
      }
  };
  setView(v);
}

std::shared_ptr<ScreenEdgePanGestureRecognizer> NavigationController::interactivePopGestureRecognizer() {
  // Created once; it pops only when the gesture ends and more than the root is on the stack, and
  // it holds the controller weakly.
  if (!popGesture_) {
    std::weak_ptr<NavigationController> weak = std::static_pointer_cast<NavigationController>(shared_from_this());
    popGesture_ = std::make_shared<ScreenEdgePanGestureRecognizer>([weak](GestureRecognizer& g) {
      auto nav = weak.lock();
      if (nav && g.state() == GestureRecognizer::State::Ended && nav->viewControllers().size() > 1)
        nav->popViewController(true);
    });
  }
  return popGesture_;
}

void NavigationController::viewDidLoad() {
  view()->addGestureRecognizer(interactivePopGestureRecognizer());
  auto bar = navigationBar();
  // The top's view is placed before the bar is added, so the bar sits above it; refreshBars then
  // applies the hidden state and lays the bar out.
  if (auto top = topViewController()) placeChildView(top, view(), frameForChild(*top));
  bar->setFrame(Rect(0, NavigationBar::kStatusBarHeight, view()->frame().width(), NavigationBar::kHeight));
  view()->addSubview(bar);
  refreshBars();
}

std::shared_ptr<ViewController> NavigationController::visibleViewController() const {
  auto top = topViewController();
  // Looks one level only: a controller that the presented one presents in turn is not returned.
  if (top && top->presentedViewController()) return top->presentedViewController();
  return top;
}

std::vector<std::shared_ptr<ViewController>> NavigationController::childrenForAppearance() const {
  if (auto top = topViewController()) return {top};
  return {};
}

bool NavigationController::onScreen() const {
  return appearance() == Appearance::Appeared || appearance() == Appearance::Appearing;
}

bool NavigationController::hidesBottomBar() const {
  // Starts at 1, so the root's hidesBottomBarWhenPushed is ignored; only pushed controllers count.
  for (size_t i = 1; i < stack_.size(); ++i)
    if (stack_[i]->hidesBottomBarWhenPushed) return true;
  return false;
}

Rect NavigationController::frameForChild(const ViewController& child) const {
  // Example: bounds 320 by 480, bar shown and top edge not extended give a frame starting at 64
  // (20 status plus 44 bar) and 416 high; a visible tab bar with the bottom not extended takes
  // TabBar::kHeight more off.
  Rect b = viewIfLoaded() ? viewIfLoaded()->bounds() : Screen::bounds();
  Rect f(0, 0, b.width(), b.height());
  // A hidden bar gives the page the full height even when its top edge is not extended.
  if (!(child.edgesForExtendedLayout & kRectEdgeTop) && !barHidden_) {
    double top = NavigationBar::kStatusBarHeight + NavigationBar::kHeight;
    f = Rect(0, top, f.width(), f.height() - top);
  }
  if (!(child.edgesForExtendedLayout & kRectEdgeBottom)) {
    auto tbc = tabBarController();
    if (tbc && !tbc->tabBar()->isHidden() && !hidesBottomBar())
      f = Rect(f.x(), f.y(), f.width(), f.height() - TabBar::kHeight);
  }
  return f;
}

void NavigationController::refreshBars() {
  if (bar_) {
    bar_->setHidden(barHidden_);
    // Raising the bar keeps it above a child view placed after it, such as a page just pushed.
    if (isViewLoaded()) view()->bringSubviewToFront(bar_);
    bar_->setNeedsLayout();
    // Lays the bar out now, so its title and back button follow the new top right away.
    bar_->layoutSubviews();
  }
  if (auto tbc = tabBarController()) tbc->refreshTabBar();
}

// The animated flag is ignored: the bar hides or shows at once.
void NavigationController::setNavigationBarHidden(bool hidden, bool) {
  barHidden_ = hidden;
  refreshBars();
}

void NavigationController::transition(const std::shared_ptr<ViewController>& from,
                                      const std::shared_ptr<ViewController>& to, bool animated,
                                      std::vector<std::shared_ptr<ViewController>> removed) {
  auto self = std::static_pointer_cast<NavigationController>(shared_from_this());
  // Appearance calls go out only while this controller is appearing or has appeared; off screen, a
  // stack change sends none.
  bool shown = onScreen();
  if (shown) {
    if (from && from != to) from->beginAppearanceTransition(false, animated);
    if (to) to->beginAppearanceTransition(true, animated);
  }
  // The block removes views and ends appearance; it is animated only when the controller is on
  // screen and the caller asked for it.
  Transitions::run(shown && animated, [self, from, to, removed, shown] {
    for (auto& r : removed) {
      if (auto v = r->viewIfLoaded(); v && v->superview() == self->viewIfLoaded()) v->removeFromSuperview();
    }
    // On a push the outgoing top stays in stack_, so its view is taken out here; on a pop it is in
    // removed, and the loop above already took its view out.
    if (from && from != to && std::find(self->stack_.begin(), self->stack_.end(), from) != self->stack_.end())
      if (auto v = from->viewIfLoaded(); v && v->superview() == self->viewIfLoaded()) v->removeFromSuperview();
    if (shown) {
      if (from && from != to) from->endAppearanceTransition();
      if (to) to->endAppearanceTransition();
    }
    // Child links are cut only after the appearance calls end, so a leaving page still has its
    // parent while it disappears.
    for (auto& r : removed) r->removeFromParentViewController();
    if (to && to->parentViewController() == self && to != from) to->didMoveToParentViewController(self.get());
  });
}

void NavigationController::pushViewController(const std::shared_ptr<ViewController>& vc, bool animated) {
  // A null controller or one already on the stack is ignored, so the same page cannot sit in the
  // stack twice.
  if (!vc || std::find(stack_.begin(), stack_.end(), vc) != stack_.end()) return;
  // Pending transitions finish first, so from is the settled top.
  Transitions::completeAll();
  auto from = topViewController();
  addChildViewController(vc);
  stack_.push_back(vc);
  if (isViewLoaded()) vc->view()->setFrame(frameForChild(*vc));  // loads it off screen
  // The outgoing page hears it will disappear, and the incoming one that it
  // will appear, before the incoming view enters the window: a field that
  // asked for the focus while loading takes it only then, so the keyboard's
  // notifications reach the page that shows it, not the one leaving.
  if (onScreen()) {
    if (from) from->beginAppearanceTransition(false, animated);
    vc->beginAppearanceTransition(true, animated);
  }
  if (isViewLoaded()) placeChildView(vc, view(), frameForChild(*vc));
  refreshBars();
  transition(from, vc, animated, {});
}

std::shared_ptr<ViewController> NavigationController::popViewController(bool animated) {
  if (stack_.size() < 2) return nullptr;
  Transitions::completeAll();
  auto from = stack_.back();
  stack_.pop_back();
  auto to = stack_.back();
  from->willMoveToParentViewController(nullptr);
  if (isViewLoaded()) {
    placeChildView(to, view(), frameForChild(*to));
    // The arriving view goes beneath the leaving one, so the leaving page stays in front until
    // transition removes it.
    if (auto fv = from->viewIfLoaded(); fv && fv->superview() == view()) view()->insertSubviewBelow(to->view(), fv);
  }
  refreshBars();
  transition(from, to, animated, {from});
  return from;
}

std::vector<std::shared_ptr<ViewController>> NavigationController::popToViewController(
    const std::shared_ptr<ViewController>& target, bool animated) {
  auto it = std::find(stack_.begin(), stack_.end(), target);
  // An unknown target, or one already on top, changes nothing and returns an empty list.
  if (it == stack_.end() || it + 1 == stack_.end()) return {};
  Transitions::completeAll();
  std::vector<std::shared_ptr<ViewController>> removed(it + 1, stack_.end());
  stack_.erase(it + 1, stack_.end());
  // Only the old top, the last one removed, gets appearance calls; those between hear just
  // willMove and, later, removal.
  auto from = removed.back();
  for (auto& r : removed) r->willMoveToParentViewController(nullptr);
  if (isViewLoaded()) {
    placeChildView(target, view(), frameForChild(*target));
    if (auto fv = from->viewIfLoaded(); fv && fv->superview() == view())
      view()->insertSubviewBelow(target->view(), fv);
  }
  refreshBars();
  transition(from, target, animated, removed);
  return removed;
}

std::vector<std::shared_ptr<ViewController>> NavigationController::popToRootViewController(bool animated) {
  if (stack_.empty()) return {};
  // A lone root is already the top, so popToViewController returns an empty list for it too.
  return popToViewController(stack_.front(), animated);
}

void NavigationController::setViewControllers(std::vector<std::shared_ptr<ViewController>> controllers,
                                              bool animated) {
  Transitions::completeAll();
  auto from = topViewController();
  std::vector<std::shared_ptr<ViewController>> removed;
  // Controllers missing from the new list hear willMove now and are removed later, either by
  // transition or directly below.
  for (auto& old : stack_)
    if (std::find(controllers.begin(), controllers.end(), old) == controllers.end()) {
      old->willMoveToParentViewController(nullptr);
      removed.push_back(old);
    }
  for (auto& c : controllers)
    if (c->parentViewController().get() != this) addChildViewController(c);
  stack_ = std::move(controllers);
  auto to = topViewController();
  if (isViewLoaded() && to) placeChildView(to, view(), frameForChild(*to));
  refreshBars();
  // The same top before and after means no appearance calls, so dropped controllers lose their
  // views and their parent at once.
  if (from == to) {
    for (auto& r : removed) {
      if (auto v = r->viewIfLoaded(); v && v->superview() == view()) v->removeFromSuperview();
      r->removeFromParentViewController();
    }
    return;
  }
  transition(from, to, animated, removed);
}

}  // namespace platform
