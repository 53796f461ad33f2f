#include "protocol-stack/lmsdk/Md5.h"
#include "protocol-stack/lmsdk/client/LucloudClient.h"
#include "protocol-stack/lmsdk/client/ServiceCommands.h"
#include "protocol-stack/lmsdk/proto/messages.pb.h"

namespace lmsdk {

namespace pb = com::lucloud::sdk;

namespace {

pb::GroupInput GroupList(const std::vector<TargetEntry>& groups) {
  pb::GroupInput body;
  for (const auto& g : groups) {
    auto* info = body.add_groups();
    info->set_groupid(g.id);
    info->set_groupname(g.name);
  }
  return body;
}

}  // namespace

// ---- group list sync: "uGcmpr", then "pGrps" when the hashes differ --------

void CSyncGroupCommand::SetArgs(const CGroupArgs& args) {
  groups_ = args.entries;
  listener_ = args.listener;
}

void CSyncGroupCommand::Encode() {
  if (phase_ == 0) {
    std::string ids;
    for (const auto& g : groups_) ids += g.id;
    pb::GroupHashInput body;
    body.set_userid(currentUserId_);
    body.set_grouphash(MD5Hex(ids));
    Query("uGcmpr", "", 0, body);
    return;
  }
  Query("pGrps", "", 0, GroupList(groups_));
}

void CSyncGroupCommand::Decode() {
  if (phase_ != 0 || !HasReply()) return;
  pb::GroupHashOutput reply;
  reply.ParsePartialFromArray(Reply().data(), static_cast<int>(Reply().size()));
  hashSame_ = reply.result() == pb::GROUP_LIST_MATCHES;
}

void CSyncGroupCommand::OnResult() {
  FreeReply();
  if (phase_ == 0) {
    if (status_ == 0 && !hashSame_) {
      phase_ = 1;
      Encode();
      return;
    }
    if (listener_ != nullptr) listener_->OnResponse(status_);
    return;
  }
  if (status_ == 0) client_->Store().SyncGroups(groups_);
  if (listener_ != nullptr) listener_->OnResponse(status_);
}

// ---- join and quit -------------------------------------------------------

void CGroupMembershipCommand::SetArgs(const CGroupArgs& args) {
  groups_ = args.entries;
  listener_ = args.listener;
}

void CGroupMembershipCommand::Encode() {
  std::string target = groups_.empty() ? std::string() : std::string(groups_.back().id);
  Query(topic_, target, 0, GroupList(groups_));
}

void CGroupMembershipCommand::OnResult() {
  FreeReply();
  CMessageStore& store = client_->Store();
  if (status_ == 0 && store.IsOpen()) {
    if (join_) {
      store.JoinGroups(groups_);
    } else {
      store.QuitGroups(groups_);
    }
  }
  if (listener_ != nullptr) listener_->OnResponse(status_);
}

}  // namespace lmsdk
