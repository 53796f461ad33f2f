// The acts of the backpack and the search: a user's collected threads (a
// page at a time), taking a thread out of them, and searching threads by
// title and users by nickname.
#include "testpeers/community/SampleActs.h"
#include "testpeers/community/SampleJson.h"

namespace testpeers {

using namespace samplejson;

namespace {

constexpr int64_t kCollectPageSize = 10;

// The threads `userId` collected, by thread id.
std::vector<const SampleTalk*> collectedBy(const SampleData& data, int64_t userId) {
  std::vector<const SampleTalk*> rows;
  for (const auto& [user, talkId] : data.collects)
    if (user == userId)
      if (const SampleTalk* t = data.talk(talkId)) rows.push_back(t);
  return rows;
}

bool holds(const std::string& text, const std::string& key) { return text.find(key) != std::string::npos; }

// "talk": threads whose title holds the key; "people": users whose
// nickname holds it. An empty key finds nothing.
PeerReply search(const SampleData& data, const PeerRequest& r, const std::string& origin) {
  const std::string type = r.param("type");
  const std::string key = r.param("key");
  rapidjson::StringBuffer b;
  Writer w(b);
  w.StartObject();
  w.Key("data");
  w.StartArray();
  if (!key.empty()) {
    if (type == "people") {
      for (const auto& u : data.users)
        if (holds(u.nike, key)) writeUser(w, u, origin, false);
    } else {
      for (const auto& t : data.talks)
        if (holds(t.talkTitle, key)) writeTalk(w, t, data, origin);
    }
  }
  w.EndArray();
  w.EndObject();
  return PeerReply::ok(text(b));
}

}  // namespace

void installBackpackActs(CommunityPeer& peer, const std::shared_ptr<SampleCommunity>& community) {
  const std::string origin = peer.origin();

  peer.setAct("collectTalk", [community, origin](const PeerRequest& r) {
    return community->read([&](const SampleData& data) {
      auto rows = collectedBy(data, r.intParam("id"));
      rapidjson::StringBuffer b;
      Writer w(b);
      w.StartObject();
      writePage(w, rows.size(), pageParam(r), kCollectPageSize, [&](size_t i) { writeTalk(w, *rows[i], data, origin); });
      w.EndObject();
      return PeerReply::ok(text(b));
    });
  });

  peer.setAct("cancleCollect", [community](const PeerRequest& r) {
    const std::pair<int64_t, int64_t> key{r.intParam("userId"), r.intParam("talkId")};
    return community->write([&](SampleData& data) {
      if (data.collects.erase(key) == 0) return PeerReply::failure("还没有收藏");
      return PeerReply::ok("null", "取消收藏成功");
    });
  });

  peer.setAct("search", [community, origin](const PeerRequest& r) {
    return community->read([&](const SampleData& data) { return search(data, r, origin); });
  });
}

}  // namespace testpeers
