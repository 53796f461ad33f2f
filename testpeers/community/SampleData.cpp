/*
 * Builds the built-in community and the SampleData lookups and changes the acts use. standard()
 * fills users, forums, threads, follows and collects, then derives the "center" messages and the
 * thread posts from them, so the posts must be added after the threads are set. nextTime() keeps
 * every stamp later than the last one through lastStamp; addReply() stamps with it and appends the
 * post, the writer's dynamic and the reply rows together. installSampleActs() hands one shared
 * community to every group of acts.
 */
#include "testpeers/community/SampleData.h"

#include <algorithm>
#include <chrono>
#include <cstdio>

#include "platform/core/DateText.h"
#include "testpeers/community/CommunityPeer.h"
#include "testpeers/community/SampleActs.h"
#include "testpeers/community/SampleCommunity.h"

namespace testpeers {

namespace {

// The newest time of the sample data.
constexpr const char* kNewestSampleTime = "2025-12-31 23:59:59.999";

// The sample accounts' password "123456", kept as hashPassword() keeps it
// (made once, so that making the sample costs no hashing).
constexpr const char* kStevePassword =
    "pbkdf2-sha256$100000$d16ddfd87b7c8490f3195e0f779dfd5b$4373ff4f907963c426111e9e526ca3726f380ab8e26b72ef94b7e0fd832ecb2f";
constexpr const char* kRedstonePassword =
    "pbkdf2-sha256$100000$e65f360adddf3f5835523425215b488e$48d78e3f24f7617e6b44400c58f3a21994b77d795a8ff95ea3d0b5493ae47b35";
constexpr const char* kCreeperPassword =
    "pbkdf2-sha256$100000$ce44a8a45d08237e3495156fdece7813$695df8b63104835f7e0f66af10bd05cc40471907cadcedc4aae5928028f1dbf9";
constexpr const char* kPixelPassword =
    "pbkdf2-sha256$100000$4cf0b07f792882ff15bc802819a51868$42ff0ffb62c0faa786fbf1df44dc122437120b3e6def6bd36030ab4af2cee479";

// The "center" lists: replies to 10001 of every known kind and a mention
// (twelve, so the list has a second page), system messages, and every
// user's dynamics.
void addSampleMessages(SampleData& d) {
  struct Reply {
    const char* type;
    int64_t from;
    int64_t talk;
    const char* cont;
  };
  const Reply replies[] = {
      {"talk_reply_by_other", 10002, 501, "新版规很清楚，支持！"},
      {"talk_reply", 10003, 504, "广场的比例再调一下会更像"},
      {"talk_add", 10004, 503, "看了你的天安门，我也建了一座古镇"},
      {"at", 10002, 505, "@方块小王子 来试试这台收割机"},
      {"talk_reply_by_other", 10004, 504, "求存档！"},
      {"talk_reply", 10002, 502, "我第一次造的是火柴盒"},
      {"talk_reply_by_other", 10003, 501, "版主辛苦了"},
      {"", 10003, 506, "@方块小王子 中继器这块你最懂"},
      {"talk_add", 10002, 505, "收割机第二版来了"},
      {"talk_reply", 10004, 508, "晚上躲进地下就好"},
      {"talk_reply_by_other", 10002, 504, "城楼的细节很棒"},
      {"talk_reply", 10003, 509, "钻石在第十一层最多"},
  };
  // n counts from 1 and each loop below restarts it, so it numbers rows within one list only.
  int n = 0;
  for (const auto& r : replies) {
    ++n;
    SampleMessage m;
    m.ownerId = 10001;
    m.list = "reply";
    m.type = r.type;
    m.fromUserId = r.from;
    m.talkId = r.talk;
    m.cont = r.cont;
    // Later rows are older: the first reply reads "2025-12-30 20:11:00.000", the twelfth
    // "2025-12-19 20:22:00.000".
    m.insertTime = "2025-12-" + std::to_string(31 - n) + " 20:" + std::to_string(10 + n) + ":00.000";
    // Same "reply-<owner>-<n>" shape as the tokens addReply() makes, but numbered here by position
    // in this list rather than by post id.
    m.cont2 = "reply-10001-" + std::to_string(n);
    d.messages.push_back(m);
  }
  const char* notices[] = {"欢迎来到砖趣社区，快去发第一个帖子吧", "你的帖子《像素风的天安门广场，求大神指点》被推荐到首页",
                           "恭喜你升到了LV.12"};
  n = 0;
  for (const char* text : notices) {
    ++n;
    SampleMessage m;
    m.ownerId = 10001;
    m.list = "system";
    m.type = "system";
    m.showText = text;
    // The day is n appended to "2025-12-2": the three notices fall on the 21st, 22nd and 23rd.
    m.insertTime = "2025-12-2" + std::to_string(n) + " 09:00:00.000";
    d.messages.push_back(m);
  }
  struct Dynamic {
    int64_t owner;
    const char* type;
    int64_t talk;
    const char* cont;
  };
  const Dynamic dynamics[] = {
      {10001, "talk_add", 501, "发帖前请先阅读新版规"},
      {10001, "talk_reply", 502, "我第一次造的是一座木屋"},
      {10001, "talk_add", 504, "像素风的天安门广场，还在完善中"},
      {10002, "talk_add", 502, "大家第一次玩的时候都造了什么？"},
      {10002, "talk_add", 505, "全自动甘蔗收割机教程"},
      {10002, "talk_reply", 503, "太美了，求坐标"},
      {10003, "talk_add", 506, "红石中继器延迟详解"},
      {10003, "talk_reply_by_other", 509, "钻石一般在第几层最多？"},
      {10004, "talk_add", 503, "还原了一座江南水乡古镇"},
      {10004, "talk_reply", 504, "广场的地砖用什么方块？"},
  };
  n = 0;
  for (const auto& x : dynamics) {
    ++n;
    SampleMessage m;
    m.ownerId = x.owner;
    m.list = "dynamic";
    m.type = x.type;
    m.fromUserId = x.owner;
    m.talkId = x.talk;
    m.cont = x.cont;
    // Dynamics fall on days 11 to 20 at noon, one a day in list order.
    m.insertTime = "2025-12-" + std::to_string(10 + n) + " 12:00:00.000";
    d.messages.push_back(m);
  }
}

// Every thread's opening post by its starter, and replies to a few.
void addSamplePosts(SampleData& d) {
  // Post ids start at 9001: the thirteen threads get opening posts 9001 to 9013 in thread order,
  // each dated by its thread's replyTime, and the seven replies below take 9014 to 9020.
  int64_t id = 9000;
  for (const auto& t : d.talks) {
    d.posts.push_back({++id, t.id, t.userId, t.talkTitle + "。欢迎大家一起讨论。", t.replyTime});
  }
  struct Reply {
    int64_t talk;
    int64_t user;
    const char* content;
  };
  const Reply replies[] = {
      {501, 10002, "新版规很清楚，支持！"},
      {501, 10003, "版主辛苦了"},
      {502, 10001, "我第一次造的是一座木屋"},
      {502, 10004, "我造的是火柴盒"},
      {504, 10004, "广场的地砖用什么方块？"},
      {504, 10001, "用的是石英块和平滑石头"},
      {505, 10003, "求存档！"},
  };
  for (const auto& r : replies) {
    // A reply to a thread not in the data is still added, with an empty time.
    const SampleTalk* t = d.talk(r.talk);
    d.posts.push_back({++id, r.talk, r.user, r.content, t ? t->replyTime : ""});
  }
}

}  // namespace

// The pointers point into posts and hold only until posts next grows.
std::vector<const SamplePost*> SampleData::postsOf(int64_t talkId) const {
  std::vector<const SamplePost*> out;
  for (const auto& p : posts)
    if (p.talkId == talkId) out.push_back(&p);
  return out;
}

std::string SampleData::nextTime(platform::Clock::WallTime now) {
  // The base is the sample's newest time, or `now` when that text does not parse.
  const auto newestSample = platform::parseDate(kNewestSampleTime);
  // Example: the first call with `now` before the sample's newest time stamps "2026-01-01
  // 00:00:00.000", and a second call with that `now` stamps "2026-01-01 00:00:00.001"; a later
  // `now` is used, cut to whole milliseconds.
  auto after = lastStamp ? *lastStamp : newestSample.value_or(now);
  after += std::chrono::milliseconds(1);
  lastStamp = std::chrono::floor<std::chrono::milliseconds>(std::max(now, after));
  return platform::formatDate(*lastStamp);
}

int64_t SampleData::addReply(int64_t writer, int64_t talkId, int64_t repliedTo, const std::string& content,
                             platform::Clock::WallTime now) {
  // The iterator is dereferenced below without a check, so the thread must exist.
  auto talk = std::find_if(talks.begin(), talks.end(), [&](const SampleTalk& t) { return t.id == talkId; });
  // The new id is one past the largest post id and never below 9001; after the standard posts the
  // first reply gets 9021.
  int64_t id = 9000;
  for (const auto& p : posts) id = std::max(id, p.id);
  ++id;
  const std::string time = nextTime(now);
  posts.push_back({id, talkId, writer, content, time});
  ++talk->replyNum;
  talk->replyTime = time;
  // The writer's own dynamic row, with no token.
  messages.push_back({writer, "dynamic", "talk_reply", writer, talkId, content, "", time, ""});
  // A row of `owner`'s "reply" list; its token, which a quick reply
  // answering it sends back, names the post.
  auto tell = [&](int64_t owner, const char* type) {
    messages.push_back({owner, "reply", type, writer, talkId, content, "", time,
                        "reply-" + std::to_string(owner) + "-" + std::to_string(id)});
  };
  // The starter is told unless he wrote the reply himself.
  if (talk->userId != writer) tell(talk->userId, "talk_reply_by_other");
  // repliedTo is told only when set and neither the writer nor the starter, so a starter answered
  // directly gets one row, "talk_reply_by_other", not two.
  if (repliedTo != 0 && repliedTo != writer && repliedTo != talk->userId) tell(repliedTo, "talk_reply");
  return id;
}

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

const SampleTalk* SampleData::talk(int64_t id) const {
  for (const auto& t : talks)
    if (t.id == id) return &t;
  return nullptr;
}

bool SampleData::isFollowing(int64_t follower, int64_t followed) const {
  for (const auto& [a, b] : follows)
    if (a == follower && b == followed) return true;
  return false;
}

void SampleData::addFollowedUsers(int64_t follower, int count) {
  // New ids start at 20001, or one past the largest user id when that is higher: on the standard
  // data the first added user is 20001, and after three are added the next call starts at 20004.
  constexpr int64_t kFirst = 20001;
  int64_t id = kFirst;
  for (const auto& u : users) id = std::max(id, u.id + 1);
  for (int i = 0; i < count; ++i, ++id) {
    // The number counts from 20001: id 20001 gives "1", which is padded below to "砖友01"; id 20012
    // gives "砖友12".
    const std::string number = std::to_string(id - kFirst + 1);
    SampleUser u;
    u.id = id;
    u.nike = "砖友" + std::string(number.size() < 2 ? "0" : "") + number;
    u.headImg = "/images/avatar_" + std::to_string(id) + ".png";
    u.addr = "北京";
    u.level = 1;
    u.imName = "u" + std::to_string(id);
    u.imToken = "sample-token-" + std::to_string(id);
    users.push_back(u);
    follows.emplace_back(follower, id);
  }
}

SampleData SampleData::standard() {
  SampleData d;
  d.users = {
      {10001, "steve", kStevePassword, "方块小王子", "/images/avatar_10001.png", "北京", 12, 0.35, "u10001", "sample-token-10001", "", ""},
      {10002, "redstone", kRedstonePassword, "红石工程师", "/images/avatar_10002.png", "上海", 20, 0.8, "u10002", "sample-token-10002", "", ""},
      {10003, "creeper", kCreeperPassword, "苦力怕克星", "/images/avatar_10003.png", "广州", 5, 0.1, "u10003", "sample-token-10003", "", ""},
      {10004, "pixel", kPixelPassword, "像素画家", "/images/avatar_10004.png", "成都", 8, 0.55, "u10004", "sample-token-10004", "", ""},
      // Made by QQ login: no account name or password of its own.
      {10005, "", "", "QQ玩家", "/images/iphone/3.png", "杭州", 3, 0.2, "u10005", "sample-token-10005", "qq", "qq-open-id"},
  };
  // Every forum gets its own copy of the same three thread types.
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
  d.collects = {{10001, 502}, {10001, 503}, {10001, 505}, {10001, 506}, {10002, 504}};
  // Messages go in before posts; addSamplePosts() reads the threads already set above.
  addSampleMessages(d);
  addSamplePosts(d);
  return d;
}

void installSampleActs(CommunityPeer& peer, std::shared_ptr<SampleCommunity> community) {
  // The peer's community and every group of acts share one SampleCommunity, so a change made
  // through one act shows in all the others.
  peer.setCommunity(community);
  installListActs(peer, community);
  installUserActs(peer, community);
  installBackpackActs(peer, community);
  installAccountActs(peer, community);
  installTalkActs(peer, community);
}

}  // namespace testpeers
