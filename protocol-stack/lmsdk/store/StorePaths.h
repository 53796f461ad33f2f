// Where a user's store file lives: "<base>/<user id>/storage", or a private
// in-memory database when no base directory is given.
//
// The user id comes from the server and becomes a directory name, so only ids
// that name one plain entry directly inside the base directory are accepted.
//
// Thread safety: pure functions; any thread.
#pragma once

#include <string>
#include <string_view>

namespace lmsdk {

inline constexpr char kInMemoryStore[] = ":memory:";
// Ids are kept in 64-byte fields (63 characters and the NUL).
inline constexpr size_t kMaxUserIdLength = 63;

// True when `id` can name a user directory: not empty, at most 63 bytes, not
// "." or "..", and free of "/", "\\" and NUL.
bool IsValidUserDirectoryName(std::string_view id);

// "<base>/<directory>/storage", or ":memory:" when `base` is empty.
std::string StoreFilePath(const std::string& base, const std::string& directory);

}  // namespace lmsdk
