/*
 * Builds the display name, falling back to a prefix plus the user id.
 */
#include "imlib/model/LMUserInfo.h"

namespace imlib {

namespace {
constexpr const char* kUnnamedPrefix = "用户";
}

std::string LMUserInfo::name() const {
  if (name_) return *name_;
  return kUnnamedPrefix + userId();
}

}  // namespace imlib
