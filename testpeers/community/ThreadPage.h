// ThreadPage: a thread as the community's web page ("talkOne"), which the
// app's thread page shows in its web view: the posts with their "ios" links
// and the script table of the web view's convention (platform/ui/WebPage.h).
//
// A thread reads in pages, so that a page stays far below what a web view
// reads of one (4 MiB) whatever the number and length of its replies. A
// page holds at most kThreadPagePosts posts and, past its first post, at
// most kThreadPagePostBytes of the posts' text as markup; a post longer than
// that (a 50,000-character post of quotes and ampersands comes to 300 KB)
// stands on a page of its own. Pages are cut from the first post on, each
// taking the posts that fit, by the length of their text alone, so a page
// that is followed by another keeps its posts as replies come (a nickname
// changed moves nothing) and the last page grows until it is full. The
// starter-only view ("admin") pages the starter's posts alike, floors kept.
//
// Addresses (all relative to the service's origin):
//   /interface.do?act=talkOne&id=<id>&admin=<all|admin>   the first page (what the app opens)
//   ...&page=<n>                     page n, from 1; past the last one: the last one
//   ...&page=<n>&from=<k>&pages=<m>  what addReplyHtml() appends to page n (below)
// An unknown thread answers 404 with a page saying so.
//
// A page: the thread's title, its forum's link ("ios://toForumList") and
// its reply count ("回复 <n>", id "reply-count"); when the thread has more
// than one page, a bar (id "pages-top") of the links that lead somewhere:
// "首页" and "上一页", the page's place "第 <n>/<m> 页" (id "page-of"),
// "下一页" and "尾页" (id "last-page"); the page's posts, each its own part
// (id "post-<post id>") with its author's link ("ios://viewuser"), its floor
// and time, its text (pictures the service keeps as pictures) and its reply
// link ("ios://reply", the pairs the reply sends back); the same bar again
// (id "pages-bottom", its place "page-of-bottom", its "尾页"
// "last-page-bottom") when a page follows; and the script table:
// getParameters() and getShareParams() with the thread's pairs, daShang(),
// and addReplyHtml().
//
// addReplyHtml(), on every page, brings the page up to date after a reply
// sent from it, which is always on the last page: it sets the reply count
// and, when a page follows, the place "第 n/m 页" and where "尾页" leads in
// both bars, so a reply that opened a new page shows on the page it was
// sent from as the count and the way to it; and it declares itself again
// for what the page then shows. On the last page it also appends the posts
// that came since the page was read, as far as they fall on this page (k
// is the index, counted in the view, of the first post the page lacks; m
// the number of pages the page shows). When the page has filled, the
// fragment brings the bar below the posts that leads on to the next page,
// where the new replies are. A page with all it appended stays within the
// page's bounds.
//
// Thread safety: a pure function of the data it is given; the caller holds
// the community's lock.
#pragma once

#include <cstddef>
#include <string>

#include "testpeers/community/CommunityPeer.h"
#include "testpeers/community/SampleData.h"

namespace testpeers {

inline constexpr size_t kThreadPagePosts = 30;
inline constexpr size_t kThreadPagePostBytes = 512 * 1024;

// The answer to "talkOne" `r`: a page of a thread of `data` or a fragment
// of one; `origin` is the service's ("http://127.0.0.1:<port>").
PeerReply threadPage(const SampleData& data, const PeerRequest& r, const std::string& origin);

}  // namespace testpeers
