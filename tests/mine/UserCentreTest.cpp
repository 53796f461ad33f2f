// The user centre against the community peer: the first "center" load, the
// paging rule, list switches from the header, row layouts and taps, the
// fading bar, failures, stale replies after a switch, the header's share and
// settings, and a page with no user record yet.
#include <gmock/gmock.h>

#include "mine/messageCell.h"
#include "main/mainSubCell.h"
#include "platform/core/UserDefaults.h"
#include "platform/services/ShareKit.h"
#include "platform/ui/ScreenReader.h"
#include "shell/ZVUtils.h"
#include "shell/pages/AccountPages.h"
#include "shell/pages/PageProtocols.h"
#include "tests/mine/UserPagesFixture.h"

namespace userpagestest {
namespace {

using platform::Analytics;
using testing::ElementsAre;

// `n` message items with ids from `first`.
std::string rowsJson(int n, int first) {
  // Builds a JSON array of `n` items whose ids run up from `first`. For example, rowsJson(2, 11)
  // gives [{"id":11,"userName":"甲"},{"id":12,"userName":"甲"}], and n of 0 gives "[]".
  std::string out;
  for (int i = 0; i < n; ++i)
    out += (i ? "," : "") + std::string(R"({"id":)") + std::to_string(first + i) + R"(,"userName":"甲"})";
  return "[" + out + "]";
}

// A "center" reply: paging fields and rows together in "list", the user
// beside it.
PeerReply centerReply(const std::string& paging, const std::string& rows,
                      const std::string& user = R"({"id":10001,"nike":"方块小王子"})") {
  // Places "data" after the paging fields, with a comma only when both are present. For example,
  // `"pageSize":3` with one row gives {"pageSize":3,"data":[...]}. Empty rows leave out the "data"
  // key entirely, which the "no rows array" paging step relies on. Both empty gives "{}".
  std::string list = "{" + paging + (rows.empty() ? "" : std::string(paging.empty() ? "" : ",") + R"("data":)" + rows) + "}";
  // `user` is spliced in as raw JSON text. A caller can therefore pass a stale or odd record, as
  // the held-pull case does with a different id and messageNum.
  return PeerReply::ok(R"({"list":)" + list + R"(,"user":)" + user + "}");
}

class UserCentreTest : public UserPagesTest {
 protected:
  // The table's load-more footer. The paging tests read its hidden and refreshing state.
  std::shared_ptr<platform::LoadMoreFooter> footer(const std::shared_ptr<mine::mineTableViewController>& page) {
    return page->tableView->loadMoreFooter();
  }
  // Null when the row's cell is not a messageCell, such as a works row. Callers dereference the
  // result, so use it only on message lists.
  std::shared_ptr<mine::messageCell> messageRow(const std::shared_ptr<mine::mineTableViewController>& page, int row) {
    return std::dynamic_pointer_cast<mine::messageCell>(page->tableView->cellForRow({0, row}));
  }
  // Parameters of the most recent "center" request as a map. If none was sent, the expectation
  // fails but an empty map is returned, so lookups give "" rather than crashing. A repeated key
  // keeps its last value.
  std::map<std::string, std::string> lastCenter() {
    auto all = sent("center");
    EXPECT_FALSE(all.empty());
    std::map<std::string, std::string> out;
    if (!all.empty())
      for (const auto& [k, v] : params(all.back())) out[k] = v;
    return out;
  }
};

TEST_F(UserCentreTest, FirstLoadAsksForTheRepliesUnderTheOverlayThenFillsHeaderAndRows) {
  // Holding the first "center" request keeps it outstanding, so the loading overlay can be checked
  // before any reply arrives.
  peer->holdNext("center");
  auto page = openCentre(10001, false);
  ASSERT_TRUE(peer->waitForHeld(1));
  // Runs queued work so the overlay is shown before it is counted.
  loop->runUntilIdle();
  auto huds = platform::ProgressHud::visibleHuds();
  ASSERT_EQ(huds.size(), 1u);
  EXPECT_EQ(huds[0]->labelText, "正在加载");
  auto requests = sent("center");
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].method, "GET");
  // ElementsAre checks both the order and the exact set of query parameters. An extra or reordered
  // parameter fails the test.
  EXPECT_THAT(params(requests[0]), ElementsAre(std::pair<std::string, std::string>{"act", "center"},
                                               std::pair<std::string, std::string>{"id", "10001"},
                                               std::pair<std::string, std::string>{"page", "1"},
                                               std::pair<std::string, std::string>{"type", "message"},
                                               std::pair<std::string, std::string>{"messageType", "reply"}));
  peer->release("center");
  drain();
  EXPECT_EQ(hudCount(), 0u);
  EXPECT_FALSE(page->list->isFirstLoad());

