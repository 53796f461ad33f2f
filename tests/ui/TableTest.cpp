// Tables: cells only for the rows in view, reuse by identifier, selection by
// user and by code, deletion, swipe-to-delete (and a finger's side swipes
// around a list), and the refresh header and load-more footer rules that
// list pages rely on, with the driver's drags to the end and until a row
// shows.
#include <gmock/gmock.h>

#include <ostream>
#include <set>

#include "platform/ui/Driver.h"
#include "platform/ui/GestureRecognizer.h"
#include "platform/ui/SimpleControls.h"
#include "platform/ui/Storyboard.h"
#include "platform/ui/TableView.h"
#include "tests/ui/UiFixture.h"

namespace platform::testing {
namespace {

class CountingCell : public TableViewCell {
 public:
  using TableViewCell::TableViewCell;
  void prepareForReuse() override { ++reuses; }
  int reuses = 0;
};

// A list of `rows` numbered rows, 100 points high, in one section.
class Rows : public TableViewDataSource, public TableViewDelegate {
 public:
  explicit Rows(int rows) {
    for (int i = 0; i < rows; ++i) items.push_back("row " + std::to_string(i));
  }
  int numberOfRows(TableView&, int) override { return static_cast<int>(items.size()); }
  std::shared_ptr<TableViewCell> cellForRow(TableView& t, IndexPath p) override {
    ++asked;
    auto cell = t.dequeueReusableCell("Cell");
    cell->textLabel()->setText(items[static_cast<size_t>(p.row)]);
    return cell;
  }
  double heightForRow(TableView&, IndexPath) override { return 100; }
  // Each row stands for its text; which rows were asked is noted.
  std::string identityForRow(TableView&, IndexPath p) override {
    named.insert(p.row);
    return items[static_cast<size_t>(p.row)];
  }
  void didSelectRow(TableView&, IndexPath p) override { selected.push_back(p.row); }
  bool canEditRow(TableView&, IndexPath p) override { return p.row != 0; }
  void commitEditingStyle(TableView& t, EditingStyle, IndexPath p) override {
    items.erase(items.begin() + p.row);
    t.deleteRows({p});
  }
  std::vector<std::string> items;
  std::vector<int> selected;
  std::set<int> named;  // rows whose identity was asked
  int asked = 0;
};

class TableTest : public UiTest {
 protected:
  void SetUp() override {
    UiTest::SetUp();
    root = std::make_shared<ViewController>();
    window = showWindow(root);
    table = std::make_shared<TableView>(Rect(0, 0, 320, 300));
    table->registerClass("Cell", [this] {
      ++made;
      return std::make_shared<CountingCell>(TableViewCell::Style::Default, "Cell");
    });
  }
  void attach(int rows) {
    data = std::make_shared<Rows>(rows);
    table->setDataSource(data);
    table->setDelegate(data);
    root->view()->addSubview(table);
    Driver::settle();
  }
  std::vector<std::string> shownTexts() {
    std::vector<std::string> out;
    for (auto& c : table->visibleCells()) out.push_back(c->textLabel()->text());
    return out;
  }

