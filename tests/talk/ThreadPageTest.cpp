// The thread page: it opens as the community's "talkOne" page and shows its
// posts; the owner-only toggle reloads with "admin" and back; every finished
// load rebuilds exactly four toolbar buttons and asks for the collect state
// when logged in; failed and replaced loads; the bar's look while shown; a
// long thread read page by page to its last reply, and a reply sent from
// any of its pages counted there.
#include <gmock/gmock.h>

#include "platform/core/Utf8.h"
#include "platform/net/HttpClient.h"
#include "platform/ui/ScreenNumbering.h"
#include "platform/ui/ScreenReader.h"
#include "shell/HttpUrl.h"
#include "tests/talk/ThreadPagesFixture.h"

namespace talktest {
namespace {

using ::testing::ElementsAre;

class ThreadPageTest : public ThreadPagesTest {
 protected:
  size_t toolButtons(const std::shared_ptr<talk::TalkDetail>& page) {
    size_t n = 0;
    for (const auto& v : page->view()->subviews())
      if (auto b = std::dynamic_pointer_cast<platform::Button>(v); b && b->tag() >= 0 && b->tag() <= 3 &&
                                                                     b->currentBackgroundImage())
        ++n;
    return n;
  }
};

TEST_F(ThreadPageTest, OpensTheThreadsPageAndShowsItsPosts) {
  auto page = openThread("504");
  auto loads = sent("talkOne");
  ASSERT_EQ(loads.size(), 1u);
  EXPECT_EQ(loads[0].method, "GET");
  EXPECT_EQ(loads[0].param("id"), "504");
  EXPECT_EQ(loads[0].param("admin"), "all");
  EXPECT_EQ(page->webView->shownUrl(), shell::talkOneUrl() + "&id=504&admin=all");
  for (const char* text : {"像素风的天安门广场，求大神指点", "像素画家", "广场的地砖用什么方块？", "用的是石英块和平滑石头"})
    EXPECT_TRUE(Driver::isShown(text)) << text;
  EXPECT_EQ(page->rightButton->currentTitle(), "只看楼主");
  EXPECT_TRUE(page->rightButton->isEnabled());
  EXPECT_THAT(platform::Analytics::shared().pageViews(), ::testing::Contains("begin:talkDetail"));

  // While it shows, the tab bar is hidden and the progress bar sits in the
  // navigation bar; leaving shows the tab bar and takes the bar away.
  EXPECT_TRUE(tabs->tabBar()->isHidden());
  EXPECT_EQ(page->_progressView->superview(), nav()->navigationBar());
  EXPECT_EQ(page->_progressView->progress(), 1.0);
  nav()->popViewController(false);
  Driver::settle();
  EXPECT_FALSE(tabs->tabBar()->isHidden());
  EXPECT_EQ(page->_progressView->superview(), nullptr);

  // An id from a list cannot add parameters to the address.
  openThread("504&admin=admin");
  EXPECT_EQ(sent("talkOne").back().param("id"), "504&admin=admin");
  EXPECT_EQ(sent("talkOne").back().param("admin"), "all");
}

TEST_F(ThreadPageTest, TheOwnerOnlyToggleReloadsWithAdminAndBack) {
  auto page = openThread("504");
  peer->holdNext("talkOne");
  ASSERT_TRUE(Driver::tapText("只看楼主"));
  ASSERT_TRUE(peer->waitForHeld(1));
  EXPECT_FALSE(page->rightButton->isEnabled()) << "off until the load ends";
  EXPECT_TRUE(page->rightButton->isSelected());
  EXPECT_EQ(page->admin, "admin");
  peer->release();
  drain();
  EXPECT_TRUE(page->rightButton->isEnabled());
  EXPECT_EQ(page->rightButton->currentTitle(), "查看全部");
  EXPECT_EQ(sent("talkOne").back().param("admin"), "admin");
  EXPECT_FALSE(Driver::isShown("广场的地砖用什么方块？")) << "only the starter's posts";
  EXPECT_TRUE(Driver::isShown("用的是石英块和平滑石头"));
  EXPECT_THAT(events("talkDetail"), ElementsAre(platform::Analytics::Attributes{{"type", "watchLouzhu"}}));

  // A pull reloads the page with the toggled view.
  Driver::pullToRefresh(page->webView->scrollView());
  drain();
  EXPECT_EQ(sent("talkOne").back().param("admin"), "admin");
  EXPECT_FALSE(page->webView->scrollView()->refreshHeader()->isRefreshing());

  ASSERT_TRUE(Driver::tapText("查看全部"));
  drain();
  EXPECT_EQ(page->rightButton->currentTitle(), "只看楼主");
  EXPECT_FALSE(page->rightButton->isSelected());
  EXPECT_EQ(sent("talkOne").back().param("admin"), "all");
  EXPECT_TRUE(Driver::isShown("广场的地砖用什么方块？"));
}

TEST_F(ThreadPageTest, EveryFinishedLoadRebuildsFourButtonsAndAsksTheCollectStateWhenLoggedIn) {
  auto page = openThread("504");
  EXPECT_EQ(toolButtons(page), 4u);
  EXPECT_TRUE(sent("isCollect").empty()) << "logged out: nothing asked";
  for (const char* picture : {"<collect_normal>", "<share_icon>", "<reply_icon>", "<shang_normal>"})
    EXPECT_TRUE(platform::ScreenReader::read().find(picture).outcome == platform::ScreenChoice::Outcome::Found)
        << picture;

  shell::appUserId = 10001;
  Driver::pullToRefresh(page->webView->scrollView());
  drain();
  Driver::pullToRefresh(page->webView->scrollView());
  drain();
  EXPECT_EQ(toolButtons(page), 4u) << "the same four, set back";
  auto asked = sent("isCollect");
  ASSERT_EQ(asked.size(), 2u);
  EXPECT_EQ(form(asked[1]), (std::map<std::string, std::string>{{"act", "isCollect"}, {"userId", "10001"}, {"talkId", "504"}}));
  // 10001 has not collected 504: the buttons stay as built.
  EXPECT_FALSE(page->collect_btn->isSelected());
  EXPECT_TRUE(page->shang_btn->isEnabled());

  // A collected and tipped thread.
  peer->community()->write([](testpeers::SampleData& d) {
    d.collects.insert({10001, 504});
    d.tips.insert({10001, 504});
  });
  Driver::pullToRefresh(page->webView->scrollView());
  drain();
  EXPECT_TRUE(page->collect_btn->isSelected());
  EXPECT_FALSE(page->shang_btn->isEnabled());
  EXPECT_EQ(page->shang_btn->currentBackgroundImage()->label(), "shang_selected");

  // A refused answer changes nothing, whatever its "msg".
  peer->scriptOnce("isCollect", PeerReply::failure("collect,dashang"));
  Driver::pullToRefresh(page->webView->scrollView());
  drain();
  EXPECT_FALSE(page->collect_btn->isSelected());
  EXPECT_TRUE(page->shang_btn->isEnabled());
}

// The collect button stays the control a person numbered while the page
// is in front, whatever a load finds: the thread collected on another page
// of it meanwhile, or a login from the page.
TEST_F(ThreadPageTest, TheCollectButtonKeepsItsNumberWhenALoadFindsItCollected) {
  struct Case {
    const char* name;
    int64_t userBefore;
  };
  for (const Case& c : {Case{"collected elsewhere meanwhile", 10001}, Case{"logged in from the page", 0}}) {
    SCOPED_TRACE(c.name);
    peer->community()->write([](testpeers::SampleData& d) { d.collects.erase({10001, 504}); });
    shell::appUserId = c.userBefore;
    auto page = openThread("504");
    platform::ScreenNumbering numbering;
    const auto first = platform::ScreenReader::read(numbering);
    auto before = first.find("collect_normal");
    ASSERT_EQ(before.outcome, platform::ScreenChoice::Outcome::Found);
    const int number = before.element->number;

    shell::appUserId = 10001;
    peer->community()->write([](testpeers::SampleData& d) { d.collects.insert({10001, 504}); });
    Driver::pullToRefresh(page->webView->scrollView());
    drain();
    ASSERT_TRUE(page->collect_btn->isSelected());
    const auto second = platform::ScreenReader::read(numbering);
    auto after = second.find("collect_selected");
    ASSERT_EQ(after.outcome, platform::ScreenChoice::Outcome::Found);
    EXPECT_EQ(after.element->number, number);
    EXPECT_EQ(toolButtons(page), 4u);
  }
}

TEST_F(ThreadPageTest, AFailedLoadShowsOneBannerAndLeavesThePageUsable) {
  auto page = openThread("504");
  peer->scriptOnce("talkOne", PeerReply::httpStatus(500));
  ASSERT_TRUE(Driver::tapText("只看楼主"));
  drain();
  EXPECT_THAT(banners(), ElementsAre(platform::BannerRecord{"出错啦~!", "出错啦,加载失败", 2}));
  EXPECT_TRUE(page->rightButton->isEnabled()) << "the toggle can retry";
  EXPECT_TRUE(Driver::isShown("用的是石英块和平滑石头")) << "the page keeps what it showed";

  peer->scriptOnce("talkOne", PeerReply::dropConnection());
  Driver::pullToRefresh(page->webView->scrollView());
  drain();
  EXPECT_EQ(banners().size(), 2u);
  EXPECT_FALSE(page->webView->scrollView()->refreshHeader()->isRefreshing()) << "the header can be pulled again";
  Driver::pullToRefresh(page->webView->scrollView());
  drain();
  EXPECT_EQ(banners().size(), 2u);
  EXPECT_EQ(sent("talkOne").back().param("admin"), "admin");

  // An unknown thread is a failed load too.
  openThread("999");
  EXPECT_EQ(lastBanner(), "出错啦,加载失败");
}

// The bar shows no title; a person hearing the screen hears a thread that
// failed to load named by the title its opener gave, else "帖子".
TEST_F(ThreadPageTest, AThreadThatFailsToLoadIsNamedByTheTitleItsOpenerGaveNotShownOnTheBar) {
  showFrame();
  struct Case {
    const char* given;
    const char* name;
  };
  for (const auto& c : {Case{"像素风的天安门广场，求大神指点", "像素风的天安门广场，求大神指点"}, Case{"", "帖子"}}) {
    SCOPED_TRACE(c.name);
    peer->scriptOnce("talkOne", PeerReply::httpStatus(500));
    shell::TalkDetail::showTalkDetailPage(nav(), "504", c.given);
    drain();
    advance(platform::kTransitionDuration);
    Driver::settle();
    EXPECT_EQ(lastBanner(), "出错啦,加载失败");
    EXPECT_EQ(platform::ScreenReader::read().title(), c.name);
    EXPECT_FALSE(Driver::isShown(c.name));
    Driver::tapBack(nav());
    advance(platform::kTransitionDuration);
  }
}

// A thread opened without its title and loaded is named by the page it shows,
// not by the name kept for a failed load.
TEST_F(ThreadPageTest, AThreadOpenedWithoutItsTitleIsNamedByItsLoadedPage) {
  auto page = openThread("504");
  Driver::settle();
  ASSERT_FALSE(page->webView->page().title.empty());
  EXPECT_EQ(platform::ScreenReader::read().title(), page->webView->page().title);
}

// Named "帖子" while its load has failed, a thread opened without its title
// is named by its page again once a pull loads it.
TEST_F(ThreadPageTest, AThreadNamedAfterAFailedLoadIsNamedByItsPageOnceAPullLoadsIt) {
  showFrame();
  peer->scriptOnce("talkOne", PeerReply::httpStatus(500));
  shell::TalkDetail::showTalkDetailPage(nav(), "504");
  drain();
  advance(platform::kTransitionDuration);
  Driver::settle();
  ASSERT_EQ(platform::ScreenReader::read().title(), "帖子");
  auto page = std::dynamic_pointer_cast<talk::TalkDetail>(nav()->topViewController());
  ASSERT_TRUE(page);
  Driver::pullToRefresh(page->webView->scrollView());
  drain();
  Driver::settle();
  ASSERT_FALSE(page->webView->page().title.empty());
  EXPECT_EQ(platform::ScreenReader::read().title(), page->webView->page().title);
}

TEST_F(ThreadPageTest, ALoadReplacedByAPullShowsNoBanner) {
  auto page = openThread("504");
  peer->holdNext("talkOne");
  ASSERT_TRUE(Driver::tapText("只看楼主"));
  ASSERT_TRUE(peer->waitForHeld(1));
  Driver::pullToRefresh(page->webView->scrollView());
  peer->release();
  drain();
  EXPECT_TRUE(banners().empty());
  EXPECT_TRUE(page->rightButton->isEnabled());
  EXPECT_FALSE(page->webView->scrollView()->refreshHeader()->isRefreshing());
  EXPECT_EQ(sent("talkOne").back().param("admin"), "admin");
}

// A thread of any length opens and reads to its last reply: "下一页" at
// the foot of each page leads to the next, shown from its top, each post on
// one page, each page far below what the web view reads of one; every load,
// also of a link followed in the page, sets up the toolbar again. On the
// last page a pull loads that page again, a quick reply shows there, and
// the owner-only toggle starts its view from the first page.
TEST_F(ThreadPageTest, ALongThreadReadsPageByPageToItsLastReply) {
  struct Case {
    const char* name;
    int64_t thread;
    size_t replies;
    std::string (*text)(size_t);
  };
  const Case cases[] = {
      {"sixty replies of 50,000 characters", 506, 60,
       [](size_t i) {
         std::string text = "长回帖" + std::to_string(i) + " ";
         for (size_t k = platform::codePointCount(text); k < 50'000; ++k) text += "中";
         return text;
       }},
      {"a thousand short replies", 504, 1000,
       [](size_t i) { return "第" + std::to_string(i) + "条回复"; }},
  };
  shell::appUserId = 10001;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<std::string> posts = peer->community()->write([&](testpeers::SampleData& d) {
      for (size_t i = 1; i <= c.replies; ++i)
        d.addReply(10002, c.thread, 0, c.text(i), clock->wallNow());
      std::vector<std::string> parts;
      for (const auto* p : d.postsOf(c.thread)) parts.push_back("post-" + std::to_string(p->id));
      return parts;
    });
    const size_t asked = sent("isCollect").size();
    auto page = openThread(std::to_string(c.thread));
    auto web = page->webView;
    auto scroll = web->scrollView();
    std::vector<std::string> shown;
    size_t count = 0;  // of pages, as the first one says
    for (size_t n = 1;; ++n) {
      SCOPED_TRACE(n);
      ASSERT_LT(n, 100u) << "the links go round";
      ASSERT_TRUE(banners().empty()) << lastBanner();
      EXPECT_LE(web->html().size(), platform::kDefaultMaxBodyBytes / 4);
      for (const auto& run : web->page().runs()) {
        if (run.part.rfind("post-", 0) == 0 && (shown.empty() || shown.back() != run.part))
          shown.push_back(run.part);
        if (count == 0 && run.text.rfind("第 1/", 0) == 0)
          count = std::stoul(run.text.substr(run.text.find('/') + 1));
      }
      ASSERT_GT(count, 2u) << "a long thread says where a page stands";
      // Shown from its top, where it says so.
      EXPECT_EQ(scroll->contentOffset().y, -scroll->contentInset().top);
      EXPECT_TRUE(Driver::isShown("第 " + std::to_string(n) + "/" + std::to_string(count) + " 页"));
      // Each load set up the toolbar and asked the collect state.
      EXPECT_EQ(toolButtons(page), 4u);
      EXPECT_EQ(sent("isCollect").size(), asked + n);
      EXPECT_THAT(web->stringByEvaluatingJavaScript("getParameters()").value_or(""),
                  ::testing::HasSubstr("talkId=" + std::to_string(c.thread)));
      if (n == count) break;
      // At the foot of the page, where only the bar below is in sight.
      Driver::scrollToEnd(scroll);
      tapLink("下一页");
      drain();
    }
    EXPECT_EQ(shown, posts);

    // A pull loads the page read.
    Driver::pullToRefresh(scroll);
    drain();
    EXPECT_EQ(sent("talkOne").back().param("page"), std::to_string(count));
    // A quick reply to the last post shows on the page, no load between.
    const int loads = web->finishedLoads();
    Driver::scrollToEnd(scroll);
    tapLink("回复#1");
    advance(platform::Keyboard::kAnimationDuration);
    Driver::typeText("终于看到最后一页");
    tapLink("发送");
    drain();
    Driver::scrollToEnd(scroll);
    EXPECT_TRUE(Driver::isShown("终于看到最后一页"));
    EXPECT_EQ(web->finishedLoads(), loads);
    // The starter's posts from their first page.
    tapLink("只看楼主");
    drain();
    EXPECT_EQ(sent("talkOne").back().param("admin"), "admin");
    EXPECT_FALSE(sent("talkOne").back().hasParam("page"));
    nav()->popViewController(false);
    Driver::settle();
    platform::Banner::clearHistory();
  }
}

// A reply sent from any page of a long thread counts there at once, with no
// load between: "回复 n" (keeping its number) and, when the reply opened a
// new page, the page's place; "尾页" then leads to the reply, on the last
// page. A quick reply, or a follow-up as its page comes back.
TEST_F(ThreadPageTest, AReplySentFromAnyPageOfALongThreadCountsThere) {
  struct Case {
    const char* name;
    size_t page;    // of 3
    bool followUp;  // else a quick reply
    size_t pages;   // after the reply
  };
  const Case cases[] = {
      {"a quick reply from page 1 of 3", 1, false, 3},
      {"a quick reply from the last page", 3, false, 3},
      {"a follow-up from page 2 of 3", 2, true, 3},
      {"a quick reply from page 1 of 3 that opens a fourth", 1, false, 4},
  };
  shell::appUserId = 10001;
  // Short replies up to `posts` posts in thread 506: 30 make a page.
  auto fillTo = [&](size_t posts) {
    peer->community()->write([&](testpeers::SampleData& d) {
      for (size_t i = d.postsOf(506).size() + 1; i <= posts; ++i)
        d.addReply(10002, 506, 0, "第" + std::to_string(i) + "楼", clock->wallNow());
    });
  };
  auto replyCount = [&] {
    return peer->community()->read(
        [](const testpeers::SampleData& d) { return "回复 " + std::to_string(d.talk(506)->replyNum); });
  };
  fillTo(75);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.pages == 4) fillTo(90);
    auto page = openThread("506");
    auto web = page->webView;
    auto scroll = web->scrollView();
    for (size_t n = 1; n < c.page; ++n) {
      Driver::scrollToEnd(scroll);
      tapLink("下一页");
      drain();
    }
    ASSERT_TRUE(Driver::isShown("第 " + std::to_string(c.page) + "/3 页"));
    platform::ScreenNumbering numbering;
    const auto first = platform::ScreenReader::read(numbering);
    auto before = first.find(replyCount());
    ASSERT_TRUE(before.element);
    const int number = before.element->number;
    const int loads = web->finishedLoads();