  // The frame starts 64 points above the screen and is 480 + 64 = 544 tall, so the list runs under
  // the navigation bar.
  EXPECT_EQ(page->tableView->frame(), platform::Rect(0, -64, 320, 544));
  ASSERT_EQ(page->tableView->numberOfRows(0), 10);
  EXPECT_EQ(page->tableView->rectForRow({0, 0}).height(), 100);
  // The sample holds 12 replies and the first page brought 10, so a next page exists.
  EXPECT_FALSE(footer(page)->isHidden()) << "10 of 12 replies held";
  EXPECT_TRUE(tabs->tabBar()->isHidden());
  EXPECT_THAT(Analytics::shared().pageViews(), testing::Contains("begin:mineTableView"));

  auto head = page->head;
  EXPECT_EQ(head->nickname.lock()->text(), "方块小王子");
  EXPECT_EQ(head->locationCity.lock()->currentTitle(), "未定位") << "no city saved";
  EXPECT_EQ(head->btnMsg.lock()->currentTitle(), "15");
  EXPECT_EQ(head->btnDynamic.lock()->currentTitle(), "3");
  EXPECT_EQ(head->btnWork.lock()->currentTitle(), "2");
  EXPECT_EQ(head->userId, 10001);
  auto ring = head->roundProgressView.lock();
  // The expected value is a float product widened to double. The exact equality holds only if the
  // ring's percent comes from the same float arithmetic.
  EXPECT_EQ(ring->percent(), static_cast<double>(0.35f * 100.0f));
  EXPECT_EQ(ring->levelBadge()->currentTitle(), "lv.12");
  EXPECT_EQ(*ring->imageUrl(), peer->origin() + "/images/avatar_10001.png");
  auto background = head->imageBg.lock();
  ASSERT_TRUE(background->originalImage());
  EXPECT_EQ(background->originalImage()->label(), peer->origin() + "/images/avatar_10001.png")
      << "the downloaded avatar, shown blurred";
  EXPECT_EQ(background->boxSize, 8);
}

// Scrolling to the end triggers the load-more. Page 2 brings the remaining 2 replies, making 12.
TEST_F(UserCentreTest, PagingFollowsTheReplysPageNumberAndHidesTheFooterAtTheEnd) {
  auto page = openCentre();
  // The sample's second page of replies through the footer.
  Driver::scrollToEnd(page->tableView);
  drain();
  EXPECT_EQ(lastCenter()["page"], "2");
  EXPECT_EQ(page->list->datasource().size(), 12u);
  EXPECT_TRUE(footer(page)->isHidden()) << "all 12 held";

  struct Step {
    const char* name;
    // A load-more calls the page's loadMoreData directly; a pull goes through the refresh header.
    bool more;  // a load-more, else a pull
    PeerReply reply;
    std::vector<std::string> rows;
    bool footerHidden;
    std::string asked;  // page asked for
  };
  // The asked page is 1 for a pull, and the last reply's page number plus one for a load-more: 2
  // after page 1, 3 after page 2, 2 after the reply that said page 1, and 5 after the reply that
  // said page 4. A reply with no page number appends its rows. A missing allCount counts as 0,
  // which hides the footer.
  const std::vector<Step> steps{
      {"a first page short of allCount", false, centerReply(R"("page":1,"pageSize":10,"allCount":25)", rowsJson(10, 1)),
       {"1", "2", "3", "4", "5", "6", "7", "8", "9", "10"}, false, "1"},
      {"page 2 appends", true, centerReply(R"("page":2,"pageSize":10,"allCount":25)", rowsJson(2, 11)),
       {"1", "2", "3", "4", "5", "6", "7", "8", "9", "10", "11", "12"}, false, "2"},
      {"a load-more answered with page 1 replaces", true,
       centerReply(R"("page":1,"pageSize":10,"allCount":25)", rowsJson(3, 31)), {"31", "32", "33"}, true, "3"},
      {"no rows array: rows kept, paging replaced", true,
       centerReply(R"("page":4,"pageSize":3,"allCount":25)", ""), {"31", "32", "33"}, true, "2"},
      {"no page number appends; allCount 0 hides", true, centerReply(R"("pageSize":3)", rowsJson(1, 41)),
       {"31", "32", "33", "41"}, true, "5"},
      {"rows reaching allCount hide the footer", false,
       centerReply(R"("page":1,"pageSize":2,"allCount":2)", rowsJson(2, 51)), {"51", "52"}, true, "1"},
  };
  // Steps share one page, so each step's expectations depend on the rows and paging the previous
  // step left behind.
  for (const auto& s : steps) {
    SCOPED_TRACE(s.name);
    // Scripted before the trigger, so the very next "center" reply is this step's.
    peer->scriptOnce("center", s.reply);
    if (s.more)
      page->loadMoreData();
    else
      Driver::pullToRefresh(page->tableView);
    drain();
    EXPECT_EQ(lastCenter()["page"], s.asked);
    EXPECT_EQ(ids(page->list->datasource()), s.rows);
    EXPECT_EQ(footer(page)->isHidden(), s.footerHidden);
  }
}

