/*
 * The settings live in one process-wide optional under a mutex, and the first appSettings() call
 * fills it. load() starts from the compiled-in defaults, lays at most one JSON file over them and
 * then the origin override. setAppSettings replaces the set outright, while reloadAppSettings
 * builds a fresh set before swapping it in.
 */
#include "shell/AppSettings.h"

#include <cstdlib>
#include <fstream>
#include <mutex>
#include <optional>
#include <sstream>

#include "platform/core/Bundle.h"
#include "platform/core/Console.h"
#include "platform/core/JsonValue.h"

namespace shell {

namespace {

std::mutex g_mutex;
std::optional<AppSettings> g_settings;

void applyFile(AppSettings& s, const std::filesystem::path& path, bool mustExist) {
  std::ifstream in(path, std::ios::binary);
  // A missing default file is silent; only an explicit LM_SETTINGS_FILE that cannot be read is
  // logged, and by path only.
  if (!in) {
    if (mustExist) platform::consoleLog("settings: cannot read " + path.string());
    return;
  }
  std::stringstream text;
  text << in.rdbuf();
  auto json = platform::JsonValue::parse(text.str());
  // A file that does not parse, or holds an array or other non-object, is ignored as a whole and
  // the earlier values stay.
  if (!json || !json->isObject()) {
    platform::consoleLog("settings: ignoring " + path.string() + " (not a JSON object)");
    return;
  }
  struct Field {
    const char* name;
    std::string AppSettings::*member;
  };
  // These member pointers are the only way the file reaches AppSettings: a new field needs a row
  // here to be settable from the file.
  static const Field kFields[] = {
      {"analyticsAppKey", &AppSettings::analyticsAppKey},
      {"qqAppId", &AppSettings::qqAppId},
      {"qqAppKey", &AppSettings::qqAppKey},
      {"weChatAppId", &AppSettings::weChatAppId},
      {"weChatAppSecret", &AppSettings::weChatAppSecret},
      {"imAppKey", &AppSettings::imAppKey},
      {"webSiteUrl", &AppSettings::webSiteUrl},
      {"apiBaseUrl", &AppSettings::apiBaseUrl},
      {"uploadImageUrl", &AppSettings::uploadImageUrl},
      {"appStoreUrl", &AppSettings::appStoreUrl},
      {"startImageUrlPhone", &AppSettings::startImageUrlPhone},
      {"startImageUrlPad", &AppSettings::startImageUrlPad},
      {"stockAvatarUrl", &AppSettings::stockAvatarUrl},
  };
  // A listed member for which string() gives nothing leaves its field as it was; unlisted members
  // are ignored.
  for (const auto& f : kFields)
    if (auto v = json->string(f.name)) s.*f.member = *v;
}

AppSettings load() {
  AppSettings s;
  // An empty LM_SETTINGS_FILE counts as unset and falls back to the optional default file.
  if (const char* file = std::getenv("LM_SETTINGS_FILE"); file && *file)
    applyFile(s, file, true);
  else
    applyFile(s, platform::dataDirectory() / "settings.json", false);
  // This runs after the file, so it overrides the file's addresses; the keys and appStoreUrl are
  // untouched.
  if (const char* origin = std::getenv("LM_COMMUNITY_ORIGIN"); origin && *origin)
    s.useCommunityOrigin(origin);
  return s;
}

}  // namespace

void AppSettings::useCommunityOrigin(const std::string& origin) {
  std::string o = origin;
  while (!o.empty() && o.back() == '/') o.pop_back();
  webSiteUrl = o;
  apiBaseUrl = o + "/interface.do?";
  uploadImageUrl = o + "/group.do?act=uploadImg";
  startImageUrlPhone = o + "/app_start_iphone.png";
  startImageUrlPad = o + "/app_start_ipad.png";
  stockAvatarUrl = o + "/images/iphone/";
}

AppSettings appSettings() {
  std::lock_guard lock(g_mutex);
  // The first caller loads while holding the lock; concurrent callers wait and then get the same
  // set.
  if (!g_settings) g_settings = load();
  return *g_settings;
}

void setAppSettings(const AppSettings& settings) {
  std::lock_guard lock(g_mutex);
  g_settings = settings;
}

void reloadAppSettings() {
  // The load runs outside the lock so readers are not held up by file reading; a setAppSettings
  // made meanwhile is overwritten.
  AppSettings s = load();
  std::lock_guard lock(g_mutex);
  g_settings = std::move(s);
}

}  // namespace shell
