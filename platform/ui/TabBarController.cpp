/*
 * Implements the tab bar controller, its bar and its buttons. The controller holds a list of child
 * controllers and a selected index. setViewControllers and select keep the selected child's view
 * placed in the controller's view, with the bar brought back in front. They hand appear and
 * disappear calls to children only while the controller itself is appearing or on screen.
 * refreshTabBar keeps one button per tab, rebuilding the buttons only when the tab list changes,
 * and lays them out at equal widths; each button's tap goes through userSelectTab, which consults
 * the delegate before calling select.
 */
#include "platform/ui/TabBarController.h"

#include "platform/ui/NavigationController.h"
#include "platform/ui/Screen.h"

namespace platform {

void TabBarButton::describeSelf(std::string& out) const {
  Control::describeSelf(out);
  out += " title=" + quoted(item_ ? item_->title : "");
  // Qualified: with <iomanip> in the same unity batch, argument lookup
  // would pick std::quoted for the non-const string.
  if (item_ && item_->badgeValue) out += " badge=" + platform::quoted(*item_->badgeValue);
  if (item_) {
    // The selected image is used only while the button is selected and the item has one; otherwise
    // the plain image, which may be null, in which case no image is described.
    auto img = isSelected() && item_->selectedImage ? item_->selectedImage : item_->image;
    if (img) out += " image=" + img->describe();
  }
}

// Returns the bar's tab buttons in subview order; refreshTabBar relies on this order matching the
// tab order it built.
std::vector<std::shared_ptr<TabBarButton>> TabBar::buttons() const {
  std::vector<std::shared_ptr<TabBarButton>> out;
  for (auto& s : subviews())
    if (auto b = std::dynamic_pointer_cast<TabBarButton>(s)) out.push_back(b);
  return out;
}

void TabBar::describeSelf(std::string& out) const {
  View::describeSelf(out);
  if (auto t = tintColor()) out += " tint=" + t->toHex();
}

// Built on first use along the screen's bottom edge; the flexible width and top margin keep it
// pinned to the bottom when its superview resizes. viewDidLoad later re-frames it to the view's
// bounds.
std::shared_ptr<TabBar> TabBarController::tabBar() {
  if (!tabBar_) {
    Rect s = Screen::bounds();
    tabBar_ = std::make_shared<TabBar>(Rect(0, s.height() - TabBar::kHeight, s.width(), TabBar::kHeight));
    tabBar_->setAutoresizingMask(kFlexibleWidth | kFlexibleTopMargin);
  }
  return tabBar_;
}

std::shared_ptr<ViewController> TabBarController::selectedViewController() const {
  // Null when there are no controllers or the index is past the end.
  return selected_ < controllers_.size() ? controllers_[selected_] : nullptr;
}

void TabBarController::setViewControllers(std::vector<std::shared_ptr<ViewController>> controllers, bool) {
  auto old = selectedViewController();
  // Appearing counts as shown, so children also get their calls while this controller's own
  // transition is under way.
  bool shown = appearance() == Appearance::Appeared || appearance() == Appearance::Appearing;
  for (auto& c : controllers_) {
    // Controllers also present in the new list keep their parent link and view; only dropped ones
    // are torn down here.
    if (std::find(controllers.begin(), controllers.end(), c) != controllers.end()) continue;
    // Of the dropped controllers only the previously selected one was on screen, so only it gets
    // disappear calls.
    if (c == old && shown) {
      c->beginAppearanceTransition(false, false);
      c->endAppearanceTransition();
    }
    // The view is removed only if it is still a direct subview of this controller's view, so a
    // view moved elsewhere is left in place.
    if (auto v = c->viewIfLoaded(); v && isViewLoaded() && v->superview() == viewIfLoaded()) v->removeFromSuperview();
    c->willMoveToParentViewController(nullptr);
    c->removeFromParentViewController();
  }
  controllers_ = std::move(controllers);
  for (auto& c : controllers_) {
    // Controllers already parented here, such as those kept from the old list, are not added a
    // second time.
    if (c->parentViewController().get() != this) {
      addChildViewController(c);
      c->didMoveToParentViewController(this);
    }
    c->tabBarItem();
  }
  // A selection past the new list's end falls back to the first tab; e.g. index 3 with two new
  // controllers becomes 0.
  if (selected_ >= controllers_.size()) selected_ = 0;
  auto now = selectedViewController();
  if (isViewLoaded() && now) {
    placeChildView(now, view(), view()->bounds());
    view()->bringSubviewToFront(tabBar());
    // When the same controller stays selected it gets no second round of appear calls.
    if (shown && now != old) {
      now->beginAppearanceTransition(true, false);
      now->endAppearanceTransition();
    }
  }
  refreshTabBar();
}

void TabBarController::loadView() {
  auto v = std::make_shared<View>(Screen::bounds());
  v->setBackgroundColor(Color::white());
  setView(v);
}

void TabBarController::viewDidLoad() {
  // The selected child is placed before the bar is added, so the bar ends up above it.
  if (auto sel = selectedViewController()) placeChildView(sel, view(), view()->bounds());
  auto bar = tabBar();
  bar->setFrame(Rect(0, view()->bounds().height() - TabBar::kHeight, view()->bounds().width(), TabBar::kHeight));
  view()->addSubview(bar);
  refreshTabBar();
}

std::vector<std::shared_ptr<ViewController>> TabBarController::childrenForAppearance() const {
  // Only the selected child receives forwarded appearance calls; with no children, none does.
  if (auto s = selectedViewController()) return {s};
  return {};
}

void TabBarController::select(size_t index) {
  // An index past the end is ignored without any change.
  if (index >= controllers_.size()) return;
  auto old = selectedViewController();
  selected_ = index;
  auto now = selectedViewController();
  // Re-selecting the current controller only refreshes the buttons, with no appearance calls.
  if (old == now) {
    refreshTabBar();
    return;
  }
  Transitions::completeAll();
  bool shown = appearance() == Appearance::Appeared || appearance() == Appearance::Appearing;
  if (isViewLoaded()) {
    placeChildView(now, view(), view()->bounds());
    view()->bringSubviewToFront(tabBar());
  }
  // Both begin calls come before the old view is removed and both end calls after, so each side
  // sees its whole transition around the swap.
  if (shown) {
    if (old) old->beginAppearanceTransition(false, false);
    now->beginAppearanceTransition(true, false);
  }
  if (old)
    if (auto v = old->viewIfLoaded(); v && isViewLoaded() && v->superview() == viewIfLoaded()) v->removeFromSuperview();
  if (shown) {
    if (old) old->endAppearanceTransition();
    now->endAppearanceTransition();
  }
  refreshTabBar();
}

void TabBarController::setSelectedIndex(size_t index) { select(index); }

void TabBarController::setSelectedViewController(const std::shared_ptr<ViewController>& vc) {
  auto it = std::find(controllers_.begin(), controllers_.end(), vc);
  // A controller that is not one of the tabs is ignored.
  if (it != controllers_.end()) select(static_cast<size_t>(it - controllers_.begin()));
}

void TabBarController::userSelectTab(size_t index) {
  if (index >= controllers_.size()) return;
  // Keeps this controller alive until the method returns, even if a delegate call drops the last
  // other reference to it.
  auto keep = shared_from_this();
  auto target = controllers_[index];
  // A disabled tab is refused before the delegate is asked anything.
  if (!target->tabBarItem()->enabled) return;
  auto d = delegate_.lock();
  if (d && !d->tabBarControllerShouldSelect(*this, *target)) return;
  select(index);
  // The delegate is locked afresh because it may have gone away during select; didSelect is called
  // even when the tapped tab was already selected.
  if (auto d2 = delegate_.lock()) d2->tabBarControllerDidSelect(*this, *target);
}

bool TabBarController::isTabBarShown() {
  // The bar's own hidden flag takes precedence over the navigation stack's preference.
  if (tabBar()->isHidden()) return false;
  if (auto nav = as<NavigationController>(selectedViewController())) return !nav->hidesBottomBar();
  return true;
}

void TabBarController::refreshTabBar() {
  auto bar = tabBar();
  auto keep = bar;
  // A tab's button lives as long as its tab: a selection, a badge or a new
  // title changes it in place; other tabs make other buttons.
  auto buttons = bar->buttons();
  // Existing buttons are kept only when there is one per controller, in order, each still holding
  // that controller's item; e.g. reordering two tabs fails the item check and rebuilds every
  // button.
  bool sameTabs = buttons.size() == controllers_.size();
  for (size_t i = 0; sameTabs && i < buttons.size(); ++i)
    sameTabs = buttons[i]->index() == i && buttons[i]->item() == controllers_[i]->tabBarItem();
  if (!sameTabs) {
    for (auto& b : buttons) b->removeFromSuperview();
    buttons.clear();
    // The button actions capture a weak pointer so the bar's buttons do not keep their controller
    // alive; the index is captured by value per button.
    std::weak_ptr<TabBarController> weak = std::static_pointer_cast<TabBarController>(shared_from_this());
    for (size_t i = 0; i < controllers_.size(); ++i) {
      auto b = std::make_shared<TabBarButton>(controllers_[i]->tabBarItem(), i);
      b->addAction(kTouchUpInside, [weak, i] {
        if (auto t = weak.lock()) t->userSelectTab(i);
      });
      bar->addSubview(b);
      buttons.push_back(b);
    }
  }
  double w = bar->frame().width();
  // Buttons share the bar's width equally: a 320-wide bar with four tabs gives 80-point buttons at
  // x = 0, 80, 160 and 240; with no tabs the width is 0 and the loop does nothing.
  double each = controllers_.empty() ? 0 : w / static_cast<double>(controllers_.size());
  for (size_t i = 0; i < buttons.size(); ++i) {
    buttons[i]->setFrame(Rect(each * static_cast<double>(i), 0, each, TabBar::kHeight));
    buttons[i]->setSelected(i == selected_);
  }
  // The bar on screen follows the selected stack; the hidden flag stays the
  // page's to set.
  bool hiddenByStack = false;
  if (auto nav = as<NavigationController>(selectedViewController())) hiddenByStack = nav->hidesBottomBar();
  // Hiding for the stack goes through alpha, so the hidden flag that isTabBarShown checks first is
  // left untouched.
  bar->setAlpha(hiddenByStack ? 0 : 1);
}

}  // namespace platform
