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

std::optional<PeerReply> refuseLongText(std::string_view text, const char* words, size_t limit) {
  if (platform::codePointCount(text) <= limit) return std::nullopt;
  return PeerReply::failure(words);
}

namespace {

// Refuses a post's text longer than a post may be. What counts is what was
// typed: the addresses of the first pictures the service keeps that a post
// may carry, which the app appends to the text (with the separators that
// belong to them), are not; any further address is text like any other, so
// a post stays within its bound however many addresses it names.
std::optional<PeerReply> refuseLongPost(const SampleData& data, const std::string& content,
                                        const std::string& origin) {
  size_t characters = 0;
  size_t pictures = 0;
  for (const auto& piece : postPieces(content, origin)) {
    if (piece.picture && pictures < kMaxPostPictures && data.uploads.count(piece.text.substr(origin.size()))) {
      ++pictures;
      continue;
    }
    characters += platform::codePointCount(piece.text);
  }
  if (characters <= kMaxPostCharacters) return std::nullopt;
  return PeerReply::failure(kContentTooLong);
}

// Files a post by user "userId" with `content` in thread "talkId", as a
// reply to its post "postId" when that is one of the thread's.
PeerReply addPost(SampleData& data, const PeerRequest& r, const std::string& content,
                  const char* done, const std::string& origin, platform::Clock::WallTime now) {
  const SampleUser* user = data.user(r.intParam("userId"));
  if (!user) return PeerReply::failure("请先登录");
  const SampleTalk* talk = data.talk(r.intParam("talkId"));
  if (!talk) return PeerReply::failure("帖子不存在");
  if (content.empty()) return PeerReply::failure("内容不能为空");
  if (auto refused = refuseLongPost(data, content, origin)) return *refused;
  int64_t repliedTo = 0;
  for (const SamplePost* p : data.postsOf(talk->id))
    if (p->id == r.intParam("postId")) repliedTo = p->userId;
  data.addReply(user->id, talk->id, repliedTo, content, now);
  return PeerReply::ok("null", done);
}

PeerReply addTalk(SampleData& data, const PeerRequest& r, const std::string& origin,
                  platform::Clock::WallTime now) {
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
  if (auto refused = refuseLongPost(data, content, origin)) return *refused;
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

// The path of the next picture kept: "/upload/<n>.jpg", n one past the
// pictures kept, or the first number after it that no picture has.
std::string nextUploadPath(const SampleData& data) {
  for (size_t n = data.uploads.size() + 1;; ++n) {
    std::string path = kUploadPrefix + std::to_string(n) + ".jpg";
    if (!data.uploads.count(path)) return path;
  }
}

bool isJpeg(std::string_view bytes) {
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
  peer.setAct("replyTalk", [community, clock, origin](const PeerRequest& r) {
    return community->write([&](SampleData& data) {
      return addPost(data, r, r.param("replyContext"), "回复成功", origin, clock->wallNow());
    });
  });

  peer.setAct("followTalk", [community, clock, origin](const PeerRequest& r) {
    return community->write([&](SampleData& data) {
      return addPost(data, r, r.param("content"), "跟贴成功", origin, clock->wallNow());
    });
  });

  peer.setAct("addTalk", [community, clock, origin](const PeerRequest& r) {
    return community->write(
        [&](SampleData& data) { return addTalk(data, r, origin, clock->wallNow()); });
  });

  // A post's form over the form limit holds a title or text far longer than
  // a post may have: it is refused in the words for that, the title's when
  // what was read of the form shows that the title is, else the text's.
  // What is read of a multipart form's title tells a title too long as the
  // whole of it would.
  static_assert(CommunityPeer::kRefusalFieldBytes > 4 * kMaxPostCharacters);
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

  // Keeps every JPEG file of the request and answers their addresses (a
  // failure when there is none, or when one could not be kept: then none
  // is). Each picture is on disk under its name before its row is
  // committed, and both before the answer; the addresses are served from
  // then on, also by a peer started again over the state file.
  const std::shared_ptr<PictureFolder> folder = community->pictures();
  peer.setAct("uploadImg", [community, origin, folder](const PeerRequest& r) {
    std::vector<PictureFolder::Spool*> pictures;
    for (const auto& p : r.parts)
      if (!p.filename.empty() && p.spool && isJpeg(p.spool->head()))
        pictures.push_back(p.spool.get());
    if (pictures.empty()) return PeerReply::failure("no image");
    // The bytes are synced before the lock is taken; the lock covers the
    // renames and the one sync of the folder.
    for (auto* picture : pictures)
      if (!folder || !picture->sync()) return PeerReply::failure(SampleCommunity::kNotKept);
    return community->write([&](SampleData& data) {
      std::vector<std::string> paths;
      std::vector<PictureFolder::Keeping> keeping;
      for (auto* picture : pictures) {
        const std::string path = nextUploadPath(data);
        data.uploads[path] = SamplePicture{static_cast<int64_t>(picture->size()), 0};
        paths.push_back(path);
        keeping.push_back({picture, path.substr(path.rfind('/') + 1)});
      }
      if (!folder->keep(keeping)) {
        // Nothing of the upload is recorded, and the next pictures take
        // its numbers.
        for (const auto& path : paths) data.uploads.erase(path);
        return PeerReply::failure(SampleCommunity::kNotKept);
      }
      std::string msg;
      for (const auto& path : paths) msg += (msg.empty() ? "" : kUploadSeparator) + origin + path;
      return PeerReply::ok("null", msg);
    });
  });
  peer.setPathHandler(
      kUploadPrefix, [community](const PeerRequest& r) { return community->pictureReply(r.path); });
}

}  // namespace testpeers
