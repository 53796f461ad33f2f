#include "shell/launch/SignedInUser.h"

#include "imkit/facade/LMIM.h"
#include "shell/AppConstants.h"

namespace shell {

void tellChatKitTheSignedInUser(const std::string& avatar) {
  if (appUserId == 0 || appUserName.empty()) {
    imkit::LMIM::setSignedInUser(std::nullopt);
    return;
  }
  imkit::LMIM::setSignedInUser(imlib::LMUserInfo(appUserName, appUserNickname, avatar.empty() ? appUserAvatar : avatar));
}

}  // namespace shell
