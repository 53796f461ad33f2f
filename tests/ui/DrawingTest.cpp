// A view's own drawing pass, recorded; taps that recognisers see without
// taking them from the view under the finger; a text view keeping its
// caret in view.
#include <cmath>

#include "platform/ui/Button.h"
#include "platform/ui/Drawing.h"
#include "platform/ui/Driver.h"
#include "platform/ui/GestureRecognizer.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TextInput.h"
#include "tests/ui/UiFixture.h"

namespace platform::testing {
namespace {

// Draws a ring and, clipped to its bounds, a label; counts its passes.
class Dial : public View {
 public:
  // Counts calls to drawRect, so the test can tell a reused record from a new drawing pass.
  int passes = 0;
  // Becomes the arc's end angle on the next pass; the test changes it and then calls
  // setNeedsDisplay, so the new value reaches the record.
  double value = 0.5;
  // Records four commands: stroke oval, stroke arc, text and fill oval. The test asserts exactly
  // four, so save, clip and restore add no commands of their own; the clip in force is stored on
  // each later command.
  void drawRect(const Rect& r, DrawingContext& c) override {
    ++passes;
    c.strokeOval(r, Color::white(), 2);
    // The arc is centred in the rect with half its width as radius: a 40-wide frame gives 20 and a
    // 60-wide frame gives 30.
    c.strokeArc({r.midX(), r.midY()}, r.width() / 2, 0, value, true, Color::black(), 3, LineCap::Round);
    c.saveState();
    // The two clips intersect: (0,0,10,10) and (5,5,10,10) overlap in (5,5,5,5), which is the clip
    // the text command carries.
    c.clipToRect(Rect(0, 0, 10, 10));
    c.clipToRect(Rect(5, 5, 10, 10));
    c.drawText("7", Rect(0, 0, r.width(), 20), Font::system(12), Color::black(), TextAlignment::Center);
    // Restoring drops both clips, so the fill oval after it carries no clip, like the arc drawn
    // before the save.
    c.restoreState();
    c.fillOval(r, Color::clear());
  }
};

class DrawingTest : public UiTest {};

TEST_F(DrawingTest, AViewRedrawsOnlyWhenMarkedOrResizedAndRecordsItsCommands) {
  auto dial = std::make_shared<Dial>();
  dial->setFrame(Rect(0, 0, 40, 40));
  // The first drawing() call runs the pass, and the returned record is read in place.
  const auto& first = dial->drawing();
  ASSERT_EQ(first.commands().size(), 4u);
  auto arcs = first.commandsOf(DrawCommand::Kind::StrokeArc);
  ASSERT_EQ(arcs.size(), 1u);
  // The arc's endAngle is taken straight from value, here 0.5.
  EXPECT_EQ(arcs[0].endAngle, 0.5);
  EXPECT_EQ(arcs[0].radius, 20);
  EXPECT_EQ(arcs[0].lineCap, LineCap::Round);
  EXPECT_EQ(arcs[0].lineWidth, 3);
  EXPECT_FALSE(arcs[0].clip);
  auto texts = first.commandsOf(DrawCommand::Kind::Text);
  ASSERT_EQ(texts.size(), 1u);
  EXPECT_EQ(texts[0].text, "7");
  EXPECT_EQ(texts[0].clip, Rect(5, 5, 5, 5)) << "clips narrow each other";
  EXPECT_FALSE(first.commandsOf(DrawCommand::Kind::FillOval)[0].clip) << "restoring drops the clip";

  // A second call with nothing changed must not run drawRect again.
  dial->drawing();
  EXPECT_EQ(dial->passes, 1) << "nothing changed: the record is reused";
  dial->value = 1.5;
  // Marks the view, so the next drawing() runs pass 2 with endAngle 1.5.
  dial->setNeedsDisplay();
  EXPECT_EQ(dial->drawing().commandsOf(DrawCommand::Kind::StrokeArc)[0].endAngle, 1.5);
  // Same 40 by 40 size at a new origin: passes stays at 2.
  dial->setFrame(Rect(10, 10, 40, 40));
  dial->drawing();
  EXPECT_EQ(dial->passes, 2) << "a move alone needs no new pass";
  // A size change from 40 to 60 forces pass 3, and the radius becomes 60 / 2 = 30.
  dial->setFrame(Rect(10, 10, 60, 60));
  EXPECT_EQ(dial->drawing().commandsOf(DrawCommand::Kind::StrokeArc)[0].radius, 30);
  EXPECT_EQ(dial->passes, 3);
}

// A list page whose table dismisses the keyboard on any tap without taking
// the tap from the rows, with a button in its header.
class TapPage : public ViewController, public TableViewDataSource, public TableViewDelegate {
 public:
  std::shared_ptr<TableView> table;
  std::shared_ptr<Button> button;
  std::vector<std::string> log;
  void viewDidLoad() override {
    table = std::make_shared<TableView>(Rect(0, 0, 320, 480));
    // Hands the table this controller as a shared pointer for both roles, so it calls
    // numberOfRows, cellForRow and didSelectRow here.
    table->setDataSource(selfAs<TableViewDataSource>());
    table->setDelegate(selfAs<TableViewDelegate>());
    view()->addSubview(table);
    // Logs "dismiss" for any tap on the table, including taps on rows and on the header.
    auto tap = std::make_shared<TapGestureRecognizer>([this](GestureRecognizer&) { log.push_back("dismiss"); });
    // Lets the touch still reach the view under the finger, so a row tap logs "dismiss" and then
    // "select 1".
    tap->cancelsTouchesInView = false;
    table->addGestureRecognizer(tap);
    auto header = std::make_shared<View>(Rect(0, 0, 320, 40));
    // The button sits in the header at x 200; a tap on it must log only "button".
    button = Button::make(ButtonType::Custom, Rect(200, 0, 100, 40));
    button->setTitle("按钮");
    button->addAction(kTouchUpInside, [this] { log.push_back("button"); });
    header->addSubview(button);
    table->setTableHeaderView(header);
  }
  // Returns 3 for every section index.
  int numberOfRows(TableView&, int) override { return 3; }
  std::shared_ptr<TableViewCell> cellForRow(TableView&, IndexPath p) override {
    auto cell = std::make_shared<TableViewCell>();
    // Gives each row a distinct label, "row0" to "row2", for Driver::tapText to find.
    cell->textLabel()->setText("row" + std::to_string(p.row));
    return cell;
  }
  void didSelectRow(TableView&, IndexPath p) override { log.push_back("select " + std::to_string(p.row)); }
};

TEST_F(DrawingTest, ARecogniserThatLetsTouchesThroughSeesTapsBeforeTheRowButNotTapsOfControls) {
  auto page = std::make_shared<TapPage>();
  auto window = showWindow(page);
  // Lets layout run so the rows and the header exist before the driver looks for their text.
  Driver::settle();
  ASSERT_TRUE(Driver::tapText("row1"));
  // The recogniser sees the tap first, then the table selects the row.
  EXPECT_EQ(page->log, (std::vector<std::string>{"dismiss", "select 1"}));
  page->log.clear();
  ASSERT_TRUE(Driver::tapText("按钮"));
  // A control's tap does not reach the table's recogniser, so nothing is logged but the button's
  // action.
  EXPECT_EQ(page->log, (std::vector<std::string>{"button"}));
}

TEST_F(DrawingTest, TextViewScrollsItsCaretIntoView) {
  auto host = std::make_shared<ViewController>();
  auto window = showWindow(host);
  auto text = std::make_shared<TextView>(Rect(0, 0, 100, 60));
  text->font = Font::system(10);  // 12-point lines, 20 wide characters per line
  host->view()->addSubview(text);
  ASSERT_TRUE(text->becomeFirstResponder());
  // Ten wide characters fill half of one 20-character line, and the caret ends after them.
  text->insertText("一二三四五六七八九十");
  text->scrollRangeToVisible(text->selectedRange());
  // One 12-point line plus 16 points of insets is 28, within 60, so there is no scroll.
  EXPECT_EQ(text->contentOffset().y, 0) << "one line fits";
  // 80 more characters at 20 per line: 10 + 80 = 90 characters, or 4.5 lines, which wrap to five.
  text->insertText(std::string(20 * 4, 'a'));  // four more lines
  EXPECT_EQ(text->selectedRange().location, 90u);
  text->scrollRangeToVisible(text->selectedRange());
  // Five lines of 12 points and 16 points of insets in a 60-point box.
  EXPECT_EQ(text->contentSize().height, 76);
  // The caret is on the last line, so the view scrolls to the end: 76 content minus 60 visible is
  // 16.
  EXPECT_EQ(text->contentOffset().y, 16);
}

}  // namespace
}  // namespace platform::testing