TEST_F(UserCentreTest, HeaderButtonsAndSegmentsSwitchTheListWithTheirCodes) {
  auto page = openCentre();
  auto head = page->head;
  struct Step {
    const char* tap;
    const char* type;
    const char* messageType;
    const char* event;  // "" for none
    bool segmentsShown;
    double rowHeight;
    const char* firstTitle;  // the first row's header title or thread title
  };
  // "系统" keeps type "message" but asks for messageType "system" and reports no event. The final
  // "消息" step shows that switching back restores "reply".
  const Step steps[] = {
      {"作品", "work", "", "Work", false, 80, "【公告】砖趣社区新版规，发帖前请先阅读"},
      {"动态", "dynamic", "", "Dynamic", false, 100, "创造了"},
      {"消息", "message", "reply", "Message", true, 100, "红石工程师  回复你的帖子"},
      {"系统", "message", "system", "", true, 100, "系统消息"},
      {"消息", "message", "reply", "Message", true, 100, "红石工程师  回复你的帖子"},
  };
  for (const auto& s : steps) {
    SCOPED_TRACE(s.tap);
    Analytics::shared().reset();
    ASSERT_TRUE(Driver::tapText(s.tap));
    drain();
    auto asked = lastCenter();
    EXPECT_EQ(asked["type"], s.type);
    EXPECT_EQ(asked["messageType"], s.messageType);
    EXPECT_EQ(asked["page"], "1");
    auto events = Analytics::shared().events("mineCenter");
    // An empty event string means no "mineCenter" event may be recorded.
    if (*s.event) {
      ASSERT_EQ(events.size(), 1u);
      EXPECT_EQ(events[0].at("Type"), s.event);
    } else {
      EXPECT_TRUE(events.empty());
    }
    EXPECT_EQ(!head->segmentedControl->isHidden(), s.segmentsShown);
    EXPECT_EQ(page->tableView->rectForRow({0, 0}).height(), s.rowHeight);
    auto cell = page->tableView->cellForRow({0, 0});
    // Works rows are mainSubCell with a title label. Every other list uses messageCell, whose
    // username button carries the expected title.
    if (auto work = std::dynamic_pointer_cast<lists::mainSubCell>(cell))
      EXPECT_EQ(work->title.lock()->text(), s.firstTitle);
    else
      EXPECT_EQ(messageRow(page, 0)->username.lock()->currentTitle(), s.firstTitle);
  }
  // The control shows the list asked for after "系统" then "消息".
  EXPECT_EQ(head->segmentedControl->selectedSegmentIndex(), 0);
  EXPECT_EQ(head->bigType, 1);
  EXPECT_EQ(head->smallType, 0);
}

