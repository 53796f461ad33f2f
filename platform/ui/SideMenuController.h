// SideMenuController: a container with a content controller and a left (and
// optional right) menu behind it, over a background image. Showing a menu
// moves the content aside; the menu gets its appearance calls and the
// delegate is told will-show / did-show (will-hide / did-hide), the did
// calls after kTransitionDuration when animated.
//
// While a menu shows, a clear button covers the content: the page moved
// aside takes no touches, and a tap on it hides the menu. Showing a menu
// ends editing in the content (its focused field resigns, the keyboard
// goes), so no key reaches the page behind the menu.
//
// When its view loads it adds the background, then the menus' views (which
// loads them), then the content's view: a menu's viewDidLoad runs before the
// content's. A controller inside it reaches it with sideMenuViewController().
//
// Thread safety: main thread only.
#pragma once

#include <memory>

#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/ViewController.h"

namespace platform {

class SideMenuController;

class SideMenuDelegate {
 public:
  virtual ~SideMenuDelegate() = default;
  virtual void sideMenuWillShowMenu(SideMenuController&, ViewController&) {}
  virtual void sideMenuDidShowMenu(SideMenuController&, ViewController&) {}
  virtual void sideMenuWillHideMenu(SideMenuController&, ViewController&) {}
  virtual void sideMenuDidHideMenu(SideMenuController&, ViewController&) {}
};

class SideMenuController : public ViewController {
 public:
  // The accessibility label of the cover over the content.
  static constexpr const char* kContentCoverLabel = "关闭菜单";
  // What names an open menu whose controller has no title.
  static constexpr const char* kMenuTitle = "菜单";

  SideMenuController() = default;
  SideMenuController(std::shared_ptr<ViewController> content, std::shared_ptr<ViewController> left,
                     std::shared_ptr<ViewController> right);
  std::string className() const override { return "SideMenuController"; }

  std::shared_ptr<ViewController> contentViewController() const { return content_; }
  void setContentViewController(std::shared_ptr<ViewController> vc);
  std::shared_ptr<ViewController> leftMenuViewController() const { return left_; }
  void setLeftMenuViewController(std::shared_ptr<ViewController> vc);
  std::shared_ptr<ViewController> rightMenuViewController() const { return right_; }
  void setRightMenuViewController(std::shared_ptr<ViewController> vc);

  std::shared_ptr<Image> backgroundImage() const { return backgroundImage_; }
  void setBackgroundImage(std::shared_ptr<Image> image);

  void setDelegate(std::weak_ptr<SideMenuDelegate> d) { delegate_ = std::move(d); }

  int menuPreferredStatusBarStyle = 0;
  Color contentViewShadowColor = Color::black();
  Size contentViewShadowOffset{0, 0};
  double contentViewShadowOpacity = 0.4;
  double contentViewShadowRadius = 8;
  bool contentViewShadowEnabled = false;
  double animationDuration = kTransitionDuration;

  void presentLeftMenuViewController();
  void presentRightMenuViewController();
  void hideMenuViewController();
  bool isLeftMenuVisible() const { return leftVisible_; }
  bool isRightMenuVisible() const { return rightVisible_; }

  void loadView() override;
  std::vector<std::shared_ptr<ViewController>> childrenForAppearance() const override;
  std::shared_ptr<ViewController> shownChild() const override { return content_; }

 private:
  void showMenu(const std::shared_ptr<ViewController>& menu, bool left);
  void adopt(const std::shared_ptr<ViewController>& vc);
  void coverContent();
  std::shared_ptr<ViewController> content_;
  std::shared_ptr<ViewController> left_;
  std::shared_ptr<ViewController> right_;
  std::shared_ptr<Image> backgroundImage_;
  std::shared_ptr<ImageView> backgroundView_;
  std::shared_ptr<View> menuContainer_;
  std::shared_ptr<View> contentContainer_;
  std::shared_ptr<Button> contentCover_;
  std::weak_ptr<SideMenuDelegate> delegate_;
  bool leftVisible_ = false;
  bool rightVisible_ = false;
};

}  // namespace platform
