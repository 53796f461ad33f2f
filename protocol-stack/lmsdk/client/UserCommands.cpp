/*
 * Answers user-information requests from the store when it holds a complete record, otherwise from
 * the server, saving the fetched record into the store file the request was made from. It also
 * builds the blacklist add and remove requests, and queries one user's blacklist status and the
 * whole list.
 */
#include "protocol-stack/lmsdk/client/LucloudClient.h"
#include "protocol-stack/lmsdk/Topics.h"
#include "protocol-stack/lmsdk/client/ServiceCommands.h"
#include "protocol-stack/lmsdk/proto/messages.pb.h"

namespace lmsdk {

namespace pb = com::lucloud::sdk;

// ---- user information ----------------------------------------------------

void CUserInfoCommand::Encode() {
  // id aliases args_.userId, so an empty id is replaced by the current user's in the arguments
  // themselves.
  std::string& id = args_.userId;
  if (id.empty()) id = currentUserId_;
  record_ = StoredUserInfo{};
  // The store answers only when no remote fetch was asked for, a listener exists, and id, name and
  // portrait are all non-empty; any gap sends a query instead.
  if (!args_.fetchRemote && client_->Store().GetUserInfo(id.c_str(), &record_) &&
      record_.userId.Length() > 0 && record_.name.Length() > 0 &&
      record_.portraitUrl.Length() > 0 && args_.listener != nullptr) {
    // Answers on the caller's thread; fetched_ stays false, so OnResult saves nothing.
    status_ = 0;
    OnResult();
    return;
  }
  pb::GetUserInfoInput body;
  body.set_placeholder(1);
  Query(topics::kUserInf, id, 0, body);
}

void CUserInfoCommand::Decode() {
  pb::GetUserInfoOutput reply;
  reply.ParsePartialFromArray(Reply().data(), static_cast<int>(Reply().size()));
  record_ = StoredUserInfo{};
  record_.userId.Set(reply.userid());
  record_.name.Set(reply.username());
  record_.portraitUrl.Set(reply.portraiturl());
  // The record is saved under the id the reply names, which may differ from the id asked for.
  fetchedId_ = reply.userid();
  fetched_ = true;
}

void CUserInfoCommand::OnResult() {
  FreeReply();
  int status = status_;
  if (fetched_) {
    // Kept in the store file the request was made from only.
    CMessageStore::FileHold file = HoldStoreFile();
    if (file) {
      client_->Store().SaveUserInfo(fetchedId_.c_str(), record_);
    } else {
      status = kStatusStoreClosed;
    }
  }
  AnswerOrError(args_.listener, status, [&](UserInfoListener& l) {
    l.OnResponse(record_.userId.Str().c_str(), record_.name.Str().c_str(),
                 record_.portraitUrl.Str().c_str());
  });
}

// ---- the blacklist -------------------------------------------------------

AckedRequest BlacklistChangeRequest(bool add, const std::string& ownerId,
                                    const std::string& userId, PublishAckListener* listener) {
  std::string body;
  if (add) {
    pb::Add2BlackListInput input;
    input.set_userid(userId);
    body = EncodeBody(input);
  } else {
    pb::RemoveFromBlackListInput input;
    input.set_userid(userId);
    body = EncodeBody(input);
  }
  // With no prepare or settle, the listener hears the status alone and nothing is stored.
  return {add ? topics::kAddBlack : topics::kRmBlack, ownerId, 1, std::move(body), nullptr, nullptr, listener};
}

void CBlacklistStatusCommand::Encode() {
  pb::BlackListStatusInput body;
  body.set_userid(args_.userId);
  Query(topics::kBlackStat, currentUserId_, 1, body);
}

void CBlacklistStatusCommand::OnResult() {
  FreeReply();
  BizAckListener* listener = args_.listener;
  if (listener == nullptr) return;
  // The answer is the status: 1 means the user is on the blacklist.
  if (status_ == 0) {
    listener->OnResponse(0, 0);
  } else if (status_ == 1) {
    listener->OnResponse(0, 101);
  } else {
    listener->OnResponse(status_, 0);
  }
}

void CBlacklistInfoCommand::Encode() {
  pb::QueryBlackListInput body;
  body.set_placeholder(0);
  Query(topics::kGetBlack, currentUserId_, 1, body);
}

void CBlacklistInfoCommand::Decode() {
  list_.clear();
  pb::QueryBlackListOutput reply;
  reply.ParsePartialFromArray(Reply().data(), static_cast<int>(Reply().size()));
  for (const auto& id : reply.userids()) {
    // The list ends at the first empty id; ids are joined by newlines, so "a" and "b" give "a\nb".
    if (id.empty()) break;
    if (!list_.empty()) list_ += "\n";
    list_ += id;
  }
}

void CBlacklistInfoCommand::OnResult() {
  FreeReply();
  AnswerOrError(args_.listener, status_, [&](BlacklistInfoListener& l) {
    // An empty list reaches the listener as a null pointer.
    l.OnResponse(list_.empty() ? nullptr : list_.c_str());
  });
}

}  // namespace lmsdk
