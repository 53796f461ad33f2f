// The backpack against the community peer: both lists load for the
// logged-in user, the switch, the bars; the collected threads (paging,
// removal by swipe with every outcome, rows moved while a removal is out,
// opening a thread); the followed users (tiles, the friend directory,
// failures, opening a user's page).
#include <gmock/gmock.h>

#include "otherzone/otherViewController.h"
#include "platform/core/Console.h"
#include "platform/ui/TabBarController.h"
#include "testpeers/community/SampleCommunity.h"
#include "tests/backpacker/BackpackFixture.h"

namespace backpacktest {
namespace {

using platform::Analytics;
using testing::ElementsAre;
using Param = std::pair<std::string, std::string>;

// Helpers shared by the page tests. Each one reaches the page through its members (`favorite`,
// `friends`) or the sample community through the peer, so a test can change the service's data
// between the app's requests.
class BackpackPageTest : public BackpackTest {
 protected:
  // The collected-threads table. Every scroll, swipe, pull and row tap in these tests goes through
  // it, and its footer and background tell whether more pages remain and whether the list is
  // empty.
  std::shared_ptr<platform::TableView> threads(const std::shared_ptr<backpacker::backpackerViewController>& page) {
    return page->favorite->tableView;
  }
  // Changes what the service holds without going through the app. A later request sees the change,
  // so tests use it to make a removal be refused and to put a removed thread back between cases.
  void collect(int64_t user, int64_t talk, bool on) {
    peer->community()->write([&](testpeers::SampleData& d) {
      if (on)
        d.collects.insert({user, talk});
      else
        d.collects.erase({user, talk});
    });
  }
  // Names in the grid's item order, section 0 only. An item whose cell is not a `CollectionCell`
  // is skipped, so a shorter result can also mean such a cell.
  std::vector<std::string> tileNames(const std::shared_ptr<backpacker::backpackerViewController>& page) {
    std::vector<std::string> out;
    auto grid = page->friends->collectionView();
    for (int i = 0; i < grid->numberOfItems(0); ++i)
      if (auto tile = std::dynamic_pointer_cast<backpacker::CollectionCell>(grid->cellForItem({0, i})))
        out.push_back(tile->nickname.lock()->text());
    return out;
  }
  // Threads 1000 to 1020 collected by 10001 besides the sample's four: 25
  // in all, listed 502, 503, 505, 506, 1000, ..., 1020 (10 a page).
  void collectTwentyOneMore() {
    // Ids 1000 to 1020 are 21 threads. The `d.talk(id)` check lets this run again on the same
    // peer, as the removal test does once per case, without adding a thread twice.
    for (int64_t id = 1000; id < 1021; ++id) {
      peer->community()->write([&](testpeers::SampleData& d) {
        if (d.talk(id)) return;
        testpeers::SampleTalk t;
        t.id = id;
        t.forumId = 1;
        t.userId = 10002;
        t.talkTitle = "收藏" + std::to_string(id);
        t.replyTime = "2025-12-01 10:00:00.000";
        d.talks.push_back(t);
      });
      collect(10001, id, true);
    }
  }
  // Scrolls to the end of the collected threads and waits for the reply.
  void loadMore(const std::shared_ptr<backpacker::backpackerViewController>& page) {
    // Scrolling to the end is what makes the footer ask for the next page. `drain` waits until
    // that reply has been handled.
    Driver::scrollToEnd(threads(page));
    drain();
  }
  // The ids the service lists for 10001 now, in its order.
  std::vector<std::string> collectedAtService() {
    // Reads the sample's `collects` in that container's own order. The removal test compares the
    // page's rows against this list, so a match means the rows came in the service's order too.
    std::vector<std::string> out;
    peer->community()->read([&](const testpeers::SampleData& d) {
      for (const auto& [user, talk] : d.collects)
        if (user == 10001) out.push_back(std::to_string(talk));
      return 0;
    });
    return out;
  }
  // Swipes the row of thread `id` away.
  void swipeAway(const std::shared_ptr<backpacker::backpackerViewController>& page, const std::string& id) {
    // The row is looked up by id when the swipe is made, not by a fixed index, so a swipe made
    // after rows moved still takes the intended thread.
    const auto& rows = page->favorite->datasource();
    for (size_t i = 0; i < rows.size(); ++i)
      if (rows[i].text("id") == id) {
        // An ASSERT or FAIL here ends only this helper, not the test. A caller's later checks
        // still run and will fail as well.
        ASSERT_TRUE(Driver::swipeToDelete(threads(page), {0, static_cast<int>(i)}));
        return;
      }
    FAIL() << "no row " << id;
  }
};

// The page is opened for 10004 while 10001 is logged in. The requests below carry id 10001, which
// shows that both lists load for the logged-in user, not for the id given.
TEST_F(BackpackPageTest, OpeningLoadsBothListsOfTheLoggedInUserAndShowsTheCollectedThreads) {
  shell::appUserId = 10001;
  // Both replies are held, so `waitForHeld(2)` can only pass if both requests went out before
  // either was answered. `wait` is false because `openBackpack` could not drain while the replies
  // are held.
  peer->holdNext("attentionUser");
  peer->holdNext("collectTalk");
  auto page = openBackpack(10004, false);
  ASSERT_TRUE(peer->waitForHeld(2)) << "both lists ask at once";
  // The followed users' view joined first, so its first load went first.
  auto subviews = page->view()->subviews();
  // Subview order is segmented control, then friends, then favorite. The list added last lies on
  // top, which is the one shown at first.
  ASSERT_EQ(subviews.size(), 3u);
  EXPECT_EQ(subviews[0], page->segmentedControl);
  EXPECT_EQ(subviews[1], page->friends->view());
  EXPECT_EQ(subviews[2], page->favorite->view());
  // While the replies are held, each list shows its own loading hud.
  EXPECT_TRUE(page->friends->hud->isShown());
  EXPECT_EQ(page->favorite->hud->labelText, "正在加载");
  EXPECT_THAT(params(sent("attentionUser")[0]),
              ElementsAre(Param{"act", "attentionUser"}, Param{"id", "10001"}, Param{"page", "1"}));
  EXPECT_THAT(params(sent("collectTalk")[0]),
              ElementsAre(Param{"act", "collectTalk"}, Param{"id", "10001"}, Param{"page", "1"}));
  EXPECT_EQ(sent("collectTalk")[0].method, "GET");
  peer->release();
  drain();
  // `advance(1)` gives the huds time to go once both replies are in. Without it `hudCount` could
  // still count them.
  advance(1);
  EXPECT_EQ(hudCount(), 0u);

  EXPECT_EQ(page->navigationItem().title, "背包");
  EXPECT_EQ(page->segmentedControl->selectedSegmentIndex(), 0);
  // The segmented control sits at y 64 and is 35 high, so the lists start at 64 + 35 = 99. They
  // run 381 high, down to 99 + 381 = 480.
  EXPECT_EQ(page->segmentedControl->frame(), platform::Rect(0, 64, 320, 35));
  const platform::Rect content(0, 99, 320, 381);
  EXPECT_EQ(page->favorite->view()->frame(), content);
  EXPECT_EQ(page->friends->view()->frame(), content);
  EXPECT_FALSE(page->favorite->view()->isHidden());
  EXPECT_TRUE(page->friends->view()->isHidden());
  EXPECT_EQ(threads(page)->frame(), platform::Rect(0, 0, 320, 381)) << "the table starts at the list's top";
  EXPECT_THAT(ids(page->favorite->datasource()), ElementsAre("502", "503", "505", "506"));
  EXPECT_TRUE(Driver::isShown("耗时三个月，还原了一座江南水乡古镇"));
  EXPECT_EQ(threads(page)->rectForRow({0, 1}).height(), 80);
  // The tab bar is hidden while the backpack is pushed. The switch test checks that it comes back
  // after Back.
  EXPECT_TRUE(tabs->tabBar()->isHidden());
  EXPECT_EQ(nav->navigationBar()->overlayColor()->toHex(), "#43D152");
  EXPECT_THAT(Analytics::shared().pageViews(), testing::Contains("begin:backpackerView"));
}

TEST_F(BackpackPageTest, TheSwitchShowsTheOtherListWithoutReloadingAndTheTabBarReturnsAfterwards) {
  auto page = openBackpack();
  // Counts both lists' requests after opening. Switching must not add to this total.
  const size_t asked = sent("attentionUser").size() + sent("collectTalk").size();
  ASSERT_TRUE(Driver::tapText("砖友"));
  EXPECT_FALSE(page->friends->view()->isHidden());
  EXPECT_TRUE(page->favorite->view()->isHidden());
  // The chosen list is brought to the front of the page's subviews, as well as unhidden.
  EXPECT_EQ(page->view()->subviews().back(), page->friends->view());
  EXPECT_THAT(tileNames(page), ElementsAre("红石工程师", "苦力怕克星", "像素画家"));
  EXPECT_TRUE(Driver::isShown("上海"));
  ASSERT_TRUE(Driver::tapText("帖子"));
  EXPECT_FALSE(page->favorite->view()->isHidden());
  EXPECT_TRUE(page->friends->view()->isHidden());
  EXPECT_EQ(page->view()->subviews().back(), page->favorite->view());
  Driver::settle();
  EXPECT_EQ(sent("attentionUser").size() + sent("collectTalk").size(), asked) << "a switch loads nothing";
  std::vector<std::string> types;
  // One `MyBag` event per tap, in tap order, each with the list chosen as its `Type`.
  for (const auto& e : Analytics::shared().events("MyBag")) types.push_back(e.at("Type"));
  EXPECT_THAT(types, ElementsAre("friends", "favorite"));

  Driver::tapBack(nav);
  advance(platform::kTransitionDuration);
  EXPECT_FALSE(tabs->tabBar()->isHidden());
}

// With 25 threads at 10 a page, pages 1, 2 and 3 bring 10, 10 and 5. The footer hides once all 25
// are held.
TEST_F(BackpackPageTest, CollectedThreadsComePageByPageAndRemovingFromAFullListKeepsTheFooterHidden) {
  collectTwentyOneMore();
  auto page = openBackpack();
  auto footer = threads(page)->loadMoreFooter();
  EXPECT_EQ(page->favorite->datasource().size(), 10u);
  EXPECT_FALSE(footer->isHidden()) << "10 of 25";
  for (const char* asked : {"2", "3"}) {
    loadMore(page);
    EXPECT_EQ(sent("collectTalk").back().param("page"), asked);
  }
  EXPECT_EQ(page->favorite->datasource().size(), 25u);
  EXPECT_TRUE(footer->isHidden()) << "all 25 held";
  EXPECT_EQ(page->favorite->datasource().back().text("id"), "1020");

  // Removing 1020 takes `allCount` from 25 to 24. The 24 rows held then equal the count, so the
  // footer stays hidden and asks for nothing.
  swipeAway(page, "1020");
  drain();
  EXPECT_EQ(page->favorite->datasource().size(), 24u);
  EXPECT_EQ(page->favorite->page()->allCount, 24) << "the service holds one less";
  EXPECT_TRUE(footer->isHidden()) << "every thread left is listed";
}

// After a removal the service's pages start one row earlier: paging on
// with the old page number would skip a thread and never end.
TEST_F(BackpackPageTest, AfterARemovalLoadMoreListsEveryThreadLeftOnceAndThenHidesTheFooter) {
  struct Case {
    const char* name;
    int pagesBefore;              // pages loaded before the removal
    const char* removed;          // the thread swiped away
    std::vector<std::string> asked;  // the pages load-more asks for after it
  };
  // In "two pages", 19 rows are held after the removal. Page 2 of the 24 left is rows 10 to 19,
  // and row 19 is thread 1016, the only new one. Page 3 then brings 1017 to 1020. In "first page",
  // 9 rows are held, so page 1 is asked again for its last row (thread 1006), then pages 2 and 3.
  const std::vector<Case> cases = {
      // 20 held, 19 after: the next page is 2 again, for thread 1016.
      {"two pages", 2, "1003", {"2", "3"}},
      // A full first page less one is still not the end of the list.
      {"first page", 1, "505", {"1", "2", "3"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh page each case, over the same 25 threads. The previous case put its removed thread
    // back at its end.
    collectTwentyOneMore();
    auto page = openBackpack();
    auto footer = threads(page)->loadMoreFooter();
    // Page 1 comes with the opening, so only `pagesBefore - 1` more are loaded.
    for (int i = 1; i < c.pagesBefore; ++i) loadMore(page);
    ASSERT_EQ(page->favorite->datasource().size(), static_cast<size_t>(10 * c.pagesBefore));
    swipeAway(page, c.removed);
    drain();
    EXPECT_FALSE(footer->isHidden()) << "threads beyond those listed remain";

    const size_t before = sent("collectTalk").size();
    for (const auto& asked : c.asked) {
      EXPECT_FALSE(footer->isHidden()) << "more remain before page " << asked;
      loadMore(page);
      EXPECT_EQ(sent("collectTalk").back().param("page"), asked);
    }
    EXPECT_EQ(sent("collectTalk").size(), before + c.asked.size());
    EXPECT_EQ(ids(page->favorite->datasource()), collectedAtService()) << "all 24 left, each once, in order";
    EXPECT_EQ(page->favorite->datasource().size(), 24u);
    EXPECT_TRUE(footer->isHidden()) << "the service has no more";
    // This asks again with the footer hidden. The request count must not change.
    loadMore(page);
    EXPECT_EQ(sent("collectTalk").size(), before + c.asked.size()) << "a hidden footer asks for nothing";

    // Pops the page and collects the removed thread again, so the next case starts from 25.
    Driver::tapBack(nav);
    advance(platform::kTransitionDuration);
    collect(10001, std::stoll(c.removed), true);
  }
}

// Sample rows are 502, 503, 505 and 506. 505 is at index 2 when swiped and at index 1 by the time
// its answer comes, after 502's removal was answered first.
TEST_F(BackpackPageTest, ARemovalTakesItsOwnThreadWhateverMovedTheRowsMeanwhile) {
  auto page = openBackpack();
  // A removal held while a second one is answered: the rows move up.
  peer->holdNext("cancleCollect");
  swipeAway(page, "505");
  ASSERT_TRUE(peer->waitForHeld(1));
  EXPECT_THAT(ids(page->favorite->datasource()), ElementsAre("502", "503", "505", "506")) << "kept until answered";
  swipeAway(page, "502");
  waitUntil([&] { return page->favorite->datasource().size() == 3; });
  peer->release();
  drain();
  // Only 505 and 502 went: the held answer took its own thread, not whatever row then stood at its
  // old index.
  EXPECT_THAT(ids(page->favorite->datasource()), ElementsAre("503", "506"));
  EXPECT_THAT(params(sent("cancleCollect")[0]),
              ElementsAre(Param{"act", "cancleCollect"}, Param{"userId", "10001"}, Param{"talkId", "505"}));
  EXPECT_EQ(sent("cancleCollect")[0].method, "POST");

  // A removal held while a refresh puts the rows in another order; then one
  // whose thread a refresh has already taken away.
  peer->holdNext("cancleCollect");
  swipeAway(page, "506");
  ASSERT_TRUE(peer->waitForHeld(1));
  // The scripted refresh puts 506 first and adds 501, so the held removal of 506 must find its row
  // at a new index.
  peer->scriptOnce("collectTalk", pageReply(R"("page":1,"pageSize":10,"allCount":3)",
                                            talkRows({{"506", "甲"}, {"501", "乙"}, {"503", "丙"}})));
  Driver::pullToRefresh(threads(page));
  waitUntil([&] { return page->favorite->datasource().size() == 3; });
  peer->release();
  drain();
  EXPECT_THAT(ids(page->favorite->datasource()), ElementsAre("501", "503"));

  // 501 is taken off at the service, so the refresh below cannot list it again.
  collect(10001, 501, false);
  peer->holdNext("cancleCollect");
  swipeAway(page, "503");
  ASSERT_TRUE(peer->waitForHeld(1));
  Driver::pullToRefresh(threads(page));
  // The refresh comes back empty while the removal of 503 is still held, so that row is already
  // gone when the answer arrives.
  waitUntil([&] { return page->favorite->datasource().size() == 0; });
  peer->release();
  drain();
  // The late answer removes nothing and shows no banner.
  EXPECT_TRUE(page->favorite->datasource().empty()) << "nothing else goes";
  EXPECT_EQ(backgroundImage(threads(page)), "load_empty");
  EXPECT_TRUE(platform::Banner::history().empty());
}

TEST_F(BackpackPageTest, ARefusedOrFailedRemovalKeepsTheRowAndTheLastRemovalLeavesTheEmptyBackground) {
  auto page = openBackpack();
  // The service no longer has 503, so it refuses the removal. The row stays and a banner carries
  // the service's message.
  collect(10001, 503, false);  // no longer collected at the service
  swipeAway(page, "503");
  drain();
  EXPECT_EQ(page->favorite->datasource().size(), 4u);
  ASSERT_FALSE(platform::Banner::history().empty());
  EXPECT_EQ(platform::Banner::history().back(), (platform::BannerRecord{"出错啦~!", "还没有收藏", 2}));

  platform::Banner::clearHistory();
  platform::ConsoleCapture console;
  // An HTTP 500 on the removal also keeps the row, but it only writes an error line to the
  // console.
  peer->scriptOnce("cancleCollect", PeerReply::httpStatus(500));
  swipeAway(page, "502");
  drain();
  EXPECT_EQ(page->favorite->datasource().size(), 4u);
  EXPECT_TRUE(console.contains("Error: "));
  EXPECT_TRUE(platform::Banner::history().empty()) << "a failure only logs";

  for (const char* id : {"502", "505", "506"}) {
    swipeAway(page, id);
    drain();
  }
  EXPECT_THAT(ids(page->favorite->datasource()), ElementsAre("503"));
  // 503 is collected again so that its removal now succeeds, leaving no rows and the table's empty
  // background.
  collect(10001, 503, true);
  swipeAway(page, "503");
  drain();
  EXPECT_EQ(threads(page)->numberOfRows(0), 0);
  EXPECT_EQ(backgroundImage(threads(page)), "load_empty");
}

TEST_F(BackpackPageTest, ATappedRowOpensItsThreadOnTheCurrentTabsNavigation) {
  auto page = openBackpack();
  // Row 1 is thread 503, from the rows 502, 503, 505 and 506.
  Driver::tapRow(threads(page), {0, 1});
  advance(platform::kTransitionDuration);
  auto thread = liststest::topAs<shell::TalkDetail>(nav);
  ASSERT_TRUE(thread);
  EXPECT_EQ(thread->talkId, "503");
}

TEST_F(BackpackPageTest, FailedListLoadsTellTheUserAndKeepWhatWasShown) {
  // Each list's first load fails once. Each failure shows its own banner, so two in all.
  peer->scriptOnce("collectTalk", PeerReply::httpStatus(500));
  peer->scriptOnce("attentionUser", PeerReply::httpStatus(500));
  auto page = openBackpack(10001, false);
  drain();
  advance(1);
  EXPECT_EQ(hudCount(), 0u);
  EXPECT_EQ(platform::Banner::history().size(), 2u);
  for (const auto& b : platform::Banner::history()) EXPECT_EQ(b, (platform::BannerRecord{"出错啦~!", "数据加载失败", 2}));
  // Both lists still count as first loads after failing.
  EXPECT_TRUE(page->favorite->isFirstLoad());
  EXPECT_TRUE(page->friends->isFirstLoad);
  // The friend directory reloads through `attentionUser` too, so a single request shows that a
  // failed load did not reload it.
  EXPECT_EQ(sent("attentionUser").size(), 1u) << "no friend directory reload";
}

TEST_F(BackpackPageTest, FollowedUsersReloadTheFriendDirectoryOnlyAfterShownReplies) {
  auto page = openBackpack();
  auto directory = shell::FriendList::imUserInfoList();
  // The directory holds the three sample follows, with ids given a "u" prefix and names taken from
  // the replies.
  ASSERT_EQ(directory.size(), 3u);
  EXPECT_EQ(directory[0].userId(), "u10002");
  EXPECT_EQ(directory[0].name(), "红石工程师");
  ASSERT_TRUE(Driver::tapText("砖友"));
  auto grid = page->friends->collectionView();
  auto tile = std::dynamic_pointer_cast<backpacker::CollectionCell>(grid->cellForItem({0, 0}));
  ASSERT_TRUE(tile);
  EXPECT_EQ(tile->roundProgressView.lock()->percent(), 80);
  EXPECT_EQ(tile->locationCity.lock()->currentTitle(), "上海");
  EXPECT_EQ(tile->backgroundColor()->toHex(), "#EDF1F2");

  struct Case {
    const char* name;
    PeerReply reply;
    size_t tiles;
    bool reloadsDirectory;
    const char* banner;
  };
  // Only an ok reply with a data array replaces the tiles (here with none) and reloads the
  // directory, which is one more `attentionUser`. The other replies keep the three tiles, and of
  // them only the HTTP failure shows a banner.
  const std::vector<Case> cases{
      {"not ok", PeerReply::failure("出错了"), 3, false, nullptr},
      {"ok without a data array", PeerReply::ok(R"({"data":"x"})"), 3, false, nullptr},
      {"a failure", PeerReply::httpStatus(502), 3, false, "数据加载失败"},
      {"ok with no users", pageReply(R"("page":1,"pageSize":20,"allCount":0)", "[]"), 0, true, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    platform::Banner::clearHistory();
    const size_t asked = sent("attentionUser").size();
    peer->scriptOnce("attentionUser", c.reply);
    Driver::pullToRefresh(grid);
    drain();
    // The directory reload comes after the reply is handled, so its request is waited for before
    // the second `drain`.
    if (c.reloadsDirectory) {
      EXPECT_TRUE(peer->waitForRequest("attentionUser", asked + 2));
    }
    drain();
    EXPECT_EQ(sent("attentionUser").size(), asked + (c.reloadsDirectory ? 2 : 1));
    EXPECT_EQ(grid->numberOfItems(0), static_cast<int>(c.tiles));
    EXPECT_FALSE(grid->refreshHeader()->isRefreshing());
    if (c.banner) {
      ASSERT_EQ(platform::Banner::history().size(), 1u);
      EXPECT_EQ(platform::Banner::history()[0].subtitle, c.banner);
    } else {
      EXPECT_TRUE(platform::Banner::history().empty());
    }
  }
}

TEST_F(BackpackPageTest, FollowsPastTheServicesFirstPageAreTilesAndInTheFriendDirectory) {
  // 25 follows: the service's pages of 20 hold them as 20 and 5.
  peer->community()->write([](testpeers::SampleData& d) { d.addFollowedUsers(10001, 22); });
  auto page = openBackpack();
  ASSERT_TRUE(peer->waitForRequest("attentionUser", 4)) << "both pages for the tiles, then for the directory";
  drain();
  std::vector<std::string> pages;
  for (const auto& r : sent("attentionUser")) pages.push_back(r.param("page"));
  // Pages 1 and 2 for the tiles, then 1 and 2 again for the directory, which also holds all 25.
  EXPECT_THAT(pages, ElementsAre("1", "2", "1", "2"));
  EXPECT_EQ(shell::FriendList::imUserInfoList().size(), 25u);
  EXPECT_EQ(shell::FriendList::accountId("u20022"), "20022");

  ASSERT_TRUE(Driver::tapText("砖友"));
  auto grid = page->friends->collectionView();
  ASSERT_EQ(grid->numberOfItems(0), 25);
  // The last follow is reachable: scrolled to, its tile opens its page.
  ASSERT_TRUE(Driver::scrollUntil(grid, [] { return Driver::isShown("砖友22"); }));
  // The user page's own load is made to fail so that it opens at once. Only its `UserId` is
  // checked.
  peer->scriptOnce("center", PeerReply::httpStatus(500));
  ASSERT_TRUE(Driver::tapText("砖友22"));
  settlePush(true);
  auto other = liststest::topAs<otherzone::otherViewController>(nav);
  ASSERT_TRUE(other);
  EXPECT_EQ(other->UserId, 20022);
}

TEST_F(BackpackPageTest, AFollowOrUnfollowOnATilesPageReachesTheTilesAndTheFriendDirectory) {
  // As the app delegate keeps it from start-up.
  auto directoryFollows = shell::FriendList::reloadOnFollowChanges();
  auto page = openBackpack();
  ASSERT_TRUE(Driver::tapText("砖友"));
  peer->scriptOnce("center", PeerReply::httpStatus(500));
  ASSERT_TRUE(Driver::tapText("像素画家"));
  settlePush(true);
  ASSERT_TRUE(liststest::topAs<otherzone::otherViewController>(nav));

  const size_t asked = sent("attentionUser").size();
  ASSERT_TRUE(Driver::tapText("移出背包"));
  drain();
  // Unfollowing from the user page reloads the tiles and the directory, one `attentionUser` each,
  // so two in all.
  EXPECT_EQ(sent("attentionUser").size(), asked + 2) << "the tiles and the directory, once each";
  EXPECT_THAT(tileNames(page), ElementsAre("红石工程师", "苦力怕克星"));
  EXPECT_FALSE(shell::FriendList::accountId("u10004"));
  EXPECT_EQ(shell::FriendList::imUserInfoList().size(), 2u);

  ASSERT_TRUE(Driver::tapText("加入背包"));
  drain();
  EXPECT_TRUE(shell::FriendList::accountId("u10004"));
  Driver::tapBack(nav);
  advance(platform::kTransitionDuration);
  Driver::settle();
  // Back returns to the same backpack page, which shows the follow again without being opened
  // anew.
  EXPECT_EQ(liststest::topAs<backpacker::backpackerViewController>(nav), page);
  EXPECT_THAT(tileNames(page), ElementsAre("红石工程师", "苦力怕克星", "像素画家"));
  EXPECT_TRUE(Driver::isShown("像素画家"));
}

TEST_F(BackpackPageTest, ATappedTilePushesThatUsersPageWithItsBarOnTheBackpacksNavigation) {
  auto page = openBackpack();
  ASSERT_TRUE(Driver::tapText("砖友"));
  peer->scriptOnce("center", PeerReply::httpStatus(500));
  ASSERT_TRUE(Driver::tapText("苦力怕克星"));
  settlePush(true);
  auto other = liststest::topAs<otherzone::otherViewController>(nav);
  ASSERT_TRUE(other);
  EXPECT_EQ(other->UserId, 10003);
  // With the user page's load failed, its title comes from the tile's nickname.
  EXPECT_EQ(other->title(), "苦力怕克星") << "its load failed: named by the tile";
  EXPECT_TRUE(other->showPop);
  // The friends list records the tapped tile's user id, 10003.
  EXPECT_EQ(page->friends->selectUserId, 10003);
  EXPECT_TRUE(Driver::isShown("和TA聊天"));
}

}  // namespace
}  // namespace backpacktest
