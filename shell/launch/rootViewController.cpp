#include "shell/launch/rootViewController.h"

#include "imkit/facade/LMIM.h"
#include "platform/core/UserDefaults.h"
#include "platform/services/Analytics.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Screen.h"
#include "platform/ui/Storyboard.h"
#include "shell/AppConstants.h"
#include "shell/launch/ChatBadge.h"
#include "shell/pages/TabRoots.h"

namespace shell {

namespace {

constexpr const char* kPageName = "rootView";
constexpr size_t kChatTabIndex = 2;
constexpr const char* kGuideButtonTitle = "立即体验";

}  // namespace

void showUnreadBadge(int64_t count) {
  if (!chatTabBarItem) return;
  if (count >= 1)
    chatTabBarItem->badgeValue = std::to_string(count);
  else
    chatTabBarItem->badgeValue.reset();
}

namespace {

void showUnreadBadgeForTab(size_t selectedIndex) {
  if (selectedIndex == kChatTabIndex)
    showUnreadBadge(0);
  else
    showUnreadBadge(imkit::LMIM::sharedLMIM()->getTotalUnreadCount());
}

}  // namespace

void showUnreadBadgeForShownTab() {
  if (mainTabBarController)
    showUnreadBadgeForTab(mainTabBarController->selectedIndex());
  else
    showUnreadBadge(imkit::LMIM::sharedLMIM()->getTotalUnreadCount());
}

void rootViewController::awakeFromNib() {
  SideMenuController::awakeFromNib();
  menuPreferredStatusBarStyle = 1;
  contentViewShadowColor = platform::Color::black();
  contentViewShadowOffset = platform::Size{0, 0};
  contentViewShadowOpacity = 0.6;
  contentViewShadowRadius = 12;
  contentViewShadowEnabled = true;

  auto home = TabRoots::home();
  auto live = TabRoots::live();
  auto chat = TabRoots::chat();
  auto community = TabRoots::community();
  chatTabBarItem = chat->tabBarItem();

  auto tabs = platform::Storyboard::instantiateAs<platform::TabBarController>("Main", "contentViewController");
  if (!tabs) tabs = platform::TabBarController::make();
  mainTabBarController = tabs;
  tabs->tabBar()->setTintColor(platform::Color::rgba(0.212, 0.804, 0.38, 1.0));
  tabs->setViewControllers({home, live, chat, community});
  tabs->hidesBottomBarWhenPushed = true;
  auto self = std::static_pointer_cast<rootViewController>(shared_from_this());
  tabs->setDelegate(self);
  setContentViewController(tabs);

  setLeftMenuViewController(platform::Storyboard::instantiate("Main", "leftMenuViewController"));
  leftMenuController = leftMenuViewController();

  if (auto background = platform::Image::named("sidemenu_bg"))
    setBackgroundImage(platform::boxBlur(*background, 8, 1));
  setDelegate(self);
}

void rootViewController::viewWillAppear(bool animated) {
  SideMenuController::viewWillAppear(animated);
  platform::Analytics::shared().beginLogPageView(kPageName);
}

void rootViewController::viewWillDisappear(bool animated) {
  SideMenuController::viewWillDisappear(animated);
  platform::Analytics::shared().endLogPageView(kPageName);
}

void rootViewController::tabBarControllerDidSelect(platform::TabBarController& tabs,
                                                   platform::ViewController& selected) {
  auto navigation = std::dynamic_pointer_cast<platform::NavigationController>(selected.shared_from_this());
  if (!navigation) return;
  pushNavigationController = navigation;
  showUnreadBadgeForTab(tabs.selectedIndex());
}

void rootViewController::loadWelcome() {
  platform::Rect screen = platform::Screen::bounds();
  const double SW = screen.width();
  const double SH = screen.height();
  auto button = platform::Button::make(platform::ButtonType::Custom, platform::Rect((SW - 250) / 2, SH - 150, 250, 50));
  button->setTitle(kGuideButtonTitle);
  button->setTitleColor(platform::Color::white());
  button->setTitleColor(platform::Color::white(), platform::kStateHighlighted);
  button->setBackgroundColor(platform::Color::hex("#57C848"));
  button->layer().borderColor = platform::Color::white();
  button->layer().borderWidth = 1;
  std::weak_ptr<rootViewController> weak = std::static_pointer_cast<rootViewController>(shared_from_this());
  button->addAction(platform::kTouchUpInside, [weak] {
    if (auto root = weak.lock()) root->onClick();
  });
  guideView = GuidePageController::initWithDatas({"guidepage1", "guidepage2", "guidepage3", "guidepage4"}, button);
  view()->addSubview(guideView->view());
}

void rootViewController::onClick() {
  if (!guideView) return;
  auto guide = guideView;
  platform::View::animate(1.0, [&] { guide->view()->setAlpha(0); },
                          [guide](bool) {
                            platform::UserDefaults::standard()->setBool(isFirstRunKey, false);
                            guide->view()->removeFromSuperview();
                          });
}

}  // namespace shell
