/*
 * Registers six acts on the community peer that answer from the shared SampleCommunity. Each one
 * except userLogin builds its JSON inside community->read with a rapidjson Writer and returns it
 * through PeerReply::ok. Talk and user lists are first filtered into vectors of pointers into the
 * data, then sorted and handed to writePage, so those pointers are used only inside the read
 * callback. The peer's origin is taken once, at install time, and passed to writeTalk and
 * writeUser. userLogin copies the matching account out of read and checks the password after read
 * returns.
 */
#include <algorithm>
#include <optional>

#include "testpeers/community/Passwords.h"
#include "testpeers/community/SampleActs.h"
#include "testpeers/community/SampleJson.h"

namespace testpeers {

using namespace samplejson;

void installListActs(CommunityPeer& peer, const std::shared_ptr<SampleCommunity>& community) {
  const std::string origin = peer.origin();

  // Lists every forum in stored order, each with its includeType entries as smallId/smallName
  // objects; request parameters are not read.
  peer.setAct("forumList", [community](const PeerRequest&) {
    return community->read([&](const SampleData& data) {
      rapidjson::StringBuffer b;
      Writer w(b);
      w.StartArray();
      for (const auto& f : data.forums) {
        w.StartObject();
        put(w, "id", f.id);
        put(w, "name", f.name);
        w.Key("includeType");
        w.StartArray();
        for (const auto& t : f.includeType) {
          w.StartObject();
          put(w, "smallId", t.smallId);
          put(w, "smallName", t.smallName);
          w.EndObject();
        }
        w.EndArray();
        w.EndObject();
      }
      w.EndArray();
      return PeerReply::ok(text(b));
    });
  });

  peer.setAct("talkList", [community, origin](const PeerRequest& r) {
    return community->read([&](const SampleData& data) {
      // A missing or non-numeric forumId becomes 0, so then only talks stored under forum 0 match.
      int64_t forumId = platform::parseDecimalInteger(r.param("forumId")).value_or(0);
      // type "isJing" or "isDing" narrows the list to talks with that flag; any other value, empty
      // included, keeps every non-live talk of the forum.
      std::string type = r.param("type");
      std::vector<const SampleTalk*> rows;
      for (const auto& t : data.talks) {
        if (t.isLive || t.forumId != forumId) continue;
        if (type == "isJing" && !t.isJing) continue;
        if (type == "isDing" && !t.isDing) continue;
        rows.push_back(&t);
      }
      // Latest reply first; std::sort is not stable, so talks with equal replyTime come in no
      // fixed order.
      std::sort(rows.begin(), rows.end(),
                [](const SampleTalk* a, const SampleTalk* b) { return a->replyTime > b->replyTime; });
      rapidjson::StringBuffer b;
      Writer w(b);
      w.StartObject();
      // writePage gets the row count, the requested page and 10 per page, and each index it calls
      // back with is written from rows.
      writePage(w, rows.size(), pageParam(r), 10, [&](size_t i) { writeTalk(w, *rows[i], data, origin); });
      w.EndObject();
      return PeerReply::ok(text(b));
    });
  });

  peer.setAct("live", [community, origin](const PeerRequest& r) {
    return community->read([&](const SampleData& data) {
      std::string type = r.param("type");
      std::string order = r.param("orderField");
      std::vector<const SampleTalk*> rows;
      for (const auto& t : data.talks) {
        if (!t.isLive) continue;
        // An empty type keeps live talks of every talkType; orderField "new" keeps only those with
        // liveNow set.
        if (!type.empty() && type != t.talkType) continue;
        if (order == "new" && !t.liveNow) continue;
        rows.push_back(&t);
      }
      std::sort(rows.begin(), rows.end(), [&](const SampleTalk* a, const SampleTalk* b) {
        // orderField "hot" sorts by hot, highest first; any other value, "new" included, sorts by
        // replyTime, latest first.
        return order == "hot" ? a->hot > b->hot : a->replyTime > b->replyTime;
      });
      rapidjson::StringBuffer b;
      Writer w(b);
      w.StartObject();
      writePage(w, rows.size(), pageParam(r), 10, [&](size_t i) { writeTalk(w, *rows[i], data, origin); });
      w.EndObject();
      return PeerReply::ok(text(b));
    });
  });

  peer.setAct("indexRec", [community, origin](const PeerRequest& r) {
    return community->read([&](const SampleData& data) {
      int64_t id = platform::parseDecimalInteger(r.param("id")).value_or(0);
      rapidjson::StringBuffer b;
      Writer w(b);
      w.StartObject();
      w.Key("talk");
      w.StartArray();
      // Not paged: every non-live talk under "talk", then every live talk under "live", each in
      // stored order.
      for (const auto& t : data.talks)
        if (!t.isLive) writeTalk(w, t, data, origin);
      w.EndArray();
      w.Key("live");
      w.StartArray();
      for (const auto& t : data.talks)
        if (t.isLive) writeTalk(w, t, data, origin);
      w.EndArray();
      w.Key("user");
      // user is null when id is missing, is not a number, or names no user.
      if (const SampleUser* u = data.user(id)) writeUser(w, *u, origin, false);
      else w.Null();
      w.Key("chat");
      w.StartObject();
      put(w, "id", "chatroom_1");
      put(w, "name", "砖趣聊天室");
      w.EndObject();
      w.EndObject();
      return PeerReply::ok(text(b));
    });
  });

  peer.setAct("userLogin", [community, origin](const PeerRequest& r) {
    const std::string name = r.param("userName");
    // Accounts made by QQ login have no account name to log in with.
    auto account = community->read([&](const SampleData& data) -> std::optional<SampleUser> {
      // The first match is copied out of the data, so the password check below needs nothing from
      // it.
      for (const auto& u : data.users)
        if (!u.loginName.empty() && u.loginName == name) return u;
      return std::nullopt;
    });
    // Checked outside the lock: a check takes a while.
    if (!account || !passwordMatches(account->passwordHash, r.param("passWord")))
      return PeerReply::failure("用户名或密码错误");
    // Reached only with a known name and a matching password; writeUser's last argument is true
    // here and false in every list act.
    rapidjson::StringBuffer b;
    Writer w(b);
    writeUser(w, *account, origin, true);
    return PeerReply::ok(text(b));
  });

  peer.setAct("attentionUser", [community, origin](const PeerRequest& r) {
    return community->read([&](const SampleData& data) {
      int64_t id = platform::parseDecimalInteger(r.param("id")).value_or(0);
      std::vector<const SampleUser*> rows;
      // follows holds (follower, followed) pairs; the users followed by id come in the pairs'
      // stored order, a followed id with no user is dropped, and pages hold 20.
      for (const auto& [follower, followed] : data.follows)
        if (follower == id)
          if (const SampleUser* u = data.user(followed)) rows.push_back(u);
      rapidjson::StringBuffer b;
      Writer w(b);
      w.StartObject();
      writePage(w, rows.size(), pageParam(r), 20, [&](size_t i) { writeUser(w, *rows[i], origin, false); });
      w.EndObject();
      return PeerReply::ok(text(b));
    });
  });
}

}  // namespace testpeers