TEST_F(UserCentreTest, RowTapsReplyOpenAThreadOrDoNothingByList) {
  auto page = openCentre();
  // "@你": the quick reply, addressed to the row's user.
  Driver::tapRow(page->tableView, {0, 0});
  // The placeholder names the tapped row's user, and the text view takes focus without pushing a
  // page.
  EXPECT_EQ(page->textView->placeholder, "回复 红石工程师");
  EXPECT_TRUE(page->textView->isFirstResponder());
  EXPECT_EQ(nav->topViewController(), page);
  ASSERT_TRUE(Driver::tapText("取消"));
  // Lets simulated time pass after 取消 so the bar is closed before the next tap.
  advance(0.3);

  ASSERT_TRUE(Driver::tapText("系统"));
  drain();
  // Row 1 of the system list must push nothing and raise no keyboard.
  Driver::tapRow(page->tableView, {0, 1});
  advance(platform::kTransitionDuration);
  EXPECT_EQ(nav->topViewController(), page) << "a system message opens nothing";
  EXPECT_FALSE(platform::Keyboard::isVisible());

  for (const char* list : {"动态", "作品"}) {
    SCOPED_TRACE(list);
    ASSERT_TRUE(Driver::tapText(list));
    drain();
    // The row's id is read before the tap, so the thread that opens can be matched to the row
    // tapped.
    const std::string id = page->list->datasource()[1].text("id");
    Driver::tapRow(page->tableView, {0, 1});
    advance(platform::kTransitionDuration);
    auto thread = liststest::topAs<shell::TalkDetail>(nav);
    ASSERT_TRUE(thread);
    EXPECT_EQ(thread->talkId, id);
    Driver::tapBack(nav);
    advance(platform::kTransitionDuration);
  }
}

TEST_F(UserCentreTest, TheBarFadesInTitledBeyondFiftyPointsAndIsRestoredOnLeaving) {
  auto page = openCentre();
  auto bar = nav->navigationBar();
  // Right after opening, the bar is the green overlay at zero alpha.
  EXPECT_EQ(bar->overlayColor()->toHex(), "#43D15200") << "clear near the top once shown";
  struct Case {
    double offset;
    double alpha;
    const char* title;
  };
  // The cases fit alpha = (offset − 50) / 64, clamped to 0..1. For example, 82 gives 32 / 64 = 0.5
  // and 114 gives 1. The title shows only past 50 points, so 20 returns to clear and untitled.
  for (const auto& c : {Case{50, 0, ""}, Case{82, 0.5, "个人中心"}, Case{114, 1, "个人中心"}, Case{20, 0, ""}}) {
    SCOPED_TRACE(c.offset);
    Driver::scrollTo(page->tableView, {0, c.offset});
    EXPECT_NEAR(bar->overlayColor()->alpha, c.alpha, 1e-9);
    EXPECT_NEAR(bar->overlayColor()->green, 0.812, 1e-9);
    EXPECT_EQ(barShows(bar), c.title);
  }
  // Back from a thread with the list scrolled beyond 64: the bar stays as
  // the scroll left it.
  Driver::scrollTo(page->tableView, {0, 98});
  // At offset 98 the rule gives (98 − 50) / 64 = 0.75, which must survive the trip to the thread
  // and back.
  Driver::tapRow(page->tableView, {0, 0});
  ASSERT_TRUE(Driver::tapText("查看原帖"));
  advance(platform::kTransitionDuration);
  EXPECT_EQ(bar->overlayColor()->toHex(), "#43D152") << "the thread page shows the opaque bar";
  Driver::tapBack(nav);
  advance(1);
  // The thread page had set the opaque bar. Coming back must restore the scroll-derived alpha, not
  // keep full opacity.
  EXPECT_NEAR(bar->overlayColor()->alpha, 0.75, 1e-9);
  EXPECT_EQ(barShows(bar), "个人中心");
  Driver::tapBack(nav);
  advance(1);
  // Leaving the centre restores the opaque bar and the tab bar, and ends its page view.
  EXPECT_EQ(bar->overlayColor()->toHex(), "#43D152");
  EXPECT_FALSE(tabs->tabBar()->isHidden());
  EXPECT_THAT(Analytics::shared().pageViews(), testing::Contains("end:mineTableView"));
}

