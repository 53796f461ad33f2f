// LucloudClient: the request methods, one command each.
#include "protocol-stack/lmsdk/client/LucloudClient.h"
#include "protocol-stack/Sockets/media/PartialDownload.h"
#include "protocol-stack/lmsdk/client/MediaCommands.h"
#include "protocol-stack/lmsdk/client/MessageCommands.h"
#include "protocol-stack/lmsdk/client/ServiceCommands.h"

namespace lmsdk {

namespace {

// Makes the command, gives it the client and its arguments, and starts it.
template <class Command, class Args>
void Run(const std::shared_ptr<LucloudClient>& client, Args&& args) {
  // This local pointer is the command's only owner here. A command that must outlive Run, such as
  // a media transfer, keeps itself alive by handing shared_from_this() to its thread or transfer
  // during Encode.
  auto command = std::make_shared<Command>();
  // The channel goes in first, then the arguments; Encode then sends whatever SetArgs stored, so
  // the order cannot change.
  command->SetChannel(client);
  command->SetArgs(std::forward<Args>(args));
  command->Encode();
}

}  // namespace

// Many request kinds share the one CAckedCommand; each request object carries its own fields and
// listener.
void LucloudClient::RunAcked(const AckedRequest& request) {
  Run<CAckedCommand>(shared_from_this(), request);
}

void LucloudClient::SendMessage(const std::string& targetId, int32_t conversationType,
                                int32_t transferType, const std::string& objectName,
                                const std::string& content, const char* pushContent,
                                int64_t messageId, PublishAckListener* listener,
                                std::optional<uint64_t> storeFile) {
  // The flags registered for the object name go into the arguments as a 32-bit value, next to the
  // caller's message id and listener.
  CMessageArgs args(targetId, conversationType, transferType, objectName, content, pushContent,
                    messageId, static_cast<int32_t>(RegisteredFlags(objectName)), listener);
  // When given, the send is tied to that store file. CMessageCommand::SetArgs marks it closed if
  // the file is no longer held, and Encode then answers kStatusStoreClosed without publishing.
  args.storeGeneration = storeFile;
  Run<CMessageCommand>(shared_from_this(), std::move(args));
}

void LucloudClient::StoreAndSendMessage(NewMessage message, int32_t transferType,
                                        std::function<void(int64_t)> stored,
                                        PublishAckListener* listener) {
  // Held weakly so that a pending insert does not keep the client alive until the store answers.
  std::weak_ptr<LucloudClient> weak = weak_from_this();
  store_->InsertMessageThen(
      std::move(message), [weak, transferType, stored = std::move(stored), listener](
                              int64_t id, const NewMessage& m, uint64_t generation) {
        // The caller hears the id before any send, even an id below 1, so it learns of a failed
        // insert too.
        if (stored) stored(id);
        // An id below 1 means no row was stored, so there is nothing to send.
        if (id < 1) return;
        // A client gone meanwhile publishes nothing: the row, still sending,
        // reads failed at the next open.
        auto self = weak.lock();
        if (!self) return;
        // Absent content is sent as an empty string, and absent push text as a null pointer.
        CMessageArgs args(m.target, m.category, transferType, m.objectName, m.content.value_or(""),
                          m.push ? m.push->c_str() : nullptr, id,
                          static_cast<int32_t>(self->RegisteredFlags(m.objectName)), listener);
        // The send belongs to the file the row went to, even when the
        // store has changed files since that commit (a logout).
        args.storeGeneration = generation;
        // The row's send key goes with the send, so every send of this message carries the same
        // key in field 5.
        args.sendKey = m.sendKey;
        Run<CMessageCommand>(self, std::move(args));
      });
}

// A null user id becomes an empty string rather than reaching the argument struct.
void LucloudClient::GetUserInfo(const char* userId, bool fetchRemote, UserInfoListener* listener) {
  Run<CUserInfoCommand>(shared_from_this(),
                        CUserInfoArgs{userId ? userId : "", fetchRemote, listener});
}

void LucloudClient::CreateInviteDiscussion(const std::string& name, const TargetEntry* userIds,
                                           int count, CreateDiscussionListener* listener) {
  Run<CCreateInviteDiscussionCommand>(
      shared_from_this(), CCreateInviteDiscussionArgs{name, IdsOfSlots(userIds, count), listener});
}

void LucloudClient::InviteMemberToDiscussion(const std::string& discussionId,
                                             const TargetEntry* userIds, int count,
                                             PublishAckListener* listener) {
  RunAcked(InviteMembersRequest(discussionId, IdsOfSlots(userIds, count), listener));
}

void LucloudClient::QuitDiscussion(const std::string& discussionId, PublishAckListener* listener) {
  RunAcked(QuitDiscussionRequest(discussionId, listener));
}

void LucloudClient::RemoveMemberFromDiscussion(const std::string& discussionId,
                                               const std::string& userId,
                                               PublishAckListener* listener) {
  RunAcked(RemoveMemberRequest(discussionId, userId, listener));
}

void LucloudClient::RenameDiscussion(const std::string& discussionId, const std::string& name,
                                     PublishAckListener* listener) {
  RunAcked(RenameDiscussionRequest(discussionId, name, listener));
}

void LucloudClient::GetDiscussionInfo(const char* discussionId, int32_t conversationType,
                                      bool refresh, DiscussionInfoListener* listener) {
  (void)conversationType;  // always a discussion (2)
  // A null discussion id becomes an empty string.
  Run<CDiscussionInfoCommand>(
      shared_from_this(),
      CDiscussionInfoArgs{discussionId ? discussionId : "", 2, refresh, listener});
}

void LucloudClient::SetInviteStatus(const std::string& discussionId, int32_t status,
                                    PublishAckListener* listener) {
  RunAcked(InviteStatusRequest(discussionId, status, listener));
}

void LucloudClient::addToBlacklist(const std::string& userId, PublishAckListener* listener) {
  // The client's own UserId() goes with the target user; true adds to the blacklist, and
  // removeFromBlacklist below passes false.
  RunAcked(BlacklistChangeRequest(true, UserId(), userId, listener));
}

void LucloudClient::removeFromBlacklist(const std::string& userId, PublishAckListener* listener) {
  RunAcked(BlacklistChangeRequest(false, UserId(), userId, listener));
}

void LucloudClient::getBlacklistStatus(const std::string& userId, BizAckListener* listener) {
  Run<CBlacklistStatusCommand>(shared_from_this(), CBlacklistArgsEx{userId, listener});
}

void LucloudClient::getBlacklist(BlacklistInfoListener* listener) {
  Run<CBlacklistInfoCommand>(shared_from_this(), CBlacklistInfoArgs{listener});
}

void LucloudClient::BlockGroup(const char* targetId, int32_t conversationType, int32_t block,
                               BizAckListener* listener) {
  // BlockGroup and GetBlockPush build the same command. This form passes `block` third, 1 fourth
  // and true last; the query form passes 1 third, `value` fourth and false last.
  Run<CBlockPushCommand>(shared_from_this(),
                         CBlockPushArgs(targetId, conversationType, block, 1, listener, true));
}

void LucloudClient::GetBlockPush(const char* targetId, int32_t conversationType, int32_t value,
                                 BizAckListener* listener) {
  Run<CBlockPushCommand>(shared_from_this(),
                         CBlockPushArgs(targetId, conversationType, 1, value, listener, false));
}

void LucloudClient::SyncGroups(const TargetEntry* groups, int count,
                               PublishAckListener* listener) {
  Run<CSyncGroupCommand>(shared_from_this(), CGroupArgs(groups, count, listener));
}

void LucloudClient::JoinGroup(const TargetEntry& group, PublishAckListener* listener) {
  // A single group is wrapped as a one-entry CGroupArgs; true joins here, and QuitGroup passes
  // false.
  RunAcked(GroupMembershipRequest(true, CGroupArgs(&group, 1, listener)));
}

void LucloudClient::QuitGroup(const TargetEntry& group, PublishAckListener* listener) {
  RunAcked(GroupMembershipRequest(false, CGroupArgs(&group, 1, listener)));
}

void LucloudClient::JoinChatRoom(const std::string& chatRoomId, int32_t conversationType,
                                 int32_t count, PublishAckListener* listener) {
  (void)conversationType;  // always a chat room (4)
  RunAcked(JoinChatRoomRequest(chatRoomId, count, listener));
}

void LucloudClient::QuitChatRoom(const std::string& chatRoomId, int32_t conversationType,
                                 PublishAckListener* listener) {
  (void)conversationType;  // always a chat room (4)
  RunAcked(QuitChatRoomRequest(chatRoomId, listener));
}

void LucloudClient::AddPushSetting(const char* startTime, int32_t spanMinutes,
                                   PublishAckListener* listener) {
  // A null start time becomes an empty string.
  RunAcked(AddPushSettingRequest(startTime ? startTime : "", spanMinutes, listener));
}

void LucloudClient::RemovePushSetting(PublishAckListener* listener) {
  RunAcked(RemovePushSettingRequest(listener));
}

void LucloudClient::QueryPushSetting(PushSettingListener* listener) {
  Run<CQueryPushSettingCommand>(shared_from_this(), CQueryPushSettingArgs{listener});
}

void LucloudClient::SendFileWithUrl(const std::string& targetId, int32_t conversationType,
                                   int32_t mediaType, const char* data, int64_t length,
                                   ImageListener* listener,
                                   std::optional<uint64_t> storeFile) {
  // The bytes are copied once into a shared const string, which the upload and the cache write
  // then share. Null data or a length of 0 or less gives an empty string, which
  // CSendFileCommand::SetArgs turns into a parameter error.
  auto bytes = std::make_shared<const std::string>(
      data != nullptr && length > 0 ? std::string(data, static_cast<size_t>(length))
                                    : std::string());
  Run<CSendFileCommand>(shared_from_this(),
                        CSendFileArgs{LocalPath(), targetId, conversationType, mediaType,
                                      std::move(bytes), listener, storeFile});
}

void LucloudClient::DownFileWithUrl(const std::string& targetId, int32_t conversationType,
                                   int32_t mediaType, const std::string& url,
                                   ImageListener* listener) {
  // Partial downloads are kept in the client's local path.
  if (lmnet::MediaLocalPath().empty()) lmnet::SetMediaLocalPath(LocalPath());
  Run<CDownFileCommand>(shared_from_this(), CDownFileArgs{LocalPath(), targetId, conversationType,
                                                          mediaType, url, listener});
}

}  // namespace lmsdk
