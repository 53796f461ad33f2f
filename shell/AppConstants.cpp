/*
 * Each key and address function reads one field of a fresh copy of appSettings(), so a later
 * setAppSettings or reload shows up on the next call. The session values and screen references are
 * plain globals defined here with their start-up values. The default images are looked up by name
 * on every call. The version test reads the device's system version text with a local number
 * reader that stops at the first character that cannot continue a decimal number.
 */
#include "shell/AppConstants.h"

#include <cctype>
#include <charconv>

#include "platform/core/Device.h"
#include "platform/core/UserDefaults.h"
#include "platform/image/Image.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/TabBarController.h"
#include "shell/AppSettings.h"

namespace shell {

// Every call copies the whole settings set under its lock, so a caller needing several values from
// one consistent set can call appSettings() once instead.
std::string analyticsAppKey() { return appSettings().analyticsAppKey; }
std::string qqAppId() { return appSettings().qqAppId; }
std::string qqAppKey() { return appSettings().qqAppKey; }
std::string weChatAppId() { return appSettings().weChatAppId; }
std::string weChatAppSecret() { return appSettings().weChatAppSecret; }
std::string imAppKey() { return appSettings().imAppKey; }

std::string webSiteUrl() { return appSettings().webSiteUrl; }
std::string apiBaseUrl() { return appSettings().apiBaseUrl; }
std::string uploadImageUrl() { return appSettings().uploadImageUrl; }
std::string appStoreUrl() { return appSettings().appStoreUrl; }
std::string startImageUrlPhone() { return appSettings().startImageUrlPhone; }
std::string startImageUrlPad() { return appSettings().startImageUrlPad; }
std::string stockAvatarUrl() { return appSettings().stockAvatarUrl; }

int64_t appUserId = 0;
int64_t appUserLevel = 0;
std::string appUserNickname;
std::string appUserAvatar;
std::string appUserAddress;
std::string appUserName;
std::string appUserToken;
float appUserProcess = 0.0f;

// The copy is taken now, so comparing it with a later sessionUser() shows whether a logout, login
// or edit happened in between.
SessionUser sessionUser() { return {appUserId, appUserNickname, appUserAvatar, appUserAddress}; }

// Both tests are needed: a key that was never set must not count as a login, whatever integer()
// gives for it.
bool hasSavedLogin() {
  auto defaults = platform::UserDefaults::standard();
  return defaults->exists(userLoginIdKey) && defaults->integer(userLoginIdKey) > 0;
}

// No caching: each call asks platform::Image::named again.
std::shared_ptr<platform::Image> defaultAvatarImage() { return platform::Image::named("Avatar"); }
std::shared_ptr<platform::Image> defaultSmallAvatarImage() {
  return platform::Image::named("SmallAvatar");
}
std::shared_ptr<platform::Image> emptyListImage() { return platform::Image::named("load_empty"); }
std::shared_ptr<platform::Image> loadErrorImage() { return platform::Image::named("load_error"); }
std::shared_ptr<platform::Image> defaultShareImage() {
  return platform::Image::named("share_default");
}

std::shared_ptr<platform::TabBarController> mainTabBarController;
std::shared_ptr<platform::TabBarItem> chatTabBarItem;
std::shared_ptr<platform::ViewController> leftMenuController;
std::shared_ptr<platform::ViewController> homeHeaderController;
std::shared_ptr<platform::NavigationController> pushNavigationController;

namespace {
// The leading decimal number of a text, as version texts are read: blanks,
// an optional sign, digits with at most one ".", the rest ignored; 0 when
// there is none.
double leadingNumber(const std::string& text) {
  // Leading blanks are skipped before the sign, so "  7.1" reads 7.1.
  size_t i = 0;
  while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
  size_t start = i;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
  bool dot = false;
  // Only the first "." is taken, so "7.1.2" stops at the second dot and the text to parse is
  // "7.1".
  while (i < text.size() && (std::isdigit(static_cast<unsigned char>(text[i])) || (text[i] == '.' && !dot))) {
    if (text[i] == '.') dot = true;
    ++i;
  }
  std::string number = text.substr(start, i - start);
  // std::from_chars does not accept a leading "+", so it is dropped here; a "-" stays and parses
  // as negative.
  if (!number.empty() && number[0] == '+') number.erase(0, 1);
  double value = 0;
  // When nothing parses (an empty text or a lone sign), from_chars leaves value untouched, so 0 is
  // returned.
  std::from_chars(number.data(), number.data() + number.size(), value);
  return value;
}
}  // namespace

// "10.3" reads 10.3 and passes; a version text with no leading number reads 0 and fails.
bool isIOS8OrLater() { return leadingNumber(platform::Device::current().systemVersion) >= 8.0; }

}  // namespace shell
