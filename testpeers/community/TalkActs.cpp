// The acts of the thread pages: the thread as a web page with its "ios"
// links and script table (the web view's convention, platform/ui/WebPage.h),
// replies and follow-ups, new threads, collecting, tipping, and the picture
// upload whose pictures the peer then serves.
//
// The senders are known users: every act that changes the community refuses
// a "userId" that names nobody.
#include <algorithm>

#include "platform/core/Url.h"
#include "platform/core/Utf8.h"
#include "testpeers/community/SampleActs.h"
#include "testpeers/community/SampleJson.h"

namespace testpeers {

using namespace samplejson;

std::optional<PeerReply> refuseLongText(std::string_view text, const char* words, size_t limit) {
  if (platform::codePointCount(text) <= limit) return std::nullopt;
  return PeerReply::failure(words);
}

namespace {

std::string escapeHtml(const std::string& text) {
  std::string out;
  for (char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&#39;"; break;
      default: out += c;
    }
  }
  return out;
}

// A post's text as HTML: the addresses of pictures the peer keeps become
// pictures, everything else is text.
std::string contentHtml(const std::string& content, const std::string& origin) {
  std::string out = "<p>";
  for (const auto& piece : postPieces(content, origin)) {
    if (!piece.picture) {
      out += escapeHtml(piece.text);
      continue;
    }
    out += "</p><p><img src=\"" + escapeHtml(piece.text) + "\" alt=\"" +
           escapeHtml(piece.text.substr(piece.text.rfind('/') + 1)) + "\"></p><p>";
  }
  return out + "</p>";
}

// The posts of a thread that a view shows: all, or the starter's only.
std::vector<std::pair<size_t, const SamplePost*>> shownPosts(const SampleData& data, const SampleTalk& talk,
                                                             bool starterOnly) {
  std::vector<std::pair<size_t, const SamplePost*>> out;
  size_t floor = 0;
  for (const SamplePost* p : data.postsOf(talk.id)) {
    ++floor;
    if (!starterOnly || p->userId == talk.userId) out.emplace_back(floor, p);
  }
  return out;
}

std::string postHtml(const SampleData& data, const SampleTalk& talk, size_t floor, const SamplePost& post,
                     const std::string& origin) {
  const SampleUser* author = data.user(post.userId);
  // Each post names itself, so that what it shows is known as its own
  // wherever the page puts it (all floors, or the starter's only).
  std::string html = "<div class=\"post\" id=\"post-" + std::to_string(post.id) + "\"><p><a href=\"ios://viewuser?id=" +
                     std::to_string(post.userId) + "\">" +
                     escapeHtml(author ? author->nike : "") + "</a> " +
                     (post.userId == talk.userId ? "楼主 " : "") + std::to_string(floor) + "楼 " + post.time + "</p>";
  html += contentHtml(post.content, origin);
  // The pairs the reply needs; the app sends them back as they stand.
  const std::string reply = "ios://reply?talkId=" + std::to_string(talk.id) + "&postId=" + std::to_string(post.id) +
                            "&floor=" + std::to_string(floor) + "&isOver=yes";
  html += "<p><a href=\"" + escapeHtml(reply) + "\">回复</a></p></div>\n";
  return html;
}

// The thread's reply count above its posts, kept current by every fragment
// appended (the page's script sets it).
constexpr const char* kReplyCountId = "reply-count";
std::string replyCountText(const SampleTalk& talk) { return "回复 " + std::to_string(talk.replyNum); }
std::string replyCountSetting(const SampleTalk& talk) {
  return "<template data-set=\"" + std::string(kReplyCountId) + "\" data-text=\"" + replyCountText(talk) +
         "\"></template>\n";
}

// Declares addReplyHtml(): it appends the posts from index `from` on.
std::string appendDeclaration(const SampleTalk& talk, const std::string& admin, size_t from) {
  return "<template data-function=\"addReplyHtml()\" data-append=\"" +
         escapeHtml("/interface.do?act=talkOne&id=" + std::to_string(talk.id) + "&admin=" + admin +
                    "&from=" + std::to_string(from)) +
         "\"></template>\n";
}

PeerReply threadPage(const SampleData& data, const PeerRequest& r, const std::string& origin) {
  const SampleTalk* talk = data.talk(r.intParam("id"));
  if (!talk) return PeerReply::httpStatus(404, "<html><body><p>帖子不存在</p></body></html>");
  const std::string admin = r.param("admin") == "admin" ? "admin" : "all";
  auto posts = shownPosts(data, *talk, admin == "admin");

  if (r.hasParam("from")) {
    // A fragment: the posts from that index on, for addReplyHtml().
    size_t from = static_cast<size_t>(std::max<int64_t>(0, r.intParam("from")));
    std::string html;
    for (size_t i = from; i < posts.size(); ++i) html += postHtml(data, *talk, posts[i].first, *posts[i].second, origin);
    html += replyCountSetting(*talk);
    html += appendDeclaration(*talk, admin, std::max(from, posts.size()));
    return PeerReply::raw(html);
  }

  const SampleForum* forum = data.forum(talk->forumId);
  const std::string forumName = forum ? forum->name : "";
  std::string html = "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><title>" + escapeHtml(talk->talkTitle) +
                     "</title></head><body>\n<h1>" + escapeHtml(talk->talkTitle) + "</h1>\n";
  // The forum's name goes into the link as it is: the app hands it on
  // unchanged to the community tab, which finds the forum by it.
  html += "<p><a href=\"ios://toForumList?forumName=" + escapeHtml(forumName) + "\">" + escapeHtml(forumName) +
          "</a> <span id=\"" + std::string(kReplyCountId) + "\">" + replyCountText(*talk) + "</span></p>\n";
  for (const auto& [floor, post] : posts) html += postHtml(data, *talk, floor, *post, origin);

  const std::string parameters = "talkId=" + std::to_string(talk->id) + "&openUserId=" + std::to_string(talk->userId) +
                                 "&forumId=" + std::to_string(talk->forumId) + "&isOver=yes";
  const std::string share = "shareText=" + platform::formUrlEncode(talk->talkTitle + " - 砖趣社区") +
                            "&shareImg=" + (talk->mobilePic.empty() ? "empty" : origin + talk->mobilePic);
  html += "<template data-function=\"getParameters()\" data-returns=\"" + escapeHtml(parameters) + "\"></template>\n";
  html += "<template data-function=\"getShareParams()\" data-returns=\"" + escapeHtml(share) + "\"></template>\n";
  html += appendDeclaration(*talk, admin, posts.size());
  html += "<template data-function=\"daShang()\"></template>\n";
  html += "</body></html>\n";
  return PeerReply::raw(html);
}

// Refuses a post's text longer than a post may be. What counts is what was
// typed: the addresses of pictures the service keeps, which the app
// appends to the text (with the separators that belong to them), are not.
std::optional<PeerReply> refuseLongPost(const SampleData& data, const std::string& content,
                                        const std::string& origin) {
  size_t characters = 0;
  for (const auto& piece : postPieces(content, origin))
    if (!piece.picture || !data.uploads.count(piece.text.substr(origin.size())))
      characters += platform::codePointCount(piece.text);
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
    // renames only.
    for (auto* picture : pictures)
      if (!folder || !picture->sync()) return PeerReply::failure(SampleCommunity::kNotKept);
    return community->write([&](SampleData& data) {
      std::vector<std::string> paths;
      for (auto* picture : pictures) {
        const std::string path = nextUploadPath(data);
        if (!folder->keep(*picture, path.substr(path.rfind('/') + 1))) {
          // Nothing of the upload is recorded: its files already renamed
          // stay unnamed by any row, and the next pictures take their names.
          for (const auto& kept : paths) data.uploads.erase(kept);
          return PeerReply::failure(SampleCommunity::kNotKept);
        }
        data.uploads[path] = SamplePicture{static_cast<int64_t>(picture->size()), 0};
        paths.push_back(path);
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
