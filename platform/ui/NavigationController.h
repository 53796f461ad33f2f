// NavigationController: a stack of controllers with a navigation bar; the
// top one is shown. Push, pop, pop to a controller or to the root follow the
// life-cycle order of ViewController.h; only the leaving top and the
// arriving top get appearance calls (controllers skipped over by a pop to
// root get none). The bar shows the top's navigation item: title (or title
// view), left items or a back button when something is below, right items.
// The bottom bar of an enclosing tab bar controller hides while any pushed
// controller (above the root) asks for it with hidesBottomBarWhenPushed.
//
// NavigationBar keeps the bar's look: tint, bar tint, title attributes,
// background and shadow images, and the background-colour helper's
// overlay colour (setOverlayColor, with alpha) that pages use for fading bars.
//
// Thread safety: main thread only.
#pragma once

#include <memory>
#include <vector>

#include "platform/ui/Button.h"
#include "platform/ui/GestureRecognizer.h"
#include "platform/ui/Label.h"
#include "platform/ui/ViewController.h"

namespace platform {

class NavigationController;

// The back button's title when the page below has none, and what it reads
// out when only its arrow shows: the system's own on a phone set to Chinese.
inline constexpr const char* kDefaultBackTitle = "返回";

class NavigationBar : public View {
 public:
  static constexpr double kHeight = 44;
  static constexpr double kStatusBarHeight = 20;
  NavigationBar();
  std::string className() const override { return "NavigationBar"; }

  std::optional<Color> barTintColor;
  TextAttributes titleTextAttributes;
  bool translucent = true;
  std::shared_ptr<Image> backgroundImage;
  std::shared_ptr<Image> shadowImage;
  std::shared_ptr<Image> backIndicatorImage;
  std::shared_ptr<Image> backIndicatorTransitionMaskImage;

  // The background-colour helper: a colour laid over the bar (alpha kept).
  void setOverlayColor(std::optional<Color> c) { overlayColor_ = std::move(c); }
  const std::optional<Color>& overlayColor() const { return overlayColor_; }
  void resetOverlay() { overlayColor_.reset(); }

  // What the bar shows now: the title (item or controller) and the title
  // view standing in its place (none when the title shows).
  std::string shownTitle() const;
  std::shared_ptr<View> shownTitleView() const;
  std::shared_ptr<Button> backButton() const { return backButton_; }
  bool showsBackButton() const { return backButton_ && backButton_->superview().get() == this && !backButton_->isHidden(); }

  void layoutSubviews() override;
  void describeSelf(std::string& out) const override;

  struct Appearance {
    std::optional<Color> tintColor;
    std::optional<Color> barTintColor;
    TextAttributes titleTextAttributes;
    std::shared_ptr<Image> backIndicatorImage;
    std::shared_ptr<Image> backIndicatorTransitionMaskImage;
  };
  // App-wide defaults, applied to bars made afterwards.
  static Appearance& appearance();

 private:
  friend class NavigationController;
  std::weak_ptr<NavigationController> nav_;
  std::optional<Color> overlayColor_;
  std::shared_ptr<Button> backButton_;
  std::shared_ptr<Label> titleLabel_;
  // The item views the last layout placed (title, back button, bar items).
  std::vector<std::weak_ptr<View>> placed_;
};

class NavigationController : public ViewController {
 public:
  // A stack with `root` as its only controller.
  static std::shared_ptr<NavigationController> make(std::shared_ptr<ViewController> root = nullptr);
  std::string className() const override { return "NavigationController"; }

  const std::vector<std::shared_ptr<ViewController>>& viewControllers() const { return stack_; }
  void setViewControllers(std::vector<std::shared_ptr<ViewController>> controllers, bool animated);
  std::shared_ptr<ViewController> topViewController() const { return stack_.empty() ? nullptr : stack_.back(); }
  // The top controller, or what it presents.
  std::shared_ptr<ViewController> visibleViewController() const;

  // A controller already on the stack is not pushed again.
  void pushViewController(const std::shared_ptr<ViewController>& vc, bool animated);
  // None when only the root is left.
  std::shared_ptr<ViewController> popViewController(bool animated);
  std::vector<std::shared_ptr<ViewController>> popToRootViewController(bool animated);
  std::vector<std::shared_ptr<ViewController>> popToViewController(const std::shared_ptr<ViewController>& vc,
                                                                   bool animated);

  std::shared_ptr<NavigationBar> navigationBar();
  // The swipe from the left edge that pops the top controller (when one is
  // above the root and the recogniser's delegate lets it begin).
  std::shared_ptr<ScreenEdgePanGestureRecognizer> interactivePopGestureRecognizer();
  bool isNavigationBarHidden() const { return barHidden_; }
  void setNavigationBarHidden(bool hidden, bool animated = false);
  // Whether the enclosing tab bar is hidden by the stack.
  bool hidesBottomBar() const;

  void loadView() override;
  void viewDidLoad() override;
  std::vector<std::shared_ptr<ViewController>> childrenForAppearance() const override;
  std::shared_ptr<ViewController> shownChild() const override { return topViewController(); }
  // Frame of a child's view inside the navigation view.
  Rect frameForChild(const ViewController& child) const;

 private:
  void transition(const std::shared_ptr<ViewController>& from, const std::shared_ptr<ViewController>& to,
                  bool animated, std::vector<std::shared_ptr<ViewController>> removed);
  void refreshBars();
  bool onScreen() const;

  std::vector<std::shared_ptr<ViewController>> stack_;
  std::shared_ptr<NavigationBar> bar_;
  std::shared_ptr<ScreenEdgePanGestureRecognizer> popGesture_;
  bool barHidden_ = false;
  // Where the layout pass last placed the top's view.
  std::weak_ptr<ViewController> laidOutTop_;
  Rect laidOutFrame_;
};

}  // namespace platform
