// Puts the shell's session values and screen references back to their
// start-up state, so each test starts logged out with no long-lived screens.
#pragma once

#include "shell/AppConstants.h"

namespace lmtest {

inline void resetShellSession() {
  shell::appUserId = 0;
  shell::appUserLevel = 0;
  shell::appUserNickname.clear();
  shell::appUserAvatar.clear();
  shell::appUserAddress.clear();
  shell::appUserName.clear();
  shell::appUserToken.clear();
  shell::appUserProcess = 0;
  shell::mainTabBarController.reset();
  shell::chatTabBarItem.reset();
  shell::leftMenuController.reset();
  shell::homeHeaderController.reset();
  shell::pushNavigationController.reset();
}

}  // namespace lmtest
