/*
 * Sends the group commands. The sync first sends the MD5 of the concatenated sorted group ids. It
 * sends the full list only when the server does not report a match, and only a successful second
 * phase replaces the stored groups. Join and quit requests carry the whole list, and on status 0
 * their settle step adds or removes the groups in the store. Writes happen only under the hold of
 * the store file the request was made from.
 */
#include "protocol-stack/lmsdk/Md5.h"
#include "protocol-stack/lmsdk/Topics.h"
#include "protocol-stack/lmsdk/client/LucloudClient.h"
#include "protocol-stack/lmsdk/client/ServiceCommands.h"
#include "protocol-stack/lmsdk/proto/messages.pb.h"

namespace lmsdk {

namespace pb = com::lucloud::sdk;

namespace {

// Each entry's id and name are read as NUL-terminated text.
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

void CSyncGroupCommand::Encode() {
  if (phase_ == 0) {
    std::string ids;
    // Ids are concatenated with no separator, in the order CGroupArgs sorted them, so the hash
    // depends on that order.
    for (const auto& g : args_.entries) ids += g.id;
    pb::GroupHashInput body;
    body.set_userid(currentUserId_);
    body.set_grouphash(MD5Hex(ids));
    Query(topics::kUGcmpr, "", 0, body);
    return;
  }
  Query(topics::kPGrps, "", 0, GroupList(args_.entries));
}

void CSyncGroupCommand::Decode() {
  // Without a reply, hashSame_ stays false, so a successful answer with no body still leads to the
  // full-list phase.
  if (phase_ != 0 || !HasReply()) return;
  pb::GroupHashOutput reply;
  reply.ParsePartialFromArray(Reply().data(), static_cast<int>(Reply().size()));
  hashSame_ = reply.result() == pb::GROUP_LIST_MATCHES;
}

void CSyncGroupCommand::OnResult() {
  FreeReply();
  if (phase_ == 0 && status_ == 0 && !hashSame_) {
    phase_ = 1;
    Encode();
    return;
  }
  // Reached with a failed first answer, with matching hashes, or with the second answer. Only a
  // successful second answer writes the list.
  int status = status_;
  if (phase_ == 1 && status == 0) {
    // The list replaces the groups of the user who asked, never those of
    // the next user to log in.
    CMessageStore::FileHold file = HoldStoreFile();
    if (file) {
      client_->Store().SyncGroups(args_.entries);
    } else {
      status = kStatusStoreClosed;
    }
  }
  if (args_.listener != nullptr) args_.listener->OnResponse(status);
}

// ---- join and quit -------------------------------------------------------

AckedRequest GroupMembershipRequest(bool join, const CGroupArgs& groups) {
  const auto& entries = groups.entries;
  // The target is the last entry's id, which is the greatest in sorted order. An empty list sends
  // an empty target.
  std::string target = entries.empty() ? std::string() : std::string(entries.back().id);
  return {join ? topics::kJoinGrp : topics::kExitGrp, target, 0, EncodeBody(GroupList(entries)), nullptr,
          [join, entries](LucloudClient& client) {
            CMessageStore& store = client.Store();
            // If the store reports it is not open, nothing is written, and the listener still
            // hears status 0.
            if (!store.IsOpen()) return;
            if (join)
              store.JoinGroups(entries);
            else
              store.QuitGroups(entries);
          },
          groups.listener};
}

}  // namespace lmsdk
