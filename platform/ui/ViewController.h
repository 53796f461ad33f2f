// ViewController: manages one screen's view and its life cycle.
//
// Life cycle (the contract pages rely on):
//   - the view loads on first access to view(): loadView() (default: a
//     plain white view as large as the screen), then viewDidLoad();
//   - viewWillAppear / viewDidAppear / viewWillDisappear / viewDidDisappear
//     come through beginAppearanceTransition/endAppearanceTransition, which
//     containers call. A controller never gets two will-appears in a row:
//     a begin that does not change its state is ignored. Its view is loaded
//     before its first viewWillAppear.
//   - Every transition (push, pop, pop to root, present, dismiss, tab
//     change, showing the side menu) calls, in this order: the leaving
//     controller's viewWillDisappear, the arriving controller's
//     viewWillAppear, then, when the transition ends, the leaving
//     controller's viewDidDisappear and the arriving controller's
//     viewDidAppear. Animated transitions end kTransitionDuration later on
//     the main loop's clock; others end at once.
//   - Appearance calls go from a controller to its appearance children
//     (childrenForAppearance): by default its children whose views are in
//     its view; containers name the shown child.
//   - A child of a plain (non-container) controller that is on screen
//     appears when its view enters the window inside the parent's view, and
//     disappears when its view leaves the window (addChildViewController
//     first, then the view).
//
// Presentation: present() shows a controller over the whole window from
// the top-most controller of this one's chain (its root ancestor, or what
// that already presents); dismiss() on a presenting controller dismisses
// what it presents, on a presented controller dismisses itself.
//
// Ownership: a controller owns its view, its children and what it
// presents; parents and presenters are known weakly.
//
// Thread safety: main thread only.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/BarItems.h"
#include "platform/ui/View.h"

namespace platform {

class NavigationController;
class TabBarController;
class SideMenuController;

inline constexpr double kTransitionDuration = 0.35;

// Edges under bars that a controller's view extends to.
enum RectEdge : unsigned { kRectEdgeNone = 0, kRectEdgeTop = 1, kRectEdgeLeft = 2, kRectEdgeBottom = 4,
                           kRectEdgeRight = 8, kRectEdgeAll = 15 };

class ViewController : public std::enable_shared_from_this<ViewController> {
 public:
  enum class Appearance { Disappeared, Appearing, Appeared, Disappearing };

  ViewController() = default;
  ViewController(const ViewController&) = delete;
  ViewController& operator=(const ViewController&) = delete;
  virtual ~ViewController() = default;
  virtual std::string className() const { return "ViewController"; }

  // This controller as one of its other bases (a data source, a delegate):
  // table->setDataSource(selfAs<TableViewDataSource>()). None when it is not
  // one, or not owned by a shared_ptr.
  template <class T>
  std::shared_ptr<T> selfAs() {
    return std::dynamic_pointer_cast<T>(weak_from_this().lock());
  }

  // --- the view ---
  std::shared_ptr<View> view();
  std::shared_ptr<View> viewIfLoaded() const { return view_; }
  bool isViewLoaded() const { return view_ != nullptr; }
  void setView(std::shared_ptr<View> view);

  virtual void loadView();
  virtual void viewDidLoad() {}
  virtual void viewWillAppear(bool animated) { (void)animated; }
  virtual void viewDidAppear(bool animated) { (void)animated; }
  virtual void viewWillDisappear(bool animated) { (void)animated; }
  virtual void viewDidDisappear(bool animated) { (void)animated; }
  virtual void didReceiveMemoryWarning() {}
  // Called once after a storyboard made this controller.
  virtual void awakeFromNib() {}

  // --- appearance ---
  void beginAppearanceTransition(bool appearing, bool animated);
  void endAppearanceTransition();
  Appearance appearance() const { return appearance_; }
  bool isAppeared() const { return appearance_ == Appearance::Appeared; }
  virtual std::vector<std::shared_ptr<ViewController>> childrenForAppearance() const;

