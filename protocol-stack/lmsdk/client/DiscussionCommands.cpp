#include "protocol-stack/Sockets/connection/CLmSocket.h"
#include "protocol-stack/lmsdk/VerboseLog.h"
#include "protocol-stack/lmsdk/client/LucloudClient.h"
#include "protocol-stack/lmsdk/client/ServiceCommands.h"
#include "protocol-stack/lmsdk/proto/messages.pb.h"

namespace lmsdk {

namespace pb = com::lucloud::sdk;

namespace {

constexpr int32_t kDiscussion = 2;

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

void CCreateInviteDiscussionCommand::SetArgs(const CCreateInviteDiscussionArgs& args) {
  name_ = args.name;
  userIds_ = args.userIds;
  listener_ = args.listener;
}

void CCreateInviteDiscussionCommand::Encode() {
  if (phase_ == 0) {
    pb::CreateDiscussionInput body;
    body.set_channelname(name_);
    Query("crDiz", "", 0, body);
    return;
  }
  Query("invtDiz", discussionId_, 0, Invitation(userIds_));
}

void CCreateInviteDiscussionCommand::Decode() {
  if (phase_ != 0) return;
  pb::CreateDiscussionOutput reply;
  reply.ParsePartialFromArray(Reply().data(), static_cast<int>(Reply().size()));
  // An answer without the new id leaves nothing to invite into.
  if (reply.has_channelid() && !reply.channelid().empty()) {
    discussionId_ = reply.channelid();
    created_ = true;
  }
}

void CCreateInviteDiscussionCommand::OnResult() {
  FreeReply();
  if (phase_ == 0) {
    if (created_) {
      phase_ = 1;
      Encode();
      return;
    }
    if (listener_ != nullptr)
      listener_->OnError(status_ != 0 ? status_ : lmnet::kStatusNoPayload);
    return;
  }
  if (status_ != 0) {
    if (listener_ != nullptr) listener_->OnError(status_);
    return;
  }
  std::vector<std::string> members{currentUserId_};
  members.insert(members.end(), userIds_.begin(), userIds_.end());
  StoredGroupInfo record;
  record.groupId.Set(discussionId_);
  record.name.Set(name_);
  record.category = kDiscussion;
  record.adminId.Set(currentUserId_);
  record.memberIds.Set(JoinLines(members));
  record.inviteStatus = 0;
  LogLine(__LINE__, "discussionId:%s\n", discussionId_.c_str());
  client_->Store().SaveDiscussionInfo(discussionId_.c_str(), record);
  if (listener_ != nullptr) listener_->OnResponse(discussionId_.c_str());
}

// ---- acknowledged operations ---------------------------------------------

void CInviteMemberDiscussionCommand::SetArgs(const CInviteMemberDiscussionArgs& args) {
  discussionId_ = args.discussionId;
  userIds_ = args.userIds;
  listener_ = args.listener;
}

void CInviteMemberDiscussionCommand::Encode() {
  Query("invtDiz", discussionId_, 0, Invitation(userIds_));
}

void CInviteMemberDiscussionCommand::OnResult() {
  FreeReply();
  if (status_ == 0) client_->Store().AddDiscussionMembers(discussionId_.c_str(), userIds_);
  if (listener_ != nullptr) listener_->OnResponse(status_);
}

void CRemoveMemberDiscussionCommand::SetArgs(const CRemoveMemberDiscussionArgs& args) {
  discussionId_ = args.discussionId;
  userId_ = args.userId;
  listener_ = args.listener;
}

void CRemoveMemberDiscussionCommand::Encode() {
  pb::ChannelEvictionInput body;
  body.set_userid(userId_);
  Query("evctDiz", discussionId_, 1, body);
}

void CRemoveMemberDiscussionCommand::OnResult() {
  FreeReply();
  if (status_ == 0) client_->Store().RemoveDiscussionMembers(discussionId_.c_str(), {userId_});
  if (listener_ != nullptr) listener_->OnResponse(status_);
}

void CRenameDiscussionCommand::SetArgs(const CRenameDiscussionArgs& args) {
  discussionId_ = args.discussionId;
  name_ = args.name;
  listener_ = args.listener;
}

void CRenameDiscussionCommand::Encode() {
  pb::RenameChannelInput body;
  body.set_channelname(name_);
  Query("rename", discussionId_, 1, body);
}

void CRenameDiscussionCommand::OnResult() {
  FreeReply();
  if (status_ == 0) client_->Store().RenameDiscussion(discussionId_.c_str(), name_.c_str());
  if (listener_ != nullptr) listener_->OnResponse(status_);
}

void CInviteStatusDiscussionCommand::SetArgs(const CInviteStatusDiscussionArgs& args) {
  discussionId_ = args.discussionId;
  inviteStatus_ = args.inviteStatus;
  listener_ = args.listener;
}

void CInviteStatusDiscussionCommand::Encode() {
  pb::ModifyPermissionInput body;
  body.set_invitestatus(inviteStatus_);
  Query("pdOpen", discussionId_, 1, body);
}

void CInviteStatusDiscussionCommand::OnResult() {
  FreeReply();
  if (status_ == 0) client_->Store().SetInviteStatus(discussionId_.c_str(), inviteStatus_);
  if (listener_ != nullptr) listener_->OnResponse(status_);
}

void CQuitDiscussionCommand::SetArgs(const CQuitDiscussionArgs& args) {
  discussionId_ = args.discussionId;
  listener_ = args.listener;
}

void CQuitDiscussionCommand::Encode() {
  pb::LeaveChannelInput body;
  body.set_placeholder(0);
  Query("quitDiz", discussionId_, 0, body);
}

void CQuitDiscussionCommand::OnResult() {
  FreeReply();
  if (status_ == 0) client_->Store().RemoveConversation(discussionId_.c_str(), kDiscussion);
  if (listener_ != nullptr) listener_->OnResponse(status_);
}

// ---- fetching a discussion -----------------------------------------------

void CDiscussionInfoCommand::SetArgs(const CDiscussionInfoArgs& args) {
  discussionId_ = args.discussionId;
  fetchRemote_ = args.fetchRemote;
  listener_ = args.listener;
}

void CDiscussionInfoCommand::Encode() {
  if (discussionId_.empty()) discussionId_ = currentUserId_;
  fromCache_ = false;
  record_ = StoredGroupInfo{};
  if (!fetchRemote_ && client_->Store().GetDiscussionInfo(discussionId_.c_str(), record_) &&
      record_.groupId.Length() > 0 && record_.name.Length() > 0) {
    fromCache_ = true;
    status_ = 0;
    OnResult();
    return;
  }
  pb::ChannelInfoInput body;
  body.set_placeholder(0);
  Query("dizInf", discussionId_, 0, body);
}

void CDiscussionInfoCommand::Decode() {
  pb::ChannelInfoOutput reply;
  reply.ParsePartialFromArray(Reply().data(), static_cast<int>(Reply().size()));
  record_ = StoredGroupInfo{};
  record_.groupId.Set(reply.channelid());
  record_.name.Set(reply.channelname());
  record_.category = reply.type();
  record_.adminId.Set(reply.adminid());
  record_.memberIds.Set(JoinLines({reply.memberids().begin(), reply.memberids().end()}));
  record_.inviteStatus = reply.invitestatus();
  client_->Store().SaveDiscussionInfo(reply.channelid().c_str(), record_);
}

void CDiscussionInfoCommand::OnResult() {
  FreeReply();
  if (status_ == 0) {
    if (listener_ != nullptr) listener_->OnResponse(record_);
    return;
  }
  if (listener_ != nullptr) listener_->OnError(status_);
  if (status_ == 21406 || status_ == 21407)
    client_->Store().LeaveGroup(discussionId_.c_str(), kDiscussion);
}

}  // namespace lmsdk
