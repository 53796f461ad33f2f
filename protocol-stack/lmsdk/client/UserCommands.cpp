#include "protocol-stack/lmsdk/client/LucloudClient.h"
#include "protocol-stack/lmsdk/client/ServiceCommands.h"
#include "protocol-stack/lmsdk/proto/messages.pb.h"

namespace lmsdk {

namespace pb = com::lucloud::sdk;

// ---- user information ----------------------------------------------------

void CUserInfoCommand::SetArgs(const CUserInfoArgs& args) {
  userId_ = args.userId;
  fetchRemote_ = args.fetchRemote;
  listener_ = args.listener;
}

void CUserInfoCommand::Encode() {
  if (userId_.empty()) userId_ = currentUserId_;
  fromCache_ = false;
  record_ = StoredUserInfo{};
  if (!fetchRemote_ && client_->Store().GetUserInfo(userId_.c_str(), &record_) &&
      record_.userId.Length() > 0 && record_.name.Length() > 0 &&
      record_.portraitUrl.Length() > 0 && listener_ != nullptr) {
    fromCache_ = true;
    status_ = 0;
    OnResult();
    return;
  }
  pb::GetUserInfoInput body;
  body.set_placeholder(1);
  Query("userInf", userId_, 0, body);
}

void CUserInfoCommand::Decode() {
  pb::GetUserInfoOutput reply;
  reply.ParsePartialFromArray(Reply().data(), static_cast<int>(Reply().size()));
  record_ = StoredUserInfo{};
  record_.userId.Set(reply.userid());
  record_.name.Set(reply.username());
  record_.portraitUrl.Set(reply.portraiturl());
  client_->Store().SaveUserInfo(reply.userid().c_str(), record_);
}

void CUserInfoCommand::OnResult() {
  FreeReply();
  if (listener_ == nullptr) return;
  if (status_ == 0) {
    listener_->OnResponse(record_.userId.Str().c_str(), record_.name.Str().c_str(),
                          record_.portraitUrl.Str().c_str());
  } else {
    listener_->OnError(status_);
  }
}

// ---- the blacklist -------------------------------------------------------

void CBlacklistChangeCommand::SetArgs(const CBlacklistArgs& args) {
  userId_ = args.userId;
  listener_ = args.listener;
}

void CBlacklistChangeCommand::Encode() {
  if (add_) {
    pb::Add2BlackListInput body;
    body.set_userid(userId_);
    Query(topic_, currentUserId_, 1, body);
  } else {
    pb::RemoveFromBlackListInput body;
    body.set_userid(userId_);
    Query(topic_, currentUserId_, 1, body);
  }
}

void CBlacklistChangeCommand::OnResult() {
  FreeReply();
  if (listener_ != nullptr) listener_->OnResponse(status_);
}

void CBlacklistStatusCommand::SetArgs(const CBlacklistArgsEx& args) {
  userId_ = args.userId;
  listener_ = args.listener;
}

void CBlacklistStatusCommand::Encode() {
  pb::BlackListStatusInput body;
  body.set_userid(userId_);
  Query("blackStat", currentUserId_, 1, body);
}

void CBlacklistStatusCommand::OnResult() {
  FreeReply();
  if (listener_ == nullptr) return;
  // The answer is the status: 1 means the user is on the blacklist.
  if (status_ == 0) {
    listener_->OnResponse(0, 0);
  } else if (status_ == 1) {
    listener_->OnResponse(0, 101);
  } else {
    listener_->OnResponse(status_, 0);
  }
}

void CBlacklistInfoCommand::Encode() {
  pb::QueryBlackListInput body;
  body.set_placeholder(0);
  Query("getBlack", currentUserId_, 1, body);
}

void CBlacklistInfoCommand::Decode() {
  list_.clear();
  pb::QueryBlackListOutput reply;
  reply.ParsePartialFromArray(Reply().data(), static_cast<int>(Reply().size()));
  for (const auto& id : reply.userids()) {
    if (id.empty()) break;
    if (!list_.empty()) list_ += "\n";
    list_ += id;
  }
}

void CBlacklistInfoCommand::OnResult() {
  FreeReply();
  if (listener_ == nullptr) return;
  if (status_ == 0) {
    listener_->OnResponse(list_.empty() ? nullptr : list_.c_str());
  } else {
    listener_->OnError(status_);
  }
}

}  // namespace lmsdk
