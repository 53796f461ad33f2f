#include "shell/ZVUtils.h"

#include <any>
#include <map>
#include <utility>

#include "platform/core/NotificationCenter.h"
#include "platform/core/UserDefaults.h"
#include "shell/AppConstants.h"

namespace shell {

namespace {

// One value of the session's user: where the saved login keeps it, where the
// session holds it and its name in kSessionUserChangedNotification.
struct SessionField {
  const char* defaultsKey;
  std::string& session;
  const char* infoKey;
};

SessionField nicknameField() { return {userNickNameKey, appUserNickname, "nickname"}; }
SessionField avatarField() { return {userAvatarKey, appUserAvatar, "avatar"}; }
SessionField cityField() { return {userAddressKey, appUserAddress, "city"}; }

// Saves `value` as `field` into the saved login and the session, and notes
// it in `changed` for the notice.
void keep(const SessionField& field, const std::string& value, std::map<std::string, std::any>& changed) {
  platform::UserDefaults::standard()->setString(field.defaultsKey, value);
  field.session = value;
  changed[field.infoKey] = value;
}

void tellChanged(std::map<std::string, std::any> changed) {
  platform::NotificationCenter::defaultCenter().post(kSessionUserChangedNotification, std::move(changed));
}

// A value of the logged-in user `userId` that the service saved: into the
// saved login and the session, then told.
void changeSessionUser(int64_t userId, const SessionField& field, const std::string& value) {
  if (appUserId == 0 || appUserId != userId) return;
  std::map<std::string, std::any> changed;
  keep(field, value, changed);
  tellChanged(std::move(changed));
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

void ZVUtils::saveUserAddress(const std::string& city) { changeSessionUser(appUserId, cityField(), city); }

void ZVUtils::saveUserNickname(int64_t userId, const std::string& nickname) {
  changeSessionUser(userId, nicknameField(), nickname);
}

void ZVUtils::saveUserAvatar(int64_t userId, const std::string& avatarUrl) {
  changeSessionUser(userId, avatarField(), avatarUrl);
}

bool ZVUtils::saveUserRecord(const platform::JsonValue& user) {
  if (appUserId == 0 || !user.isObject() || user.integer("id") != appUserId) return false;
  std::map<std::string, std::any> changed;
  for (const auto& [recordKey, field] : {std::pair{"nike", nicknameField()}, std::pair{"headImg", avatarField()},
                                         std::pair{"addr", cityField()}}) {
    if (!user.has(recordKey)) continue;
    const std::string value = user.text(recordKey);
    if (value != field.session) keep(field, value, changed);
  }
  if (changed.empty()) return false;
  tellChanged(std::move(changed));
  return true;
}

}  // namespace shell
