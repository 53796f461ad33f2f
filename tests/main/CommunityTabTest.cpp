// The community tab and its forum lists against the community peer: one
// list per forum with the first three loading at once, tab titles, jumps,
// the reload view, the send button; paging through a forum in every order
// with the footer's states, stale replies held and released late, failures
// and row taps.
#include <gmock/gmock.h>

#include "main/TalkList.h"
#include "main/communityViewController.h"
#include "main/mainSubCell.h"
#include "platform/ui/Label.h"
#include "shell/pages/AccountPages.h"
#include "tests/main/ListsFixture.h"

namespace liststest {
namespace {

using lists::communityViewController;
using lists::TalkList;
using platform::Analytics;
using platform::Driver;
using testpeers::PeerReply;

// Builds a talkList reply body with rows threads numbered from firstId and titled after their id;
// for example, talkPage(2, 10, 10, 11) gives ids 11 to 20 on page 2, and fewer rows than pageSize
// make a short page.
std::string talkPage(int page, int rows, int pageSize, int firstId) {
  std::string data;
  for (int i = 0; i < rows; ++i)
    data += (i ? "," : "") + std::string("{\"id\":") + std::to_string(firstId + i) + ",\"talkTitle\":\"帖" +
            std::to_string(firstId + i) + "\"}";
  return "{\"page\":" + std::to_string(page) + ",\"pageSize\":" + std::to_string(pageSize) + ",\"data\":[" + data +
         "]}";
}

class CommunityTabTest : public ListsTest {
 protected:
  // Shows the community tab, keeps its navigation controller for later pushes and pops, and
  // returns the page on top.
  std::shared_ptr<communityViewController> open() {
    nav = showTab(shell::kCommunityTab);
    auto page = topAs<communityViewController>(nav);
    EXPECT_TRUE(page);
    return page;
  }
  // The list for the forum at that tab index; at throws on an index past the end.
  std::shared_ptr<TalkList> list(const std::shared_ptr<communityViewController>& page, size_t index) {
    return std::dynamic_pointer_cast<TalkList>(page->scrollPages.at(index));
  }
  std::vector<std::string> forumIdsAsked() {
    std::vector<std::string> out;
    for (const auto& r : sent("talkList")) out.push_back(r.param("forumId"));
    return out;
  }
  // Makes the page appear again (a page pushed over it goes back).
  void reappear() {
    // Pushing and popping without animation, then settling, makes the page run its appear handling
    // again.
    nav->pushViewController(std::make_shared<platform::ViewController>(), false);
    nav->popViewController(false);
    Driver::settle();
  }
  void loadMore(const std::shared_ptr<TalkList>& l) {
    // Scrolling to the top first makes the scroll to the end a real move even when the table
    // already sits at its end.
    Driver::scrollTo(l->tableView, {0, 0});
    Driver::scrollToEnd(l->tableView);
  }
  std::shared_ptr<platform::NavigationController> nav;
};

TEST_F(CommunityTabTest, OneListPerForumTheFirstThreeLoadAtOnceTheOthersWhenFirstShown) {
  platform::ConsoleCapture console;
  auto page = open();
  drain();
  ASSERT_EQ(page->scrollPages.size(), 5u);
  ASSERT_TRUE(page->topScrollView);
  std::vector<std::string> tabTitles;
  for (const auto& tab : page->topScrollView->tabButtons()) tabTitles.push_back(tab->currentTitle());
  EXPECT_THAT(tabTitles, testing::ElementsAre("综合\n讨论", "建筑\n展示", "红石\n科技", "服务器\n推荐", "新手\n求助"));
  EXPECT_EQ(*list(page, 3)->forumName, "服务器推荐");
  // Only the first three forums are asked for at open; the fourth and fifth wait until they are
  // shown.
  EXPECT_THAT(forumIdsAsked(), testing::UnorderedElementsAre("1", "2", "3"));
  EXPECT_EQ(list(page, 0)->data->size(), 2u);
  EXPECT_TRUE(Analytics::shared().events("community").empty());

  // A tab tap loads forum 4's list and logs one community event with its index.
  page->topScrollView->userTapTab(3);
  drain();
  EXPECT_THAT(forumIdsAsked(), testing::UnorderedElementsAre("1", "2", "3", "4"));
  EXPECT_THAT(Analytics::shared().events("community"),
              testing::ElementsAre(Analytics::Attributes{{"type", "forum"}, {"index", "3"}}));
  // Going back to tabs already loaded asks for nothing, yet each tap still logs an event, three in
  // all so far.
  page->topScrollView->userTapTab(1);
  page->topScrollView->userTapTab(3);
  drain();
  EXPECT_EQ(sent("talkList").size(), 4u) << "a loaded list is not loaded again";

  // Swiping the page area four page widths of 320 selects index 4 and loads forum 5 without
  // logging an event.
  Driver::scrollTo(page->topScrollView->pageArea(), {4 * 320.0, 0});
  drain();
  EXPECT_EQ(page->topScrollView->selectedIndex(), 4u);
  EXPECT_THAT(forumIdsAsked(), testing::UnorderedElementsAre("1", "2", "3", "4", "5"));
  EXPECT_EQ(Analytics::shared().events("community").size(), 3u) << "a swipe logs no event";
  EXPECT_TRUE(console.contains("scrollViewDidEndDecelerating 4"));
  // Every load so far is a first page ordered by lastChangeTime.
  for (const auto& r : sent("talkList")) {
    EXPECT_EQ(r.method, "GET");
    EXPECT_EQ(r.param("page"), "1");
    EXPECT_EQ(r.param("type"), "lastChangeTime");
  }
}

TEST_F(CommunityTabTest, TabTitlesBreakAfterTheFirstHalfOfTheCharacters) {
  struct Case {
    std::string name, title;
  };
  // The first half, rounded up, goes before the break: five characters split 3 and 2, one
  // character leaves the second line empty, and an emoji with its skin-tone modifier counts as one
  // character, so three characters split 2 and 1.
  const std::vector<Case> cases{{"矿工茶馆", "矿工\n茶馆"},   {"一二三四五", "一二三\n四五"}, {"甲", "甲\n"},
                                {"", "\n"},                   {"ab", "a\nb"},                 {"👍🏽好看", "👍🏽好\n看"}};
  for (const auto& c : cases) EXPECT_EQ(lists::forumTabTitle(c.name), c.title) << c.name;
}

TEST_F(CommunityTabTest, AJumpMatchesTheFirstForumByNameOrIdElseTheFirstForum) {
  auto forums = *platform::JsonValue::parse(
      R"([{"id":7,"name":"综合"},{"id":"8","name":"红石"},{"id":9,"name":"8"},{"id":10,"name":"红石"}])");
  const std::vector<platform::JsonValue> list = *forums.array();
  struct Case {
    std::string wanted;
    size_t index;
  };
  // The first forum whose name or id matches wins: "红石" picks index 1 over 3, "8" picks index 1 by
  // its text id before index 2 named "8", "9" matches a numeric id, and no match or an empty name
  // gives 0.
  const std::vector<Case> cases{{"红石", 1}, {"7", 0}, {"8", 1}, {"9", 2}, {"矿工茶馆", 0}, {"", 0}};
  for (const auto& c : cases) EXPECT_EQ(lists::forumIndexFor(list, c.wanted), c.index) << c.wanted;
}

TEST_F(CommunityTabTest, AJumpAsksForTheForumWhenThePageAppearsAfterTheListArrived) {
  // The first forum list fails, so the page comes up with the reload view and no tabs.
  peer->scriptOnce("forumList", PeerReply::failure("busy"));
  lists::jumpToForum() = "红石科技";
  auto page = open();
  drain();
  // An appearance with no forum list yet cannot resolve the jump.
  reappear();
  EXPECT_EQ(lists::jumpToForum(), "红石科技") << "kept until the forum list is there";
  Driver::tap(page->reloadView);
  drain();
  EXPECT_EQ(lists::jumpToForum(), "红石科技") << "building the tabs does not jump";
  // Once the tabs exist, the next appearance resolves the name to index 2, clears the request and
  // logs it as a forum tap.
  reappear();
  EXPECT_EQ(page->topScrollView->selectedIndex(), 2u);
  EXPECT_EQ(lists::jumpToForum(), "");
  EXPECT_THAT(Analytics::shared().events("community"),
              testing::ElementsAre(Analytics::Attributes{{"type", "forum"}, {"index", "2"}}));

  // A forum id works too: "4" selects index 3; an unknown name falls back to index 0 and is still
  // cleared.
  lists::jumpToForum() = "4";
  reappear();
  EXPECT_EQ(page->topScrollView->selectedIndex(), 3u);
  lists::jumpToForum() = "矿工茶馆";
  reappear();
  EXPECT_EQ(page->topScrollView->selectedIndex(), 0u);
  EXPECT_EQ(lists::jumpToForum(), "");
  reappear();
  EXPECT_EQ(Analytics::shared().events("community").size(), 3u) << "no jump asked, nothing logged";
}

TEST_F(CommunityTabTest, AFailedForumListShowsTheReloadViewAndATapAsksAgain) {
  struct Case {
    std::string name;
    PeerReply reply;
    bool banner;
  };
  const std::vector<Case> cases{{"refused", PeerReply::failure("busy"), false},
                                {"empty body", PeerReply::empty(), false},
                                {"HTTP 500", PeerReply::httpStatus(500), true},
                                {"dropped", PeerReply::dropConnection(), true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    platform::Banner::clearHistory();
    // The cached forum list is cleared so each case opens as if for the first time.
    lists::forumListData().reset();
    peer->scriptOnce("forumList", c.reply);
    auto page = open();
    drain();
    EXPECT_TRUE(platform::ProgressHud::visibleHuds().empty());
    ASSERT_TRUE(page->reloadView);
    EXPECT_TRUE(Driver::isShown("囧～没数据,点击刷新试试"));
    EXPECT_FALSE(lists::forumListData());
    // Only a 500 status and a dropped connection show the error banner; a refusal and an empty
    // body fail without one.
    if (c.banner) {
      ASSERT_EQ(platform::Banner::history().size(), 1u);
      EXPECT_EQ(platform::Banner::history()[0], (platform::BannerRecord{"出错啦~!", "数据加载失败", 2}));
    } else {
      EXPECT_TRUE(platform::Banner::history().empty());
    }
    // The retry's reply is held at the peer, so the overlay is seen while the
    // request is out rather than racing the reply.
    peer->holdNext("forumList");
    ASSERT_TRUE(Driver::tap(page->reloadView));
    ASSERT_TRUE(peer->waitForHeld(1));
    loop->runUntilIdle();
    EXPECT_EQ(platform::ProgressHud::visibleHuds().size(), 1u);
    peer->release("forumList");
    drain();
    EXPECT_FALSE(Driver::isShown("囧～没数据,点击刷新试试"));
    ASSERT_TRUE(lists::forumListData());
    EXPECT_EQ(page->scrollPages.size(), 5u);
  }
}

TEST_F(CommunityTabTest, TheSendButtonOpensTheLoginPageOrTheNewThreadPage) {
  auto page = open();
  drain();
  page->rightButton->sendActions(platform::kTouchUpInside);
  advance(1);
  EXPECT_TRUE(topAs<shell::NewLogin>(nav));
  nav->popViewController(false);
  // Setting a user id is what makes the next tap open the new-thread page instead of the login
  // page; both taps log sendTalk.
  shell::appUserId = 10001;
  page->rightButton->sendActions(platform::kTouchUpInside);
  advance(1);
  EXPECT_TRUE(topAs<shell::SendTalk>(nav));
  EXPECT_THAT(Analytics::shared().events("community"),
              testing::ElementsAre(Analytics::Attributes{{"type", "sendTalk"}},
                                   Analytics::Attributes{{"type", "sendTalk"}}));
}

TEST_F(CommunityTabTest, AForumPagesThroughEveryOrderWithTheFooterStates) {
  // With ten rows a page the counts follow: newest first gives 10, 20, then 27; featured gives 10,
  // then 13; pinned gives 1, then a next page that adds nothing.
  useCommunity(communityWith(25, 0));  // forum 1: 27 threads, 13 featured, 1 pinned
  auto page = open();
  drain();
  auto forum = list(page, 0);
  auto footer = forum->tableView->loadMoreFooter();
  struct Order {
    int segment;
    std::string type;
    std::vector<size_t> counts;  // rows after the first page and each next page
  };
  const std::vector<Order> orders{{0, "lastChangeTime", {10, 20, 27}}, {1, "isJing", {10, 13}}, {2, "isDing", {1, 1}}};
  for (const auto& o : orders) {
    SCOPED_TRACE(o.type);
    // Segment 0 is already selected at open, so only the other orders are tapped.
    if (o.segment != 0) {
      forum->segmentedControl->userSelectSegment(o.segment);
      drain();
      EXPECT_EQ(Analytics::shared().events("talkList").back(), (Analytics::Attributes{{"type", o.type}}));
    }
    peer->clearLog();
    for (size_t i = 0; i < o.counts.size(); ++i) {
      ASSERT_EQ(forum->data->size(), o.counts[i]);
      EXPECT_EQ(forum->currentPage, static_cast<int64_t>(i + 1));
      const bool last = i + 1 == o.counts.size();
      // Once shown, the footer stays; a short page stops it.
      EXPECT_FALSE(footer->isHidden());
      // NoMoreData appears only after a next page comes back short; a first page of one pinned row
      // does not set it.
      EXPECT_EQ(footer->state() == platform::LoadMoreFooter::State::NoMoreData, last);
      if (!last) {
        loadMore(forum);
        drain();
      }
    }
    loadMore(forum);
    drain();
    auto asked = sent("talkList");
    ASSERT_EQ(asked.size(), o.counts.size() - 1) << "no load once there is no more data";
    // The requests sent ask for pages 2, 3 and so on, in the selected order, for forum 1.
    for (size_t i = 0; i < asked.size(); ++i) {
      EXPECT_EQ(asked[i].param("page"), std::to_string(i + 2));
      EXPECT_EQ(asked[i].param("type"), o.type);
      EXPECT_EQ(asked[i].param("forumId"), "1");
    }
  }
}

TEST_F(CommunityTabTest, ASegmentTapAsksTwiceWhenTheHeaderIsIdleAndResetsNoMoreData) {
  useCommunity(communityWith(15, 0));  // forum 1: 17 threads
  auto page = open();
  drain();
  auto forum = list(page, 0);
  // The second load brings the short page that sets NoMoreData.
  loadMore(forum);
  drain();
  ASSERT_EQ(forum->tableView->loadMoreFooter()->state(), platform::LoadMoreFooter::State::NoMoreData);
  peer->clearLog();
  // Changing the order while the header is idle sends two isJing requests and clears NoMoreData so
  // the new order can page again.
  forum->segmentedControl->userSelectSegment(1);
  drain();
  auto asked = sent("talkList");
  ASSERT_EQ(asked.size(), 2u);
  for (const auto& r : asked) EXPECT_EQ(r.param("type"), "isJing");
  EXPECT_NE(forum->tableView->loadMoreFooter()->state(), platform::LoadMoreFooter::State::NoMoreData);
}

TEST_F(CommunityTabTest, RepliesHeldBackAndReleasedAfterAResetAreDropped) {
  auto page = open();
  drain();
  auto forum = list(page, 0);
  // A full first page, so that the footer shows.
  peer->scriptOnce("talkList", PeerReply::ok(talkPage(1, 10, 10, 1)));
  Driver::pullToRefresh(forum->tableView);
  drain();
  ASSERT_EQ(forum->data->size(), 10u);

  // A next page held back; the user picks another order meanwhile.
  peer->scriptOnce("talkList", PeerReply::ok(talkPage(2, 10, 10, 11)).held());
  loadMore(forum);
  ASSERT_TRUE(peer->waitForHeld(1));
  // Two replies are scripted because the segment tap asks twice.
  peer->scriptOnce("talkList", PeerReply::ok(talkPage(1, 10, 10, 101)));
  peer->scriptOnce("talkList", PeerReply::ok(talkPage(1, 10, 10, 101)));
  forum->segmentedControl->userSelectSegment(1);
  // The held page 2 is released only after the new order's first page shows; it must then be
  // dropped: ten rows, page 1, no footer spinner.
  waitUntil([&] { return forum->data->front().text("id") == "101"; });
  peer->release("talkList");
  drain();
  EXPECT_EQ(forum->data->size(), 10u);
  EXPECT_EQ(forum->currentPage, 1);
  EXPECT_FALSE(forum->tableView->loadMoreFooter()->isRefreshing());

  // An old first page held back behind a newer pull.
  peer->scriptOnce("talkList", PeerReply::ok(talkPage(1, 3, 10, 201)).held());
  Driver::pullToRefresh(forum->tableView);
  ASSERT_TRUE(peer->waitForHeld(1));
  // Ending the header's refresh lets a second pull start while the first is still held.
  forum->tableView->refreshHeader()->endRefreshing();
  peer->scriptOnce("talkList", PeerReply::ok(talkPage(1, 10, 10, 301)));
  Driver::pullToRefresh(forum->tableView);
  waitUntil([&] { return forum->data->front().text("id") == "301"; });
  peer->release("talkList");
  drain();
  // The stale three-row page arrives last yet leaves the newer ten rows in place.
  EXPECT_EQ(forum->data->front().text("id"), "301");
  EXPECT_EQ(forum->data->size(), 10u);
}

TEST_F(CommunityTabTest, FirstPageFailuresAndRepliesWithoutRows) {
  auto page = open();
  drain();
  auto forum = list(page, 0);
  ASSERT_EQ(forum->data->size(), 2u);
  {
    platform::ConsoleCapture console;
    // A 500 logs an error, shows one banner and keeps the two rows already shown.
    peer->scriptOnce("talkList", PeerReply::httpStatus(500));
    Driver::pullToRefresh(forum->tableView);
    drain();
    EXPECT_TRUE(console.contains("Error: "));
    ASSERT_EQ(platform::Banner::history().size(), 1u);
    EXPECT_EQ(platform::Banner::history()[0].subtitle, "数据加载失败");
    EXPECT_EQ(forum->data->size(), 2u);
    EXPECT_FALSE(forum->tableView->refreshHeader()->isRefreshing());
  }
  // A refused request also keeps the rows but adds no banner.
  peer->scriptOnce("talkList", PeerReply::failure("busy"));
  Driver::pullToRefresh(forum->tableView);
  drain();
  EXPECT_EQ(forum->data->size(), 2u);
  EXPECT_EQ(platform::Banner::history().size(), 1u);

  peer->scriptOnce("talkList", PeerReply::ok(R"({"page":1,"pageSize":10,"data":[]})"));
  Driver::pullToRefresh(forum->tableView);
  drain();
  // An empty data array shows no rows and no background; a reply without data clears the list and
  // shows the background view.
  EXPECT_EQ(forum->tableView->numberOfRows(0), 0);
  EXPECT_FALSE(forum->tableView->backgroundView()) << "an empty array is rows, not a missing list";
  peer->scriptOnce("talkList", PeerReply::ok(R"({"page":1,"pageSize":10})"));
  Driver::pullToRefresh(forum->tableView);
  drain();
  EXPECT_FALSE(forum->data);
  EXPECT_TRUE(forum->tableView->backgroundView());
}

TEST_F(CommunityTabTest, AnUnmarkedListLoadsOnItsFirstShowingEvenAfterAFailure) {
  // Every talkList reply fails, so the three loads at open fail too.
  peer->script("talkList", PeerReply::httpStatus(500));
  auto page = open();
  drain();
  EXPECT_EQ(sent("talkList").size(), 3u);
  // The lists loaded at open are not asked for again on a tap, despite their failed loads.
  page->topScrollView->userTapTab(0);
  drain();
  EXPECT_EQ(sent("talkList").size(), 3u) << "a marked list waits for a pull";
  // Forum 5's list is asked for on each showing while its loads fail.
  page->topScrollView->userTapTab(4);
  drain();
  page->topScrollView->userTapTab(4);
  drain();
  EXPECT_EQ(sent("talkList").size(), 5u) << "a failed first load leaves the list unmarked";
  // Once the scripts are cleared, one more showing loads it and the next asks nothing, so the
  // count stops at 6.
  peer->clearScripts();
  page->topScrollView->userTapTab(4);
  drain();
  page->topScrollView->userTapTab(4);
  drain();
  EXPECT_EQ(sent("talkList").size(), 6u);
}

TEST_F(CommunityTabTest, ATappedRowOpensItsThreadWithTheIdAsANumber) {
  auto page = open();
  drain();
  auto forum = list(page, 0);
  struct Case {
    std::string id, opened;
  };
  // A numeric id and a quoted one both open 1234; text that is not a number opens 0.
  const std::vector<Case> cases{{"1234", "1234"}, {"\"1234\"", "1234"}, {"\"abc\"", "0"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.id);
    peer->scriptOnce("talkList", PeerReply::ok(R"({"page":1,"pageSize":10,"data":[{"id":)" + c.id + "}]}"));
    Driver::pullToRefresh(forum->tableView);
    drain();
    Driver::tapRow(forum->tableView, {0, 0});
    advance(1);
    auto thread = topAs<shell::TalkDetail>(nav);
    ASSERT_TRUE(thread);
    EXPECT_EQ(thread->talkId, c.opened);
    nav->popViewController(false);
    Driver::settle();
  }
}

}  // namespace
}  // namespace liststest
