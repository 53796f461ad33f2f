/*
 * Runs the discussion commands. A two-phase create sends crDiz, then invites the members into the
 * returned id, then saves the record. Acknowledged requests for invite, remove, rename, invite
 * status and quit update the store in their settle step. A fetch answers from the store when it
 * holds a named record, and otherwise asks the server. Store writes happen only under a hold of
 * the store file the request was made from. When that file has closed, the listener hears
 * kStatusStoreClosed.
 */
#include "protocol-stack/Sockets/connection/CLmSocket.h"
#include "protocol-stack/lmsdk/Topics.h"
#include "protocol-stack/lmsdk/VerboseLog.h"
#include "protocol-stack/lmsdk/client/LucloudClient.h"
#include "protocol-stack/lmsdk/client/ServiceCommands.h"
#include "protocol-stack/lmsdk/proto/messages.pb.h"

namespace lmsdk {

namespace pb = com::lucloud::sdk;

namespace {

constexpr int32_t kDiscussion = 2;

// Puts a newline between ids and none at the end; an empty list gives empty text.
std::string JoinLines(const std::vector<std::string>& ids) {
  std::string text;
  for (const auto& id : ids) {
    if (!text.empty()) text += "\n";
    text += id;
  }
  return text;
}

pb::ChannelInvitationInput Invitation(const std::vector<std::string>& userIds) {
  pb::ChannelInvitationInput body;
  for (const auto& id : userIds) body.add_userids(id);
  return body;
}

}  // namespace

// ---- create with members: "crDiz", then "invtDiz" ------------------------

void CCreateInviteDiscussionCommand::Encode() {
  // Phase 0 creates the discussion by name. Phase 1 is reached from OnResult once the new id is
  // known, and invites args_.userIds into that id.
  if (phase_ == 0) {
    pb::CreateDiscussionInput body;
    body.set_channelname(args_.name);
    Query(topics::kCrDiz, "", 0, body);
    return;
  }
  Query(topics::kInvtDiz, discussionId_, 0, Invitation(args_.userIds));
}

void CCreateInviteDiscussionCommand::Decode() {
  if (phase_ != 0) return;
  pb::CreateDiscussionOutput reply;
  // A partial parse keeps whatever fields are present. An empty or failed reply leaves
  // has_channelid false, so created_ stays false.
  reply.ParsePartialFromArray(Reply().data(), static_cast<int>(Reply().size()));
  // An answer without the new id leaves nothing to invite into.
  if (reply.has_channelid() && !reply.channelid().empty()) {
    discussionId_ = reply.channelid();
    created_ = true;
  }
}

void CCreateInviteDiscussionCommand::OnResult() {
  FreeReply();
  CreateDiscussionListener* listener = args_.listener;
  // The second send starts from inside the first answer. Returning right after Encode means
  // nothing of this command is touched once the port may have answered.
  if (phase_ == 0) {
    if (created_) {
      phase_ = 1;
      Encode();
      return;
    }
    // A success without a usable id still fails: the listener gets kStatusNoPayload instead of 0.
    if (listener != nullptr) listener->OnError(status_ != 0 ? status_ : lmnet::kStatusNoPayload);
    return;
  }
  if (status_ != 0) {
    if (listener != nullptr) listener->OnError(status_);
    return;
  }
  // The saved members are the creator followed by the invited ids. The creator is also stored as
  // admin, with invite status 0.
  std::vector<std::string> members{currentUserId_};
  members.insert(members.end(), args_.userIds.begin(), args_.userIds.end());
  StoredGroupInfo record;
  record.groupId.Set(discussionId_);
  record.name.Set(args_.name);
  record.category = kDiscussion;
  record.adminId.Set(currentUserId_);
  record.memberIds.Set(JoinLines(members));
  record.inviteStatus = 0;
  LogLine(__LINE__, "discussionId:%s\n", discussionId_.c_str());
  {
    CMessageStore::FileHold file = HoldStoreFile();
    if (!file) {
      if (listener != nullptr) listener->OnError(kStatusStoreClosed);
      return;
    }
    client_->Store().SaveDiscussionInfo(discussionId_.c_str(), record);
  }
  if (listener != nullptr) listener->OnResponse(discussionId_.c_str());
}

// ---- answered by their status alone ----------------------------------------

AckedRequest InviteMembersRequest(const std::string& discussionId,
                                  const std::vector<std::string>& userIds,
                                  PublishAckListener* listener) {
  // Invite and quit go out at qos 0; remove, rename and invite status use qos 1.
  return {topics::kInvtDiz, discussionId, 0, EncodeBody(Invitation(userIds)), nullptr,
          [discussionId, userIds](LucloudClient& client) {
            // Runs only after a status-0 answer, so the stored members change only when the server
            // accepted the invitation.
            client.Store().AddDiscussionMembers(discussionId.c_str(), userIds);
          },
          listener};
}

AckedRequest RemoveMemberRequest(const std::string& discussionId, const std::string& userId,
                                 PublishAckListener* listener) {
  pb::ChannelEvictionInput body;
  body.set_userid(userId);
  return {topics::kEvctDiz, discussionId, 1, EncodeBody(body), nullptr,
          [discussionId, userId](LucloudClient& client) {
            client.Store().RemoveDiscussionMembers(discussionId.c_str(), {userId});
          },
          listener};
}

AckedRequest RenameDiscussionRequest(const std::string& discussionId, const std::string& name,
                                     PublishAckListener* listener) {
  pb::RenameChannelInput body;
  body.set_channelname(name);
  return {topics::kRename, discussionId, 1, EncodeBody(body), nullptr,
          [discussionId, name](LucloudClient& client) {
            client.Store().RenameDiscussion(discussionId.c_str(), name.c_str());
          },
          listener};
}

AckedRequest InviteStatusRequest(const std::string& discussionId, int32_t status,
                                 PublishAckListener* listener) {
  pb::ModifyPermissionInput body;
  body.set_invitestatus(status);
  return {topics::kPdOpen, discussionId, 1, EncodeBody(body), nullptr,
          [discussionId, status](LucloudClient& client) {
            client.Store().SetInviteStatus(discussionId.c_str(), status);
          },
          listener};
}

AckedRequest QuitDiscussionRequest(const std::string& discussionId,
                                   PublishAckListener* listener) {
  pb::LeaveChannelInput body;
  body.set_placeholder(0);
  return {topics::kQuitDiz, discussionId, 0, EncodeBody(body), nullptr,
          [discussionId](LucloudClient& client) {
            // Removes the stored conversation of type 2 for this discussion.
            client.Store().RemoveConversation(discussionId.c_str(), kDiscussion);
          },
          listener};
}

// ---- fetching a discussion -----------------------------------------------

void CDiscussionInfoCommand::Encode() {
  std::string& id = args_.discussionId;
  // An empty id is replaced by the current user's id and stays replaced in args_. OnResult uses
  // that id if the user turns out to have left.
  if (id.empty()) id = currentUserId_;
  record_ = StoredGroupInfo{};
  // Answers without a request only when not asked to fetch remotely and the stored record has both
  // an id and a name. Otherwise the server is queried.
  if (!args_.fetchRemote && client_->Store().GetDiscussionInfo(id.c_str(), record_) &&
      record_.groupId.Length() > 0 && record_.name.Length() > 0) {
    // fetched_ stays false here, so OnResult writes nothing and hands the stored record to the
    // listener.
    status_ = 0;
    OnResult();
    return;
  }
  pb::ChannelInfoInput body;
  body.set_placeholder(0);
  Query(topics::kDizInf, id, 0, body);
}

void CDiscussionInfoCommand::Decode() {
  pb::ChannelInfoOutput reply;
  reply.ParsePartialFromArray(Reply().data(), static_cast<int>(Reply().size()));
  record_ = StoredGroupInfo{};
  record_.groupId.Set(reply.channelid());
  record_.name.Set(reply.channelname());
  record_.category = reply.type();
  record_.adminId.Set(reply.adminid());
  // Repeated member ids become one newline-joined text, the same form the create phase stores.
  record_.memberIds.Set(JoinLines({reply.memberids().begin(), reply.memberids().end()}));
  record_.inviteStatus = reply.invitestatus();
  fetched_ = true;
}

void CDiscussionInfoCommand::OnResult() {
  FreeReply();
  int status = status_;
  // These two statuses mean the user is no longer in the discussion. The stored group is then left
  // even though no record came back.
  const bool left = status == kStatusNotAMember || status == kStatusMemberRemoved;
  if (fetched_ || left) {
    // Kept in, or left in, the store file the request was made from only.
    CMessageStore::FileHold file = HoldStoreFile();
    if (!file) {
      status = kStatusStoreClosed;
    } else if (fetched_) {
      client_->Store().SaveDiscussionInfo(record_.groupId.Str().c_str(), record_);
    } else {
      // Uses args_.discussionId, which may have been replaced by the user id in Encode.
      client_->Store().LeaveGroup(args_.discussionId.c_str(), kDiscussion);
    }
  }
  // Any non-zero status, including a closed store or having left, reaches the listener as OnError.
  // Status 0 hands over the record, whether fetched or read from the store.
  AnswerOrError(args_.listener, status,
                [&](DiscussionInfoListener& l) { l.OnResponse(record_); });
}

}  // namespace lmsdk
