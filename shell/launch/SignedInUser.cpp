#include "shell/launch/SignedInUser.h"

#include "imkit/facade/LMIM.h"
#include "shell/AppConstants.h"

namespace shell {

namespace {
// The avatar the community last gave for the signed-in user, and whose it
// is: told again when a later call knows none (launch's call may come after
// the home page's reply when that reply is quick).
struct Learned {
  std::string userName;
  std::string avatar;
};
Learned& learned() {
  static Learned value;
  return value;
}
}  // namespace

void tellChatKitTheSignedInUser(const std::string& avatar) {
  if (appUserId == 0 || appUserName.empty()) {
    learned() = {};
    imkit::LMIM::setSignedInUser(std::nullopt);
    return;
  }
  if (!avatar.empty()) learned() = {appUserName, avatar};
  std::string shown = avatar;
  if (shown.empty() && learned().userName == appUserName) shown = learned().avatar;
  if (shown.empty()) shown = appUserAvatar;
  imkit::LMIM::setSignedInUser(imlib::LMUserInfo(appUserName, appUserNickname, shown));
}

}  // namespace shell
