// The protocols through which the chat kit asks the app about users and
// groups (the friend list, one user's record, one group's record) and tells
// it of received messages.
//
// The kit keeps providers and delegates until the next set replaces them
// (an app object handed over needs no other owner), so one must not own
// the kit's facade in turn; the kit may call them from any thread (the messaging network thread included); providers hand out copies,
// never references into their own storage, and may answer on any thread.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "imlib/model/LMGroup.h"
#include "imlib/model/LMMessage.h"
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

// Any object answering the group lookup (the app sets none).
class LMIMGroupInfoFetcherDelegate {
 public:
  using Completion = std::function<void(std::optional<imlib::LMGroup>)>;
  virtual ~LMIMGroupInfoFetcherDelegate() = default;
  virtual void getGroupInfoWithGroupId(const std::string& groupId, Completion completion) = 0;
};

// Told of every received message, on the messaging network thread, before
// the kit announces it; screen work moves to the main loop.
class LMIMReceiveMessageDelegate {
 public:
  virtual ~LMIMReceiveMessageDelegate() = default;
  // `left`: messages of the same batch still to come.
  virtual void didReceivedMessage(const std::shared_ptr<imlib::LMMessage>& message, int left) = 0;
};

}  // namespace imkit