  std::shared_ptr<ViewController> root;
  std::shared_ptr<Window> window;
  std::shared_ptr<TableView> table;
  std::shared_ptr<Rows> data;
  int made = 0;
};

TEST_F(TableTest, AsksOnlyForRowsInViewAndReusesCellsThatLeave) {
  attach(20);
  EXPECT_THAT(shownTexts(), ::testing::ElementsAre("row 0", "row 1", "row 2"));
  EXPECT_EQ(made, 3);
  EXPECT_EQ(table->contentSize().height, 2000);
  auto first = table->cellForRow({0, 0});

  Driver::scrollTo(table, {0, 1000});
  EXPECT_THAT(shownTexts(), ::testing::ElementsAre("row 10", "row 11", "row 12"));
  // No new cells: the three that left were handed out again.
  EXPECT_EQ(made, 3);
  int reused = 0;
  for (auto& c : table->visibleCells()) reused += std::static_pointer_cast<CountingCell>(c)->reuses;
  EXPECT_EQ(reused, 3);
  EXPECT_EQ(table->cellForRow({0, 0}), nullptr);
  // The cell of row 0 now shows one of the rows in view.
  EXPECT_THAT(table->visibleCells(), ::testing::Contains(first));

  // A reload gives every visible cell back and asks again.
  data->items[10] = "changed";
  table->reloadData();
  EXPECT_THAT(shownTexts(), ::testing::ElementsAre("changed", "row 11", "row 12"));
  EXPECT_EQ(made, 3);
}

// A long list costs a name per row in view and none per row off screen:
// the data source is asked what a row stands for only while the row is in
// view (counted, scrolled to, or moved by rows inserted or deleted above
// it), and the names follow their rows. Only a reader looking for rows it
// saw go out of view (listedIdentities) asks about the others.
TEST_F(TableTest, NamesOnlyTheRowsInViewAndTheNamesFollowTheirRows) {
  using ::testing::ElementsAre;
  attach(1000);
  EXPECT_THAT(data->named, ElementsAre(0, 1, 2));
  EXPECT_EQ(table->identityOfRow({0, 1}), "row 1");
  EXPECT_EQ(table->identityOfRow({0, 500}), "") << "a row out of view has no name kept";

  data->named.clear();
  Driver::scrollTo(table, {0, 1000});
  EXPECT_THAT(data->named, ElementsAre(10, 11, 12));
  EXPECT_EQ(table->identityOfRow({0, 0}), "");

  data->named.clear();
  data->items.insert(data->items.begin(), "new first");
  table->insertRows({{0, 0}});
  EXPECT_THAT(data->named, ElementsAre(10, 11, 12)) << "a count asks only the rows in view";
  EXPECT_EQ(table->identityOfRow({0, 11}), "row 10");

  data->named.clear();
  data->items.erase(data->items.begin(), data->items.begin() + 3);
  table->deleteRows({{0, 0}, {0, 1}, {0, 2}});
  EXPECT_THAT(data->named, ElementsAre(10, 11, 12));
  EXPECT_EQ(table->identityOfRow({0, 10}), "row 12");

  data->named.clear();
  table->reloadData();
  EXPECT_THAT(data->named, ElementsAre(10, 11, 12));

  EXPECT_THAT(table->listedIdentities({"row 2", "row 999", "row 12", "new first"}),
              ElementsAre("row 12", "row 2", "row 999"));
}

class NibCell : public TableViewCell {
 public:
  void awakeFromNib() override { ++awakenings; }
  int awakenings = 0;
  std::shared_ptr<Label> title;
};

TEST_F(TableTest, CellsFromARegisteredNibAwakeOnceAndKeepTheirOutlets) {
  int loads = 0;
  Nib::registerNib("mainSubCell", [&](const std::any&) {
    ++loads;
    auto cell = std::make_shared<NibCell>();
    cell->title = std::make_shared<Label>(Rect(10, 10, 200, 20));
    cell->contentView()->addSubview(cell->title);
    return std::vector<std::shared_ptr<View>>{cell};
  });
  table->registerNib("mainSubCell", "Cell");
  attach(20);
  EXPECT_EQ(loads, 3);
  Driver::scrollToEnd(table);
  EXPECT_EQ(loads, 3);
  for (auto& c : table->visibleCells()) {
    auto cell = std::static_pointer_cast<NibCell>(c);
    EXPECT_EQ(cell->awakenings, 1);
    EXPECT_EQ(cell->reuseIdentifier(), "Cell");
    EXPECT_EQ(cell->title->superview(), cell->contentView());
  }
  EXPECT_TRUE(Nib::load("missing").empty());
}

TEST_F(TableTest, UserTapsCallTheDelegateAndCodeSelectionDoesNot) {
  attach(5);
  Driver::tapRow(table, {0, 1});
  EXPECT_THAT(data->selected, ::testing::ElementsAre(1));
  EXPECT_EQ(table->indexPathForSelectedRow(), (IndexPath{0, 1}));
  EXPECT_TRUE(table->cellForRow({0, 1})->isSelected());
  table->selectRow(IndexPath{0, 2}, false);
  EXPECT_THAT(data->selected, ::testing::ElementsAre(1));
  EXPECT_FALSE(table->cellForRow({0, 1})->isSelected());
  table->deselectRow({0, 2}, true);
  EXPECT_EQ(table->indexPathForSelectedRow(), std::nullopt);
  // A tap on the cell's own view selects its row too.
  EXPECT_TRUE(Driver::tap(table->cellForRow({0, 0})));
  EXPECT_THAT(data->selected, ::testing::ElementsAre(1, 0));
}

TEST_F(TableTest, AnAccessoryViewShowsAtTheRowsRightEndAndTakesItsOwnTaps) {
  attach(3);
  auto cell = table->cellForRow({0, 1});
  auto toggle = std::make_shared<Switch>(Rect(240, 5, 90, 35));
  int changes = 0;
  toggle->addAction(kValueChanged, [&] { ++changes; });
  cell->accessoryView = toggle;
  cell->setNeedsLayout();
  Driver::settle();
  EXPECT_EQ(toggle->superview(), cell);
  EXPECT_EQ(toggle->frame(), Rect(215, 32.5, 90, 35));  // 15 from the end, centred in 100
  EXPECT_LE(cell->textLabel()->frame().maxX(), 205);
  // A tap on the switch flips it and does not select the row.
  EXPECT_TRUE(Driver::tap(toggle));
  EXPECT_TRUE(toggle->isOn());
  EXPECT_EQ(changes, 1);
  EXPECT_TRUE(data->selected.empty());
}

TEST_F(TableTest, SwipeToDeleteCommitsAndKeepsTheOtherCells) {
  attach(3);
  auto third = table->cellForRow({0, 2});
  EXPECT_FALSE(Driver::swipeToDelete(table, {0, 0}));  // row 0 is not editable
  EXPECT_EQ(table->userSwipeRow({0, 1}), std::optional<std::string>("删除"));
  EXPECT_TRUE(Driver::swipeToDelete(table, {0, 1}));
  EXPECT_THAT(data->items, ::testing::ElementsAre("row 0", "row 2"));
  EXPECT_EQ(table->numberOfRows(0), 2);
  EXPECT_EQ(table->cellForRow({0, 1}), third);
  EXPECT_EQ(third->frame().y(), 100);
}

TEST_F(TableTest, SideSwipeGoesToTheNearestViewThatTakesIt) {
  // A card with a left swipe, a card that pans, the list of deletable rows
  // and a strip of three pages.
  std::vector<std::string> seen;
  auto add = [&](std::shared_ptr<View> v) {
    root->view()->addSubview(v);
    return v;
  };
  auto swiped = add(std::make_shared<View>(Rect(0, 300, 320, 40)));
  auto left = std::make_shared<SwipeGestureRecognizer>([&](GestureRecognizer&) { seen.push_back("swipe"); });
  left->direction = kSwipeLeft;
  swiped->addGestureRecognizer(left);
  auto panned = add(std::make_shared<View>(Rect(0, 340, 200, 40)));
  panned->addGestureRecognizer(std::make_shared<PanGestureRecognizer>([&](GestureRecognizer& g) {
    if (g.state() == GestureRecognizer::State::Ended)
      seen.push_back("pan " + std::to_string(int(static_cast<PanGestureRecognizer&>(g).translation().x)));
  }));
  auto pages = std::static_pointer_cast<ScrollView>(add(std::make_shared<ScrollView>(Rect(0, 380, 320, 100))));
  pages->pagingEnabled = true;
  pages->setContentSize({960, 100});
  auto inPage = std::make_shared<Label>(Rect(10, 10, 50, 20));
  pages->addSubview(inPage);
  attach(3);

  checkGestures({
      {"swipe recogniser", [&] { return Driver::swipeAcross(swiped, kSwipeLeft); }, true, {"swipe"}},
      {"not its direction", [&] { return Driver::swipeAcross(swiped, kSwipeRight); }, false, {}},
      {"pan", [&] { return Driver::swipeAcross(panned, kSwipeLeft); }, true, {"pan -100"}},
      {"pan right", [&] { return Driver::swipeAcross(panned, kSwipeRight); }, true, {"pan 100"}},
      {"row that cannot be deleted", [&] { return Driver::swipeAcross(table->cellForRow({0, 0}), kSwipeLeft); },
       false, {}},
      {"next page", [&] { return Driver::swipeAcross(inPage, kSwipeLeft); }, true, {}},
      {"previous page", [&] { return Driver::swipeAcross(pages, kSwipeRight); }, true, {}},
      {"before the first page", [&] { return Driver::swipeAcross(pages, kSwipeRight); }, false, {}},
                },
                seen);

  // A row that can be deleted shows its delete button, which deletes it;
  // the row says whether it shows it.
  EXPECT_FALSE(Driver::isShown("删除"));
  EXPECT_TRUE(Driver::swipeAcross(table->cellForRow({0, 1})->textLabel(), kSwipeLeft));
  EXPECT_TRUE(Driver::isShown("删除"));
  EXPECT_TRUE(table->cellForRow({0, 1})->showingDeleteConfirmation());
  EXPECT_FALSE(table->cellForRow({0, 2})->showingDeleteConfirmation());
  EXPECT_TRUE(Driver::swipeAcross(table->cellForRow({0, 1}), kSwipeRight));
  EXPECT_FALSE(Driver::isShown("删除"));
  EXPECT_FALSE(table->cellForRow({0, 1})->showingDeleteConfirmation());
  EXPECT_TRUE(Driver::swipeAcross(table->cellForRow({0, 1}), kSwipeLeft));
  EXPECT_TRUE(Driver::tapText("删除"));
  EXPECT_THAT(data->items, ::testing::ElementsAre("row 0", "row 2"));
  EXPECT_FALSE(Driver::isShown("删除"));
}

TEST_F(TableTest, LoadMoreDragsToTheEndAndPastItUntilTheListHasNoMore) {
  attach(20);
  int loads = 0;
  auto footer = LoadMoreFooter::make([&] { ++loads; });
  table->setLoadMoreFooter(footer);
  EXPECT_TRUE(Driver::loadMore(table));
  EXPECT_FALSE(Driver::loadMore(table));  // still loading
  footer->endRefreshing();
  EXPECT_TRUE(Driver::loadMore(table));  // at the end already: dragged past it
  footer->endRefreshingWithNoMoreData();
  EXPECT_FALSE(Driver::loadMore(table));
  footer->resetNoMoreData();
  footer->setHidden(true);
  EXPECT_FALSE(Driver::loadMore(table));
  EXPECT_EQ(loads, 2);
}

TEST_F(TableTest, ScrollUntilLooksDownToTheEndThenFromTheTop) {
  attach(20);
  auto shows = [&](const std::string& text) { return [this, text] { return Driver::isShown(text, table); }; };
  EXPECT_TRUE(Driver::scrollUntil(table, shows("row 15")));
  EXPECT_TRUE(Driver::scrollUntil(table, shows("row 2")));
  EXPECT_EQ(table->contentOffset().y, 0);
  EXPECT_FALSE(Driver::scrollUntil(table, shows("row 99")));
}

// A page that is its own table's data source and delegate.
class ListPage : public ViewController, public TableViewDataSource, public TableViewDelegate {
 public:
  void viewDidLoad() override {
    table = std::make_shared<TableView>(Rect(0, 0, 320, 480));
    table->registerClass("Cell", [] { return std::make_shared<TableViewCell>(); });
    table->setDataSource(selfAs<TableViewDataSource>());
    table->setDelegate(selfAs<TableViewDelegate>());
    view()->addSubview(table);
  }
  int numberOfRows(TableView&, int) override { return 2; }
  std::shared_ptr<TableViewCell> cellForRow(TableView& t, IndexPath p) override {
    auto c = t.dequeueReusableCell("Cell");
    c->textLabel()->setText(p.row == 0 ? "first" : "second");
    return c;
  }
  void didSelectRow(TableView&, IndexPath p) override { picked = p.row; }
  std::shared_ptr<TableView> table;
  int picked = -1;
};

TEST_F(TableTest, APageCanBeItsOwnTablesDataSourceAndDelegate) {
  auto page = std::make_shared<ListPage>();
  root->presentViewController(page, false);
  ASSERT_TRUE(Driver::tapText("second"));
  EXPECT_EQ(page->picked, 1);
  // The table holds the page weakly: no cycle keeps it alive.
  std::weak_ptr<ListPage> weak = page;
  root->dismissViewController(false);
  page.reset();
  EXPECT_TRUE(weak.expired());
}

TEST_F(TableTest, EmptyListShowsItsBackgroundBehindNoRows) {
  attach(0);
  auto bg = std::make_shared<View>(table->frame());
  table->setBackgroundView(bg);
  EXPECT_TRUE(table->visibleCells().empty());
  EXPECT_EQ(bg->superview(), table);
  Driver::scrollTo(table, {0, 50});  // content shorter than the table: stays at the top
  EXPECT_EQ(table->contentOffset().y, 0);
}

TEST_F(TableTest, PullToRefreshRunsTheActionOnceUntilItEnds) {
  attach(5);
  int loads = 0;
  table->setRefreshHeader(RefreshHeader::make([&] { ++loads; }));
  Driver::pullToRefresh(table);
  EXPECT_EQ(loads, 1);
  EXPECT_TRUE(table->refreshHeader()->isRefreshing());
  Driver::pullToRefresh(table);
  table->refreshHeader()->beginRefreshing();
  EXPECT_EQ(loads, 1);
  table->refreshHeader()->endRefreshing();
  table->refreshHeader()->beginRefreshing();
  EXPECT_EQ(loads, 2);
}

// The footer's rules, case by case: what it does when the end of the list
// comes into view.
struct FooterCase {
  const char* name;
  int rows;
  bool hidden;
  bool noMoreData;
  bool loading;
  bool expectLoad;
};
// Test names show the case, not its bytes.
inline void PrintTo(const FooterCase& c, std::ostream* os) { *os << c.name; }


class FooterTest : public TableTest, public ::testing::WithParamInterface<FooterCase> {};

TEST_P(FooterTest, StartsLoadingByItselfOnlyWhenIdleAndShown) {
  const auto& c = GetParam();
  attach(c.rows);
  int loads = 0;
  auto footer = LoadMoreFooter::make([&] { ++loads; });
  table->setLoadMoreFooter(footer);
  footer->setHidden(c.hidden);
  if (c.loading) footer->beginRefreshing();
  if (c.noMoreData) footer->endRefreshingWithNoMoreData();
  int before = loads;
  Driver::scrollToEnd(table);
  EXPECT_EQ(loads - before, c.expectLoad ? 1 : 0) << c.name;
}

INSTANTIATE_TEST_SUITE_P(Rules, FooterTest,
                         ::testing::Values(FooterCase{"idle and shown loads", 20, false, false, false, true},
                                           FooterCase{"hidden never loads", 20, true, false, false, false},
                                           FooterCase{"no more data never loads", 20, false, true, false, false},
                                           FooterCase{"a load in progress is not doubled", 20, false, false, true,
                                                      false},
                                           FooterCase{"a short list loads on a drag up", 2, false, false, false,
                                                      true}),
                         [](const auto& info) { return "Case" + std::to_string(info.index); });

TEST_F(TableTest, FooterLoadsAgainAfterEndingAndAfterItsNoMoreDataStateIsReset) {
  attach(20);
  int loads = 0;
  auto footer = LoadMoreFooter::make([&] { ++loads; });
  table->setLoadMoreFooter(footer);
  Driver::scrollToEnd(table);
  EXPECT_EQ(loads, 1);
  // A programmatic reload at the end does not load by itself.
  footer->endRefreshing();
  table->reloadData();
  EXPECT_EQ(loads, 1);
  // Scrolling up and down to the end again does.
  Driver::scrollTo(table, {0, 0});
  Driver::scrollToEnd(table);
  EXPECT_EQ(loads, 2);
  footer->endRefreshingWithNoMoreData();
  Driver::scrollTo(table, {0, 0});
  Driver::scrollToEnd(table);
  EXPECT_EQ(loads, 2);
  footer->resetNoMoreData();
  Driver::scrollTo(table, {0, 0});
  Driver::scrollToEnd(table);
  EXPECT_EQ(loads, 3);
  // endRefreshing does not leave the no-more-data state.
  footer->endRefreshingWithNoMoreData();
  footer->endRefreshing();
  EXPECT_EQ(footer->state(), LoadMoreFooter::State::NoMoreData);
}

// Three sections: a titled one, one with the delegate's own header view and
// height, and a long one with the delegate's footer view.
class Sections : public TableViewDataSource, public TableViewDelegate {
 public:
  int numberOfSections(TableView&) override { return 3; }
  int numberOfRows(TableView&, int section) override { return std::vector<int>{2, 1, 6}[static_cast<size_t>(section)]; }
  std::shared_ptr<TableViewCell> cellForRow(TableView& t, IndexPath p) override {
    auto cell = t.dequeueReusableCell("Cell");
    cell->textLabel()->setText(p.describe());
    return cell;
  }
  std::string titleForHeader(TableView&, int s) override { return s == 0 ? "热门" : ""; }
  std::string titleForFooter(TableView&, int s) override { return s == 0 ? "共2条" : ""; }
  double heightForHeader(TableView&, int s) override { return s == 1 ? 30 : -1; }
  std::shared_ptr<View> viewForHeader(TableView&, int s) override { return s == 1 ? label("自定义头") : nullptr; }
  std::shared_ptr<View> viewForFooter(TableView&, int s) override { return s == 2 ? label("到底了") : nullptr; }
  std::vector<std::string> sectionIndexTitles(TableView&) override { return {"热", "自", "底"}; }