  // --- titles and items ---
  const std::string& title() const { return title_; }
  // Also the navigation item's title and, when there is one, the tab bar
  // item's title.
  void setTitle(std::string title);
  NavigationItem& navigationItem() { return navigationItem_; }
  const NavigationItem& navigationItem() const { return navigationItem_; }
  // Made on first use (titled with the controller's title).
  std::shared_ptr<TabBarItem> tabBarItem();
  void setTabBarItem(std::shared_ptr<TabBarItem> item) { tabBarItem_ = std::move(item); }
  bool hidesBottomBarWhenPushed = false;
  unsigned edgesForExtendedLayout = kRectEdgeAll;
  bool automaticallyAdjustsScrollViewInsets = true;
  int preferredStatusBarStyle = 0;

  // --- containment ---
  std::shared_ptr<ViewController> parentViewController() const { return parent_.lock(); }
  const std::vector<std::shared_ptr<ViewController>>& childViewControllers() const { return children_; }
  void addChildViewController(const std::shared_ptr<ViewController>& child);
  void removeFromParentViewController();
  virtual void willMoveToParentViewController(ViewController* parent) { (void)parent; }
  virtual void didMoveToParentViewController(ViewController* parent) { (void)parent; }
  // The nearest container of that kind among the ancestors (parents only:
  // a presented controller does not see its presenter's containers).
  std::shared_ptr<NavigationController> navigationController() const;
  std::shared_ptr<TabBarController> tabBarController() const;
  std::shared_ptr<SideMenuController> sideMenuViewController() const;

  // --- presentation ---
  void presentViewController(const std::shared_ptr<ViewController>& vc, bool animated,
                             std::function<void()> completion = {});
  void dismissViewController(bool animated, std::function<void()> completion = {});
  std::shared_ptr<ViewController> presentedViewController() const { return presented_; }
  std::shared_ptr<ViewController> presentingViewController() const { return presenting_.lock(); }
  bool isBeingDismissed() const { return beingDismissed_; }
  // A presented screen that only its own controls close (a call screen):
  // the system offers no way back from it (no back gesture or key).
  bool modalInPresentation = false;

  // --- storyboard ---
  const std::string& storyboardName() const { return storyboardName_; }
  const std::string& storyboardIdentifier() const { return storyboardId_; }
  void setStoryboardOrigin(std::string name, std::string identifier) {
    storyboardName_ = std::move(name);
    storyboardId_ = std::move(identifier);
  }

  // The controller whose view is on screen at the top of this one's chain
  // (following presented controllers and container selections).
  std::shared_ptr<ViewController> visibleController();
  // For containers: the child on screen (navigation top, selected tab,
  // side-menu content); none for plain controllers.
  virtual std::shared_ptr<ViewController> shownChild() const { return nullptr; }
  // Called by the view layer when this controller's view entered or left a
  // window.
  void rootViewMovedToWindow();

 protected:
  // For containers: the view of `child` into `container` with `frame`.
  static void placeChildView(const std::shared_ptr<ViewController>& child, const std::shared_ptr<View>& container,
                             const Rect& frame);

 private:
  friend class NavigationController;
  friend class TabBarController;
  friend class SideMenuController;
  std::shared_ptr<View> view_;
  std::weak_ptr<ViewController> parent_;
  std::vector<std::shared_ptr<ViewController>> children_;
  std::vector<std::weak_ptr<ViewController>> forwarded_;
  std::shared_ptr<ViewController> presented_;
  std::weak_ptr<ViewController> presenting_;
  std::shared_ptr<TabBarItem> tabBarItem_;
  NavigationItem navigationItem_;
  std::string title_;
  std::string storyboardName_;
  std::string storyboardId_;
  Appearance appearance_ = Appearance::Disappeared;
  bool appearanceAnimated_ = false;
  bool loading_ = false;
  bool beingDismissed_ = false;
};

// Transitions: animated controller transitions in flight. A new transition
// first completes any that are still running, so the order of life-cycle
// calls never interleaves.
class Transitions {
 public:
  // Runs `finish` after kTransitionDuration on the main loop when
  // `animated`, else at once.
  static void run(bool animated, std::function<void()> finish);
  static void completeAll();
  static size_t pending();
  // Forgets pending transitions without running them (tests).
  static void clear();
};

// Shorthand for containers: the smallest common use of dynamic casts.
template <class T>
std::shared_ptr<T> as(const std::shared_ptr<ViewController>& vc) {
  return std::dynamic_pointer_cast<T>(vc);
}

}  // namespace platform
