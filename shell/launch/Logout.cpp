/*
 * Tears down the signed-in session in a required order. Calls end and screens close while the chat
 * kit is still logged in. Then the saved login keys and the session globals are cleared and the
 * menu and header take their logged-out look. Last, the kit logs out and the badge and friend list
 * are reset.
 */
#include "shell/launch/Logout.h"

#include "imkit/facade/LMIM.h"
#include "platform/core/UserDefaults.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/TabBarController.h"
#include "shell/AppConstants.h"
#include "shell/launch/ChatBadge.h"
#include "shell/launch/SignedInUser.h"
#include "shell/friends/FriendList.h"
#include "shell/launch/leftMenuViewController.h"
#include "shell/launch/mainHeaderViewController.h"

namespace shell {

namespace {

// Closes what is presented and every page pushed on every tab, and shows
// the first tab with its navigation as the one pages push on.
void closeEveryScreen() {
  auto tabs = mainTabBarController;
  if (!tabs) return;
  std::shared_ptr<platform::ViewController> root = tabs;
  while (auto parent = root->parentViewController()) root = parent;
  root->dismissViewController(false);
  for (const auto& tab : tabs->viewControllers())
    if (auto nav = platform::as<platform::NavigationController>(tab)) nav->popToRootViewController(false);
  tabs->setSelectedIndex(0);
  // pushNavigationController changes only when the first tab is a navigation controller; otherwise
  // it keeps its old value.
  if (auto first = platform::as<platform::NavigationController>(tabs->selectedViewController()))
    pushNavigationController = first;
}

}  // namespace

void logOutCurrentUser() {
  auto kit = imkit::LMIM::sharedLMIM();
  kit->endCalls();
  closeEveryScreen();

  auto defaults = platform::UserDefaults::standard();
  for (const char* key : {userLoginIdKey, userAvatarKey, userLevelKey, userNickNameKey, userAddressKey,
                          userProcessKey})
    defaults->remove(key);

  // Resets the session globals to their logged-out values; appUserName is not cleared here.
  appUserId = 0;
  appUserLevel = 0;
  appUserAvatar.clear();
  appUserAddress.clear();
  appUserNickname.clear();

  if (auto menu = std::dynamic_pointer_cast<leftMenuViewController>(leftMenuController)) menu->showLoggedOut();
  if (auto header = std::dynamic_pointer_cast<mainHeaderViewController>(homeHeaderController))
    header->showLoggedOut();

  kit->logout();
  // Because appUserId is 0 by now, this tells the kit there is no signed-in user, so it must run
  // after the reset above.
  tellChatKitTheSignedInUser();
  showUnreadBadge(0);
  FriendList::reset();
}

}  // namespace shell
