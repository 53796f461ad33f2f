#include "platform/core/NotificationCenter.h"
#include "platform/core/UserDefaults.h"
#include "shell/AppConstants.h"
#include "shell/ZVUtils.h"

namespace shell {

namespace {

// A value of the logged-in user `userId` that the service saved: into the
// saved login under `key` and into `session`, then told under `infoKey`.
void changeSessionUser(int64_t userId, const char* key, std::string& session, const char* infoKey,
                       const std::string& value) {
  if (appUserId == 0 || appUserId != userId) return;
  platform::UserDefaults::standard()->setString(key, value);
  session = value;
  platform::NotificationCenter::defaultCenter().post(kSessionUserChangedNotification, {{infoKey, value}});
}

}  // namespace

bool ZVUtils::saveUserInfo(const platform::JsonValue& user) {
  const int64_t id = user.integer("id");
  // An id of 0 would be a saved login that restores as "logged out"; a
  // negative one is no account at all. Neither is saved.
  if (id <= 0) return false;
  const std::string addr = user.text("addr");
  const std::string headImg = user.text("headImg");
  const std::string nike = user.text("nike");
  const int64_t level = user.integer("level");
  const std::string token = user.text("token");
  const std::string name = user.text("name");
  const double process = user.number("process");

  auto defaults = platform::UserDefaults::standard();
  defaults->setInteger(userLoginIdKey, id);
  defaults->setInteger(userLevelKey, level);
  defaults->setString(userNickNameKey, nike);
  defaults->setString(userAvatarKey, headImg);
  defaults->setString(userAddressKey, addr);
  defaults->setString(userLumoraIdKey, name);
  defaults->setString(userLumoraTokenKey, token);
  defaults->setDouble(userProcessKey, process);  // unscaled, as read

  appUserId = id;
  appUserNickname = nike;
  appUserAvatar = headImg;
  appUserAddress = addr;
  appUserLevel = level;
  appUserName = name;
  appUserToken = token;
  appUserProcess = static_cast<float>(process * 100.0);
  return true;
}

void ZVUtils::saveUserAddress(const std::string& city) {
  changeSessionUser(appUserId, userAddressKey, appUserAddress, "city", city);
}

void ZVUtils::saveUserNickname(int64_t userId, const std::string& nickname) {
  changeSessionUser(userId, userNickNameKey, appUserNickname, "nickname", nickname);
}

void ZVUtils::saveUserAvatar(int64_t userId, const std::string& avatarUrl) {
  changeSessionUser(userId, userAvatarKey, appUserAvatar, "avatar", avatarUrl);
}

}  // namespace shell
