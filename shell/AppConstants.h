// AppConstants: the values every page reads by name — the service keys and
// addresses (from AppSettings), the user-defaults keys of the saved login,
// the logged-in session, default images and texts, the theme colour and the
// long-lived screens that pages must reach — and the system-version test.
//
// The session is the logged-in user as pages see it: the user is logged in
// exactly when appUserId is not 0. It is written by ZVUtils::saveUserInfo
// after a login, by the side menu's restore at launch, by the logout and by
// ZVUtils' saves of a new city, nickname or avatar (an edit, or the
// community's record of him); all other code only reads it. The screen
// references are set during start-up and on tab changes and are never
// cleared.
//
// Thread safety: the session values and screen references belong to the main
// thread. The address and key functions may be called from any thread.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace platform {
class Image;
class NavigationController;
class TabBarController;
class TabBarItem;
class ViewController;
}  // namespace platform

namespace shell {

// Hosted services' keys and ids (secrets: never write them to the console).
std::string analyticsAppKey();
std::string qqAppId();
std::string qqAppKey();
std::string weChatAppId();
std::string weChatAppSecret();
std::string imAppKey();

// Addresses. apiBaseUrl() ends in "?" so that "act=<operation>" can follow.
std::string webSiteUrl();
std::string apiBaseUrl();
std::string uploadImageUrl();
std::string appStoreUrl();
std::string startImageUrlPhone();
std::string startImageUrlPad();
// The stock avatars' prefix, ending in "/" ("0.png" to "14.png" follow).
std::string stockAvatarUrl();

// User-defaults keys.
inline constexpr const char* isFirstRunKey = "isFirstRun";            // bool
inline constexpr const char* userLoginIdKey = "UserLoginId";          // integer > 0: a saved login
inline constexpr const char* userNickNameKey = "UserNickName";        // string
inline constexpr const char* userLevelKey = "UserLevel";              // integer
inline constexpr const char* userProcessKey = "UserProcess";          // double, 0..1 (not scaled)
inline constexpr const char* userAvatarKey = "UserAvatar";            // string (URL)
inline constexpr const char* userAddressKey = "UserAddress";          // string (city)
inline constexpr const char* userLumoraIdKey = "UserLumora_ID";       // string (messaging user id)
inline constexpr const char* userLumoraTokenKey = "UserLumora_Token"; // string (secret)

// The session. Start-up values: 0, empty, 0.0.
extern int64_t appUserId;          // 0: nobody is logged in
extern int64_t appUserLevel;
extern std::string appUserNickname;
extern std::string appUserAvatar;  // URL
extern std::string appUserAddress; // city
extern std::string appUserName;    // the user's id at the messaging service
extern std::string appUserToken;   // the messaging token (secret)
extern float appUserProcess;       // progress in the level, percent 0..100

// The session's user changed in place: the service saved his new nickname,
// avatar or city (an edit on this device, or one the community's record of
// him brought from elsewhere), and the session and the saved login hold it.
// User info: "nickname", "avatar" and/or "city" (std::string), whichever
// changed, as the session now holds it; one notice per change, however many
// of the three it carries. Posted on the main thread
// (ZVUtils::saveUserNickname, saveUserAvatar, saveUserAddress,
// saveUserRecord); every screen showing the logged-in user observes it.
inline constexpr const char* kSessionUserChangedNotification = "SessionUserChangedNotification";

// Who the session's user is and how he shows (id, nickname, avatar address,
// city). A reply to a request sent while the session was one SessionUser
// speaks of the user as he was then: once a logout, another login or an edit
// made it another, the reply's record of him is stale.
struct SessionUser {
  int64_t id = 0;
  std::string nickname;
  std::string avatar;
  std::string city;
  bool operator==(const SessionUser&) const = default;
};
SessionUser sessionUser();

// Whether a saved login exists: "UserLoginId" holds an id above 0.
bool hasSavedLogin();

// Default images (the bundle image of that name; none when it is missing).
std::shared_ptr<platform::Image> defaultAvatarImage();       // "Avatar"
std::shared_ptr<platform::Image> defaultSmallAvatarImage();  // "SmallAvatar"
std::shared_ptr<platform::Image> emptyListImage();           // "load_empty"
std::shared_ptr<platform::Image> loadErrorImage();           // "load_error"
std::shared_ptr<platform::Image> defaultShareImage();        // "share_default"

inline constexpr const char* themeColorHex = "#43D152";
inline constexpr const char* loadingText = "正在加载";
inline constexpr const char* searchingText = "搜索中...";

// Long-lived screens (empty until set).
extern std::shared_ptr<platform::TabBarController> mainTabBarController;
extern std::shared_ptr<platform::TabBarItem> chatTabBarItem;
extern std::shared_ptr<platform::ViewController> leftMenuController;
extern std::shared_ptr<platform::ViewController> homeHeaderController;
extern std::shared_ptr<platform::NavigationController> pushNavigationController;

// True when the device's system version, read as its leading decimal number
// ("7.1.2" reads 7.1), is at least 8.0.
bool isIOS8OrLater();

}  // namespace shell
