// BackupExclusion: the stand-in for the platform's exclude-from-backup mark
// on files and directories. The mark is kept as the extended attribute
// "user.lm.exclude-from-backup" where the file system supports it, and always
// in a process-wide record, so it can be read back on any file system.
//
// Thread safety: every function may be called from any thread.
#pragma once

#include <filesystem>

namespace platform {

// Marks an existing entry; false when it does not exist.
bool excludeFromBackup(const std::filesystem::path& path);
bool isExcludedFromBackup(const std::filesystem::path& path);

}  // namespace platform
