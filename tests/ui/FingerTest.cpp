// A finger's longer moves through the test driver: holding on the clock,
// swiping sideways across rows and pages, dragging a list past its end, the
// return key of an input that takes it, and scrolling until something shows.
#include <gmock/gmock.h>

#include "platform/ui/Driver.h"
#include "platform/ui/GestureRecognizer.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TextInput.h"
#include "tests/ui/UiFixture.h"

namespace platform::testing {
namespace {

using ::testing::ElementsAre;

// Data source and delegate with n rows of 100 points each, where every row but the first can be
// deleted.
class Rows : public TableViewDataSource, public TableViewDelegate {
 public:
  explicit Rows(int n) {
    for (int i = 0; i < n; ++i) items.push_back("row " + std::to_string(i));
  }
  int numberOfRows(TableView&, int) override { return static_cast<int>(items.size()); }
  // Reuses a queued cell with the "Cell" identifier, creating one when the queue gives none.
  std::shared_ptr<TableViewCell> cellForRow(TableView& t, IndexPath p) override {
    auto cell = t.dequeueReusableCell("Cell");
    if (!cell) cell = std::make_shared<TableViewCell>(TableViewCell::Style::Default, "Cell");
    cell->textLabel()->setText(items[static_cast<size_t>(p.row)]);
    return cell;
  }
  // At 100 points a row, the 300-point table shows three rows, so 20 rows must be scrolled.
  double heightForRow(TableView&, IndexPath) override { return 100; }
  // Row 0 is never editable, so a left swipe on it is not taken by the table.
  bool canEditRow(TableView&, IndexPath p) override { return p.row != 0; }
  std::string titleForDeleteConfirmation(TableView&, IndexPath) override { return "删除"; }
  // Removes the item from the model before telling the table, so numberOfRows already returns the
  // smaller count when the rows update.
  void commitEditingStyle(TableView& t, EditingStyle, IndexPath p) override {
    items.erase(items.begin() + p.row);
    t.deleteRows({p});
  }
  std::vector<std::string> items;
};

// Shows an empty page in a window for each test; views are added onto it and measured against the
// test clock.
class FingerTest : public UiTest {
 protected:
  void SetUp() override {
    UiTest::SetUp();
    page = std::make_shared<ViewController>();
    window = showWindow(page);
    // Start time on the fixture's clock; seconds() subtracts it, so the first reading in a test is
    // 0 and advance(2) reads as 2.
    start = std::chrono::duration<double>(clock->now().time_since_epoch()).count();
  }
  template <class V>
  std::shared_ptr<V> add(std::shared_ptr<V> v) {
    page->view()->addSubview(v);
    return v;
  }
  std::shared_ptr<TableView> list(int rows) {
    // Kept on the fixture, so tests can read items after a deletion.
    data = std::make_shared<Rows>(rows);
    auto table = add(std::make_shared<TableView>(Rect(0, 0, 320, 300)));
    table->setDataSource(data);
    table->setDelegate(data);
    // Lays the table out, so its cells exist before a test swipes or taps them.
    Driver::settle();
    return table;
  }
  double seconds() const {
    return std::chrono::duration<double>(clock->now().time_since_epoch()).count() - start;
  }

