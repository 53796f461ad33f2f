// The search page against the community peer: its fresh look, what the
// search key and the switch send, how replies and failures change the rows,
// opening results on the page's own stack and coming back to them,
// overlapping searches, and "取消".
#include <gmock/gmock.h>

#include "mine/SearchUserCell.h"
#include "otherzone/otherViewController.h"
#include "platform/core/Console.h"
#include "platform/ui/Keyboard.h"
#include "tests/backpacker/BackpackFixture.h"

namespace backpacktest {
namespace {

using platform::Analytics;
using testing::ElementsAre;
using Param = std::pair<std::string, std::string>;

// Fixture for the search page: each test sets `page` from openSearch(), and the helpers below
// drive the bar and script the peer's replies through it.
class SearchPageTest : public BackpackTest {
 protected:
  // Types `key` into the search bar and presses the search key.
  void search(const std::string& key) {
    ASSERT_TRUE(Driver::tap(page->searchBar->searchField()));
    // The delete count is taken once from the bar's current text, before any deletion, so whatever
    // an earlier search left is cleared and the new key is typed into an empty bar.
    for (size_t i = page->searchBar->text().size(); i > 0; --i) Driver::deleteBackward();
    // An empty key types nothing, so pressing return searches with an empty bar; the key loop
    // below and the overlapping-search case rely on this.
    if (!key.empty()) {
      ASSERT_TRUE(Driver::typeText(key));
    }
    ASSERT_TRUE(Driver::pressReturn());
  }
  // Searches `key`, answered with `rows`, and opens the first result.
  void openFirstResult(const std::string& key, const std::string& rows) {
    // The scripted reply answers only the next search, and drain() lets it fill the table before
    // row 0 is tapped and the push is settled.
    peer->scriptOnce("search", rowsReply(rows));
    search(key);
    drain();
    Driver::tapRow(page->tableView, {0, 0});
    settlePush(true);
  }
  // Wraps a JSON list as the reply body: rowsReply("[]") gives {"data":[]}.
  static PeerReply rowsReply(const std::string& rows) { return PeerReply::ok(R"({"data":)" + rows + "}"); }
  std::vector<std::string> eventTypes() {
    std::vector<std::string> out;
    // Takes the "Type" of each event logged under "SearchView", in logging order, so tests can
    // compare whole sequences.
    for (const auto& e : Analytics::shared().events("SearchView")) out.push_back(e.at("Type"));
    return out;
  }

