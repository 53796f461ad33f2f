// LMSettingClient: the messaging client's operations that the chat settings
// screen, its member grid, the member icons and the rename screen use: the
// stored conversation's pin flag and messages, a conversation's notification
// status, the discussion operations (load, invite, remove, leave, rename,
// invitation switch, create) and user lookups, with the client facade's
// arguments, results and threads.
//
// shared() forwards to the process's client facade (imlib/client) when the
// build has it; tests put a scripted one in its place with setShared. Either
// way each request counts as work a settled screen waits for
// (platform::PendingWork) until its first answer, its callbacks dropped
// unanswered, or the client's acknowledgement wait and a second more.
//
// Thread safety: shared()/setShared() from any thread; the operations as the
// client facade's: answers arrive on the client's network thread (or at once
// on the caller's), never under a lock the caller holds. Nothing here waits
// for the main loop. The requests with callbacks are made on the main thread
// (their wait's limit is a main-loop timer).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "imkit/facade/LMIMCallbacks.h"
#include "imlib/model/LMConversation.h"

namespace imkit {

class LMSettingClient {
 public:
  virtual ~LMSettingClient() = default;

  // The stored conversation, or none.
  virtual std::shared_ptr<imlib::LMConversation> getConversation(uint64_t conversationType,
                                                                 const std::string& targetId) = 0;
  virtual bool setConversationToTop(uint64_t conversationType, const std::string& targetId, bool isTop) = 0;
  // True when the store removed the conversation's messages.
  virtual bool clearMessages(uint64_t conversationType, const std::string& targetId) = 0;
  // 1 notify, 0 do not disturb; neither callback for an empty target id.
  virtual void getConversationNotificationStatus(uint64_t conversationType, const std::string& targetId,
                                                 LMStatusCallback completion, LMCodeCallback error) = 0;
  // `isBlocked`: do not disturb. Answers like the read.
  virtual void setConversationNotificationStatus(uint64_t conversationType, const std::string& targetId,
                                                 bool isBlocked, LMStatusCallback completion,
                                                 LMCodeCallback error) = 0;

  virtual void getDiscussion(const std::string& discussionId, LMDiscussionCallback completion,
                             LMCodeCallback error) = 0;
  // Asks the service for the discussion again (a notice of it was heard:
  // what is stored may be older) and stores the answer before answering.
  virtual void refetchDiscussion(const std::string& discussionId, LMDiscussionCallback completion,
                                 LMCodeCallback error) = 0;
  // The completions of invite and remove get the discussion fetched anew.
  virtual void addMemberToDiscussion(const std::string& discussionId, const std::vector<std::string>& userIdList,
                                     LMDiscussionCallback completion, LMCodeCallback error) = 0;
  virtual void removeMemberFromDiscussion(const std::string& discussionId, const std::string& userId,
                                          LMDiscussionCallback completion, LMCodeCallback error) = 0;
  virtual void quitDiscussion(const std::string& discussionId, LMDoneCallback completion, LMCodeCallback error) = 0;
  // The client cuts the name to 40 characters (code points).
  virtual void setDiscussionName(const std::string& discussionId, const std::string& name, LMDoneCallback completion,
                                 LMCodeCallback error) = 0;
  virtual void setDiscussionInviteStatus(const std::string& discussionId, bool isOpen, LMDoneCallback completion,
                                         LMCodeCallback error) = 0;
  // Neither callback for an empty name or member list; the client cuts the
  // name to 20 characters (code points).
  virtual void createDiscussion(const std::string& name, const std::vector<std::string>& userIdList,
                                LMDiscussionCallback completion, LMCodeCallback error) = 0;
  virtual void getUserInfo(const std::string& userId, LMUserInfoCallback completion, LMCodeCallback error) = 0;

  static std::shared_ptr<LMSettingClient> shared();
  // None restores the client facade.
  static void setShared(std::shared_ptr<LMSettingClient> client);
};

}  // namespace imkit
