// LMGroup: a group as the application tells the messaging library about it.
//
// Thread safety: a plain value.
#pragma once

#include <string>

namespace imlib {

struct LMGroup {
  std::string groupId;
  std::string groupName;
  std::string portraitUri;
};

}  // namespace imlib