TEST_F(UserCentreTest, FailedLoadsKeepTheRowsAndTellTheUser) {
  auto page = openCentre();
  const auto before = ids(page->list->datasource());
  platform::ConsoleCapture console;
  // A 500 on a pull keeps the rows, stops the refresh spinner, shows the kind-2 banner and writes
  // an "Error: " line to the console.
  peer->scriptOnce("center", PeerReply::httpStatus(500));
  Driver::pullToRefresh(page->tableView);
  drain();
  EXPECT_EQ(ids(page->list->datasource()), before);
  EXPECT_FALSE(page->tableView->refreshHeader()->isRefreshing());
  EXPECT_EQ(lastBanner(), "数据加载失败");
  EXPECT_EQ(platform::Banner::history().back().kind, 2);
  EXPECT_TRUE(console.contains("Error: "));

  // A dropped connection on a load-more keeps the rows and returns the footer to Idle. The page
  // number is not advanced, so the next load-more asks for page 2 again and then succeeds with 12
  // rows.
  peer->scriptOnce("center", PeerReply::dropConnection());
  Driver::scrollToEnd(page->tableView);
  drain();
  EXPECT_EQ(lastCenter()["page"], "2");
  EXPECT_EQ(ids(page->list->datasource()), before);
  EXPECT_EQ(footer(page)->state(), platform::LoadMoreFooter::State::Idle);
  page->loadMoreData();
  drain();
  EXPECT_EQ(lastCenter()["page"], "2") << "the same page again";
  EXPECT_EQ(page->list->datasource().size(), 12u);

  // A refused reply shows nothing and keeps everything.
  peer->scriptOnce("center", PeerReply::failure("busy"));
  // Counted before the refused pull, so any banner it added would show as growth.
  const size_t banners = platform::Banner::history().size();
  Driver::pullToRefresh(page->tableView);
  drain();
  EXPECT_EQ(page->list->datasource().size(), 12u);
  EXPECT_EQ(platform::Banner::history().size(), banners);
  EXPECT_EQ(page->head->nickname.lock()->text(), "方块小王子");
  EXPECT_EQ(hudCount(), 0u);
}

// The rows of the list left behind must never act as rows of the list
// switched to: a works row tapped as "@你" would address the reply to the
// user themself, without the message's "cont2".
TEST_F(UserCentreTest, ASwitchThatFailsOrIsRefusedLeavesNoRowsOfTheListBefore) {
  auto page = openCentre();
  ASSERT_TRUE(Driver::tapText("作品"));
  drain();
  ASSERT_FALSE(page->list->datasource().empty());
  struct Case {
    const char* tap;
    PeerReply reply;
    const char* banner;      // "" for none
    const char* background;  // the picture the empty list shows
  };
  // A failed switch shows the load_error picture plus a banner. A refused one shows load_empty
  // with no banner. Either way the previous list's rows must be gone.
  const Case cases[] = {
      {"消息", PeerReply::httpStatus(500), "数据加载失败", "load_error"},
      {"作品", PeerReply::failure("busy"), "", "load_empty"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.tap);
    platform::Banner::clearHistory();
    Driver::scrollTo(page->tableView, {0, 0});
    peer->scriptOnce("center", c.reply);
    ASSERT_TRUE(Driver::tapText(c.tap));
    drain();
    EXPECT_TRUE(page->list->datasource().empty());
    EXPECT_EQ(page->tableView->numberOfRows(0), 0);
    EXPECT_EQ(backgroundImage(page->tableView), c.background);
    EXPECT_EQ(lastBanner(), c.banner);
    EXPECT_TRUE(footer(page)->isHidden()) << "no next page of a list that never came";
    EXPECT_EQ(hudCount(), 0u);
  }

  // "@你" failed above: nothing to answer, nothing sent.
  Driver::scrollTo(page->tableView, {0, 0});
  // The message list fails again, so it is empty. A row tap has nothing to focus, and calling
  // sendReply directly with text must still post nothing.
  peer->scriptOnce("center", PeerReply::httpStatus(500));
  ASSERT_TRUE(Driver::tapText("消息"));
  drain();
  ASSERT_TRUE(page->list->datasource().empty());
  Driver::tapRow(page->tableView, {0, 0});
  EXPECT_FALSE(page->textView->isFirstResponder());
  page->textView->setText("收到");
  page->sendReply();
  drain();
  EXPECT_TRUE(sent("addReplyByCenter").empty());

  // The next switch that comes through shows its own rows.
  ASSERT_TRUE(Driver::tapText("动态"));
  drain();
  EXPECT_FALSE(page->list->datasource().empty());
  EXPECT_EQ(backgroundImage(page->tableView), "");
}

