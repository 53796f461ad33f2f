// Bundle: the app's packaged resources and its info values, and the
// directories where the app keeps its own data.
//
// The main bundle has a resource folder (images, storyboard descriptions,
// sound files), a bundle identifier and a table of info values such as
// "CFBundleShortVersionString". Its resource folder comes from the environment
// variable LM_RESOURCE_DIR when set; runs and tests may replace the whole
// bundle with setMain().
//
// The data directory holds what the app persists (user defaults, the
// messaging store, caches). It is LM_DATA_DIR when set, else
// $HOME/.local/share/<bundle identifier>, else ./data; setDataDirectory()
// overrides it (tests point it at a temporary directory). Documents and Caches
// are fixed sub-folders of it, created on first request.
//
// Thread safety: every function may be called from any thread; accessors
// return copies.
#pragma once

#include <filesystem>
#include <map>
#include <optional>
#include <string>

namespace platform {

class Bundle {
 public:
  std::filesystem::path resourcePath;
  std::string bundleIdentifier = "org.brickfan.app";
  // Info values by key. Defaults: "CFBundleShortVersionString" "1.0",
  // "CFBundleVersion" "1", "CFBundleDisplayName" "砖趣", "CFBundleIdentifier".
  std::map<std::string, std::string> info;

  Bundle();

  // The info value under `key`, or "" when absent.
  std::string infoValue(const std::string& key) const;
  // resourcePath/<name>.<type> (just <name> when type is empty) when that file
  // exists.
  std::optional<std::filesystem::path> pathForResource(const std::string& name,
                                                       const std::string& type) const;

  // The localized text for `key` in `table` ("": the default table), with
  // `value` as the text for a key the table lacks ("": the key itself). The
  // app ships no translation tables, so this is the key (or `value` when the
  // key is empty).
  std::string localizedString(const std::string& key, const std::string& value = "",
                              const std::string& table = "") const;

  static Bundle main();
  static void setMain(const Bundle& bundle);
};

// The app's data directory (see above). Not created by this call.
std::filesystem::path dataDirectory();
void setDataDirectory(const std::filesystem::path& directory);
// <data>/Documents and <data>/Caches, created (mode 0700) when missing.
std::filesystem::path documentsDirectory();
std::filesystem::path cachesDirectory();

}  // namespace platform
