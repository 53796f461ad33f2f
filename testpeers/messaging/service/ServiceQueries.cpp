// The service queries of the local messaging service: groups, chat rooms,
// discussions, users, blacklist, push blocking and quiet hours. Each answer
// is computed from the service's state for the connection's own user.
#include <algorithm>
#include <functional>

#include "protocol-stack/lmsdk/Md5.h"
#include "protocol-stack/lmsdk/Topics.h"
#include "testpeers/messaging/service/CommunityAccounts.h"
#include "testpeers/messaging/service/ServiceState.h"
#include "testpeers/messaging/service/ServiceStore.h"

namespace lmpeer {

namespace topics = lmsdk::topics;

namespace {

using Reply = KmtpTestServer::Reply;
using State = MessagingService::State;

// One query: the state, the requester, the frame and the notices it makes.
struct Ask {
  // Holds references, not copies, so an Ask lasts only for the one call AnswerServiceQuery makes
  // with it. `notices` gathers what the discussion handlers queue, for mailing after the query's
  // own answer.
  State& s;
  const std::string& user;
  const ClientFrame& f;
  std::vector<DiscussionNotice>& notices;

  // Parses the frame body into the query's input type. A false result makes every handler answer
  // kBadRequest before it touches the state.
  template <class Message>
  bool Read(Message& m) const {
    return m.ParseFromString(f.body);
  }
};

// Both replies have an empty body. Status 0 means success, and AnswerServiceQuery also tests it
// before saving.
const Reply kBadRequest{kStatusBadRequest, {}};
const Reply kOk{0, {}};

template <class Message>
Reply Answer(const Message& m) {
  return {0, Body(m)};
}

// Linear scan, because discussion members are a vector in joining order. Callers check this before
// adding anyone, which keeps the vector free of duplicates.
bool IsMember(const Discussion& d, const std::string& user) {
  return std::find(d.members.begin(), d.members.end(), user) != d.members.end();
}

// Tells `to` that the requester changed the target discussion.
void Tell(const Ask& a, DiscussionChange change, std::optional<std::string> extension,
          std::vector<std::string> to) {
  // The notice is only queued here. It names the frame's target discussion and takes the requester
  // as its operator.
  a.notices.push_back({a.f.targetId, a.user, change, std::move(extension), std::move(to)});
}

// For example, {"u10003","u10004"} gives "u10003,u10004", and an empty list gives "".
std::string Joined(const std::vector<std::string>& ids) {
  std::string text;
  for (const auto& id : ids) text += (text.empty() ? "" : ",") + id;
  return text;
}

// ---- Groups ----

Reply CompareGroups(const Ask& a) {
  // Joins the requester's group ids in map order with no separator and compares their MD5 hex with
  // the client's hash. A member of g1001 and g1002 hashes "g1001g1002"; any other hash reads as a
  // differing list.
  sdk::GroupHashInput in;
  if (!a.Read(in)) return kBadRequest;
  std::string ids;
  for (const auto& [id, g] : a.s.groups)  // a std::map walks ids in strcmp order
    if (g.members.count(a.user)) ids += id;
  sdk::GroupHashOutput out;
  out.set_result(lmsdk::MD5Hex(ids) == in.grouphash() ? sdk::GROUP_LIST_MATCHES
                                                      : sdk::GROUP_LIST_DIFFERS);
  return Answer(out);
}

// An unknown group id creates the group, and the input's name is used only while the group has
// none. With `exactly` (the full-list topic), the requester also leaves every group not listed:
// listing only g1002 takes him out of g1001.
Reply JoinGroups(const Ask& a, bool exactly) {
  sdk::GroupInput in;
  if (!a.Read(in)) return kBadRequest;
  std::set<std::string> listed;
  for (const auto& g : in.groups()) {
    Group& group = a.s.groups[g.groupid()];
    if (group.name.empty()) group.name = g.groupname();
    group.members.insert(a.user);
    listed.insert(g.groupid());
  }
  if (exactly)
    for (auto& [id, g] : a.s.groups)
      if (!listed.count(id)) g.members.erase(a.user);
  return kOk;
}

// Unknown group ids are skipped, and a group left with no members stays in the map.
Reply QuitGroups(const Ask& a) {
  sdk::GroupInput in;
  if (!a.Read(in)) return kBadRequest;
  for (const auto& g : in.groups()) {
    auto it = a.s.groups.find(g.groupid());
    if (it != a.s.groups.end()) it->second.members.erase(a.user);
  }
  return kOk;
}

// ---- Chat rooms ----

Reply JoinRoom(const Ask& a) {
  // The requester first leaves every room, so this path keeps him in at most one. An unknown
  // target id creates the room with an empty name.
  for (auto& [id, room] : a.s.rooms) room.members.erase(a.user);
  a.s.rooms[a.f.targetId].members.insert(a.user);
  return kOk;
}

Reply QuitRoom(const Ask& a) {
  // Quitting an unknown room, or one he is not in, still answers 0.
  auto it = a.s.rooms.find(a.f.targetId);
  if (it != a.s.rooms.end()) it->second.members.erase(a.user);
  return kOk;
}

// ---- Discussions ----

Reply CreateDiscussion(const Ask& a) {
  sdk::CreateDiscussionInput in;
  if (!a.Read(in)) return kBadRequest;
  std::string id;
  // The counter skips ids already taken. With d1001 present and the counter at 1001, the loop
  // tries d1001, settles on d1002 and leaves the counter at 1003.
  do {
    id = "d" + std::to_string(a.s.nextDiscussion++);
  } while (a.s.discussions.count(id));
  // The new discussion has the requester as admin and only member, with the default invite status
  // 0.
  Discussion& d = a.s.discussions[id];
  d.name = in.channelname();
  d.admin = a.user;
  d.members = {a.user};
  sdk::CreateDiscussionOutput out;
  out.set_channelid(id);
  return Answer(out);
}

// Runs `change` on the target discussion when the requester is a member.
Reply WithDiscussion(const Ask& a, const std::function<Reply(Discussion&)>& change) {
  // A missing discussion and a non-member get the same status. The change, including the parsing
  // of its body, runs only after this check.
  auto it = a.s.discussions.find(a.f.targetId);
  if (it == a.s.discussions.end() || !IsMember(it->second, a.user)) return {kStatusNotMember, {}};
  return change(it->second);
}

Reply Invite(const Ask& a) {
  return WithDiscussion(a, [&](Discussion& d) {
    sdk::ChannelInvitationInput in;
    if (!a.Read(in)) return kBadRequest;
    std::vector<std::string> invited;
    // Ids already members are skipped. This also covers an id repeated in the same request, since
    // each id is added before the next one is checked.
    for (const auto& u : in.userids()) {
      if (IsMember(d, u)) continue;
      d.members.push_back(u);
      invited.push_back(u);
    }
    // The invited hear of it too: the discussion comes to their lists.
    if (!invited.empty()) Tell(a, DiscussionChange::kInvited, Joined(invited), d.members);
    return kOk;
  });
}

Reply Evict(const Ask& a) {
  return WithDiscussion(a, [&](Discussion& d) {
    sdk::ChannelEvictionInput in;
    if (!a.Read(in)) return kBadRequest;
    // Evicting someone who is not a member answers 0 and makes no notice.
    if (!IsMember(d, in.userid())) return kOk;
    // The removed member is told with the others: his app learns it so.
    Tell(a, DiscussionChange::kRemoved, in.userid(), d.members);
    d.members.erase(std::remove(d.members.begin(), d.members.end(), in.userid()), d.members.end());
    return kOk;
  });
}

Reply Rename(const Ask& a) {
  return WithDiscussion(a, [&](Discussion& d) {
    sdk::RenameChannelInput in;
    if (!a.Read(in)) return kBadRequest;
    // The name is replaced even when unchanged, and every member still gets a kRenamed notice.
    d.name = in.channelname();
    Tell(a, DiscussionChange::kRenamed, d.name, d.members);
    return kOk;
  });
}

Reply SetInviteStatus(const Ask& a) {
  return WithDiscussion(a, [&](Discussion& d) {
    sdk::ModifyPermissionInput in;
    if (!a.Read(in)) return kBadRequest;
    d.inviteStatus = in.invitestatus();
    // The extension is the new status as decimal text; for example, 1 gives "1".
    Tell(a, DiscussionChange::kInvitationSwitched, std::to_string(d.inviteStatus), d.members);
    return kOk;
  });
}

Reply QuitDiscussion(const Ask& a) {
  return WithDiscussion(a, [&](Discussion& d) {
    // When the last member leaves, no notice is made and the discussion stays with no members, so
    // later queries on it answer kStatusNotMember.
    d.members.erase(std::remove(d.members.begin(), d.members.end(), a.user), d.members.end());
    // Not the one who left: his app has let the discussion go.
    if (!d.members.empty()) Tell(a, DiscussionChange::kLeft, std::nullopt, d.members);
    return kOk;
  });
}

Reply DiscussionInfo(const Ask& a) {
  // Members are listed in joining order. The channel id sent back is the frame's target id.
  return WithDiscussion(a, [&](Discussion& d) {
    sdk::ChannelInfoOutput out;
    out.set_type(sdk::DISCUSSION);
    out.set_channelid(a.f.targetId);
    out.set_channelname(d.name);
    out.set_adminid(d.admin);
    for (const auto& m : d.members) out.add_memberids(m);
    out.set_invitestatus(d.inviteStatus);
    return Answer(out);
  });
}

// ---- Users and blacklist ----

// A user as the community names him now: his nickname and avatar are the
// community's to change (a sample user's too), so its file is read at each
// query, for the account he logs in with (his token's). The record the
// service made when it first knew him answers only without the file or
// without that account in it.
Reply UserInfo(const Ask& a) {
  // An unknown id answers 404 with no body.
  const MessagingService::User* u = a.s.UserById(a.f.targetId);
  if (u == nullptr) return {kStatusNotFound, {}};
  MessagingService::User current = *u;
  if (a.s.community)
    if (auto account = a.s.community->ByToken(u->token); account && account->id == u->id) current = *account;
  sdk::GetUserInfoOutput out;
  out.set_userid(current.id);
  out.set_username(current.name);
  out.set_portraiturl(current.portrait);
  return Answer(out);
}

template <class Input>
Reply ChangeBlacklist(const Ask& a, bool add) {
  Input in;
  if (!a.Read(in)) return kBadRequest;
  // Creates the requester's settings entry if absent. Adding an id already listed, or removing one
  // not listed, answers 0 and changes nothing, so the list holds no duplicates and keeps adding
  // order.
  auto& list = a.s.settings[a.user].blacklist;
  auto it = std::find(list.begin(), list.end(), in.userid());
  if (add && it == list.end()) list.push_back(in.userid());
  if (!add && it != list.end()) list.erase(it);
  return kOk;
}

Reply BlacklistStatus(const Ask& a) {
  sdk::BlackListStatusInput in;
  if (!a.Read(in)) return kBadRequest;
  const auto& list = a.s.settings[a.user].blacklist;
  // The answer is carried by the status alone: kStatusOn (1) when the id is listed, else 0, with
  // an empty body.
  return {static_cast<uint16_t>(std::count(list.begin(), list.end(), in.userid()) ? kStatusOn : 0),
          {}};
}

Reply Blacklist(const Ask& a) {
  sdk::QueryBlackListOutput out;
  for (const auto& u : a.s.settings[a.user].blacklist) out.add_userids(u);
  return Answer(out);
}

// ---- Notification settings ----

enum class PushOp { kBlock, kUnblock, kQuery };

Reply BlockPush(const Ask& a, bool shared, PushOp op) {
  sdk::BlockPushInput in;
  if (!a.Read(in)) return kBadRequest;
  UserSettings& us = a.s.settings[a.user];
  // `shared` picks the set of "D" targets; otherwise the "P" set is used.
  std::set<std::string>& blocked = shared ? us.blockedShared : us.blockedPrivate;
  switch (op) {
    case PushOp::kBlock:
      blocked.insert(in.targetid());
      return kOk;
    case PushOp::kUnblock:
      blocked.erase(in.targetid());
      return kOk;
    case PushOp::kQuery:
      break;
  }
  // Only kQuery reaches this point. Like the blacklist status, it answers 1 or 0 in the status
  // with no body.
  return {static_cast<uint16_t>(blocked.count(in.targetid()) ? kStatusOn : 0), {}};
}

Reply AddQuietHours(const Ask& a) {
  sdk::AddUnpushPeriodInput in;
  if (!a.Read(in)) return kBadRequest;
  // Only one quiet period is kept, and a new one replaces the old, e.g. 22:00:00 for 480 minutes.
  a.s.settings[a.user].quietHours = {{in.starttime(), in.spanmins()}};
  return kOk;
}

Reply RemoveQuietHours(const Ask& a) {
  // Removing quiet hours when none are set also answers 0.
  a.s.settings[a.user].quietHours.reset();
  return kOk;
}

Reply QuietHours(const Ask& a) {
  sdk::QueryUnpushPeriodOutput out;
  // Field 1 is always 0. Start and span stay unset when there is no quiet period.
  out.set_field1(0);
  if (const auto& q = a.s.settings[a.user].quietHours) {
    out.set_starttime(q->first);
    out.set_spanmins(q->second);
  }
  return Answer(out);
}

// ---- File tokens ----

bool IsFileType(int type) { return type >= sdk::IMAGE && type <= sdk::VIDEO; }

Reply UploadToken(const Ask& a) {
  sdk::GetQNupTokenInput in;
  // Types outside the IMAGE to VIDEO range of the enum are refused.
  if (!a.Read(in) || !IsFileType(in.type())) return kBadRequest;
  const auto& issue = a.s.options.uploadToken;
  // With no issuing function, or an empty token from it, the answer is status 0 with no body
  // rather than an error.
  std::string token = issue ? issue() : std::string();
  if (token.empty()) return kOk;  // no token at all
  sdk::GetQNupTokenOutput out;
  out.set_field1(0);
  out.set_token(token);
  return Answer(out);
}

Reply FileUrl(const Ask& a) {
  sdk::GetQNdownloadUrlInput in;
  if (!a.Read(in) || !IsFileType(in.type()) || in.key().empty()) return kBadRequest;
  const auto& address = a.s.options.fileUrl;
  sdk::GetQNdownloadUrlOutput out;
  // With no address function the URL is empty. A non-empty key was already required above.
  out.set_url(address ? address(in.key()) : std::string());
  return Answer(out);
}

using Query = std::function<Reply(const Ask&)>;

// The queries that change the groups, discussions, rooms or settings.
const std::set<std::string>& Changes() {
  // Only a successful answer to one of these topics rewrites the directory tables. Reads such as
  // kUGcmpr, kDizInf or kBlackStat never save, though they can add empty settings entries in
  // memory.
  static const std::set<std::string> changes = {
      topics::kPGrps,      topics::kJoinGrp,   topics::kExitGrp,    topics::kJoinChrm,
      topics::kExitChrm,   topics::kCrDiz,     topics::kInvtDiz,    topics::kEvctDiz,
      topics::kRename,     topics::kPdOpen,    topics::kQuitDiz,    topics::kAddBlack,
      topics::kRmBlack,    topics::kBlkPPush,  topics::kUnblkPPush, topics::kBlkDPush,
      topics::kUnblkDPush, topics::kAddUnpush, topics::kDelUnpush};
  return changes;
}

const std::map<std::string, Query>& Queries() {
  // Built once. kPGrps replaces the requester's whole group list while kJoinGrp adds to it. The
  // six push topics differ only in the shared flag and the operation.
  static const std::map<std::string, Query> queries = {
      {topics::kUGcmpr, CompareGroups},
      {topics::kPGrps, [](const Ask& a) { return JoinGroups(a, true); }},
      {topics::kJoinGrp, [](const Ask& a) { return JoinGroups(a, false); }},
      {topics::kExitGrp, QuitGroups},
      {topics::kJoinChrm, JoinRoom},
      {topics::kExitChrm, QuitRoom},
      {topics::kCrDiz, CreateDiscussion},
      {topics::kInvtDiz, Invite},
      {topics::kEvctDiz, Evict},
      {topics::kRename, Rename},
      {topics::kPdOpen, SetInviteStatus},
      {topics::kQuitDiz, QuitDiscussion},
      {topics::kDizInf, DiscussionInfo},
      {topics::kUserInf, UserInfo},
      {topics::kAddBlack, [](const Ask& a) { return ChangeBlacklist<sdk::Add2BlackListInput>(a, true); }},
      {topics::kRmBlack, [](const Ask& a) { return ChangeBlacklist<sdk::RemoveFromBlackListInput>(a, false); }},
      {topics::kBlackStat, BlacklistStatus},
      {topics::kGetBlack, Blacklist},
      {topics::kBlkPPush, [](const Ask& a) { return BlockPush(a, false, PushOp::kBlock); }},
      {topics::kUnblkPPush, [](const Ask& a) { return BlockPush(a, false, PushOp::kUnblock); }},
      {topics::kQryPPush, [](const Ask& a) { return BlockPush(a, false, PushOp::kQuery); }},
      {topics::kBlkDPush, [](const Ask& a) { return BlockPush(a, true, PushOp::kBlock); }},
      {topics::kUnblkDPush, [](const Ask& a) { return BlockPush(a, true, PushOp::kUnblock); }},
      {topics::kQryDPush, [](const Ask& a) { return BlockPush(a, true, PushOp::kQuery); }},
      {topics::kAddUnpush, AddQuietHours},
      {topics::kDelUnpush, RemoveQuietHours},
      {topics::kQryUnpush, QuietHours},
      {topics::kQnTkn, UploadToken},
      {topics::kQnUrl, FileUrl},
  };
  return queries;
}

}  // namespace

KmtpTestServer::Reply AnswerServiceQuery(State& state, const std::string& user, const ClientFrame& frame,
                                         std::vector<DiscussionNotice>& notices) {
  // An unknown topic answers 400 and changes nothing.
  auto it = Queries().find(frame.topic);
  if (it == Queries().end()) return kBadRequest;
  Reply reply = it->second(Ask{state, user, frame, notices});
  // Notices stay in `notices` whatever the status. The directory is saved after the handler runs,
  // so the state file shows only successful changes.
  if (state.store && reply.status == 0 && Changes().count(frame.topic)) state.store->SaveDirectory(state);
  return reply;
}

}  // namespace lmpeer
