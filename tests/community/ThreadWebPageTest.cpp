// A thread's web page ("talkOne") as the app's web view reads it, whatever
// the number and length of the replies: the thread reads in pages that link
// to each other, each far below what the web view reads of one, with every
// post of the view (all, or the starter's) on exactly one page and the
// page's script table on every page; what the last page's addReplyHtml()
// appends stops where the page is full and brings the link on instead; a
// reply sent from any page shows there as the count and the way to it.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/core/Clock.h"
#include "platform/core/MainLoop.h"
#include "platform/core/Url.h"
#include "platform/net/HttpClient.h"
#include "platform/ui/WebPage.h"
#include "testpeers/community/CommunityPeer.h"
#include "testpeers/community/SampleCommunity.h"
#include "testpeers/community/ThreadPage.h"

namespace {

using platform::WebPage;
using platform::WebRun;
using ::testing::ElementsAreArray;
using ::testing::HasSubstr;
using testpeers::CommunityPeer;
using testpeers::SampleData;

// 红石中继器延迟详解, started by 苦力怕克星; 红石工程师 replies.
constexpr int64_t kThread = 506;
constexpr int64_t kStarter = 10003;
constexpr int64_t kReplier = 10002;
// What a page may weigh: a quarter of what the web view reads of one.
constexpr size_t kPageBound = platform::kDefaultMaxBodyBytes / 4;

// Reply `i` of 50,000 characters of Chinese (150 KB of UTF-8).
std::string longText(size_t i) {
  std::string text = "长回帖" + std::to_string(i) + " ";
  for (size_t k = 3 + std::to_string(i).size() + 1; k < 50'000; ++k) text += "中";
  return text;
}
// The same, every other one of what grows most as markup (250 KB of it:
// an ampersand is five bytes).
std::string longOrMarkupText(size_t i) {
  if (i % 2) return longText(i);
  std::string text = "长回帖" + std::to_string(i) + " ";
  for (size_t k = 3 + std::to_string(i).size() + 1; k < 50'000; ++k) text += "&<\""[k % 3];
  return text;
}
std::string shortText(size_t i) {
  return "第" + std::to_string(i) + "条回复";
}

// A page or fragment as the web view reads it, with its address.
struct ReadPage {
  std::string url;
  std::string html;
  WebPage page;
  std::vector<WebRun> runs;

  // The posts it shows ("post-<id>"), in order.
  std::vector<std::string> posts() const {
    std::vector<std::string> out;
    for (const auto& run : runs)
      if (run.part.rfind("post-", 0) == 0 && (out.empty() || out.back() != run.part))
        out.push_back(run.part);
    return out;
  }
  // The address of the link showing `text`, resolved against the page;
  // none when no link shows it.
  std::optional<std::string> link(const std::string& text) const {
    for (const auto& run : runs)
      if (run.kind == WebRun::Kind::Link && run.text == text)
        return platform::resolveUrl(url, run.href);
    return std::nullopt;
  }
  bool shows(const std::string& text) const {
    for (const auto& run : runs)
      if (run.text == text) return true;
    return false;
  }
  // The addresses of every link showing `text`, resolved against the page.
  std::vector<std::string> links(const std::string& text) const {
    std::vector<std::string> out;
    for (const auto& run : runs)
      if (run.kind == WebRun::Kind::Link && run.text == text)
        out.push_back(platform::resolveUrl(url, run.href));
    return out;
  }
  size_t count(const std::string& text) const {
    size_t n = 0;
    for (const auto& run : runs) n += run.text == text;
    return n;
  }
  // Where addReplyHtml() appends from; none when it appends nothing.
  std::optional<std::string> append() const {
    auto it = page.functions.find("addReplyHtml()");
    if (it == page.functions.end() || !it->second.append) return std::nullopt;
    return platform::resolveUrl(url, *it->second.append);
  }
  // The page with `fragment` appended, as the web view then reads it.
  ReadPage appended(const ReadPage& fragment) const {
    ReadPage out{url, html + fragment.html, WebPage::read(html + fragment.html), {}};
    out.runs = out.page.runs();
    return out;
  }
};

class ThreadWebPageTest : public ::testing::Test {
 protected:
  // Files `count` replies made by `text`, every seventh by the starter.
  void addReplies(size_t count, const std::function<std::string(size_t)>& text) {
    peer->community()->write([&](SampleData& data) {
      for (size_t i = 1; i <= count; ++i, ++replies)
        data.addReply(replies % 7 == 6 ? kStarter : kReplier, kThread, 0, text(replies + 1),
                      clock->wallNow());
      return 0;
    });
  }
  // The posts the view shows, as the pages name them.
  std::vector<std::string> postsOf(bool starterOnly) {
    return peer->community()->read([&](const SampleData& data) {
      std::vector<std::string> out;
      for (const auto* p : data.postsOf(kThread))
        if (!starterOnly || p->userId == kStarter) out.push_back("post-" + std::to_string(p->id));
      return out;
    });
  }
  std::string threadUrl(const std::string& admin) {
    return peer->apiBaseUrl() + "act=talkOne&id=" + std::to_string(kThread) + "&admin=" + admin;
  }
  std::string replyCount() {
    return peer->community()->read(
        [](const SampleData& data) { return "回复 " + std::to_string(data.talk(kThread)->replyNum); });
  }
  // Reads `url` whole, however long (the bound is the test's to check).
  ReadPage read(const std::string& url) {
    bool done = false;
    ReadPage read{url, {}, {}, {}};
    platform::HttpRequestOptions whole;
    whole.maxBodyBytes = 0;
    client.getData(
        url,
        [&](const std::string& body, int) {
          read.html = body;
          done = true;
        },
        [&](const platform::HttpError& e) {
          ADD_FAILURE() << url << ": " << e.description;
          done = true;
        },
        whole);
    EXPECT_TRUE(loop->runUntil([&] { return done; }, std::chrono::seconds(60))) << url;
    read.page = WebPage::read(read.html);
    read.runs = read.page.runs();
    return read;
  }

  std::shared_ptr<platform::VirtualClock> clock = std::make_shared<platform::VirtualClock>();
  std::shared_ptr<platform::MainLoop> loop = std::make_shared<platform::MainLoop>(clock);
  platform::HttpClient client{loop};
  std::unique_ptr<CommunityPeer> peer =
      std::make_unique<CommunityPeer>(CommunityPeer::Options{true, 0, clock});
  size_t replies = 0;
};

TEST_F(ThreadWebPageTest, EveryPostIsOnExactlyOnePageAndEveryPageIsSmall) {
  struct Case {
    const char* name;
    size_t replies;
    std::string (*text)(size_t);
  };
  for (const Case& c : {Case{"sixty replies of 50,000 characters", 60, longOrMarkupText},
                        Case{"a thousand short replies", 1000, shortText}}) {
    SCOPED_TRACE(c.name);
    peer = std::make_unique<CommunityPeer>(CommunityPeer::Options{true, 0, clock});
    replies = 0;
    addReplies(c.replies, c.text);
    for (const std::string admin : {"all", "admin"}) {
      SCOPED_TRACE(admin);
      // From the address the app opens, "下一页" after "下一页".
      std::vector<ReadPage> pages{read(threadUrl(admin))};
      while (auto next = pages.back().link("下一页")) {
        pages.push_back(read(*next));
        ASSERT_LT(pages.size(), 100u) << "the links go round";
      }
      std::vector<std::string> shown;
      for (size_t n = 1; n <= pages.size(); ++n) {
        const ReadPage& page = pages[n - 1];
        SCOPED_TRACE(page.url);
        EXPECT_LE(page.html.size(), kPageBound);
        const std::vector<std::string> posts = page.posts();
        EXPECT_LE(posts.size(), testpeers::kThreadPagePosts);
        EXPECT_FALSE(posts.empty());
        shown.insert(shown.end(), posts.begin(), posts.end());
        // Where it stands, and the way back and to both ends.
        EXPECT_TRUE(
            page.shows("第 " + std::to_string(n) + "/" + std::to_string(pages.size()) + " 页"));
        EXPECT_EQ(page.link("上一页"), n > 1 ? std::optional(pages[n - 2].url) : std::nullopt);
        EXPECT_EQ(page.link("首页"), n > 1 ? std::optional(pages[0].url) : std::nullopt);
        EXPECT_EQ(page.link("尾页"),
                  n < pages.size() ? std::optional(pages.back().url) : std::nullopt);
        // The script table on every page; each appends what a reply sent
        // from it changes.
        EXPECT_THAT(page.page.functions.at("getParameters()").returns, HasSubstr("talkId=506"));
        EXPECT_THAT(page.page.functions.at("getShareParams()").returns, HasSubstr("shareText="));
        EXPECT_TRUE(page.page.functions.count("daShang()"));
        EXPECT_TRUE(page.append());
      }
      EXPECT_THAT(shown, ElementsAreArray(postsOf(admin == "admin")));
      EXPECT_GT(pages.size(), 2u);
    }
  }
}

// The last page appends what came as far as it has room; then the link on.
TEST_F(ThreadWebPageTest, WhatTheLastPageAppendsStopsWhereThePageIsFull) {
  struct Case {
    const char* name;
    size_t before;  // replies before the page is read
    std::string (*text)(size_t);
  };
  // Before the replies come the last page has room for two more posts (of
  // 30 short ones; of three long ones, 150 KB each).
  for (const Case& c : {Case{"short replies", 27, shortText}, Case{"long replies", 4, longText}}) {
    SCOPED_TRACE(c.name);
    peer = std::make_unique<CommunityPeer>(CommunityPeer::Options{true, 0, clock});
    replies = 0;
    addReplies(c.before, c.text);
    ReadPage first = read(threadUrl("all"));
    const ReadPage last = first.link("尾页") ? read(*first.link("尾页")) : first;
    ASSERT_TRUE(last.append());

    // One reply comes: appended, and the next append starts after it.
    addReplies(1, c.text);
    const ReadPage one = read(*last.append());
    std::vector<std::string> posts = postsOf(false);
    EXPECT_THAT(one.posts(), ElementsAreArray({posts.back()}));
    EXPECT_TRUE(one.append());
    EXPECT_FALSE(one.link("下一页"));
    EXPECT_LE(last.html.size() + one.html.size(), kPageBound);

    // Three more: the first fills the page; the bar leads to the page of
    // the other two, and the page appends no more posts, nor the bar again.
    addReplies(3, c.text);
    const ReadPage three = read(*one.append());
    posts = postsOf(false);
    EXPECT_THAT(three.posts(), ElementsAreArray({posts[posts.size() - 3]}));
    ASSERT_TRUE(three.link("下一页"));
    EXPECT_THAT(read(*three.link("下一页")).posts(),
                ElementsAreArray({posts[posts.size() - 2], posts.back()}));
    EXPECT_LE(last.html.size() + one.html.size() + three.html.size(), kPageBound);
    EXPECT_THAT(three.html, HasSubstr("data-set=\"reply-count\" data-text=\"回复 " +
                                      std::to_string(12 + c.before + 4) + "\""));
    addReplies(1, c.text);
    ASSERT_TRUE(three.append());
    const ReadPage after = read(*three.append());
    EXPECT_TRUE(after.posts().empty());
    EXPECT_FALSE(after.link("下一页"));
  }
}

// A reply sent from any page is on the last page, and the page it was sent
// from shows it there: the count and, when a page follows, the place "第
// n/m 页" and "尾页" of both bars, true also when the reply opened a new
// page; so does a second reply from the same page.
TEST_F(ThreadWebPageTest, AReplySentFromAnyPageShowsThereAsTheCountAndTheWayToIt) {
  struct Case {
    const char* name;
    size_t posts;  // before the replies: 75 on three pages, or 90 filling them
    size_t from;   // the page the replies are sent from
    size_t pages;  // after the first reply
  };
  const Case cases[] = {
      {"from page 1 of 3", 75, 1, 3},
      {"from page 1 of 3, opening a fourth", 90, 1, 4},
      {"from page 2 of 3, opening a fourth", 90, 2, 4},
      {"from the last page", 75, 3, 3},
      {"from the full last page, opening a fourth", 90, 3, 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    peer = std::make_unique<CommunityPeer>(CommunityPeer::Options{true, 0, clock});
    replies = 0;
    addReplies(c.posts - postsOf(false).size(), shortText);
    // The page, as "下一页" leads to it.
    ReadPage page = read(threadUrl("all"));
    for (size_t n = 1; n < c.from; ++n) page = read(*page.link("下一页"));
    ASSERT_TRUE(page.shows("第 " + std::to_string(c.from) + "/3 页"));
    const size_t nexts = page.count("下一页");

    for (int reply = 1; reply <= 2; ++reply) {
      SCOPED_TRACE(reply);
      addReplies(1, shortText);
      ASSERT_TRUE(page.append());
      page = page.appended(read(*page.append()));
      const std::string last = threadUrl("all") + "&page=" + std::to_string(c.pages);
      EXPECT_TRUE(page.shows(replyCount()));
      const std::string place = "第 " + std::to_string(c.from) + "/" + std::to_string(c.pages) + " 页";
      EXPECT_EQ(page.count(place), c.from < c.pages ? 2u : 1u) << place;
      EXPECT_EQ(page.count("第 " + std::to_string(c.from) + "/3 页"), c.pages == 3 ? page.count(place) : 0u);
      // Every "尾页" leads to the last page, where the reply is.
      const std::vector<std::string> ends = page.links("尾页");
      EXPECT_EQ(ends.empty(), c.from == c.pages);
      for (const auto& end : ends) EXPECT_EQ(end, last);
      const std::string newest = postsOf(false).back();
      if (c.from == c.pages) {
        EXPECT_EQ(page.posts().back(), newest);
      } else {
        EXPECT_THAT(page.posts(), ::testing::Not(::testing::Contains(newest)));
        EXPECT_EQ(read(last).posts().back(), newest);
        // The bar below leads on once: the page's own, or the one appended.
        EXPECT_EQ(page.count("下一页"), std::max<size_t>(nexts, 1));
      }
    }
  }
}

}  // namespace