 private:
  static std::shared_ptr<View> label(const std::string& text) {
    auto l = std::make_shared<Label>();
    l->setText(text);
    return l;
  }
};

TEST_F(TableTest, SectionsLayOutTheirHeadersAndFootersInBothStyles) {
  struct Case {
    TableViewStyle style;
    std::vector<double> rowTops;  // [0,0] [0,1] [1,0] [2,0] .. [2,5]
    Rect customHeader;            // section 1's header view
    double contentHeight;
  } cases[] = {
      // Grouped: every section has a header and a footer (10 points unless told).
      {TableViewStyle::Grouped, {10, 54, 138, 202, 246, 290, 334, 378, 422}, Rect(0, 108, 320, 30), 476},
      // Plain: only sections with a title or a view have them (22 points).
      {TableViewStyle::Plain, {22, 66, 162, 206, 250, 294, 338, 382, 426}, Rect(0, 132, 320, 30), 492},
  };
  auto data = std::make_shared<Sections>();
  for (auto& c : cases) {
    SCOPED_TRACE(c.style == TableViewStyle::Grouped ? "grouped" : "plain");
    auto t = std::make_shared<TableView>(Rect(0, 0, 320, 300), c.style);
    t->registerClass("Cell", [] { return std::make_shared<TableViewCell>(TableViewCell::Style::Default, "Cell"); });
    t->setDataSource(data);
    t->setDelegate(data);
    root->view()->addSubview(t);
    Driver::settle();
    std::vector<double> tops;
    for (IndexPath p : {IndexPath{0, 0}, {0, 1}, {1, 0}, {2, 0}, {2, 1}, {2, 2}, {2, 3}, {2, 4}, {2, 5}})
      tops.push_back(t->rectForRow(p).y());
    EXPECT_EQ(tops, c.rowTops);
    EXPECT_EQ(t->contentSize().height, c.contentHeight);
    auto header = Driver::findText("自定义头", t);
    ASSERT_TRUE(header);
    EXPECT_EQ(header->frame(), c.customHeader);
    EXPECT_TRUE(Driver::isShown("热门", t));
    EXPECT_TRUE(Driver::isShown("共2条", t));
    EXPECT_FALSE(Driver::isShown("到底了", t));
    EXPECT_THAT(Driver::screen(), ::testing::HasSubstr("sections=3 rows=9 index=3"));

    // The index scrolls to a section's header, or as far as the content goes.
    EXPECT_EQ(t->sectionIndexTitles(), (std::vector<std::string>{"热", "自", "底"}));
    t->userTapSectionIndex(1);
    EXPECT_EQ(t->contentOffset().y, c.customHeader.y());
    t->userTapSectionIndex(2);
    EXPECT_EQ(t->contentOffset().y, c.contentHeight - 300);
    Driver::settle();
    EXPECT_TRUE(Driver::isShown("到底了", t));
    EXPECT_FALSE(Driver::isShown("热门", t));
    EXPECT_EQ(Driver::findText("到底了", t)->frame().maxY(), c.contentHeight);
    t->removeFromSuperview();
  }
}

}  // namespace
}  // namespace platform::testing
