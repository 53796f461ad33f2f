// LMIMClient: discussions, groups, chat rooms, blacklist, notification
// settings, user information and media download.
#include "imlib/client/LMBridges.h"
#include "imlib/client/LMIMClient.h"
#include "imlib/model/LMNotificationMessages.h"
#include "platform/core/TextMetrics.h"
#include "protocol-stack/lmsdk/entry/ClientEntry.h"

namespace imlib {

namespace {

// Counted in code points, so a multi-byte character counts once. For example, a 25-character name
// is cut to its first 20.
constexpr size_t kNewDiscussionNameLimit = 20;  // code points
// The limit when renaming, also in code points; it is twice the limit for a new discussion.
constexpr size_t kDiscussionNameLimit = 40;
// Passed to GetDiscussionInfo as the type of every discussion fetch in this document.
constexpr int32_t kDiscussion = 2;
// Compared against conversationType, and passed to the chat room entry points and to clearMessages
// in quitChatRoom.
constexpr int32_t kChatRoom = 4;

// Runs one request whose bridge `bridge` the core answers; without a client
// the entry point would do nothing, so the bridge is let go at once.
template <class Bridge, class Call>
void Request(Bridge* bridge, Call call) {
  if (!lmsdk::HasClient()) {
    // Discarding the bridge releases its delegate or callbacks, which are then never called; the
    // caller gets no answer at all.
    LMBridgeKeeper::shared().discard(bridge);
    return;
  }
  // The call runs before Request returns, so the lambdas below may capture locals by reference.
  call(bridge);
}

}  // namespace

void LMIMClient::createDiscussion(const std::string& name, const std::vector<std::string>& userIdList,
                                  std::shared_ptr<LMCreateDiscussionDelegate> delegate,
                                  LMContext object) {
  // An empty name or an empty member list returns without calling the delegate.
  if (name.empty() || userIdList.empty()) return;
  const std::string cut = platform::codePointPrefix(name, kNewDiscussionNameLimit);
  // This bridge carries the delegate and the context with null callbacks; the overload below
  // carries only callbacks.
  Request(LMBridgeKeeper::keep<LMCreateDiscussionListener>(std::move(delegate), nullptr, nullptr,
                                                           std::move(object)),
          [&](auto* b) { lmsdk::CreateInviteDiscussion(cut.c_str(), userIdList, b); });
}

void LMIMClient::createDiscussion(const std::string& name, const std::vector<std::string>& userIdList,
                                  LMDiscussionCallback completion, LMCodeCallback error) {
  if (name.empty() || userIdList.empty()) return;
  const std::string cut = platform::codePointPrefix(name, kNewDiscussionNameLimit);
  Request(LMBridgeKeeper::keep<LMCreateDiscussionListener>(nullptr, std::move(completion),
                                                           std::move(error), nullptr),
          [&](auto* b) { lmsdk::CreateInviteDiscussion(cut.c_str(), userIdList, b); });
}

void LMIMClient::addMemberToDiscussion(const std::string& discussionId,
                                       const std::vector<std::string>& userIdList,
                                       LMDiscussionCallback completion, LMCodeCallback error) {
  if (discussionId.empty() || userIdList.empty()) return;
  // std::nullopt here, and "quit" in quitDiscussion, are the only difference in how the three
  // discussion operations build this bridge.
  Request(LMBridgeKeeper::keep<LMOperateDiscussionListener>(std::nullopt, discussionId,
                                                            std::move(completion), std::move(error)),
          [&](auto* b) { lmsdk::InviteMemberToDiscussion(discussionId.c_str(), userIdList, b); });
}

void LMIMClient::removeMemberFromDiscussion(const std::string& discussionId,
                                            const std::string& userId,
                                            LMDiscussionCallback completion, LMCodeCallback error) {
  if (discussionId.empty() || userId.empty()) return;
  Request(LMBridgeKeeper::keep<LMOperateDiscussionListener>(std::nullopt, discussionId,
                                                            std::move(completion), std::move(error)),
          [&](auto* b) {
            lmsdk::RemoveMemberFromDiscussion(discussionId.c_str(), userId.c_str(), b);
          });
}

void LMIMClient::quitDiscussion(const std::string& discussionId, LMDoneCallback completion,
                                LMCodeCallback error) {
  if (discussionId.empty()) return;
  LMDiscussionCallback done;
  // Adapts the no-argument completion to the discussion callback, ignoring the discussion. If
  // completion is empty, done stays empty too.
  if (completion) done = [completion](const std::optional<LMDiscussion>&) { completion(); };
  Request(LMBridgeKeeper::keep<LMOperateDiscussionListener>(std::string("quit"), discussionId,
                                                            std::move(done), std::move(error)),
          [&](auto* b) { lmsdk::QuitDiscussion(discussionId.c_str(), b); });
}

void LMIMClient::getDiscussion(const std::string& discussionId,
                               std::shared_ptr<LMGetDiscussionDelegate> delegate, LMContext object) {
  if (discussionId.empty()) return;
  // The first fetch after a discussion changed asks the server again.
  const bool refresh = discussionRefresh_.exchange(false);
  Request(LMBridgeKeeper::keep<LMDiscussionInfoListener>(std::move(delegate), std::move(object),
                                                         nullptr, nullptr),
          [&](auto* b) {
            lmsdk::GetDiscussionInfo(discussionId.c_str(), kDiscussion, refresh ? 1 : 0, b);
          });
}

void LMIMClient::takeDiscussionNotice(const LMMessage& message) {
  auto notice = exactContent<LMDiscussionNotification>(message.content);
  // Only content matched by exactContent as LMDiscussionNotification, with a non-empty target, is
  // handled.
  if (!notice || message.targetId.empty()) return;
  // The name is saved locally only for a rename notice in a discussion conversation that carries a
  // non-empty new name. The result is ignored.
  if (message.conversationType == ConversationType_DISCUSSION &&
      notice->notificationType == LMDiscussionNotification::kRenamed && notice->extension &&
      !notice->extension->empty())
    (void)lmsdk::SaveDiscussionName(message.targetId.c_str(), notice->extension->c_str());
  // Every handled notice sets the flag and refetches at once. The flag also makes the next
  // delegate-form getDiscussion ask the server.
  setDiscussionRefresh();
  refetchDiscussion(message.targetId, nullptr, nullptr);
}

void LMIMClient::getDiscussion(const std::string& discussionId, LMDiscussionCallback completion,
                               LMCodeCallback error) {
  if (discussionId.empty()) return;
  Request(LMBridgeKeeper::keep<LMDiscussionInfoListener>(nullptr, nullptr, std::move(completion),
                                                         std::move(error)),
          [&](auto* b) { lmsdk::GetDiscussionInfo(discussionId.c_str(), kDiscussion, 0, b); });
}

void LMIMClient::refetchDiscussion(const std::string& discussionId, LMDiscussionCallback success,
                                   LMCodeCallback error) {
  if (discussionId.empty()) return;
  // Always passes 1. With null callbacks, as from takeDiscussionNotice, the answer is not reported
  // to any caller.
  Request(LMBridgeKeeper::keep<LMDiscussionInfoListener>(nullptr, nullptr, std::move(success),
                                                         std::move(error)),
          [&](auto* b) { lmsdk::GetDiscussionInfo(discussionId.c_str(), kDiscussion, 1, b); });
}

void LMIMClient::setDiscussionName(const std::string& discussionId,
                                   const std::optional<std::string>& name,
                                   LMDoneCallback completion, LMCodeCallback error) {
  if (discussionId.empty()) return;
  // An absent name stays absent. A present name is cut to 40 code points, so an empty name stays
  // empty and is still sent.
  const std::optional<std::string> cut =
      name ? std::optional<std::string>(platform::codePointPrefix(*name, kDiscussionNameLimit)) : std::nullopt;
  if (!cut) return;  // the entry point would do nothing with an absent name
  Request(LMBridgeKeeper::keep<LMOperationAckListener>(std::move(completion), std::move(error)),
          [&](auto* b) { lmsdk::RenameDiscussion(discussionId.c_str(), cut->c_str(), b); });
}

void LMIMClient::setDiscussionInviteStatus(const std::string& discussionId, bool isOpen,
                                           LMDoneCallback completion, LMCodeCallback error) {
  if (discussionId.empty()) return;
  Request(LMBridgeKeeper::keep<LMSetInviteStatusListener>(std::move(completion), std::move(error),
                                                          discussionId),
          [&](auto* b) { lmsdk::SetInviteStatus(discussionId.c_str(), isOpen ? 0 : 1, b); });
}

void LMIMClient::setConversationNotificationStatus(uint64_t conversationType,
                                                   const std::string& targetId, bool isBlocked,
                                                   LMStatusCallback completion,
                                                   LMCodeCallback error) {
  if (targetId.empty()) return;
  Request(LMBridgeKeeper::keep<LMStatusAckListener>(std::move(completion), std::move(error)),
          [&](auto* b) {
            lmsdk::BlockGroup(targetId.c_str(), static_cast<int32_t>(conversationType),
                              isBlocked ? 1 : 0, b);
          });
}

void LMIMClient::getConversationNotificationStatus(uint64_t conversationType,
                                                   const std::string& targetId,
                                                   LMStatusCallback completion,
                                                   LMCodeCallback error) {
  if (targetId.empty()) return;
  if (conversationType == kChatRoom) {
    // Chat rooms are answered at once, on the calling thread, with status 1. No request is made,
    // and the error callback is never called.
    if (completion) completion(1);
    return;
  }
  Request(LMBridgeKeeper::keep<LMStatusAckListener>(std::move(completion), std::move(error)),
          [&](auto* b) {
            lmsdk::GetBlockPush(targetId.c_str(), static_cast<int32_t>(conversationType), 0, b);
          });
}

void LMIMClient::syncGroups(const std::vector<LMGroup>& groups, LMDoneCallback completion,
                            LMCodeCallback error) {
  if (groups.empty()) return;
  std::vector<lmsdk::GroupEntry> entries;
  entries.reserve(groups.size());
  // Only the id and the name of each group go to the core, in the given order.
  for (const auto& g : groups) entries.push_back({g.groupId, g.groupName});
  Request(LMBridgeKeeper::keep<LMGroupOperationListener>(std::move(completion), std::move(error)),
          [&](auto* b) { lmsdk::SyncGroups(entries, b); });
}

void LMIMClient::joinGroup(const std::string& groupId, const std::optional<std::string>& groupName,
                           LMDoneCallback completion, LMCodeCallback error) {
  if (groupId.empty()) return;
  // An absent group name is sent as the empty string.
  const lmsdk::GroupEntry entry{groupId, groupName.value_or("")};
  Request(LMBridgeKeeper::keep<LMGroupOperationListener>(std::move(completion), std::move(error)),
          [&](auto* b) { lmsdk::JoinGroup(entry, b); });
}

void LMIMClient::quitGroup(const std::string& groupId, LMDoneCallback completion,
                           LMCodeCallback error) {
  if (groupId.empty()) return;
  const lmsdk::GroupEntry entry{groupId, ""};
  Request(LMBridgeKeeper::keep<LMGroupOperationListener>(std::move(completion), std::move(error)),
          [&](auto* b) { lmsdk::QuitGroup(entry, b); });
}

void LMIMClient::joinChatRoom(const std::string& chatRoomId, int messageCount,
                              LMDoneCallback completion, LMCodeCallback error) {
  // A negative message count is rejected; 0 is allowed.
  if (chatRoomId.empty() || messageCount < 0) return;
  Request(LMBridgeKeeper::keep<LMChatRoomOperationListener>(std::move(completion), std::move(error)),
          [&](auto* b) { lmsdk::JoinChatRoom(chatRoomId.c_str(), kChatRoom, messageCount, b); });
}

void LMIMClient::quitChatRoom(const std::string& chatRoomId, LMDoneCallback completion,
                              LMCodeCallback error) {
  if (chatRoomId.empty()) return;
  // The local chat room messages are cleared before the request, even when there is no client or
  // the quit later fails.
  clearMessages(kChatRoom, chatRoomId);  // whatever the server answers
  Request(LMBridgeKeeper::keep<LMChatRoomOperationListener>(std::move(completion), std::move(error)),
          [&](auto* b) { lmsdk::QuitChatRoom(chatRoomId.c_str(), kChatRoom, b); });
}

void LMIMClient::addToBlacklist(const std::string& userId, LMDoneCallback completion,
                                LMCodeCallback error) {
  if (userId.empty()) return;
  Request(LMBridgeKeeper::keep<LMBlackListOperationListener>(std::move(completion), std::move(error)),
          [&](auto* b) { lmsdk::addToBlacklist(userId.c_str(), b); });
}

void LMIMClient::removeFromBlacklist(const std::string& userId, LMDoneCallback completion,
                                     LMCodeCallback error) {
  if (userId.empty()) return;
  Request(LMBridgeKeeper::keep<LMBlackListOperationListener>(std::move(completion), std::move(error)),
          [&](auto* b) { lmsdk::removeFromBlacklist(userId.c_str(), b); });
}

void LMIMClient::getBlacklistStatus(const std::string& userId, LMStatusCallback completion,
                                    LMCodeCallback error) {
  if (userId.empty()) return;
  Request(LMBridgeKeeper::keep<LMBlackListStatusListener>(std::move(completion), std::move(error)),
          [&](auto* b) { lmsdk::getBlacklistStatus(userId.c_str(), b); });
}

void LMIMClient::getBlacklist(LMIdListCallback completion, LMCodeCallback error) {
  // No argument to check, so the only early exit is Request's no-client case.
  Request(LMBridgeKeeper::keep<LMBlacklistInfoListener>(std::move(completion), std::move(error)),
          [&](auto* b) { lmsdk::getBlacklist(b); });
}

// The quiet-hours entry points answer 10000 themselves without a client.
void LMIMClient::setConversationNotificationQuietHours(const std::optional<std::string>& startTime,
                                                       int spanMins, LMDoneCallback completion,
                                                       LMCodeCallback error) {
  // Not wrapped in Request, so the bridge is kept even without a client; the entry point's own
  // answer reaches it. An absent start time is passed as nullptr.
  auto* b = LMBridgeKeeper::keep<LMPublishAckPushSettiongOperationListener>(std::move(completion),
                                                                            std::move(error));
  lmsdk::AddPushSetting(startTime ? startTime->c_str() : nullptr, spanMins, b);
}

void LMIMClient::removeConversationNotificationQuietHours(LMDoneCallback completion,
                                                          LMCodeCallback error) {
  auto* b = LMBridgeKeeper::keep<LMPublishAckPushSettiongOperationListener>(std::move(completion),
                                                                            std::move(error));
  lmsdk::RemovePushSetting(b);
}

void LMIMClient::getConversationNotificationQuietHours(LMQuietHoursCallback completion,
                                                       LMCodeCallback error) {
  auto* b = LMBridgeKeeper::keep<LMPushSettingOperationListener>(std::move(completion),
                                                                 std::move(error));
  lmsdk::QueryPushSetting(b);
}

void LMIMClient::getUserInfo(const std::string& userId,
                             std::shared_ptr<LMGetUserInfoDelegate> delegate, LMContext object) {
  if (userId.empty()) return;
  // Run before the request, so the stored row it reads is the one from before this request may
  // save a fetched row.
  auto askAgain = noteUserAsked(userId);
  Request(LMBridgeKeeper::keep<LMUserInfoOutputListener>(std::move(delegate), std::move(object),
                                                         nullptr, nullptr),
          [&](auto* b) { lmsdk::GetUserInfo(userId.c_str(), b, false); });
  // Asked after the normal request. This happens only for the first ask of this user on the
  // current connection, and only when a stored row exists.
  if (askAgain) askServiceAgain(*askAgain);
}

void LMIMClient::getUserInfo(const std::string& userId, LMUserInfoCallback completion,
                             LMCodeCallback error) {
  if (userId.empty()) return;
  auto askAgain = noteUserAsked(userId);
  Request(LMBridgeKeeper::keep<LMUserInfoOutputListener>(nullptr, nullptr, std::move(completion),
                                                         std::move(error)),
          [&](auto* b) { lmsdk::GetUserInfo(userId.c_str(), b, false); });
  if (askAgain) askServiceAgain(*askAgain);
}

// nullopt when the store has no row for the user. Name and portrait are taken as the store filled
// them.
std::optional<LMUserInfo> LMIMClient::storedUser(const std::string& userId) {
  std::string name, portrait;
  if (!lmsdk::GetStoredUserInfo(userId.c_str(), &name, &portrait)) return std::nullopt;
  return LMUserInfo(userId, std::move(name), std::move(portrait));
}

std::optional<LMUserInfo> LMIMClient::noteUserAsked(const std::string& userId) {
  {
    std::lock_guard lock(mutex_);
    // Every user ever asked about is recorded, connected or not, so askStoredUsersAgain can
    // revisit them on a later connection.
    usersAnswered_.insert(userId);
  }
  // Looked at after the insert: a connection accepted meanwhile either finds
  // the user among those answered or is seen connected here.
  if (!lmsdk::IsConnected()) return std::nullopt;  // asked once a connection is accepted
  {
    std::lock_guard lock(mutex_);
    // A second ask of the same user on one connection gets nullopt, so the service is asked again
    // at most once per user per connection.
    if (!usersAskedOnConnection_.insert(userId).second) return std::nullopt;
  }
  // Read before the request, which may store a fetched row: without a whole
  // row now, the request itself asks the service.
  return storedUser(userId);
}

void LMIMClient::askServiceAgain(const LMUserInfo& stored) {
  const std::string userId = stored.userId();
  // The trailing true in GetUserInfo is the only difference from the plain request in getUserInfo.
  Request(LMBridgeKeeper::keep<LMUserInfoOutputListener>(
              nullptr, nullptr,
              [stored](const LMUserInfo& fresh) {
                // The command has saved the answer: askers from now on get it.
                if (fresh.userId() != stored.userId()) return;
                // An answer with the same name and portrait posts nothing. Only a changed row
                // reaches the observers of kLMUserInfoChangedNotification.
                if (fresh.name() == stored.name() && fresh.portraitUri() == stored.portraitUri()) return;
                platform::NotificationCenter::defaultCenter().post(kLMUserInfoChangedNotification, {}, fresh);
              },
              [this, userId](int) {
                // Not answered: the next asker on this connection asks again.
                std::lock_guard lock(mutex_);
                // Removing the mark lets the next getUserInfo, or the next askStoredUsersAgain,
                // ask again on this connection.
                usersAskedOnConnection_.erase(userId);
              }),
          [&](auto* b) { lmsdk::GetUserInfo(userId.c_str(), b, true); });
}

void LMIMClient::askStoredUsersAgain() {
  std::set<std::string> answered;
  {
    std::lock_guard lock(mutex_);
    // Clearing the marks starts a new round for every user. The answered set is copied so that the
    // store reads and requests below run without holding mutex_.
    usersAskedOnConnection_.clear();
    answered = usersAnswered_;
  }
  for (const auto& id : answered) {
    auto stored = storedUser(id);
    if (!stored) continue;  // asked by the next request for him
    {
      std::lock_guard lock(mutex_);
      // A getUserInfo that marked this user since the clear has already asked, so the user is
      // skipped here.
      if (!usersAskedOnConnection_.insert(id).second) continue;
    }
    askServiceAgain(*stored);
  }
}

void LMIMClient::forgetUsersAnswered() {
  // Both sets are cleared together, so no later connection asks again about users from before this
  // call.
  std::lock_guard lock(mutex_);
  usersAnswered_.clear();
  usersAskedOnConnection_.clear();
}

void LMIMClient::downloadMedia(uint64_t conversationType, const std::string& targetId,
                               int mediaType, const std::optional<std::string>& imageUrl,
                               std::shared_ptr<LMDownloadMediaDelegate> delegate,
                               LMContext object) {
  // No argument is checked here. An absent url is sent as the empty string, and an empty target as
  // nullptr.
  const std::string url = imageUrl.value_or("");
  Request(LMBridgeKeeper::keep<LMDownFileListener>(std::move(delegate), std::move(object), mediaType),
          [&](auto* b) {
            lmsdk::DownFileWithUrl(targetId.empty() ? nullptr : targetId.c_str(),
                                   static_cast<int32_t>(conversationType), mediaType, url.c_str(), b);
          });
}

}  // namespace imlib
