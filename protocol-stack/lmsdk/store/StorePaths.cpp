/*
 * Validates a user id as one plain path component and builds the store file path from it.
 */
#include "protocol-stack/lmsdk/store/StorePaths.h"

#include "protocol-stack/lmsdk/store/StoreSchema.h"

namespace lmsdk {

bool IsValidUserDirectoryName(std::string_view id) {
  if (id.empty() || id.size() > kMaxUserIdLength) return false;
  if (id == "." || id == "..") return false;
  // The three-byte view includes the NUL, which a plain string literal would end before.
  return id.find_first_of(std::string_view("/\\\0", 3)) == std::string_view::npos;
}

std::string StoreFilePath(const std::string& base, const std::string& directory) {
  if (base.empty()) return kInMemoryStore;
  return base + "/" + directory + "/" + kStoreFileName;
}

}  // namespace lmsdk
