// The live tab against the community peer: first page by POST and further
// pages by GET with the footer's states, orders and live types, stale
// replies held by the peer and released late, the overlay, failures.
#include <gmock/gmock.h>

#include "main/liveViewController.h"
#include "main/mainTableViewCell.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/Alerts.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/ScreenReader.h"
#include "tests/main/ListsFixture.h"

namespace liststest {
namespace {

using lists::liveViewController;
using platform::Driver;
using testpeers::PeerReply;

// A "live" reply of `rows` rows numbered from `firstId`.
std::string livePage(int page, int rows, int pageSize, int allCount, int firstId = 1) {
  // Builds the reply body by hand. For example, livePage(2, 2, 10, 30, 11) gives page 2, pageSize
  // 10 and allCount 30, with two rows: ids 11 and 12, titled "直播11" and "直播12", each with isLive
  // 1.
  std::string data;
  for (int i = 0; i < rows; ++i)
    data += (i ? "," : "") + std::string("{\"id\":") + std::to_string(firstId + i) + ",\"talkTitle\":\"直播" +
            std::to_string(firstId + i) + "\",\"isLive\":1}";
  // pageCount is always written as 3, whatever the arguments, so the footer cases below vary only
  // rows, pageSize and allCount.
  return "{\"page\":" + std::to_string(page) + ",\"pageCount\":3,\"pageSize\":" + std::to_string(pageSize) +
         ",\"allCount\":" + std::to_string(allCount) + ",\"data\":[" + data + "]}";
}

// Keeps the tab's navigation controller in `nav` so later steps can read the presented chooser and
// the page pushed on top.
class LiveTabTest : public ListsTest {
 protected:
  std::shared_ptr<liveViewController> open() {
    // showTab loads and shows the view, which sends the first "live" request; each caller then
    // drains it or holds it, as its test needs.
    nav = showTab(shell::kLiveTab);
    auto page = topAs<liveViewController>(nav);
    // EXPECT rather than ASSERT, because gtest's ASSERT macros can only be used in functions
    // returning void.
    EXPECT_TRUE(page);
    return page;
  }
  std::vector<std::string> titles(const std::shared_ptr<liveViewController>& page) {
    std::vector<std::string> out;
    // Takes each row's "talkTitle" in datasource order, so whole lists can be compared before and
    // after a stale reply.
    for (const auto& row : page->datasource) out.push_back(row.text("talkTitle"));
    return out;
  }
  bool footerShown(const std::shared_ptr<liveViewController>& page) {
    // Shown means only that the footer is not hidden; whether it is refreshing is checked
    // separately.
    return !page->tableView->loadMoreFooter()->isHidden();
  }
  // The user scrolls back up and then down to the end of the list.
  void loadMore(const std::shared_ptr<liveViewController>& page) {
    // Going back to the top first makes the scroll to the end a fresh move, even when the table
    // already sits at its end after an earlier page.
    Driver::scrollTo(page->tableView, {0, 0});
    Driver::scrollToEnd(page->tableView);
  }
  std::string rightTitle(const std::shared_ptr<liveViewController>& page) {
    // The button carries the short name of the chosen type, such as "地图" after "地图直播" and "全部"
    // after "全部直播".
    return page->navigationItem().rightBarButtonItem()->title;
  }
  std::shared_ptr<platform::AlertController> chooser() {
    // Null when nothing is presented or when the presented page is not an alert sheet, as with the
    // popover and the legacy alert view.
    return std::dynamic_pointer_cast<platform::AlertController>(nav->presentedViewController());
  }
  std::shared_ptr<platform::NavigationController> nav;
};

TEST_F(LiveTabTest, PagesThroughThePeerInEveryOrderAndTypeWithPostFirstAndGetAfter) {
  // 27 live threads: 25 running (23 of them and one more "生存直播"), pages of 10.
  useCommunity(communityWith(0, 23));
  auto page = open();
  drain();
  // Order and type carry over from one choice to the next because the page is never reopened;
  // counts holds the rows after page 1 and after each following page.
  struct Choice {
    int segment;            // -1: keep the order
    std::string typeEntry;  // empty: keep the type
    std::string order, type;
    std::vector<size_t> counts;  // rows after the first page and each next page
  };
  // With pages of 10, 25 rows arrive as 10, 20 and 25, and the footer hides after the third page.
  // The last choice finds a single row, so no further page is asked for.
  const std::vector<Choice> choices{{-1, "", "new", "", {10, 20, 25}},
                                    {1, "", "hot", "", {10, 20, 27}},
                                    {2, "生存直播", "all", "生存直播", {10, 20, 24}},
                                    {0, "极限直播", "new", "极限直播", {1}}};
  for (const auto& c : choices) {
    SCOPED_TRACE(c.order + "/" + c.type);
    if (c.segment >= 0) {
      page->segmentedControl->userSelectSegment(c.segment);
      drain();
    }
    if (!c.typeEntry.empty()) {
      page->showLiveType();
      ASSERT_TRUE(chooser()->tapAction(c.typeEntry));
      advance(1);
      drain();
    }
    // From here the log holds only this choice's pull to refresh and load-more requests; the loads
    // caused by the segment or the sheet are not counted.
    peer->clearLog();
    if (c.segment >= 0 || !c.typeEntry.empty()) {
      // After a change, the pull asks for page 1 again by POST, which is the request the checks
      // below expect first.
      Driver::pullToRefresh(page->tableView);
      drain();
    } else {
      // Without a change no pull is made. The rows are still from the view's first load, which was
      // sent before the log was cleared, so the log holds only GETs.
      ASSERT_EQ(page->datasource.size(), c.counts[0]);  // the view's own first load
    }
    for (size_t i = 0; i < c.counts.size(); ++i) {
      ASSERT_EQ(page->datasource.size(), c.counts[i]);
      const bool last = i + 1 == c.counts.size();
      EXPECT_EQ(footerShown(page), !last);
      if (!last) {
        loadMore(page);
        drain();
      }
    }
    // currentPage equals the number of pages listed: 3 for the counts 10, 20, 25.
    EXPECT_EQ(page->page->currentPage, static_cast<int64_t>(c.counts.size()));
    auto requests = sent("live");
    // first is 1 when a pull was logged. For "hot" that gives three requests: a POST for page 1,
    // then GETs for pages 2 and 3 (i=1 gives 1+2-1=2). For the first choice first is 0, and its
    // two GETs ask for pages 2 and 3 (i=0 gives 0+2-0=2).
    const size_t first = c.segment >= 0 || !c.typeEntry.empty() ? 1 : 0;
    ASSERT_EQ(requests.size(), first + c.counts.size() - 1);
    for (size_t i = 0; i < requests.size(); ++i) {
      const bool firstPage = first == 1 && i == 0;
      EXPECT_EQ(requests[i].method, firstPage ? "POST" : "GET");
      EXPECT_EQ(requests[i].param("page"), std::to_string(firstPage ? 1 : i + 2 - first));
      EXPECT_EQ(requests[i].param("act"), "live");
      // type is sent even when it is empty, as in the "new" and "hot" choices.
      EXPECT_TRUE(requests[i].hasParam("type"));
      EXPECT_EQ(requests[i].param("type"), c.type);
      EXPECT_EQ(requests[i].param("orderField"), c.order);
      // page, act, type and orderField make the four parameters: the POST carries them in its
      // form, each GET in its query string.
      EXPECT_EQ(firstPage ? requests[i].form.size() : requests[i].query.size(), 4u) << "where the parameters go";
    }
  }
}

TEST_F(LiveTabTest, FooterShowsOnlyWithAFullPageAndFewerThanAllRows) {
  struct Case {
    int rows, pageSize, allCount;
    bool shown;
  };
  // A full page of 10 out of 25 shows the footer. Seven rows, a short page, hide it. A full page
  // that already holds all 10 hides it. No rows hide it and show the empty background.
  const std::vector<Case> cases{{10, 10, 25, true}, {7, 10, 25, false}, {10, 10, 10, false}, {0, 10, 0, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.rows << " rows of " << c.allCount);
    // Each case scripts one reply and opens the tab again; showTab makes a new window each time,
    // so every case gets its own page.
    peer->scriptOnce("live", PeerReply::ok(livePage(1, c.rows, c.pageSize, c.allCount)));
    auto page = open();
    drain();
    EXPECT_EQ(page->datasource.size(), static_cast<size_t>(c.rows));
    EXPECT_EQ(footerShown(page), c.shown);
    // With no rows, the table's background shows the "load_empty" picture, named by the label of
    // the resource picture.
    if (c.rows == 0) {
      auto background = page->tableView->backgroundView();
      ASSERT_TRUE(background);
      auto pictures = Driver::findAllOf<platform::ImageView>(background);
      ASSERT_FALSE(pictures.empty());
      EXPECT_EQ(pictures.front()->image()->label(), "load_empty");
    }
  }
}

TEST_F(LiveTabTest, OrdersAndTypesAskForTheFirstPageAgainWithTheOverlay) {
  auto page = open();
  drain();
  // Holds the next request back so the overlay can be seen while that request is out.
  peer->holdNext("live");
  ASSERT_TRUE(Driver::tapText("热门推荐"));
  ASSERT_TRUE(peer->waitForHeld(1));
  // Runs whatever is ready without answering the held request, so the overlay is shown but not yet
  // taken down.
  loop->runUntilIdle();
  EXPECT_EQ(platform::ProgressHud::visibleHuds().size(), 1u);
  EXPECT_EQ(platform::ProgressHud::visibleHuds().back()->labelText, "正在加载");
  peer->release("live");
  drain();
  EXPECT_TRUE(platform::ProgressHud::visibleHuds().empty());
  // The "热门推荐" segment asks for page 1 again by POST with orderField "hot"; segment 2 sends "all".
  EXPECT_EQ(sent("live").back().method, "POST");
  EXPECT_EQ(sent("live").back().param("orderField"), "hot");
  page->segmentedControl->userSelectSegment(2);
  drain();
  EXPECT_EQ(sent("live").back().param("orderField"), "all");

  struct Case {
    std::string entry, type, button;
  };
  // "全部直播" clears the type, which is sent as an empty value, and the button reads "全部". The order
  // stays "all" from segment 2 throughout.
  const std::vector<Case> cases{{"地图直播", "地图直播", "地图"}, {"生存直播", "生存直播", "生存"},
                                {"全部直播", "", "全部"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.entry);
    size_t before = sent("live").size();
    page->showLiveType();
    auto sheet = chooser();
    ASSERT_TRUE(sheet);
    EXPECT_EQ(sheet->alertTitle(), "直播类型");
    EXPECT_THAT(sheet->actionTitles(),
                testing::ElementsAre("取消", "生存直播", "极限直播", "地图直播", "小说直播", "全部直播"));
    ASSERT_TRUE(sheet->tapAction(c.entry));
    advance(1);
    drain();
    ASSERT_EQ(sent("live").size(), before + 1);
    EXPECT_EQ(sent("live").back().param("type"), c.type);
    EXPECT_EQ(sent("live").back().param("orderField"), "all");
    EXPECT_EQ(rightTitle(page), c.button);
  }
  // Cancelling sends nothing and leaves the button at the last type chosen.
  size_t before = sent("live").size();
  page->showLiveType();
  ASSERT_TRUE(chooser()->tapAction("取消"));
  advance(1);
  drain();
  EXPECT_EQ(sent("live").size(), before);
  EXPECT_EQ(rightTitle(page), "全部");
}

TEST_F(LiveTabTest, TheChooserIsAPopoverOffAPhoneAndAnAlertViewBeforeVersionEight) {
  auto device = platform::Device::current();
  // With the model "iPad", showLiveType opens a popover anchored at the right bar button instead
  // of the sheet.
  device.model = "iPad";
  platform::Device::setCurrent(device);
  auto page = open();
  drain();
  page->showLiveType();
  auto popovers = platform::Application::shared().overlays().shownOf<platform::Popover>();
  ASSERT_EQ(popovers.size(), 1u);
  EXPECT_EQ(popovers.back()->anchorItem(), page->navigationItem().rightBarButtonItem());
  ASSERT_TRUE(popovers.back()->tapButton("小说直播"));
  drain();
  EXPECT_EQ(sent("live").back().param("type"), "小说直播");

  // Version 7.1 gives the legacy alert view, which lists the five types first and cancel last.
  device.systemVersion = "7.1";
  platform::Device::setCurrent(device);
  page->showLiveType();
  auto alerts = platform::Application::shared().overlays().shownOf<platform::LegacyAlertView>();
  ASSERT_EQ(alerts.size(), 1u);
  EXPECT_THAT(alerts.back()->buttonTitles(),
              testing::ElementsAre("生存直播", "极限直播", "地图直播", "小说直播", "全部直播", "取消"));
  size_t before = sent("live").size();
  // Index 5 is "取消", so no request goes out.
  ASSERT_TRUE(alerts.back()->tapButtonAtIndex(5));
  drain();
  EXPECT_EQ(sent("live").size(), before);
  page->showLiveType();
  alerts = platform::Application::shared().overlays().shownOf<platform::LegacyAlertView>();
  // Index 1 is "极限直播", so the type and the button's short name "极限" both change.
  ASSERT_TRUE(alerts.back()->tapButtonAtIndex(1));
  drain();
  EXPECT_EQ(sent("live").back().param("type"), "极限直播");
  EXPECT_EQ(rightTitle(page), "极限");
}

TEST_F(LiveTabTest, AFirstPageHeldBackAndReleasedAfterANewOrderIsDropped) {
  // Only the first load gets this held reply. The order change below is answered at once from the
  // standard community.
  peer->scriptOnce("live", PeerReply::ok(livePage(1, 3, 10, 3, 100)).held());
  auto page = open();
  ASSERT_TRUE(peer->waitForHeld(1));
  ASSERT_TRUE(Driver::tapText("热门推荐"));
  // drain would not return here, because it waits until no request is pending and the held one
  // stays pending until it is released.
  waitUntil([&] { return !page->datasource.empty(); });
  auto hot = titles(page);
  EXPECT_TRUE(platform::ProgressHud::visibleHuds().empty()) << "the latest load ended";
  peer->release("live");
  drain();
  // The late reply to the old order must leave the "hot" rows unchanged.
  EXPECT_EQ(titles(page), hot);
  EXPECT_TRUE(platform::ProgressHud::visibleHuds().empty());
}

TEST_F(LiveTabTest, ANextPageHeldBackAndReleasedAfterARefreshIsNotAppended) {
  // Ids start at 1 for page 1, 11 for page 2 and 501 for the refreshed page 1, so the reply that
  // filled the rows can be told apart.
  peer->scriptOnce("live", PeerReply::ok(livePage(1, 10, 10, 30, 1)));
  auto page = open();
  drain();
  peer->scriptOnce("live", PeerReply::ok(livePage(2, 10, 10, 30, 11)).held());
  loadMore(page);
  ASSERT_TRUE(peer->waitForHeld(1));
  peer->scriptOnce("live", PeerReply::ok(livePage(1, 10, 10, 30, 501)));
  Driver::pullToRefresh(page->tableView);
  waitUntil([&] { return page->datasource.size() == 10 && page->datasource[0].text("id") == "501"; });
  peer->release("live");
  drain();
  EXPECT_EQ(page->datasource.size(), 10u);
  // The stale page 2 is neither appended nor counted: currentPage stays 1, the rows stay at 10 and
  // the footer is not left refreshing.
  EXPECT_EQ(page->page->currentPage, 1);
  EXPECT_FALSE(page->tableView->loadMoreFooter()->isRefreshing());
  peer->scriptOnce("live", PeerReply::ok(livePage(2, 10, 10, 30, 511)));
  loadMore(page);
  drain();
  // The next load-more asks for page 2 again and brings the rows to 20.
  EXPECT_EQ(sent("live").back().param("page"), "2");
  EXPECT_EQ(page->datasource.size(), 20u);
}

TEST_F(LiveTabTest, TwoOverlayLoadsInFlightLeaveNoOverlayOnceBothEnded) {
  // The view's first load and the order change are both held, and each puts up its own overlay.
  peer->scriptOnce("live", PeerReply::ok(livePage(1, 2, 10, 2)).held());
  peer->scriptOnce("live", PeerReply::ok(livePage(1, 2, 10, 2)).held());
  auto page = open();
  ASSERT_TRUE(peer->waitForHeld(1));
  ASSERT_TRUE(Driver::tapText("热门推荐"));
  ASSERT_TRUE(peer->waitForHeld(2));
  // One overlay per load in flight: two here, and none once both have been answered.
  EXPECT_EQ(platform::ProgressHud::visibleHuds().size(), 2u);
  peer->release("live");
  drain();
  EXPECT_TRUE(platform::ProgressHud::visibleHuds().empty());
}

TEST_F(LiveTabTest, AFailedFirstPageKeepsTheRowsAndSetsTheFailureBackground) {
  struct Case {
    std::string name;
    PeerReply reply;
  };
  // Four ways a reply can fail: an empty body, a body that is not JSON, HTTP 500 and a dropped
  // connection.
  const std::vector<Case> cases{{"empty body", PeerReply::empty()},
                                {"no JSON", PeerReply::raw("<html>busy</html>")},
                                {"HTTP 500", PeerReply::httpStatus(500)},
                                {"dropped", PeerReply::dropConnection()}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    peer->clearScripts();
    peer->scriptOnce("live", PeerReply::ok(livePage(1, 4, 10, 4)));
    auto page = open();
    drain();
    ASSERT_EQ(page->datasource.size(), 4u);
    // Captures the console from here on, to find the "Error: " line that the failure writes.
    platform::ConsoleCapture console;
    peer->scriptOnce("live", c.reply);
    ASSERT_TRUE(Driver::tapText("热门推荐"));
    drain();
    EXPECT_TRUE(platform::ProgressHud::visibleHuds().empty());
    EXPECT_FALSE(page->tableView->refreshHeader()->isRefreshing());
    // The 4 rows already listed stay, and no banner appears; a banner comes only with a failed
    // next page, as a later test shows.
    EXPECT_EQ(page->datasource.size(), 4u);
    auto background = page->tableView->backgroundView();
    ASSERT_TRUE(background);
    EXPECT_EQ(Driver::findAllOf<platform::ImageView>(background).front()->image()->label(), "load_error");
    EXPECT_TRUE(console.contains("Error: "));
    EXPECT_TRUE(platform::Banner::history().empty());
  }
}

// The table asks for its row count again on its own: at its first layout
// (the tab shown only after its first page failed, as with the service
// down) and when its size changes. Neither takes the failure's background
// away, with rows or without; the next reply with rows does.
TEST_F(LiveTabTest, AFailedFirstPagesBackgroundOutlastsTheTablesOwnReloads) {
  struct Case {
    std::string name;
    int rowsBefore;         // listed before the failure (0: the first page fails)
    bool resizedAfterward;  // else first laid out after the failure
  };
  const std::vector<Case> cases{{"shown after its first page failed", 0, false},
                                {"resized with no rows", 0, true},
                                {"resized with rows listed", 4, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    peer->clearScripts();
    std::shared_ptr<liveViewController> page;
    if (c.rowsBefore > 0) {
      peer->scriptOnce("live", PeerReply::ok(livePage(1, c.rowsBefore, 10, c.rowsBefore)));
      page = open();
      drain();
      peer->scriptOnce("live", PeerReply::httpStatus(500));
      Driver::pullToRefresh(page->tableView);
      drain();
    } else {
      peer->scriptOnce("live", PeerReply::httpStatus(500));
      // Built without showTab, so the first page can fail before the table is ever laid out in a
      // window.
      nav = shell::makeTabRoot(shell::kLiveTab);
      page = topAs<liveViewController>(nav);
      ASSERT_TRUE(page);
      page->view();  // loaded, so the first page goes out, but not yet in a window
      drain();
      // In the resize case the window is shown now, so the later frame change is a resize and not
      // a first layout.
      if (c.resizedAfterward) {
        window = platform::Window::make();
        window->setRootViewController(nav);
        window->makeKeyAndVisible();
        Driver::settle();
      }
    }
    if (c.resizedAfterward) {
      platform::Rect f = page->view()->frame();
      // Widening by 40 changes the table's size, which makes it ask for its row count again.
      page->view()->setFrame(platform::Rect(f.x(), f.y(), f.width() + 40, f.height()));
    } else {
      // Here the window comes only after the failure, so the table's first layout follows the
      // failure.
      window = platform::Window::make();
      window->setRootViewController(nav);
      window->makeKeyAndVisible();
    }
    Driver::settle();
    EXPECT_EQ(page->datasource.size(), static_cast<size_t>(c.rowsBefore));
    auto background = page->tableView->backgroundView();
    ASSERT_TRUE(background);
    EXPECT_EQ(Driver::findAllOf<platform::ImageView>(background).front()->image()->label(), "load_error");
    // The failure background carries both the "load_error" picture and its text.
    EXPECT_TRUE(Driver::isShown("哇哦~,加载数据出问题了", background));

    peer->scriptOnce("live", PeerReply::ok(livePage(1, 2, 10, 2)));
    Driver::pullToRefresh(page->tableView);
    drain();
    EXPECT_EQ(page->datasource.size(), 2u);
    EXPECT_FALSE(page->tableView->backgroundView());
  }
}

TEST_F(LiveTabTest, ARefusedReplyChangesNothingAndAPageTwoReplyToAFirstPageIsAppended) {
  peer->scriptOnce("live", PeerReply::ok(livePage(1, 10, 10, 30, 1)));
  auto page = open();
  drain();
  // A reply the service refuses ("busy") leaves the rows in place, stops the header and shows no
  // banner.
  peer->scriptOnce("live", PeerReply::failure("busy"));
  Driver::pullToRefresh(page->tableView);
  drain();
  EXPECT_EQ(page->datasource.size(), 10u);
  EXPECT_FALSE(page->tableView->refreshHeader()->isRefreshing());
  EXPECT_TRUE(platform::Banner::history().empty());
  // The pull asks for page 1, but the reply says page 2. Its rows are appended to the 10 already
  // listed, giving 20.
  peer->scriptOnce("live", PeerReply::ok(livePage(2, 10, 10, 30, 11)));
  Driver::pullToRefresh(page->tableView);
  drain();
  EXPECT_EQ(page->datasource.size(), 20u);
}

TEST_F(LiveTabTest, AFailedNextPageShowsTheBannerAndTheNextPullAsksForTheSamePage) {
  peer->scriptOnce("live", PeerReply::ok(livePage(1, 10, 10, 30, 1)));
  auto page = open();
  drain();
  peer->scriptOnce("live", PeerReply::httpStatus(503));
  loadMore(page);
  drain();
  ASSERT_EQ(platform::Banner::history().size(), 1u);
  // A failed next page shows exactly one banner, titled "出错啦~!" with the message "数据加载失败".
  EXPECT_EQ(platform::Banner::history()[0], (platform::BannerRecord{"出错啦~!", "数据加载失败", 2}));
  // The footer stays shown and stops refreshing, so the user can load more again.
  EXPECT_TRUE(footerShown(page));
  EXPECT_FALSE(page->tableView->loadMoreFooter()->isRefreshing());
  loadMore(page);
  drain();
  auto requests = sent("live");
  // Three requests: page 1, the failed page 2 and page 2 again. The failure did not move the
  // current page.
  ASSERT_EQ(requests.size(), 3u);
  EXPECT_EQ(requests[1].param("page"), "2");
  EXPECT_EQ(requests[2].param("page"), "2");
}

TEST_F(LiveTabTest, LoadMoreBeforeAnyPagingRecordSendsNothing) {
  // A refused first reply leaves the page without a paging record, as the next check confirms.
  peer->scriptOnce("live", PeerReply::failure("busy"));
  auto page = open();
  drain();
  ASSERT_FALSE(page->page);
  // The footer is shown and started by hand, because the page would not offer it in this state.
  page->tableView->loadMoreFooter()->setHidden(false);
  page->tableView->loadMoreFooter()->beginRefreshing();
  drain();
  EXPECT_EQ(sent("live").size(), 1u);
  EXPECT_FALSE(page->tableView->loadMoreFooter()->isRefreshing());
}

// Every row on screen shows its title, whatever came first: the first page's
// reply or the table's first layout, a change of order while a reply is out,
// a resize of the page before or after its rows came, with screens read
// between.
TEST_F(LiveTabTest, EveryRowShowsItsTitleWhateverCameFirst) {
  struct Case {
    std::string name;
    std::function<std::shared_ptr<liveViewController>()> run;
  };
  // Loads the view without a window, so the first page is asked for before any layout.
  auto offWindow = [this] {
    nav = shell::makeTabRoot(shell::kLiveTab);
    auto page = topAs<liveViewController>(nav);
    page->view();
    return page;
  };
  auto inWindow = [this] {
    window = platform::Window::make();
    window->setRootViewController(nav);
    window->makeKeyAndVisible();
    Driver::settle();
  };
  const std::vector<Case> cases{
      {"the reply before the first layout",
       [&] {
         auto page = offWindow();
         drain();
         inWindow();
         return page;
       }},
      {"the first layout before the reply",
       [&] {
         auto page = open();
         // Reads the screen while the reply is still out, so the cells are laid out before any
         // rows arrive.
         platform::ScreenReader::read();
         drain();
         return page;
       }},
      {"a new order while the first page is out",
       [&] {
         auto page = open();
         EXPECT_TRUE(Driver::tapText("热门推荐"));
         drain();
         return page;
       }},
      {"resized narrower and back",
       [&] {
         auto page = open();
         drain();
         platform::Rect f = page->view()->frame();
         // Sets the width to zero and reads the screen at that width, then restores the old frame.
         page->view()->setFrame(platform::Rect(f.x(), f.y(), 0, f.height()));
         platform::ScreenReader::read();
         page->view()->setFrame(f);
         Driver::settle();
         return page;
       }},
      {"loaded off the screen, resized, then shown",
       [&] {
         auto page = offWindow();
         platform::Rect f = page->view()->frame();
         // Gives the page a frame before the rows arrive and before it has a window.
         page->view()->setFrame(platform::Rect(f.x(), f.y(), 320, 480));
         drain();
         inWindow();
         return page;
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // With no scripts, the peer serves the standard community to every case.
    peer->clearScripts();
    auto page = c.run();
    ASSERT_TRUE(page);
    ASSERT_FALSE(page->datasource.empty());
    const std::string screen = platform::ScreenReader::read().compact();
    auto cells = page->tableView->visibleCells();
    ASSERT_FALSE(cells.empty());
    for (const auto& cell : cells) {
      auto live = std::dynamic_pointer_cast<lists::mainTableViewCell>(cell);
      ASSERT_TRUE(live);
      auto path = page->tableView->indexPathForCell(*cell);
      ASSERT_TRUE(path);
      auto title = live->title.lock();
      ASSERT_TRUE(title);
      const std::string want = page->datasource[static_cast<size_t>(path->row)].text("talkTitle");
      EXPECT_EQ(title->text(), want);
      // The title label must sit in the cell's content view and have a positive width, not only
      // carry the text.
      EXPECT_EQ(title->superview(), cell->contentView());
      EXPECT_GT(title->frame().width(), 0);
      // Only visible cells are checked against what the screen reader read.
      if (cell->isVisible()) {
        EXPECT_TRUE(title->isVisible()) << want;
        EXPECT_NE(screen.find(want), std::string::npos) << screen;
      }
    }
    // Dropping the window and nav lets the next case build its own tab.
    window.reset();
    nav.reset();
  }
}

TEST_F(LiveTabTest, ATappedRowOpensItsThreadAndRowsAreLiveRows) {
  auto page = open();
  drain();
  ASSERT_FALSE(page->datasource.empty());
  auto cell = std::dynamic_pointer_cast<lists::mainTableViewCell>(page->tableView->cellForRow({0, 0}));
  ASSERT_TRUE(cell);
  // Rows in the live tab show "正在直播" as their live status, with the reply count shown.
  EXPECT_EQ(cell->liveStatus.lock()->currentTitle(), "正在直播");
  EXPECT_FALSE(cell->replys.lock()->isHidden());
  Driver::tapRow(page->tableView, {0, 0});
  advance(1);
  auto thread = topAs<shell::TalkDetail>(nav);
  ASSERT_TRUE(thread);
  EXPECT_EQ(thread->talkId, page->datasource[0].text("id"));
  // The detail's address ends with the thread's id followed by "&admin=all".
  EXPECT_THAT(thread->url, testing::EndsWith("&id=" + thread->talkId + "&admin=all"));
}

}  // namespace
}  // namespace liststest

