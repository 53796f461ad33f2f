// File-system helpers of the messaging client: existence tests, creation of
// directory chains and the listing of user directories that hold a store.
//
// Thread safety: free functions without shared state; any thread.
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>
#include <sys/types.h>
#include <vector>

namespace lmsdk {

// True when `path` names an existing entry of any kind.
bool PathExists(const std::string& path);

// Creates every missing directory whose path ends at a "/" of `path` (after
// its first character), from the root down, with `mode`. A path that does not
// end with "/" gets its parents only. False for an empty path, a path longer
// than 1023 characters, or a failing mkdir (then "create directory error,<why>"
// is printed).
bool MakeDirectories(const std::string& path, mode_t mode);

// Writes the pieces, in order, as the whole content of `path`: they go to a
// file of its own beside it (mode 0600 from mkstemp) that is renamed over the
// path once every byte was written and closed, so the path never names half a
// file and two writers at once never share one. False (errno kept, nothing
// left behind) when any step fails.
bool WriteFileWhole(const std::string& path, std::initializer_list<std::string_view> pieces);

// Appends, in listing order, the name of every sub-directory of `base` that
// holds an entry named "storage". False when `base` cannot be opened.
bool ListUserDirectories(const std::string& base, std::vector<std::string>& names);

}  // namespace lmsdk