TEST_F(UserCentreTest, RepliesForAListLeftBehindChangeNothingAndEndTheirOverlays) {
  auto page = openCentre();
  // A load-more of the replies is held while the user switches to the
  // dynamics: its page must not be appended to them.
  peer->holdNext("center");
  Driver::scrollToEnd(page->tableView);
  ASSERT_TRUE(peer->waitForHeld(1));
  Driver::scrollTo(page->tableView, {0, 0});
  ASSERT_TRUE(Driver::tapText("动态"));
  EXPECT_TRUE(footer(page)->isHidden()) << "no load-more for the list left behind";
  // Waits until the dynamic list's 3 rows have arrived while only the held load-more is still
  // pending.
  waitUntil([&] { return http->pendingCount() == 1 && page->list->datasource().size() == 3; });
  peer->release("center");
  drain();
  // After the release, the stale page of replies has been dropped. The dynamic rows and their
  // allCount of 3 remain.
  EXPECT_THAT(ids(page->list->datasource()), ElementsAre("504", "502", "501"));
  EXPECT_EQ(page->list->page()->allCount, 3);
  EXPECT_FALSE(footer(page)->isRefreshing());

  // A pull is held, with a record that must not show, while the list
  // switches to the works; a second switch comes while the works are out
  // (the overlay covers the header, so the header's action is called as
  // its button would).
  peer->scriptOnce("center", centerReply(R"("page":1,"pageSize":10,"allCount":1)", R"([{"id":999}])",
                                         R"({"id":1,"nike":"旧的","messageNum":99})")
                                 .held());
  // The second held reply answers the works switch. The first, carrying a record with another
  // nickname and messageNum 99, answers the pull.
  peer->scriptOnce("center", centerReply(R"("page":1,"pageSize":10,"allCount":2)", R"([{"id":501},{"id":504}])")
                                 .held());
  Driver::pullToRefresh(page->tableView);
  ASSERT_TRUE(peer->waitForHeld(1));
  ASSERT_TRUE(Driver::tapText("作品"));
  ASSERT_TRUE(peer->waitForHeld(2));
  EXPECT_EQ(hudCount(), 1u);
  // Ignored while a first page is out. The six "center" requests are: the initial load, the held
  // load-more, the dynamic list, the pull, the works list and the messages list.
  page->loadMoreData();
  page->head->messageSelected(*page->head->btnMsg.lock());
  // Waits for the messages list's 10 rows while both held replies, the pull's and the works',
  // remain pending.
  waitUntil([&] { return http->pendingCount() == 2 && page->list->datasource().size() == 10; });
  EXPECT_EQ(sent("center").size(), 6u) << "no next page while a first page is out";
  EXPECT_EQ(hudCount(), 1u) << "the works overlay stays while its request is out";
  peer->release("center");
  drain();
  // Releasing both held replies must change nothing. The rows, allCount 12, the nickname and the
  // message count 15 all stay those of the messages load.
  EXPECT_EQ(page->list->datasource()[0].text("cont2"), "reply-10001-1");
  EXPECT_EQ(page->list->datasource().size(), 10u);
  EXPECT_EQ(page->list->page()->allCount, 12);
  EXPECT_EQ(page->head->nickname.lock()->text(), "方块小王子");
  EXPECT_EQ(page->head->btnMsg.lock()->currentTitle(), "15");
  EXPECT_EQ(hudCount(), 0u) << "every overlay ended with its request";
  EXPECT_FALSE(page->tableView->refreshHeader()->isRefreshing());
  EXPECT_FALSE(footer(page)->isHidden());
}

// The bar shows no title near the top; a person hearing the screen hears
// the user's own page named by the session's nickname, also when its first
// load failed and the header shows none.
TEST_F(UserCentreTest, ACentreThatFailsToLoadIsNamedByTheSessionsNicknameNotShownOnTheBar) {
  // The session's nickname is set before the centre opens, and the first load fails with a 500.
  shell::appUserNickname = "方块小王子";
  peer->scriptOnce("center", PeerReply::httpStatus(500));
  auto page = openCentre();
  EXPECT_EQ(lastBanner(), "数据加载失败");
  EXPECT_EQ(page->head->nickname.lock()->text(), "") << "the header keeps its look";
  EXPECT_EQ(platform::ScreenReader::read().title(), "方块小王子");
  EXPECT_FALSE(Driver::isShown("方块小王子"));
}

