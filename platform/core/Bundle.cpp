/*
 * Keeps one lazily built main bundle for the process behind g_bundleMutex, handed out and replaced
 * by copy. The data directory is taken from the override first, then LM_DATA_DIR, then HOME.
 */
#include "platform/core/Bundle.h"

#include <cstdlib>
#include <mutex>
#include <system_error>

namespace platform {

namespace {
// Guards both the main bundle and the data-directory override.
std::mutex g_bundleMutex;

Bundle& mainBundle() {
  static Bundle b;
  return b;
}

std::optional<std::filesystem::path>& dataOverride() {
  static std::optional<std::filesystem::path> p;
  return p;
}

std::filesystem::path subDirectory(const char* name) {
  auto dir = dataDirectory() / name;
  std::error_code ec;
  // Permissions are set only when this call created the directory, so an existing one keeps its
  // mode. Errors go into ec, so the path is returned even if creation failed.
  if (std::filesystem::create_directories(dir, ec))
    std::filesystem::permissions(dir, std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::replace, ec);
  return dir;
}
}  // namespace

Bundle::Bundle() {
  // An empty variable is treated like an unset one.
  if (const char* dir = std::getenv("LM_RESOURCE_DIR"); dir && *dir) resourcePath = dir;
  info["CFBundleShortVersionString"] = "1.0";
  info["CFBundleVersion"] = "1";
  info["CFBundleDisplayName"] = "砖趣";
  // Copied from the member's default at construction, so later changes to bundleIdentifier do not
  // update this entry.
  info["CFBundleIdentifier"] = bundleIdentifier;
}

std::string Bundle::infoValue(const std::string& key) const {
  auto it = info.find(key);
  return it == info.end() ? std::string() : it->second;
}

std::optional<std::filesystem::path> Bundle::pathForResource(const std::string& name,
                                                             const std::string& type) const {
  if (resourcePath.empty() || name.empty()) return std::nullopt;
  auto p = resourcePath / (type.empty() ? name : name + "." + type);
  std::error_code ec;
  // The error-code overload means a missing file or a failing path gives nullopt instead of
  // throwing.
  if (std::filesystem::is_regular_file(p, ec)) return p;
  return std::nullopt;
}

std::string Bundle::localizedString(const std::string& key, const std::string& value,
                                    const std::string& table) const {
  (void)table;
  if (key.empty()) return value;
  return key;
}

Bundle Bundle::main() {
  std::lock_guard lock(g_bundleMutex);
  // Returns a copy made under the lock, so callers never share the stored bundle.
  return mainBundle();
}

void Bundle::setMain(const Bundle& bundle) {
  std::lock_guard lock(g_bundleMutex);
  mainBundle() = bundle;
}

std::filesystem::path dataDirectory() {
  std::string identifier;
  {
    std::lock_guard lock(g_bundleMutex);
    // The override wins even over LM_DATA_DIR.
    if (dataOverride()) return *dataOverride();
    // The identifier is copied under the lock, and the environment is read after the lock is
    // released.
    identifier = mainBundle().bundleIdentifier;
  }
  if (const char* dir = std::getenv("LM_DATA_DIR"); dir && *dir) return dir;
  if (const char* home = std::getenv("HOME"); home && *home)
    return std::filesystem::path(home) / ".local" / "share" / identifier;
  // A relative path, resolved against the current working directory.
  return "data";
}

void setDataDirectory(const std::filesystem::path& directory) {
  std::lock_guard lock(g_bundleMutex);
  dataOverride() = directory;
}

std::filesystem::path documentsDirectory() { return subDirectory("Documents"); }
std::filesystem::path cachesDirectory() { return subDirectory("Caches"); }

}  // namespace platform
