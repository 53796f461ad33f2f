// LMDiscussion: an ad-hoc chat of several users, as the server reports it.
//
// inviteStatus: 0 every member may invite others, 1 only the creator.
// pushMessageNotificationStatus: the discussion's notification status as the
// server reports it. conversationType is 2 for discussions.
//
// Thread safety: a plain value.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace imlib {

struct LMDiscussion {
  std::string discussionId;
  std::string discussionName;
  std::string creatorId;
  int32_t conversationType = 0;
  std::vector<std::string> memberIdList;
  int32_t inviteStatus = 0;
  int32_t pushMessageNotificationStatus = 0;
};

}  // namespace imlib
