// AppSettings: the app's deployment values — the hosted services' keys and
// ids, and the addresses of the community's web site, API, upload and image
// host — with the placeholders compiled in and an override for each run.
//
// Order of precedence (later wins):
//   1. the compiled-in values below (the local community service on
//      127.0.0.1:8360, placeholder keys of the right shape);
//   2. a JSON settings file: $LM_SETTINGS_FILE, else <data directory>/settings.json
//      when it exists; an object whose members are the field names below;
//   3. $LM_COMMUNITY_ORIGIN ("http://host:port"): web site, API, upload and
//      image host all on that origin (what local runs and tests use).
// Tests may replace the whole set with setAppSettings().
//
// The keys are secrets: nothing here writes them (or the settings file's
// contents) to the console.
//
// Thread safety: appSettings() and setAppSettings() may be called from any
// thread; appSettings() returns a copy.
#pragma once

#include <string>

namespace shell {

struct AppSettings {
  // Hosted services (placeholder values of the real ones' shape).
  std::string analyticsAppKey = "0123456789abcdef01234567";          // 24 lower-case hex
  std::string qqAppId = "100000000";                                  // 9 digits
  std::string qqAppKey = "0123456789abcdef0123456789abcdef";          // 32 hex
  std::string weChatAppId = "wx0123456789abcdef";                     // "wx" + 16 hex
  std::string weChatAppSecret = "0123456789abcdef0123456789abcdef";   // 32 hex
  std::string imAppKey = "sample0appkey";                             // 13 [a-z0-9]

  // Addresses.
  std::string webSiteUrl = "http://127.0.0.1:8360";                   // no trailing "/"
  std::string apiBaseUrl = "http://127.0.0.1:8360/interface.do?";     // ends in "?"
  std::string uploadImageUrl = "http://127.0.0.1:8360/group.do?act=uploadImg";
  std::string appStoreUrl = "itms-apps://store.example/app/id000000000";
  std::string startImageUrlPhone = "http://127.0.0.1:8360/app_start_iphone.png";
  std::string startImageUrlPad = "http://127.0.0.1:8360/app_start_ipad.png";
  std::string stockAvatarUrl = "http://127.0.0.1:8360/images/iphone/";  // + "0.png" .. "14.png"

  // Points the web site, API, upload and image addresses at `origin`.
  void useCommunityOrigin(const std::string& origin);
};

// The settings in force (loaded on first use as described above).
AppSettings appSettings();
void setAppSettings(const AppSettings& settings);
// Loads the settings again from the file and environment.
void reloadAppSettings();

}  // namespace shell
