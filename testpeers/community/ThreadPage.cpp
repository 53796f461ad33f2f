#include "testpeers/community/ThreadPage.h"

#include <algorithm>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "platform/core/Url.h"
#include "testpeers/community/SampleJson.h"

namespace testpeers {

using namespace samplejson;

namespace {

constexpr const char* kFirstPage = "首页";
constexpr const char* kPreviousPage = "上一页";
constexpr const char* kNextPage = "下一页";
constexpr const char* kLastPage = "尾页";
constexpr const char* kNoSuchThread = "<html><body><p>帖子不存在</p></body></html>";
// The ids a fragment's settings and the screen reader go by.
constexpr const char* kReplyCountId = "reply-count";

// A bar of links to the pages around one, and the ids of its parts that
// what addReplyHtml() appends keeps true: the page's place among the pages
// and where "尾页" leads.
struct BarIds {
  const char* bar;
  const char* place;
  const char* last;
};
constexpr BarIds kTopBar{"pages-top", "page-of", "last-page"};
constexpr BarIds kBottomBar{"pages-bottom", "page-of-bottom", "last-page-bottom"};

// The entity that stands for `c` in markup; none for a character that
// stands for itself.
const char* entity(char c) {
  switch (c) {
    case '&':
      return "&amp;";
    case '<':
      return "&lt;";
    case '>':
      return "&gt;";
    case '"':
      return "&quot;";
    case '\'':
      return "&#39;";
    default:
      return nullptr;
  }
}

// Where markup goes: a text, or only the count of its bytes, which is what
// pages are cut by.
struct MarkupBytes {
  size_t bytes = 0;
  MarkupBytes& operator+=(std::string_view text) {
    bytes += text.size();
    return *this;
  }
};

template <class Out>
void appendEscaped(Out& out, std::string_view text) {
  if constexpr (std::is_same_v<Out, MarkupBytes>) {
    size_t bytes = text.size();
    for (char c : text)
      if (const char* e = entity(c)) bytes += std::char_traits<char>::length(e) - 1;
    out.bytes += bytes;
  } else {
    size_t plain = 0;
    for (size_t i = 0; i < text.size(); ++i) {
      if (const char* e = entity(text[i])) {
        out += text.substr(plain, i - plain);
        out += e;
        plain = i + 1;
      }
    }
    out += text.substr(plain);
  }
}

std::string escapeHtml(std::string_view text) {
  std::string out;
  appendEscaped(out, text);
  return out;
}

// A post's text as HTML: the addresses of pictures the peer keeps become
// pictures, everything else is text.
template <class Out>
void appendContent(Out& out, const std::string& content, const std::string& origin) {
  out += "<p>";
  for (const auto& piece : postPieces(content, origin)) {
    if (!piece.picture) {
      appendEscaped(out, piece.text);
      continue;
    }
    out += "</p><p><img src=\"";
    appendEscaped(out, piece.text);
    out += "\" alt=\"";
    appendEscaped(out, std::string_view(piece.text).substr(piece.text.rfind('/') + 1));
    out += "\"></p><p>";
  }
  out += "</p>";
}

// One post as the view shows it: its floor in the thread (from 1).
struct ShownPost {
  size_t floor = 0;
  const SamplePost* post = nullptr;
};

// The posts of a thread that a view shows (all, or the starter's only) and
// how they fall into pages.
class ThreadPages {
 public:
  ThreadPages(const SampleData& data, const SampleTalk& talk, bool starterOnly,
              const std::string& origin) {
    size_t floor = 0;
    for (const SamplePost* p : data.postsOf(talk.id)) {
      ++floor;
      if (!starterOnly || p->userId == talk.userId) posts_.push_back({floor, p});
    }
    // Each page from the first post the one before left, taking posts while
    // they fit; a post of its own always does.
    starts_.push_back(0);
    size_t posts = 0, bytes = 0;
    for (const auto& shown : posts_) {
      MarkupBytes markup;
      appendContent(markup, shown.post->content, origin);
      const size_t size = markup.bytes;
      if (posts > 0 && (posts == kThreadPagePosts || bytes + size > kThreadPagePostBytes)) {
        starts_.push_back(&shown - posts_.data());
        posts = 0;
        bytes = 0;
      }
      ++posts;
      bytes += size;
    }
  }

