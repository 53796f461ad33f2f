// The acts of the user pages: a user's "center" lists with the user record
// and counts, the quick reply from the user centre, and following.
#include <algorithm>

#include "testpeers/community/SampleActs.h"
#include "testpeers/community/SampleJson.h"

namespace testpeers {

using namespace samplejson;

namespace {

// Rows per page of every center list, works and messages alike; writePage takes it with the page
// number that pageParam reads from the request.
constexpr int64_t kCenterPageSize = 10;
// Appended to `origin` as the picture of a row whose fromUserId names no user in `data`.
constexpr const char* kSystemAvatar = "/images/system_avatar.png";

// The rows of `ownerId`'s list of kind `list` ("reply", "system", "dynamic";
// "message" gives replies and system messages together), newest first.
std::vector<const SampleMessage*> messagesOf(const SampleData& data, int64_t ownerId, const std::string& list) {
  // The rows are pointers into data.messages, so they stay valid only while that vector is not
  // changed, which holds for the read that builds one answer.
  std::vector<const SampleMessage*> rows;
  for (const auto& m : data.messages) {
    if (m.ownerId != ownerId) continue;
    // For "message" a row of either list is kept, so "message" rows are the union of "reply" and
    // "system"; any other list name matches only rows of exactly that kind.
    if (list == "message" ? (m.list == "reply" || m.list == "system") : m.list == list) rows.push_back(&m);
  }
  // Stable, so rows with the same insertTime keep the order of data.messages and a page boundary
  // falls in the same place on every request.
  std::stable_sort(rows.begin(), rows.end(),
                   [](const SampleMessage* a, const SampleMessage* b) { return a->insertTime > b->insertTime; });
  return rows;
}

// The owner's threads without the live ones, in ascending id order, so pages of works keep their
// order as new threads come.
std::vector<const SampleTalk*> worksOf(const SampleData& data, int64_t ownerId) {
  std::vector<const SampleTalk*> rows;
  for (const auto& t : data.talks)
    if (t.userId == ownerId && !t.isLive) rows.push_back(&t);
  std::sort(rows.begin(), rows.end(), [](const SampleTalk* a, const SampleTalk* b) { return a->id < b->id; });
  return rows;
}

// A missing sender or thread gives empty strings (and the system picture) instead of failing the
// whole list; "id" is the thread's id, so the row leads to the thread, not to the message.
void writeMessage(Writer& w, const SampleMessage& m, const SampleData& data, const std::string& origin) {
  const SampleUser* from = data.user(m.fromUserId);
  const SampleTalk* talk = data.talk(m.talkId);
  w.StartObject();
  put(w, "type", m.type);
  put(w, "userName", from ? from->nike : "");
  put(w, "headImg", from ? userImage(*from, origin) : origin + kSystemAvatar);
  put(w, "insertTime", m.insertTime);
  put(w, "talkTitle", talk ? talk->talkTitle : "");
  // The row reads like the post, whose pictures the thread page shows.
  put(w, "cont", postWords(m.cont, origin));
  put(w, "showText", m.showText);
  put(w, "id", m.talkId);
  put(w, "cont2", m.cont2);
  w.EndObject();
}

// Answers {"list": one page of rows, "user": the record with its counts}, or a failure when `id`
// names no user.
PeerReply center(const SampleData& data, const PeerRequest& r, const std::string& origin) {
  const SampleUser* user = data.user(r.intParam("id"));
  if (!user) return PeerReply::failure("用户不存在");
  const std::string type = r.param("type");
  const std::string messageType = r.param("messageType");
  const int64_t page = pageParam(r);
  rapidjson::StringBuffer b;
  Writer w(b);
  w.StartObject();
  w.Key("list");
  w.StartObject();
  if (type == "work") {
    auto rows = worksOf(data, user->id);
    writePage(w, rows.size(), page, kCenterPageSize, [&](size_t i) { writeTalk(w, *rows[i], data, origin); });
  } else {
    // type "dynamic" wins over messageType; otherwise messageType "reply" or "system" selects that
    // list alone, and anything else, the empty string included, gives "message". Example: type "",
    // messageType "system" lists only system rows; type "dynamic", messageType "reply" lists
    // dynamic rows.
    const std::string list = type == "dynamic" ? "dynamic"
                             : messageType == "reply" || messageType == "system" ? messageType
                                                                                 : "message";
    auto rows = messagesOf(data, user->id, list);
    writePage(w, rows.size(), page, kCenterPageSize, [&](size_t i) { writeMessage(w, *rows[i], data, origin); });
  }
  w.EndObject();
  w.Key("user");
  w.StartObject();
  writeUserFields(w, *user, origin, false);
  // The counts cover whole lists whatever type and page were asked for, so messageNum counts reply
  // and system rows together.
  put(w, "messageNum", static_cast<int64_t>(messagesOf(data, user->id, "message").size()));
  put(w, "dynamicNum", static_cast<int64_t>(messagesOf(data, user->id, "dynamic").size()));
  put(w, "workNum", static_cast<int64_t>(worksOf(data, user->id).size()));
  w.EndObject();
  w.EndObject();
  return PeerReply::ok(text(b));
}

// A quick reply answers a reply addressed to the sender: it is a reply to
// that reply's writer in the thread it was about.
PeerReply quickReply(SampleData& data, const PeerRequest& r, platform::Clock::WallTime now) {
  const int64_t loginId = r.intParam("loginId");
  const std::string content = r.param("replyContent");
  const std::string cont2 = r.param("cont2");
  if (!data.user(loginId)) return PeerReply::failure("请先登录");
  if (content.empty()) return PeerReply::failure("回复内容不能为空");
  if (auto refused = refuseLongText(content, kContentTooLong)) return *refused;
  // Only the sender's own "reply" rows qualify, matched by cont2; an empty cont2 matches nothing,
  // so it ends in the failure below.
  auto answered = std::find_if(data.messages.begin(), data.messages.end(), [&](const SampleMessage& m) {
    return m.ownerId == loginId && m.list == "reply" && !cont2.empty() && m.cont2 == cont2;
  });
  if (answered == data.messages.end()) return PeerReply::failure("回复的消息不存在");
  // Read before the reply adds rows (and moves them).
  const int64_t talkId = answered->talkId;
  const int64_t repliedTo = answered->fromUserId;
  // The thread the answered message was about may no longer exist, so it is checked before
  // anything is written.
  if (!data.talk(talkId)) return PeerReply::failure("帖子不存在");
  // The new reply goes to the answered message's writer, in that message's thread.
  data.addReply(loginId, talkId, repliedTo, content, now);
  // The quick reply is kept as sent (sender, cont2, text) alongside the reply that addReply made.
  data.quickReplies.push_back({loginId, cont2, content});
  return PeerReply::ok();
}

// Following needs two known, different users.
std::optional<PeerReply> refuseFollow(const SampleData& data, int64_t ownerId, int64_t otherId) {
  // Unknown users are checked first, so a request naming the same unknown user twice fails as
  // "用户不存在".
  if (!data.user(ownerId) || !data.user(otherId)) return PeerReply::failure("用户不存在");
  if (ownerId == otherId) return PeerReply::failure("不能关注自己");
  return std::nullopt;
}

}  // namespace

void installUserActs(CommunityPeer& peer, const std::shared_ptr<SampleCommunity>& community) {
  // Read once here and captured by value, so every act answers with the same origin.
  const std::string origin = peer.origin();

  peer.setAct("center", [community, origin](const PeerRequest& r) {
    // Runs under community->read, so data does not change while the pointers that center collects
    // are in use.
    return community->read([&](const SampleData& data) { return center(data, r, origin); });
  });

  // The wall time is read inside the write, each reply taking the time it is stored at.
  peer.setAct("addReplyByCenter", [community, clock = peer.clock()](const PeerRequest& r) {
    return community->write([&](SampleData& data) { return quickReply(data, r, clock->wallNow()); });
  });

  // "ok" while the owner follows the other user; "no" otherwise.
  peer.setAct("isAttention", [community](const PeerRequest& r) {
    return community->read([&](const SampleData& data) {
      return data.isFollowing(r.intParam("ownerId"), r.intParam("otherId")) ? PeerReply::ok()
                                                                            : PeerReply::failure("未关注", "no");
    });
  });

  // Following twice, or unfollowing a user not followed, changes nothing and
  // succeeds.
  peer.setAct("attention", [community](const PeerRequest& r) {
    return community->write([&](SampleData& data) {
      const int64_t owner = r.intParam("ownerId");
      const int64_t other = r.intParam("otherId");
      if (auto refused = refuseFollow(data, owner, other)) return *refused;
      // The isFollowing check keeps at most one pair per owner and other, so following twice adds
      // nothing.
      if (!data.isFollowing(owner, other)) data.follows.emplace_back(owner, other);
      return PeerReply::ok();
    });
  });

  peer.setAct("cancleAttention", [community](const PeerRequest& r) {
    return community->write([&](SampleData& data) {
      const int64_t owner = r.intParam("ownerId");
      const int64_t other = r.intParam("otherId");
      if (auto refused = refuseFollow(data, owner, other)) return *refused;
      // Removes every equal pair and does nothing when the pair is absent, which is why
      // unfollowing a user who is not followed succeeds.
      std::erase(data.follows, std::pair<int64_t, int64_t>(owner, other));
      return PeerReply::ok();
    });
  });
}

}  // namespace testpeers