// After a rename the session keeps the login's nickname; the page is named
// by the one it loaded, as its header shows it; a page loaded while scrolled
// beyond 50 points keeps the bar's "个人中心".
TEST_F(UserCentreTest, ALoadedCentreIsNamedByTheNicknameItLoaded) {
  // Renamed only in the peer's data, so the "center" reply carries 方块侠 while the session still
  // holds 方块小王子.
  shell::appUserNickname = "方块小王子";
  peer->community()->write([](testpeers::SampleData& d) {
    for (auto& u : d.users)
      if (u.id == 10001) u.nike = "方块侠";
  });
  auto page = openCentre();
  auto bar = nav->navigationBar();
  EXPECT_EQ(platform::ScreenReader::read().title(), "方块侠");
  EXPECT_EQ(barShows(bar), "");
  // The load-more leaves the list scrolled past 50 points, so the bar shows its title. Scrolling
  // back to the top hides it again.
  Driver::scrollToEnd(page->tableView);
  drain();
  ASSERT_EQ(lastCenter()["page"], "2");
  EXPECT_EQ(barShows(bar), "个人中心");
  Driver::scrollTo(page->tableView, {0, 0});
  EXPECT_EQ(barShows(bar), "");
  EXPECT_EQ(platform::ScreenReader::read().title(), "方块侠");
}

// A nickname, an avatar and a city the settings pages saved (the service
// took them, then the session) while the centre is open under them: the
// centre shows each at once, and is named by the new nickname.
TEST_F(UserCentreTest, WhatTheSettingsSavedShowsAtOnceOnTheOpenCentre) {
  shell::appUserNickname = "方块小王子";
  platform::UserDefaults::standard()->setString(shell::userAddressKey, "北京");
  auto page = openCentre();
  ASSERT_EQ(page->head->nickname.lock()->text(), "方块小王子");
  // Applies a change to user 10001 in the peer's data, then each save call below tells the client.
  auto saved = [&](auto change) {
    peer->community()->write([&](testpeers::SampleData& d) {
      for (auto& u : d.users)
        if (u.id == 10001) change(u);
    });
  };

  saved([](testpeers::SampleUser& u) { u.nike = "钻石史蒂夫"; });
  shell::ZVUtils::saveUserNickname(10001, "钻石史蒂夫");
  drain();
  EXPECT_EQ(page->head->nickname.lock()->text(), "钻石史蒂夫");
  EXPECT_EQ(platform::ScreenReader::read().title(), "钻石史蒂夫");

  saved([](testpeers::SampleUser& u) { u.headImg = "/images/iphone/3.png"; });
  // An absolute URL on the peer's port. The header ring must show exactly this URL.
  shell::ZVUtils::saveUserAvatar(10001, "http://127.0.0.1:" + std::to_string(peer->port()) + "/images/iphone/3.png");
  drain();
  EXPECT_EQ(page->head->roundProgressView.lock()->imageUrl().value_or(""),
            "http://127.0.0.1:" + std::to_string(peer->port()) + "/images/iphone/3.png");

  // Counted before the city save, to show that the save sends no new "center" request.
  const size_t loads = sent("center").size();
  shell::ZVUtils::saveUserAddress("成都");
  drain();
  EXPECT_EQ(page->head->locationCity.lock()->currentTitle(), "成都");
  EXPECT_EQ(sent("center").size(), loads) << "the city is the session's: nothing is asked";
}