  // How many pages there are (an empty view has one, empty).
  size_t count() const { return starts_.size(); }
  // The posts of page `n` (1..count()): indexes [first(n), end(n)).
  size_t first(size_t n) const { return starts_[n - 1]; }
  size_t end(size_t n) const { return n < starts_.size() ? starts_[n] : posts_.size(); }
  const ShownPost& post(size_t i) const { return posts_[i]; }
  // Page `requested` as an address may name it: from 1 to the last.
  size_t clamp(int64_t requested) const {
    return static_cast<size_t>(std::clamp<int64_t>(requested, 1, static_cast<int64_t>(count())));
  }

 private:
  std::vector<ShownPost> posts_;
  std::vector<size_t> starts_;
};

std::string postHtml(const SampleData& data, const SampleTalk& talk, const ShownPost& shown,
                     const std::string& origin) {
  const SamplePost& post = *shown.post;
  const SampleUser* author = data.user(post.userId);
  // Each post names itself, so that what it shows is known as its own
  // wherever the page puts it (all floors, or the starter's only).
  std::string html = "<div class=\"post\" id=\"post-" + std::to_string(post.id) +
                     "\"><p><a href=\"ios://viewuser?id=" + std::to_string(post.userId) + "\">" +
                     escapeHtml(author ? author->nike : "") + "</a> " +
                     (post.userId == talk.userId ? "楼主 " : "") + std::to_string(shown.floor) +
                     "楼 " + post.time + "</p>";
  appendContent(html, post.content, origin);
  // The pairs the reply needs; the app sends them back as they stand.
  const std::string reply = "ios://reply?talkId=" + std::to_string(talk.id) +
                            "&postId=" + std::to_string(post.id) +
                            "&floor=" + std::to_string(shown.floor) + "&isOver=yes";
  html += "<p><a href=\"" + escapeHtml(reply) + "\">回复</a></p></div>\n";
  return html;
}

// The address of page `n` of the view, relative to the origin; the first
// page's is the one the app opens.
std::string pageAddress(const SampleTalk& talk, const std::string& admin, size_t n) {
  return "/interface.do?act=talkOne&id=" + std::to_string(talk.id) + "&admin=" + admin +
         (n > 1 ? "&page=" + std::to_string(n) : "");
}

std::string pageOfText(size_t n, const ThreadPages& pages) {
  return "第 " + std::to_string(n) + "/" + std::to_string(pages.count()) + " 页";
}

// The bar `ids` (above the posts or below them): the links from page `n`
// to the pages around it and its place among them; "" for a thread of one
// page.
std::string pageBar(const SampleTalk& talk, const std::string& admin, size_t n,
                    const ThreadPages& pages, const BarIds& ids) {
  if (pages.count() < 2) return "";
  auto link = [&](size_t to, const char* text, const std::string& id = "") {
    return "<a " + (id.empty() ? "" : "id=\"" + id + "\" ") + "href=\"" +
           escapeHtml(pageAddress(talk, admin, to)) + "\">" + text + "</a> ";
  };
  std::string html = "<p class=\"pages\" id=\"" + std::string(ids.bar) + "\">";
  if (n > 1) html += link(1, kFirstPage) + link(n - 1, kPreviousPage);
  html += "<span id=\"" + std::string(ids.place) + "\">" + pageOfText(n, pages) + "</span>";
  if (n < pages.count())
    html += " " + link(n + 1, kNextPage) + link(pages.count(), kLastPage, ids.last);
  return html + "</p>\n";
}

std::string replyCountText(const SampleTalk& talk) {
  return "回复 " + std::to_string(talk.replyNum);
}

// Sets what element `id` shows to `text` and, for a link, where it leads
// to `href` (relative to the origin) when one is given.
std::string setting(const char* id, const std::string& text, const std::string& href = "") {
  return "<template data-set=\"" + std::string(id) + "\" data-text=\"" + escapeHtml(text) +
         (href.empty() ? "" : "\" data-href=\"" + escapeHtml(href)) + "\"></template>\n";
}

// Declares addReplyHtml() for page `n` as read now: it appends the posts
// from index `from` on and what has changed since (`pages` tells the
// fragment what the page shows).
std::string appendDeclaration(const SampleTalk& talk, const std::string& admin, size_t n,
                              const ThreadPages& pages, size_t from) {
  const std::string address = "/interface.do?act=talkOne&id=" + std::to_string(talk.id) +
                              "&admin=" + admin + "&page=" + std::to_string(n) +
                              "&from=" + std::to_string(from) +
                              "&pages=" + std::to_string(pages.count());
  return "<template data-function=\"addReplyHtml()\" data-append=\"" + escapeHtml(address) +
         "\"></template>\n";
}

// What addReplyHtml() appends to page `n` read up to index `from` when
// there were `shown` pages (0: read as the last one).
std::string fragment(const SampleData& data, const SampleTalk& talk, const std::string& admin,
                     const ThreadPages& pages, size_t n, int64_t from, int64_t shown,
                     const std::string& origin) {
  const size_t end = pages.end(n);
  const size_t first =
      std::clamp<size_t>(static_cast<size_t>(std::max<int64_t>(0, from)), pages.first(n), end);
  std::string html;
  for (size_t i = first; i < end; ++i) html += postHtml(data, talk, pages.post(i), origin);
  html += setting(kReplyCountId, replyCountText(talk));
  if (n < pages.count()) {
    // Another page follows: the bars say how many there are now and lead to
    // the last one; a page read as the last one gets the bar below its
    // posts, which leads on to the new replies.
    for (const BarIds* ids : {&kTopBar, &kBottomBar}) {
      html += setting(ids->place, pageOfText(n, pages));
      html += setting(ids->last, kLastPage, pageAddress(talk, admin, pages.count()));
    }
    if (shown <= static_cast<int64_t>(n)) html += pageBar(talk, admin, n, pages, kBottomBar);
  }
  return html + appendDeclaration(talk, admin, n, pages, end);
}

}  // namespace

PeerReply threadPage(const SampleData& data, const PeerRequest& r, const std::string& origin) {
  const SampleTalk* talk = data.talk(r.intParam("id"));
  if (!talk) return PeerReply::httpStatus(404, kNoSuchThread);
  const std::string admin = r.param("admin") == "admin" ? "admin" : "all";
  const ThreadPages pages(data, *talk, admin == "admin", origin);
  const size_t n = pages.clamp(r.hasParam("page") ? r.intParam("page") : 1);
  if (r.hasParam("from"))
    return PeerReply::raw(
        fragment(data, *talk, admin, pages, n, r.intParam("from"), r.intParam("pages"), origin));

  const SampleForum* forum = data.forum(talk->forumId);
  const std::string forumName = forum ? forum->name : "";
  std::string html = "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><title>" +
                     escapeHtml(talk->talkTitle) + "</title></head><body>\n<h1>" +
                     escapeHtml(talk->talkTitle) + "</h1>\n";
  // The forum's name goes into the link as it is: the app hands it on
  // unchanged to the community tab, which finds the forum by it.
  html += "<p><a href=\"ios://toForumList?forumName=" + escapeHtml(forumName) + "\">" +
          escapeHtml(forumName) + "</a> <span id=\"" + std::string(kReplyCountId) + "\">" +
          replyCountText(*talk) + "</span></p>\n";
  html += pageBar(*talk, admin, n, pages, kTopBar);
  for (size_t i = pages.first(n); i < pages.end(n); ++i)
    html += postHtml(data, *talk, pages.post(i), origin);
  if (n < pages.count()) html += pageBar(*talk, admin, n, pages, kBottomBar);

  const std::string parameters = "talkId=" + std::to_string(talk->id) +
                                 "&openUserId=" + std::to_string(talk->userId) +
                                 "&forumId=" + std::to_string(talk->forumId) + "&isOver=yes";
  const std::string share =
      "shareText=" + platform::formUrlEncode(talk->talkTitle + " - 砖趣社区") +
      "&shareImg=" + (talk->mobilePic.empty() ? "empty" : origin + talk->mobilePic);
  html += "<template data-function=\"getParameters()\" data-returns=\"" + escapeHtml(parameters) +
          "\"></template>\n";
  html += "<template data-function=\"getShareParams()\" data-returns=\"" + escapeHtml(share) +
          "\"></template>\n";
  html += appendDeclaration(*talk, admin, n, pages, pages.end(n));
  html += "<template data-function=\"daShang()\"></template>\n";
  html += "</body></html>\n";
  return PeerReply::raw(html);
}

}  // namespace testpeers