  std::shared_ptr<mine::SearchViewController> page;
};

// The bar spans x 5 to 260 (5 + 255) and the cancel button starts at 260 and spans 55, so the two
// sit side by side in the navigation bar.
TEST_F(SearchPageTest, AFreshPageShowsTheBarTheThreadKindAndTheEmptyBackground) {
  page = openSearch();
  EXPECT_EQ(page->nav.lock(), searchNav);
  auto bar = searchNav->navigationBar();
  EXPECT_EQ(page->searchBar->superview(), bar);
  EXPECT_EQ(page->searchBar->frame(), platform::Rect(5, 5, 255, 35));
  EXPECT_EQ(page->cancelButton->superview(), bar);
  EXPECT_EQ(page->cancelButton->frame(), platform::Rect(260, 5, 55, 35));
  EXPECT_TRUE(Driver::isShown("搜索帖子或砖友"));
  EXPECT_EQ(page->segmentedControl->selectedSegmentIndex(), 0);
  EXPECT_EQ(page->searchType, "talk");
  EXPECT_EQ(page->tableView->numberOfRows(0), 0);
  EXPECT_EQ(backgroundImage(page->tableView), "load_empty");
  EXPECT_FALSE(platform::Keyboard::isVisible()) << "the bar takes the keyboard only when tapped";
  EXPECT_EQ(bar->overlayColor()->toHex(), "#43D152");
  EXPECT_THAT(Analytics::shared().pageViews(), testing::Contains("begin:searchView"));
  // Opening the page alone sends no request.
  EXPECT_TRUE(peer->requests().empty());
}

TEST_F(SearchPageTest, TheSearchKeySendsKindAndKeyAsTypedUnderTheOverlay) {
  page = openSearch();
  // Holding the request keeps the search out, so the overlay and its label can be checked while it
  // is pending.
  peer->holdNext("search");
  search("红石");
  ASSERT_TRUE(peer->waitForHeld(1));
  Driver::settle();
  ASSERT_EQ(hudCount(), 1u);
  EXPECT_EQ(platform::ProgressHud::visibleHuds()[0]->labelText, "搜索中...");
  EXPECT_FALSE(page->searchBar->isEditing()) << "the bar gave up the keyboard";
  EXPECT_EQ(sent("search")[0].method, "POST");
  EXPECT_THAT(params(sent("search")[0]),
              ElementsAre(Param{"act", "search"}, Param{"type", "talk"}, Param{"key", "红石"}));
  peer->release();
  drain();
  // After the release, virtual time moves on one unit before the overlay count is checked again.
  advance(1);
  EXPECT_EQ(hudCount(), 0u);
  EXPECT_THAT(ids(page->datasource), ElementsAre("506"));
  EXPECT_TRUE(Driver::isShown("红石中继器延迟详解"));
  EXPECT_EQ(page->tableView->rectForRow({0, 0}).height(), 80);
  EXPECT_THAT(eventTypes(), ElementsAre("onSearch"));

  // Reserved characters and a non-ASCII key must reach the peer as typed. The empty key is also
  // sent, and after these unscripted searches the table is empty with the empty background.
  for (const std::string& key : {std::string("a&b=c+d 中文?%"), std::string()}) {
    SCOPED_TRACE(key);
    search(key);
    drain();
    EXPECT_THAT(params(sent("search").back()),
                ElementsAre(Param{"act", "search"}, Param{"type", "talk"}, Param{"key", key}));
  }
  EXPECT_TRUE(page->datasource.empty());
  EXPECT_EQ(backgroundImage(page->tableView), "load_empty");
}

TEST_F(SearchPageTest, ASwitchEmptiesTheRowsAndSearchesTheNewKindOnlyWithAKey) {
  page = openSearch();
  // Switching with an empty bar only changes the kind and logs it: no overlay and no request.
  ASSERT_TRUE(Driver::tapText("砖友"));
  EXPECT_EQ(page->searchType, "people");
  EXPECT_EQ(hudCount(), 0u);
  EXPECT_TRUE(sent("search").empty());
  EXPECT_THAT(eventTypes(), ElementsAre("people"));
  // Switching back to threads logs "talk", the second entry in the event list checked further
  // down.
  ASSERT_TRUE(Driver::tapText("帖子"));

  search("红石");
  drain();
  ASSERT_EQ(page->datasource.size(), 1u);
  // The switch's own search is held, so the rows can be seen emptied before any user reply
  // arrives.
  peer->holdNext("search");
  ASSERT_TRUE(Driver::tapText("砖友"));
  EXPECT_TRUE(page->datasource.empty()) << "no thread row is drawn as a user";
  EXPECT_EQ(page->tableView->numberOfRows(0), 0);
  ASSERT_TRUE(peer->waitForHeld(1));
  EXPECT_THAT(params(sent("search").back()),
              ElementsAre(Param{"act", "search"}, Param{"type", "people"}, Param{"key", "红石"}));
  peer->release();
  drain();
  // Trace: switch to people, switch back to talk, the search, then the switch that searches again,
  // and that search's event.
  EXPECT_THAT(eventTypes(), ElementsAre("people", "talk", "onSearch", "people", "onSearch"));
  ASSERT_THAT(ids(page->datasource), ElementsAre("10002"));
  auto row = std::dynamic_pointer_cast<mine::SearchUserCell>(page->tableView->cellForRow({0, 0}));
  ASSERT_TRUE(row);
  EXPECT_EQ(row->userNick.lock()->text(), "红石工程师");
  EXPECT_EQ(row->userLevel.lock()->text(), "LV.20");
}

TEST_F(SearchPageTest, RepliesAndFailuresDecideTheRowsAndTheBackground) {
  page = openSearch();
  struct Step {
    const char* name;
    PeerReply reply;
    std::vector<std::string> rows;
    std::string background;
  };
  // Each step runs against the rows the step before it left. A null "data" keeps the old rows, a
  // failure message empties them with "load_empty", and an HTTP 500 empties them with
  // "load_error".
  const std::vector<Step> steps{
      {"ok with rows", rowsReply(talkRows({{"1", "甲"}, {"2", "乙"}})), {"1", "2"}, ""},
      {"ok without a list keeps them", PeerReply::ok(R"({"data":null})"), {"1", "2"}, ""},
      {"not ok empties", PeerReply::failure("出错了"), {}, "load_empty"},
      {"ok again", rowsReply(talkRows({{"3", "丙"}})), {"3"}, ""},
      {"a failure empties and shows the error picture", PeerReply::httpStatus(500), {}, "load_error"},
      {"ok with an empty list", rowsReply("[]"), {}, "load_empty"},
  };
  // Captures console output for the whole loop, so the error line can be checked after every step
  // has run.
  platform::ConsoleCapture console;
  for (const auto& s : steps) {
    SCOPED_TRACE(s.name);
    peer->scriptOnce("search", s.reply);
    search("砖");
    drain();
    EXPECT_EQ(ids(page->datasource), s.rows);
    EXPECT_EQ(backgroundImage(page->tableView), s.background);
  }
  EXPECT_TRUE(console.contains("Error: "));
  EXPECT_TRUE(platform::Banner::history().empty()) << "the search tells nothing in banners";
}

TEST_F(SearchPageTest, ResultsOpenOnThePagesOwnStackAndTheSearchIsThereOnReturn) {
  page = openSearch();
  openFirstResult("甲", R"([{"id":345,"talkTitle":"帖子甲"}])");
  auto thread = liststest::topAs<shell::TalkDetail>(searchNav);
  ASSERT_TRUE(thread);
  EXPECT_EQ(thread->talkId, "345");
  // The bar is hidden while a result is on top and shown again after coming back.
  EXPECT_TRUE(page->searchBar->isHidden());
  EXPECT_FALSE(Driver::isShown("取消")) << "a result's bar offers no way to throw the search away";
  Driver::tapBack(searchNav);
  advance(platform::kTransitionDuration);

  // "甲" is still in the bar, so this switch searches it among the users, and drain() consumes that
  // request before the next scripted reply.
  ASSERT_TRUE(Driver::tapText("砖友"));
  drain();  // the switch searched "甲" among the users
  // The user row gives its id as a string, while the opened page holds it as the number 12.
  openFirstResult("十二", R"([{"id":"12","nike":"十二","level":3}])");
  auto other = liststest::topAs<otherzone::otherViewController>(searchNav);
  ASSERT_TRUE(other);
  EXPECT_EQ(other->UserId, 12);
  EXPECT_TRUE(other->showPop);
  EXPECT_EQ(other->title(), "十二") << "named by the row while the peer knows no user 12";
  // `nav`, under the presented search, keeps its single controller.
  EXPECT_EQ(nav->viewControllers().size(), 1u) << "nothing is pushed under the search";

  Driver::tapBack(searchNav);
  advance(platform::kTransitionDuration);
  EXPECT_FALSE(page->searchBar->isHidden());
  EXPECT_TRUE(Driver::isShown("取消"));
  EXPECT_TRUE(Driver::isShown("十二"));
  EXPECT_EQ(page->searchBar->text(), "十二");
  EXPECT_EQ(page->searchType, "people");
  EXPECT_EQ(page->segmentedControl->selectedSegmentIndex(), 1);
  EXPECT_THAT(ids(page->datasource), ElementsAre("12"));
}

TEST_F(SearchPageTest, OfOverlappingSearchesOnlyTheLatestShowsAndNoOverlayStays) {
  page = openSearch();
  // The first search's reply is held, so a second search goes out while the first is still
  // pending.
  peer->scriptOnce("search", rowsReply(talkRows({{"1", "旧的"}})).held());
  search("旧");
  ASSERT_TRUE(peer->waitForHeld(1));
  peer->scriptOnce("search", rowsReply(talkRows({{"2", "新的"}})));
  search("新");
  // Waits for the newer search's row, while the older one is still held.
  waitUntil([&] { return page->datasource.size() == 1; });
  EXPECT_EQ(hudCount(), 1u) << "the older search's overlay stays while it is out";
  peer->release();
  drain();
  advance(1);
  EXPECT_THAT(ids(page->datasource), ElementsAre("2"));
  EXPECT_EQ(hudCount(), 0u);

  // A search of the kind switched away from (with an empty key: no new
  // search) is not drawn as the new kind.
  peer->scriptOnce("search", rowsReply(talkRows({{"3", "线程"}})).held());
  // This empty-key thread search is held. The switch that follows sends nothing, because the key
  // is empty, and the released thread rows must not fill the people table.
  search("");
  ASSERT_TRUE(peer->waitForHeld(1));
  ASSERT_TRUE(Driver::tapText("砖友"));
  peer->release();
  drain();
  advance(1);
  EXPECT_TRUE(page->datasource.empty());
  EXPECT_EQ(hudCount(), 0u);
}

TEST_F(SearchPageTest, CancelDismissesTheSearchWithItsRows) {
  page = openSearch();
  openFirstResult("甲", R"([{"id":345,"talkTitle":"帖子甲"}])");
  ASSERT_EQ(searchNav->viewControllers().size(), 2u);
  Driver::tapBack(searchNav);
  advance(platform::kTransitionDuration);
  ASSERT_TRUE(Driver::tapText("取消"));
  advance(platform::kTransitionDuration);
  // Cancel dismisses the whole presented search, so the tab bar presents nothing afterwards.
  EXPECT_EQ(tabs->presentedViewController(), nullptr);
  EXPECT_FALSE(page->isAppeared());
}

}  // namespace
}  // namespace backpacktest
