// The two provider protocols through which the chat kit asks the app about
// users: the friend list and one user's record by messaging user id.
//
// The kit holds providers weakly and may ask from any thread; providers hand
// out copies, never references into their own storage.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "imlib/model/LMUserInfo.h"

namespace imkit {

class LMIMFriendsFetcherDelegate {
 public:
  virtual ~LMIMFriendsFetcherDelegate() = default;
  // The whole friend list, in its order (empty when there is none).
  virtual std::vector<imlib::LMUserInfo> getFriends() = 0;
};

class LMIMUserInfoFetcherDelegagte {
 public:
  using Completion = std::function<void(std::optional<imlib::LMUserInfo>)>;
  virtual ~LMIMUserInfoFetcherDelegagte() = default;
  // Answers through `completion` exactly once: the user's record, or none
  // when the provider does not know the user.
  virtual void getUserInfoWithUserId(const std::string& userId, Completion completion) = 0;
};

}  // namespace imkit
