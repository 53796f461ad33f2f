/*
 * Gives the kit's chat screen the theme-coloured navigation bar and hides the tab bar while it is
 * shown. The bar is painted both as the screen is about to appear and once it has appeared. The
 * tab bar is hidden after appearing and shown again after disappearing, and each appearance logs
 * one analytics page view. After disappearing, the chat tab's unread badge is recomputed for
 * whichever tab shows.
 */
#include "chat/customChatViewController.h"

#include "platform/image/Color.h"
#include "platform/services/Analytics.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/TabBarController.h"
#include "shell/AppConstants.h"
#include "shell/launch/ChatBadge.h"

namespace chat {

void customChatViewController::paintNavigationBar() {
  auto nav = navigationController();
  if (!nav) return;
  auto bar = nav->navigationBar();
  // The current overlay is reset before the theme colour is laid on.
  bar->resetOverlay();
  bar->setOverlayColor(platform::Color::hex(shell::themeColorHex));
}

void customChatViewController::viewWillAppear(bool animated) {
  imkit::LMChatViewController::viewWillAppear(animated);
  platform::Analytics::shared().beginLogPageView(kCustomChatPageName);
  paintNavigationBar();
}

void customChatViewController::viewDidAppear(bool animated) {
  imkit::LMChatViewController::viewDidAppear(animated);
  paintNavigationBar();
  // Without a tab bar controller nothing is hidden, and nothing is shown again on disappearing.
  if (auto tabs = tabBarController()) tabs->tabBar()->setHidden(true);
}

void customChatViewController::viewWillDisappear(bool animated) {
  imkit::LMChatViewController::viewWillDisappear(animated);
  platform::Analytics::shared().endLogPageView(kCustomChatPageName);
}

void customChatViewController::viewDidDisappear(bool animated) {
  imkit::LMChatViewController::viewDidDisappear(animated);
  if (auto tabs = tabBarController()) tabs->tabBar()->setHidden(false);
  // What was read here no longer counts on the chat tab, whichever tab the
  // chat was opened from.
  shell::showUnreadBadgeForShownTab();
}

}  // namespace chat