  std::shared_ptr<ViewController> page;
  std::shared_ptr<Window> window;
  std::shared_ptr<Rows> data;
  std::vector<std::string> seen;
  double start = 0;
};

TEST_F(FingerTest, HoldPressesForTheTimeOnTheClock) {
  auto record = Button::make(ButtonType::Custom, Rect(0, 0, 100, 40));
  add(record);
  // int() truncates the seconds, so the log reads "down@0" rather than a fraction.
  record->addAction(kTouchDown, [&] { seen.push_back("down@" + std::to_string(int(seconds()))); });
  record->addAction(kTouchUpInside, [&] { seen.push_back("up@" + std::to_string(int(seconds()))); });
  // Returns a handle for the finger still down; touchUp lifts that same finger later.
  auto held = Driver::touchDown(record);
  ASSERT_TRUE(held);
  EXPECT_TRUE(record->isHighlighted());
  // The button stays pressed and highlighted for the whole two seconds on the test clock.
  advance(2);
  EXPECT_TRUE(Driver::touchUp(held));
  EXPECT_FALSE(record->isHighlighted());
  EXPECT_THAT(seen, ElementsAre("down@0", "up@2"));

  // A long press begins once its minimum time has passed, with the finger
  // still down; a shorter press is a tap.
  auto card = add(std::make_shared<View>(Rect(0, 100, 200, 100)));
  // Logs "began" for the Began state and "ended" for any other state it is called with.
  auto press = std::make_shared<LongPressGestureRecognizer>([&](GestureRecognizer& g) {
    seen.push_back(g.state() == GestureRecognizer::State::Began ? "began" : "ended");
  });
  // With 0.5 seconds needed, 0.4 seconds of holding logs nothing and 0.6 seconds logs "began"
  // while the finger is still down.
  press->minimumPressDuration = 0.5;
  card->addGestureRecognizer(press);
  // A tap recogniser on the same card, which may fire only when the long press did not begin.
  card->addGestureRecognizer(std::make_shared<TapGestureRecognizer>([&](GestureRecognizer&) { seen.push_back("tap"); }));
  seen.clear();
  held = Driver::touchDown(card);
  advance(0.4);
  EXPECT_TRUE(seen.empty());
  advance(0.2);
  EXPECT_THAT(seen, ElementsAre("began"));
  EXPECT_TRUE(Driver::touchUp(held));
  EXPECT_THAT(seen, ElementsAre("began", "ended"));
  seen.clear();
  held = Driver::touchDown(card);
  advance(0.2);
  EXPECT_TRUE(Driver::touchUp(held));
  // Waits well past the long-press time after the release, to show that a lifted finger never
  // starts a long press.
  advance(1);
  EXPECT_THAT(seen, ElementsAre("tap"));
}

TEST_F(FingerTest, SideSwipeGoesToTheNearestViewThatTakesIt) {
  // A card with a left swipe, a card that pans, a list with deletable rows
  // and a strip of three pages.
  auto swiped = add(std::make_shared<View>(Rect(0, 0, 320, 40)));
  // Fires only for leftward swipes; the "not its direction" case shows that a rightward swipe is
  // not taken.
  auto left = std::make_shared<SwipeGestureRecognizer>([&](GestureRecognizer&) { seen.push_back("swipe"); });
  left->direction = kSwipeLeft;
  swiped->addGestureRecognizer(left);
  auto panned = add(std::make_shared<View>(Rect(0, 40, 200, 40)));
  // Logs the x translation once the pan ends. The cases expect a swipeAcross to move 100 points:
  // -100 to the left and 100 to the right.
  panned->addGestureRecognizer(std::make_shared<PanGestureRecognizer>([&](GestureRecognizer& g) {
    if (g.state() == GestureRecognizer::State::Ended)
      seen.push_back("pan " + std::to_string(int(static_cast<PanGestureRecognizer&>(g).translation().x)));
  }));
  auto pages = add(std::make_shared<ScrollView>(Rect(0, 380, 320, 100)));
  // With paging on, a content width of 960 makes three 320-point pages.
  pages->pagingEnabled = true;
  pages->setContentSize({960, 100});
  // A label on the first page, so a swipe starting on it must reach the scroll view behind it.
  auto inPage = std::make_shared<Label>(Rect(10, 10, 50, 20));
  pages->addSubview(inPage);
  auto table = list(3);
  // Moves the list below the two cards, and the settle that follows lays it out again at its new
  // place.
  table->setFrame(Rect(0, 80, 320, 300));
  Driver::settle();

  struct Case {
    const char* name;
    std::function<bool()> gesture;
    // The value gesture() must return: whether some view took the swipe.
    bool taken;
    std::vector<std::string> seen;
  } cases[] = {
      {"swipe recogniser", [&] { return Driver::swipeAcross(swiped, kSwipeLeft); }, true, {"swipe"}},
      {"not its direction", [&] { return Driver::swipeAcross(swiped, kSwipeRight); }, false, {}},
      {"pan", [&] { return Driver::swipeAcross(panned, kSwipeLeft); }, true, {"pan -100"}},
      {"pan right", [&] { return Driver::swipeAcross(panned, kSwipeRight); }, true, {"pan 100"}},
      {"row that cannot be deleted", [&] { return Driver::swipeAcross(table->cellForRow({0, 0}), kSwipeLeft); },
       false, {}},
      {"next page", [&] { return Driver::swipeAcross(inPage, kSwipeLeft); }, true, {}},
      {"previous page", [&] { return Driver::swipeAcross(pages, kSwipeRight); }, true, {}},
      {"before the first page", [&] { return Driver::swipeAcross(pages, kSwipeRight); }, false, {}},
  };
  // The cases run in order and share the pages' scroll position: the first rightward swipe returns
  // from page 2, and the second finds page 1 already showing.
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    seen.clear();
    EXPECT_EQ(c.gesture(), c.taken);
    EXPECT_EQ(seen, c.seen);
  }

