#include "testpeers/community/SampleData.h"

#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <algorithm>
#include <atomic>

#include "platform/core/JsonValue.h"
#include "testpeers/community/CommunityPeer.h"

namespace testpeers {

namespace {

using Writer = rapidjson::Writer<rapidjson::StringBuffer>;

void put(Writer& w, const char* key, const std::string& value) {
  w.Key(key);
  w.String(value.data(), static_cast<rapidjson::SizeType>(value.size()));
}
void put(Writer& w, const char* key, int64_t value) {
  w.Key(key);
  w.Int64(value);
}

void writeUser(Writer& w, const SampleUser& u, const std::string& origin, bool withSecrets) {
  w.StartObject();
  put(w, "id", u.id);
  put(w, "nike", u.nike);
  put(w, "headImg", origin + u.headImg);
  put(w, "level", u.level);
  w.Key("process");
  w.Double(u.process);
  put(w, "addr", u.addr);
  put(w, "name", u.imName);
  if (withSecrets) put(w, "token", u.imToken);
  w.EndObject();
}

void writeTalk(Writer& w, const SampleTalk& t, const SampleData& data, const std::string& origin) {
  const SampleUser* u = data.user(t.userId);
  const SampleForum* f = data.forum(t.forumId);
  w.StartObject();
  put(w, "id", t.id);
  put(w, "talkTitle", t.talkTitle);
  put(w, "headImg", u ? origin + u->headImg : "");
  put(w, "icon", origin + "/images/level_" + std::to_string(u ? u->level : 0) + ".png");
  put(w, "userName", u ? u->nike : "");
  put(w, "userId", t.userId);
  put(w, "forumName", f ? f->name : "");
  put(w, "forumId", t.forumId);
  put(w, "replyNum", t.replyNum);
  put(w, "replyTime", t.replyTime);
  put(w, "isDing", t.isDing ? 1 : 0);
  put(w, "isJing", t.isJing ? 1 : 0);
  put(w, "mobilePic", t.mobilePic.empty() ? "" : origin + t.mobilePic);
  if (t.isLive) {
    put(w, "talkType", t.talkType);
    put(w, "isLive", t.liveNow ? 1 : 0);
  }
  w.EndObject();
}

int64_t pageParam(const PeerRequest& r) {
  auto page = platform::parseDecimalInteger(r.param("page")).value_or(1);
  return page < 1 ? 1 : page;
}

// Writes "page", "pageCount", "pageSize", "allCount" and "data" for one page
// of `rows`.
template <class WriteRow>
void writePage(Writer& w, size_t total, int64_t page, int64_t pageSize, WriteRow writeRow) {
  put(w, "page", page);
  put(w, "pageCount", static_cast<int64_t>((total + pageSize - 1) / pageSize));
  put(w, "pageSize", pageSize);
  put(w, "allCount", static_cast<int64_t>(total));
  w.Key("data");
  w.StartArray();
  size_t first = static_cast<size_t>((page - 1) * pageSize);
  for (size_t i = first; i < total && i < first + static_cast<size_t>(pageSize); ++i) writeRow(i);
  w.EndArray();
}

std::string text(const rapidjson::StringBuffer& b) { return std::string(b.GetString(), b.GetSize()); }

}  // namespace

const SampleUser* SampleData::user(int64_t id) const {
  for (const auto& u : users)
    if (u.id == id) return &u;
  return nullptr;
}

const SampleForum* SampleData::forum(int64_t id) const {
  for (const auto& f : forums)
    if (f.id == id) return &f;
  return nullptr;
}

SampleData SampleData::standard() {
  SampleData d;
  d.users = {
      {10001, "steve", "123456", "方块小王子", "/images/avatar_10001.png", "北京", 12, 0.35, "u10001", "sample-token-10001"},
      {10002, "redstone", "123456", "红石工程师", "/images/avatar_10002.png", "上海", 20, 0.8, "u10002", "sample-token-10002"},
      {10003, "creeper", "123456", "苦力怕克星", "/images/avatar_10003.png", "广州", 5, 0.1, "u10003", "sample-token-10003"},
      {10004, "pixel", "123456", "像素画家", "/images/avatar_10004.png", "成都", 8, 0.55, "u10004", "sample-token-10004"},
  };
  std::vector<SampleThreadType> types = {{1, "讨论"}, {2, "求助"}, {3, "分享"}};
  d.forums = {
      {1, "综合讨论", types}, {2, "建筑展示", types}, {3, "红石科技", types},
      {4, "服务器推荐", types}, {5, "新手求助", types},
  };
  d.talks = {
      {501, 1, 10001, "【公告】砖趣社区新版规，发帖前请先阅读", "2025-12-31 20:15:00.000", 58, true, false, "", false, "", 0, false},
      {502, 1, 10002, "大家第一次玩的时候都造了什么？", "2025-12-31 22:40:12.500", 131, false, false, "/images/talk_502.jpg", false, "", 0, false},
      {503, 2, 10004, "耗时三个月，还原了一座江南水乡古镇", "2025-12-30 18:02:33.000", 246, false, true, "/images/talk_503.jpg", false, "", 0, false},
      {504, 2, 10001, "像素风的天安门广场，求大神指点", "2025-12-29 09:15:47.000", 37, false, false, "/images/talk_504.jpg", false, "", 0, false},
      {505, 3, 10002, "全自动甘蔗收割机教程（附存档）", "2025-12-31 11:11:11.000", 89, true, true, "/images/talk_505.jpg", false, "", 0, false},
      {506, 3, 10003, "红石中继器延迟详解", "2025-12-28 16:20:00.000", 12, false, false, "", false, "", 0, false},
      {507, 4, 10003, "【推荐】纯净生存服，长期稳定，欢迎加入", "2025-12-31 23:59:59.999", 64, false, false, "", false, "", 0, false},
      {508, 5, 10004, "新人求问：晚上怎么躲僵尸？", "2025-12-31 21:05:30.000", 25, false, false, "", false, "", 0, false},
      {509, 5, 10003, "钻石一般在第几层最多？", "2025-12-27 08:45:00.000", 17, false, false, "", false, "", 0, false},
      {601, 1, 10001, "【直播】极限模式第一百天，今天去打末影龙", "2025-12-31 23:30:00.000", 320, false, false, "/images/live_601.jpg", true, "极限直播", 980, true},
      {602, 1, 10002, "【直播】荒岛求生第七天：终于找到了村庄", "2025-12-31 19:10:00.000", 144, false, false, "/images/live_602.jpg", true, "生存直播", 560, true},
      {603, 2, 10004, "【直播】从零开始建一座空中城堡", "2025-12-30 12:00:00.000", 77, false, false, "/images/live_603.jpg", true, "地图直播", 410, false},
      {604, 1, 10003, "【直播】连载：我的世界里的修仙之路（第三章）", "2025-12-29 20:20:00.000", 52, false, false, "", true, "小说直播", 220, false},
  };
  d.follows = {{10001, 10002}, {10001, 10003}, {10001, 10004}, {10002, 10001}};
  return d;
}

void installSampleActs(CommunityPeer& peer, std::shared_ptr<const SampleData> data) {
  const std::string origin = peer.origin();

  peer.setAct("forumList", [data](const PeerRequest&) {
    rapidjson::StringBuffer b;
    Writer w(b);
    w.StartArray();
    for (const auto& f : data->forums) {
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

  peer.setAct("talkList", [data, origin](const PeerRequest& r) {
    int64_t forumId = platform::parseDecimalInteger(r.param("forumId")).value_or(0);
    std::string type = r.param("type");
    std::vector<const SampleTalk*> rows;
    for (const auto& t : data->talks) {
      if (t.isLive || t.forumId != forumId) continue;
      if (type == "isJing" && !t.isJing) continue;
      if (type == "isDing" && !t.isDing) continue;
      rows.push_back(&t);
    }
    std::sort(rows.begin(), rows.end(),
              [](const SampleTalk* a, const SampleTalk* b) { return a->replyTime > b->replyTime; });
    rapidjson::StringBuffer b;
    Writer w(b);
    w.StartObject();
    writePage(w, rows.size(), pageParam(r), 10, [&](size_t i) { writeTalk(w, *rows[i], *data, origin); });
    w.EndObject();
    return PeerReply::ok(text(b));
  });

  peer.setAct("live", [data, origin](const PeerRequest& r) {
    std::string type = r.param("type");
    std::string order = r.param("orderField");
    std::vector<const SampleTalk*> rows;
    for (const auto& t : data->talks) {
      if (!t.isLive) continue;
      if (!type.empty() && type != t.talkType) continue;
      if (order == "new" && !t.liveNow) continue;
      rows.push_back(&t);
    }
    std::sort(rows.begin(), rows.end(), [&](const SampleTalk* a, const SampleTalk* b) {
      return order == "hot" ? a->hot > b->hot : a->replyTime > b->replyTime;
    });
    rapidjson::StringBuffer b;
    Writer w(b);
    w.StartObject();
    writePage(w, rows.size(), pageParam(r), 10, [&](size_t i) { writeTalk(w, *rows[i], *data, origin); });
    w.EndObject();
    return PeerReply::ok(text(b));
  });

  peer.setAct("indexRec", [data, origin](const PeerRequest& r) {
    int64_t id = platform::parseDecimalInteger(r.param("id")).value_or(0);
    rapidjson::StringBuffer b;
    Writer w(b);
    w.StartObject();
    w.Key("talk");
    w.StartArray();
    for (const auto& t : data->talks)
      if (!t.isLive) writeTalk(w, t, *data, origin);
    w.EndArray();
    w.Key("live");
    w.StartArray();
    for (const auto& t : data->talks)
      if (t.isLive) writeTalk(w, t, *data, origin);
    w.EndArray();
    w.Key("user");
    if (const SampleUser* u = data->user(id)) writeUser(w, *u, origin, false);
    else w.Null();
    w.Key("chat");
    w.StartObject();
    put(w, "id", "chatroom_1");
    put(w, "name", "砖趣聊天室");
    w.EndObject();
    w.EndObject();
    return PeerReply::ok(text(b));
  });

  peer.setAct("userLogin", [data, origin](const PeerRequest& r) {
    for (const auto& u : data->users) {
      if (u.loginName != r.param("userName") || u.password != r.param("passWord")) continue;
      rapidjson::StringBuffer b;
      Writer w(b);
      writeUser(w, u, origin, true);
      return PeerReply::ok(text(b));
    }
    return PeerReply::failure("用户名或密码错误");
  });

  peer.setAct("attentionUser", [data, origin](const PeerRequest& r) {
    int64_t id = platform::parseDecimalInteger(r.param("id")).value_or(0);
    std::vector<const SampleUser*> rows;
    for (const auto& [follower, followed] : data->follows)
      if (follower == id)
        if (const SampleUser* u = data->user(followed)) rows.push_back(u);
    rapidjson::StringBuffer b;
    Writer w(b);
    w.StartObject();
    writePage(w, rows.size(), pageParam(r), 20, [&](size_t i) { writeUser(w, *rows[i], origin, false); });
    w.EndObject();
    return PeerReply::ok(text(b));
  });

  auto uploads = std::make_shared<std::atomic<int>>(0);
  peer.setAct("uploadImg", [origin, uploads](const PeerRequest& r) {
    for (const auto& p : r.parts)
      if (!p.filename.empty() && !p.content.empty())
        return PeerReply::ok("null", origin + "/upload/" + std::to_string(++*uploads) + ".jpg");
    return PeerReply::failure("no image");
  });
}

}  // namespace testpeers
