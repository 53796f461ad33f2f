// The acts of the thread pages: the thread as a web page (ThreadPage.h),
// replies and follow-ups, new threads, collecting, tipping, and the picture
// upload whose pictures the peer then serves.
//
// The senders are known users: every act that changes the community refuses
// a "userId" that names nobody.
#include <algorithm>

#include "platform/core/Utf8.h"
#include "testpeers/community/SampleActs.h"
#include "testpeers/community/SampleJson.h"
#include "testpeers/community/ThreadPage.h"

namespace testpeers {

using namespace samplejson;

std::optional<PeerReply> refuseLongText(std::string_view text, const char* words) {
  if (platform::codePointCount(text) <= kMaxPostCharacters) return std::nullopt;
  return PeerReply::failure(words);
}

namespace {

// Files a post by user "userId" with `content` in thread "talkId", as a
// reply to its post "postId" when that is one of the thread's.
PeerReply addPost(SampleData& data, const PeerRequest& r, const std::string& content, const char* done,
                  platform::Clock::WallTime now) {
  const SampleUser* user = data.user(r.intParam("userId"));
  if (!user) return PeerReply::failure("请先登录");
  const SampleTalk* talk = data.talk(r.intParam("talkId"));
  if (!talk) return PeerReply::failure("帖子不存在");
  if (content.empty()) return PeerReply::failure("内容不能为空");
  if (auto refused = refuseLongText(content, kContentTooLong)) return *refused;
  int64_t repliedTo = 0;
  for (const SamplePost* p : data.postsOf(talk->id))
    if (p->id == r.intParam("postId")) repliedTo = p->userId;
  data.addReply(user->id, talk->id, repliedTo, content, now);
  return PeerReply::ok("null", done);
}

PeerReply addTalk(SampleData& data, const PeerRequest& r, platform::Clock::WallTime now) {
  const SampleUser* user = data.user(r.intParam("userId"));
  if (!user) return PeerReply::failure("请先登录");
  const SampleForum* forum = data.forum(r.intParam("forumId"));
  if (!forum) return PeerReply::failure("版块不存在");
  const int64_t typeId = r.intParam("talkTypeid");
  if (std::none_of(forum->includeType.begin(), forum->includeType.end(),
                   [&](const SampleThreadType& t) { return t.smallId == typeId; }))
    return PeerReply::failure("帖子类型不属于这个版块");
  const std::string title = r.param("talkTitle");
  const std::string content = r.param("content");
  if (title.empty() || content.empty()) return PeerReply::failure("标题和内容不能为空");
  if (auto refused = refuseLongText(title, kTitleTooLong)) return *refused;
  if (auto refused = refuseLongText(content, kContentTooLong)) return *refused;
  int64_t id = 0;
  for (const auto& t : data.talks) id = std::max(id, t.id);
  SampleTalk talk;
  talk.id = id + 1;
  talk.forumId = forum->id;
  talk.userId = user->id;
  talk.talkTitle = title;
  talk.replyTime = data.nextTime(now);
  data.talks.push_back(talk);
  int64_t postId = 9000;
  for (const auto& p : data.posts) postId = std::max(postId, p.id);
  data.posts.push_back({postId + 1, talk.id, user->id, content, talk.replyTime});
  return PeerReply::ok("{\"id\":" + std::to_string(talk.id) + "}", "发帖成功");
}

bool isJpeg(const std::string& bytes) {
  return bytes.size() > 3 && static_cast<unsigned char>(bytes[0]) == 0xFF &&
         static_cast<unsigned char>(bytes[1]) == 0xD8 && static_cast<unsigned char>(bytes[2]) == 0xFF;
}

}  // namespace

void installTalkActs(CommunityPeer& peer, const std::shared_ptr<SampleCommunity>& community) {
  const std::string origin = peer.origin();

  peer.setAct("talkOne", [community, origin](const PeerRequest& r) {
    return community->read([&](const SampleData& data) { return threadPage(data, r, origin); });
  });

  // New posts and threads are stamped with the peer's clock.
  const auto clock = peer.clock();
  peer.setAct("replyTalk", [community, clock](const PeerRequest& r) {
    return community->write(
        [&](SampleData& data) { return addPost(data, r, r.param("replyContext"), "回复成功", clock->wallNow()); });
  });

  peer.setAct("followTalk", [community, clock](const PeerRequest& r) {
    return community->write(
        [&](SampleData& data) { return addPost(data, r, r.param("content"), "跟贴成功", clock->wallNow()); });
  });

  peer.setAct("addTalk", [community, clock](const PeerRequest& r) {
    return community->write([&](SampleData& data) { return addTalk(data, r, clock->wallNow()); });
  });

  // A post's form over the form limit holds a title or text far longer than
  // a post may have: it is refused in the words for that, the title's when
  // what was read of the form shows that the title is, else the text's.
  peer.setFormTooLarge([](const PeerRequest& r) {
    const std::string act = r.act();
    if (act == "addTalk" && refuseLongText(r.param("talkTitle"), kTitleTooLong))
      return PeerReply::failure(kTitleTooLong);
    if (act == "replyTalk" || act == "followTalk" || act == "addTalk" || act == "addReplyByCenter")
      return PeerReply::failure(kContentTooLong);
    return PeerReply::failure(CommunityPeer::kFormTooLarge);
  });

  // "msg" names the user's relations with the thread.
  peer.setAct("isCollect", [community](const PeerRequest& r) {
    const std::pair<int64_t, int64_t> key{r.intParam("userId"), r.intParam("talkId")};
    return community->read([&](const SampleData& data) {
      std::string relations;
      if (data.collects.count(key)) relations += "collect";
      if (data.tips.count(key)) relations += relations.empty() ? "dashang" : ",dashang";
      return PeerReply::ok("null", relations.empty() ? "none" : relations);
    });
  });

  peer.setAct("toCollect", [community](const PeerRequest& r) {
    const std::pair<int64_t, int64_t> key{r.intParam("userId"), r.intParam("talkId")};
    return community->write([&](SampleData& data) {
      if (!data.user(key.first) || !data.talk(key.second)) return PeerReply::failure("收藏失败");
      if (!data.collects.insert(key).second) return PeerReply::failure("已经收藏过了");
      return PeerReply::ok("null", "收藏成功");
    });
  });

  peer.setAct("daShang", [community](const PeerRequest& r) {
    const std::pair<int64_t, int64_t> key{r.intParam("userId"), r.intParam("talkId")};
    return community->write([&](SampleData& data) {
      if (!data.user(key.first) || !data.talk(key.second)) return PeerReply::failure("打赏失败");
      if (!data.tips.insert(key).second) return PeerReply::failure("你已经打赏过这个帖子了");
      return PeerReply::ok("null", "打赏成功");
    });
  });

  // Keeps every JPEG part and answers their addresses; each is then served,
  // also those kept before the peer started (a state file's).
  CommunityPeer* server = &peer;
  auto serve = [server](const std::string& path, const std::string& jpeg) {
    server->setAct(path, [jpeg](const PeerRequest&) { return PeerReply::raw(jpeg, "image/jpeg"); });
  };
  for (const auto& [path, jpeg] : community->read([](const SampleData& data) { return data.uploads; }))
    serve(path, jpeg);
  peer.setAct("uploadImg", [community, origin, serve](const PeerRequest& r) {
    std::vector<std::pair<std::string, std::string>> kept;
    PeerReply reply = community->write([&](SampleData& data) {
      std::string msg;
      for (const auto& p : r.parts) {
        if (p.filename.empty() || !isJpeg(p.content)) continue;
        const std::string path = kUploadPrefix + std::to_string(data.uploads.size() + 1) + ".jpg";
        data.uploads[path] = p.content;
        kept.emplace_back(path, p.content);
        msg += (msg.empty() ? "" : kUploadSeparator) + origin + path;
      }
      return kept.empty() ? PeerReply::failure("no image") : PeerReply::ok("null", msg);
    });
    // Served once kept: a commit that failed kept none of them.
    for (const auto& upload : kept)
      if (community->read([&](const SampleData& data) {
            auto it = data.uploads.find(upload.first);
            return it != data.uploads.end() && it->second == upload.second;
          }))
        serve(upload.first, upload.second);
    return reply;
  });
}

}  // namespace testpeers
