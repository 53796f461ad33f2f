#include "shell/launch/Logout.h"

#include "imkit/facade/LMIM.h"
#include "platform/core/UserDefaults.h"
#include "shell/AppConstants.h"
#include "shell/launch/ChatBadge.h"
#include "shell/launch/SignedInUser.h"
#include "shell/friends/FriendList.h"
#include "shell/launch/leftMenuViewController.h"
#include "shell/launch/mainHeaderViewController.h"

namespace shell {

void logOutCurrentUser() {
  auto defaults = platform::UserDefaults::standard();
  for (const char* key : {userLoginIdKey, userAvatarKey, userLevelKey, userNickNameKey, userAddressKey,
                          userProcessKey})
    defaults->remove(key);

  appUserId = 0;
  appUserLevel = 0;
  appUserAvatar.clear();
  appUserAddress.clear();
  appUserNickname.clear();

  if (auto menu = std::dynamic_pointer_cast<leftMenuViewController>(leftMenuController)) menu->showLoggedOut();
  if (auto header = std::dynamic_pointer_cast<mainHeaderViewController>(homeHeaderController))
    header->showLoggedOut();

  imkit::LMIM::sharedLMIM()->logout();
  tellChatKitTheSignedInUser();
  showUnreadBadge(0);
  FriendList::reset();
}

}  // namespace shell
