// The callback shapes of the chat kit's conversation operations and the
// connection-status protocol of its facade. They are the messaging client's
// own shapes (codes and statuses as ints, answers as the model's records), so
// the kit hands them to the client unchanged.
//
// Threads: callbacks run on the thread that produced the answer (the
// messaging network thread, or the caller's thread for answers given at
// once); screen work moves to the main loop.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "imlib/model/LMDiscussion.h"
#include "imlib/model/LMUserInfo.h"

namespace imkit {

using LMCodeCallback = std::function<void(int code)>;
using LMDoneCallback = std::function<void()>;
using LMStatusCallback = std::function<void(int status)>;
using LMUserInfoCallback = std::function<void(const imlib::LMUserInfo&)>;
// The discussion, or none where nothing is fetched.
using LMDiscussionCallback = std::function<void(const std::optional<imlib::LMDiscussion>&)>;
using LMIdListCallback = std::function<void(const std::vector<std::string>&)>;
using LMQuietHoursCallback = std::function<void(const std::optional<std::string>& startTime, int spanMinutes)>;

// Told of each connection status: 0 connected, 1 network unavailable, 3
// cellular 2G, 4 cellular 3G/4G, 5 Wi-Fi, 6 signed in elsewhere, 8 server
// unavailable, 9 rejected, -1 any other.
class LMIMConnectionStatusDelegate {
 public:
  virtual ~LMIMConnectionStatusDelegate() = default;
  virtual void responseConnectionStatus(int64_t status) = 0;
};

}  // namespace imkit
