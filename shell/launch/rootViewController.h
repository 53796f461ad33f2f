// rootViewController: the root of the app's screen, the initial scene of the
// storyboard "Main". A side-menu container whose content is the tab bar
// controller (home, live, chat, community) and whose left menu is the side
// menu, over a blurred background picture.
//
// When the storyboard makes it (awakeFromNib) it builds the tabs and the
// menu and publishes mainTabBarController, leftMenuController and
// chatTabBarItem. A user's tab change points pushNavigationController at
// the selected tab and refreshes the chat badge (cleared on the chat tab,
// the kit's unread count elsewhere); a change by code does neither.
//
// It also carries the first-run guide: loadWelcome lays it over the whole
// screen, its button (onClick) fades it out and records "isFirstRun" false.
//
// Thread safety: main thread only.
#pragma once

#include <memory>

#include "platform/ui/SideMenuController.h"
#include "platform/ui/TabBarController.h"
#include "shell/launch/GuidePageController.h"

namespace shell {

class rootViewController : public platform::SideMenuController,
                           public platform::SideMenuDelegate,
                           public platform::TabBarControllerDelegate {
 public:
  std::string className() const override { return "rootViewController"; }

  // The first-run guide, once loadWelcome has run.
  std::shared_ptr<GuidePageController> guideView;

  void awakeFromNib() override;
  void viewWillAppear(bool animated) override;
  void viewWillDisappear(bool animated) override;
  void tabBarControllerDidSelect(platform::TabBarController& tabs, platform::ViewController& selected) override;

  void loadWelcome();
  void onClick();
};

}  // namespace shell
