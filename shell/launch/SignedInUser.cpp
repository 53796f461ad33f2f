#include "shell/launch/SignedInUser.h"

#include <mutex>

#include "imkit/facade/LMIM.h"
#include "shell/AppConstants.h"

namespace shell {

namespace {
// The avatar the community last gave for the signed-in user, and whose it
// is: told again when a later call knows none (launch's call may come after
// the home page's reply when that reply is quick). Main thread.
struct Learned {
  std::string userName;
  std::string avatar;
};
Learned& learned() {
  static Learned value;
  return value;
}

// The user last told, replaced whole under its lock: the providers read it
// on the kit's threads.
struct Told {
  std::mutex mutex;
  std::optional<imlib::LMUserInfo> user;
};
Told& told() {
  static Told value;
  return value;
}

void tell(std::optional<imlib::LMUserInfo> user) {
  {
    std::lock_guard lock(told().mutex);
    told().user = user;
  }
  imkit::LMIM::setSignedInUser(std::move(user));
}
}  // namespace

void tellChatKitTheSignedInUser(const std::string& avatar) {
  if (appUserId == 0 || appUserName.empty()) {
    learned() = {};
    tell(std::nullopt);
    return;
  }
  if (!avatar.empty()) learned() = {appUserName, avatar};
  std::string shown = avatar;
  if (shown.empty() && learned().userName == appUserName) shown = learned().avatar;
  if (shown.empty()) shown = appUserAvatar;
  tell(imlib::LMUserInfo(appUserName, appUserNickname, shown));
}

std::optional<imlib::LMUserInfo> signedInChatUser() {
  std::lock_guard lock(told().mutex);
  return told().user;
}

}  // namespace shell
