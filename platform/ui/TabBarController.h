// TabBarController: shows one of its controllers, chosen with the tab bar.
//
// Selecting by code (setSelectedIndex / setSelectedViewController) never
// calls the delegate. A user tap on a tab (userSelectTab, what the test
// driver does) asks the delegate's shouldSelect, selects, and then calls
// didSelect, also when the tab was already selected. A change of tab while
// on screen gives the old controller its disappear calls and the new one
// its appear calls (not animated).
//
// Thread safety: main thread only.
#pragma once

#include <memory>
#include <vector>

#include "platform/ui/Control.h"
#include "platform/ui/ViewController.h"

namespace platform {

class TabBarController;

class TabBarControllerDelegate {
 public:
  virtual ~TabBarControllerDelegate() = default;
  virtual bool tabBarControllerShouldSelect(TabBarController&, ViewController&) { return true; }
  virtual void tabBarControllerDidSelect(TabBarController&, ViewController&) {}
};

// One tab of the bar: a control showing its item (title, image, badge).
class TabBarButton : public Control {
 public:
  TabBarButton(std::shared_ptr<TabBarItem> item, size_t index) : item_(std::move(item)), index_(index) {}
  std::string className() const override { return "TabBarButton"; }
  const std::shared_ptr<TabBarItem>& item() const { return item_; }
  size_t index() const { return index_; }
  void describeSelf(std::string& out) const override;

 private:
  std::shared_ptr<TabBarItem> item_;
  size_t index_;
};

class TabBar : public View {
 public:
  static constexpr double kHeight = 49;
  using View::View;
  std::string className() const override { return "TabBar"; }
  std::optional<Color> barTintColor;
  std::shared_ptr<Image> backgroundImage;
  std::shared_ptr<Image> selectionIndicatorImage;
  std::vector<std::shared_ptr<TabBarButton>> buttons() const;
  void describeSelf(std::string& out) const override;
};

class TabBarController : public ViewController {
 public:
  static std::shared_ptr<TabBarController> make() { return std::make_shared<TabBarController>(); }
  std::string className() const override { return "TabBarController"; }

  const std::vector<std::shared_ptr<ViewController>>& viewControllers() const { return controllers_; }
  void setViewControllers(std::vector<std::shared_ptr<ViewController>> controllers, bool animated = false);
  size_t selectedIndex() const { return selected_; }
  std::shared_ptr<ViewController> selectedViewController() const;
  // By code: no delegate calls.
  void setSelectedIndex(size_t index);
  void setSelectedViewController(const std::shared_ptr<ViewController>& vc);
  // A user's tap on tab `index`, with the delegate calls.
  void userSelectTab(size_t index);

  void setDelegate(std::weak_ptr<TabBarControllerDelegate> d) { delegate_ = std::move(d); }
  std::shared_ptr<TabBarControllerDelegate> delegate() const { return delegate_.lock(); }

  std::shared_ptr<TabBar> tabBar();
  // Shown unless hidden by code or by the selected navigation stack.
  bool isTabBarShown();
  // Rebuilds the tab buttons and the bar's visibility.
  void refreshTabBar();

  void loadView() override;
  void viewDidLoad() override;
  std::vector<std::shared_ptr<ViewController>> childrenForAppearance() const override;
  std::shared_ptr<ViewController> shownChild() const override { return selectedViewController(); }

 private:
  void select(size_t index);
  std::vector<std::shared_ptr<ViewController>> controllers_;
  std::weak_ptr<TabBarControllerDelegate> delegate_;
  std::shared_ptr<TabBar> tabBar_;
  size_t selected_ = 0;
};

}  // namespace platform