  // A row that can be deleted shows its delete button, which deletes it.
  EXPECT_FALSE(Driver::isShown("删除"));
  // The swipe starts on the row's label, yet the row's editing still takes it.
  EXPECT_TRUE(Driver::swipeAcross(table->cellForRow({0, 1})->textLabel(), kSwipeLeft));
  EXPECT_TRUE(Driver::isShown("删除"));
  // A rightward swipe on the same row closes the delete button again.
  EXPECT_TRUE(Driver::swipeAcross(table->cellForRow({0, 1}), kSwipeRight));
  EXPECT_FALSE(Driver::isShown("删除"));
  EXPECT_TRUE(Driver::swipeAcross(table->cellForRow({0, 1}), kSwipeLeft));
  // Tapping the delete button calls commitEditingStyle for row 1, which removes "row 1" from the
  // model.
  EXPECT_TRUE(Driver::tapText("删除"));
  EXPECT_THAT(data->items, ElementsAre("row 0", "row 2"));
  EXPECT_FALSE(Driver::isShown("删除"));
}

TEST_F(FingerTest, LoadMoreDragsToTheEndAndPastItUntilTheListHasNoMore) {
  auto table = list(20);
  int loads = 0;
  // Counts each load the footer starts.
  auto footer = LoadMoreFooter::make([&] { ++loads; });
  table->setLoadMoreFooter(footer);
  // The list ends at 2000 points, far below the 300-point view, so the driver drags it to its end
  // to start a load.
  EXPECT_TRUE(Driver::loadMore(table));
  EXPECT_FALSE(Driver::loadMore(table));  // still loading
  footer->endRefreshing();
  EXPECT_TRUE(Driver::loadMore(table));  // at the end already: dragged past it
  footer->endRefreshingWithNoMoreData();
  // Once the footer has no more data, loadMore reports false and nothing loads.
  EXPECT_FALSE(Driver::loadMore(table));
  // Even after the no-more state is reset, a hidden footer cannot be dragged to, so the total
  // stays at two loads.
  footer->resetNoMoreData();
  footer->setHidden(true);
  EXPECT_FALSE(Driver::loadMore(table));
  EXPECT_EQ(loads, 2);
}

TEST_F(FingerTest, ScrollUntilLooksDownToTheEndThenFromTheTop) {
  auto table = list(20);
  // Builds a predicate per row text: the text is copied in and the table is captured by reference.
  auto shows = [&](const std::string& text) { return [&table, text] { return Driver::isShown(text, table); }; };
  EXPECT_TRUE(Driver::scrollUntil(table, shows("row 15")));
  // Row 2 is above the rows showing after the scroll down to row 15, so scrollUntil runs on to the
  // end, starts again from the top and finds it at offset 0.
  EXPECT_TRUE(Driver::scrollUntil(table, shows("row 2")));
  EXPECT_EQ(table->contentOffset().y, 0);
  // No row has this text, so the search ends with false.
  EXPECT_FALSE(Driver::scrollUntil(table, shows("row 99")));
}

// A chat input: its delegate takes the return key to send.
class SendOnReturn : public TextViewDelegate {
 public:
  // Returning false for a lone newline keeps it out of the text; the text as it stood is recorded
  // as sent.
  bool textViewShouldChangeText(TextView& v, TextRange, const std::string& text) override {
    if (text != "\n") return true;
    sent.push_back(v.text());
    return false;
  }
  std::vector<std::string> sent;
};

TEST_F(FingerTest, ReturnKeyCountsWhenTheInputOrItsDelegateTakesIt) {
  // With no focused input, the driver reports that nothing took the key.
  EXPECT_FALSE(Driver::pressReturn());  // nothing has the focus
  auto input = add(std::make_shared<TextView>(Rect(0, 400, 320, 40)));
  auto sender = std::make_shared<SendOnReturn>();
  input->setTextViewDelegate(sender);
  // The tap gives the input focus, so typed text and the return key reach it.
  ASSERT_TRUE(Driver::tap(input));
  Driver::typeText("你好");
  // Counts as taken because the delegate handled it, though the text is unchanged.
  EXPECT_TRUE(Driver::pressReturn());
  EXPECT_THAT(sender->sent, ElementsAre("你好"));
  EXPECT_EQ(input->text(), "你好");
  // With the delegate cleared, the input takes the newline itself and the driver still reports
  // true.
  input->setTextViewDelegate({});
  EXPECT_TRUE(Driver::pressReturn());
  EXPECT_EQ(input->text(), "你好\n");
}

}  // namespace
}  // namespace platform::testing