TEST_F(UserCentreTest, WithoutAnyRecordTheHeaderKeepsItsLookAndActionsDoNothing) {
  // A refused first load leaves no user record.
  peer->scriptOnce("center", PeerReply::failure("busy"));
  auto page = openCentre();
  auto head = page->head;
  EXPECT_EQ(head->nickname.lock()->text(), "");
  EXPECT_EQ(head->btnMsg.lock()->currentTitle(), "");
  // 50 is the ring's value before any record fills it.
  EXPECT_EQ(head->roundProgressView.lock()->percent(), 50) << "a new ring";
  EXPECT_EQ(page->tableView->numberOfRows(0), 0);
  EXPECT_TRUE(footer(page)->isHidden());
  // With no record or paging, a load-more sends nothing: the count stays at the first load's 1.
  page->loadMoreData();
  EXPECT_EQ(sent("center").size(), 1u);
  platform::ShareKit::shared().reset();
  ASSERT_TRUE(Driver::tapText("分享"));
  EXPECT_TRUE(platform::ShareKit::shared().panelRequests().empty());
  // Neither sending nor showing a reply may post anything or push a page without a record.
  page->sendReply();
  page->showReply();
  drain();
  EXPECT_TRUE(sent("addReplyByCenter").empty());
  EXPECT_EQ(nav->topViewController(), page);
}

// A side menu that carries out the logout.
class Menu : public platform::ViewController, public shell::ExitProtocol {
 public:
  // Does nothing. The test only checks that the settings page gets this menu as its delegate.
  void userExitProtocol() override {}
};

TEST_F(UserCentreTest, HeaderSharesTheUsersPageOpensSettingsAndShowsTheSavedCity) {
  platform::UserDefaults::standard()->setString(shell::userAddressKey, "杭州");
  auto menu = std::make_shared<Menu>();
  // Installed as the left menu before the centre opens, so the settings page can receive it as its
  // delegate.
  shell::leftMenuController = menu;
  auto& kit = platform::ShareKit::shared();
  kit.reset();
  auto page = openCentre();
  EXPECT_EQ(page->head->locationCity.lock()->currentTitle(), "杭州");

  // The header's report, then the share's start, both before the panel opens.
  auto reports = eventsAtTap([] { ASSERT_TRUE(Driver::tapText("分享")); });
  // Both events are recorded while no panel is yet open (panels 0): first the header's own report,
  // then the share's start.
  EXPECT_EQ(reports, (std::vector<std::string>{"mineCenter Share, panels 0", "Share start, panels 0"}));
  ASSERT_EQ(kit.panelRequests().size(), 1u);
  EXPECT_EQ(kit.panelRequests()[0].presenter.lock(), page);
  EXPECT_EQ(kit.panelRequests()[0].text, "我的砖趣");
  EXPECT_EQ(kit.defaultData("qq").url, "http://127.0.0.1:" + std::to_string(peer->port()) + "/u/10001");
  EXPECT_EQ(Analytics::shared().events("mineCenter").back().at("Type"), "Share");
  EXPECT_EQ(Analytics::shared().events("Share").back(),
            (platform::Analytics::Attributes{{"Address", "个人中心"}, {"Type", "start"}}));
  // This header reports the success first, then shows the banner.
  size_t banners = 0;
  // Records the banner count at each share event. A single entry equal to the count before the tap
  // means "Success" was reported before the banner appeared.
  auto seen = bannersAtShareEvents([] { ASSERT_TRUE(Driver::tapText("qq")); }, banners);
  EXPECT_EQ(seen, std::vector<size_t>{banners});
  EXPECT_EQ(platform::Banner::history().size(), banners + 1);
  EXPECT_EQ(platform::Banner::history().back(), (platform::BannerRecord{"操作成功", "分享成功", 3}));
  EXPECT_EQ(Analytics::shared().events("Share").back().at("Type"), "Success");
  // A response code of 500 makes the share fail, so no banner may be added.
  kit.scriptedResponseCode = 500;
  banners = platform::Banner::history().size();
  ASSERT_TRUE(Driver::tapText("分享"));
  ASSERT_TRUE(Driver::tapText("qq"));
  EXPECT_EQ(platform::Banner::history().size(), banners) << "no banner for a share that did not happen";
  kit.reset();

  ASSERT_TRUE(Driver::tapText("设置"));
  advance(platform::kTransitionDuration);
  auto settings = liststest::topAs<shell::UserInfo>(nav);
  ASSERT_TRUE(settings);
  // The settings page's delegate must be the installed menu, seen through its ExitProtocol
  // interface.
  EXPECT_EQ(settings->delegate.lock(), std::dynamic_pointer_cast<shell::ExitProtocol>(menu));
  EXPECT_EQ(Analytics::shared().events("mineCenter").back().at("Type"), "Setting");
}

}  // namespace
}  // namespace userpagestest
