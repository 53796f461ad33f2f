// LMListClient: the messaging client's operations that the conversation
// lists, their rows and the member picker's callers use directly: removing
// and pinning stored conversations, a conversation's notification status,
// discussion and user lookups, creating a discussion, reconnecting with the
// saved token and the client's connection-status delegate. (The lists read
// the conversations themselves through the kit, LMIM::getConversationList.)
//
// shared() forwards to the process's client facade (imlib/client) when the
// build has it; tests put a scripted one in its place with setShared.
//
// Thread safety: shared()/setShared() from any thread; the operations as the
// client facade's: answers arrive on the client's threads (or at once on the
// caller's), never under a lock the caller holds.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "imkit/facade/LMIMCallbacks.h"

namespace imkit {

class LMListClient {
 public:
  virtual ~LMListClient() = default;

  // True when the store removed it.
  virtual bool removeConversation(uint64_t conversationType, const std::string& targetId) = 0;
  virtual bool setConversationToTop(uint64_t conversationType, const std::string& targetId, bool isTop) = 0;
  // 1 notify, 0 do not disturb; neither callback for an empty target id.
  virtual void getConversationNotificationStatus(uint64_t conversationType, const std::string& targetId,
                                                 LMStatusCallback completion, LMCodeCallback error) = 0;
  virtual void getDiscussion(const std::string& discussionId, LMDiscussionCallback completion,
                             LMCodeCallback error) = 0;
  // The client's first fetch after a discussion notice: the notice flagged
  // it, so it asks the service again, stores the answer (the conversation's
  // title with it) and then answers; with no notice since the last such
  // fetch, the discussion as stored. Called while the notice is heard (on
  // the thread that tells it), it is the fetch the notice flagged.
  virtual void getDiscussionAfterNotice(const std::string& discussionId, LMDiscussionCallback completion,
                                        LMCodeCallback error) = 0;
  // Asks the service for the discussion again and stores the answer (the
  // conversation's title with it) before answering.
  virtual void refetchDiscussion(const std::string& discussionId, LMDiscussionCallback completion,
                                 LMCodeCallback error) = 0;
  virtual void getUserInfo(const std::string& userId, LMUserInfoCallback completion, LMCodeCallback error) = 0;
  // Neither callback for an empty name or member list.
  virtual void createDiscussion(const std::string& name, const std::vector<std::string>& userIdList,
                                LMDiscussionCallback completion, LMCodeCallback error) = 0;
  // Connects again with the token of the last connect; nothing without one.
  virtual void reconnect() = 0;
  // The one connection-status delegate of the client (retained), told of
  // every status on the main loop. The client itself stays the kit's
  // (LMIM::setConnectionStatusDelegate), which posts each status for the
  // lists' network bars first.
  virtual void setConnectionStatusDelegate(std::shared_ptr<LMIMConnectionStatusDelegate> delegate) = 0;

  static std::shared_ptr<LMListClient> shared();
  // None restores the client facade.
  static void setShared(std::shared_ptr<LMListClient> client);
};

}  // namespace imkit
