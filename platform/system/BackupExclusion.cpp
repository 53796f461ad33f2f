/*
 * Marks paths as excluded from backup in two ways: an extended attribute, when setxattr succeeds,
 * and a mutex-guarded set of weakly canonical paths. isExcludedFromBackup() answers true from
 * either.
 */
#include "platform/system/BackupExclusion.h"

#include <mutex>
#include <set>
#include <sys/xattr.h>

namespace platform {

namespace {
constexpr const char* kAttribute = "user.lm.exclude-from-backup";
std::mutex g_mutex;
std::set<std::filesystem::path> g_marked;
}  // namespace

bool excludeFromBackup(const std::filesystem::path& path) {
  std::error_code ec;
  if (!std::filesystem::exists(path, ec)) return false;
  const char on = 1;
  (void)::setxattr(path.c_str(), kAttribute, &on, 1, 0);  // best effort
  std::lock_guard lock(g_mutex);
  // Stored in weakly canonical form, so "a/./b" and "a/b" find the same entry.
  g_marked.insert(std::filesystem::weakly_canonical(path, ec));
  return true;
}

bool isExcludedFromBackup(const std::filesystem::path& path) {
  char value = 0;
  // The attribute is checked first; the record answers on file systems that keep no attribute.
  if (::getxattr(path.c_str(), kAttribute, &value, 1) == 1 && value == 1) return true;
  std::error_code ec;
  std::lock_guard lock(g_mutex);
  return g_marked.count(std::filesystem::weakly_canonical(path, ec)) > 0;
}

}  // namespace platform