    const std::string text = std::string("来自第") + std::to_string(c.page) + "页的回复";
    if (c.followUp) {
      tapLink("reply_icon");
      advance(platform::kTransitionDuration);
      Driver::typeText(text);
      ASSERT_TRUE(Driver::tapBarButton(liststest::topAs<talk::FollowTalk>(nav())->sendButton));
      drain();
      advance(1.0);
      advance(platform::kTransitionDuration);
    } else {
      Driver::scrollToEnd(scroll);
      tapLink("回复#1");
      advance(platform::Keyboard::kAnimationDuration);
      Driver::typeText(text);
      tapLink("发送");
    }
    drain();
    ASSERT_EQ(nav()->topViewController(), page);
    EXPECT_EQ(postsOf(506).back().second, text);
    EXPECT_EQ(web->finishedLoads(), loads) << "shown with no load";
    Driver::scrollTo(scroll, {0, -scroll->contentInset().top});
    const auto second = platform::ScreenReader::read(numbering);
    auto after = second.find(replyCount());
    ASSERT_TRUE(after.element) << replyCount();
    EXPECT_EQ(after.element->number, number);
    const std::string place = "第 " + std::to_string(c.page) + "/" + std::to_string(c.pages) + " 页";
    EXPECT_TRUE(Driver::isShown(place)) << place;

    if (c.page < c.pages) {
      EXPECT_FALSE(Driver::isShown(text)) << "the reply is on the last page";
      tapLink("尾页");
      drain();
      EXPECT_TRUE(Driver::isShown("第 " + std::to_string(c.pages) + "/" + std::to_string(c.pages) + " 页"));
      Driver::scrollToEnd(scroll);
    }
    EXPECT_TRUE(Driver::isShown(text));
    nav()->popViewController(false);
    Driver::settle();
    platform::Banner::clearHistory();
  }
}

TEST_F(ThreadPageTest, JumpToShowsTheTeaHouseInTheCommunityTab) {
  auto page = openThread("504");
  page->jumpTo();
  EXPECT_EQ(lists::jumpToForum(), "矿工茶馆");
  EXPECT_EQ(tabs->selectedIndex(), 3u);
  EXPECT_EQ(page->navigationController(), std::dynamic_pointer_cast<platform::NavigationController>(tabs->viewControllers()[0]));
}

}  // namespace
}  // namespace talktest
