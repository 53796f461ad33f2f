// Reading the screen as a person does: one line per line of the screen in
// reading order, a number on every control a tap reaches, nothing a tap
// cannot reach offered as a control, and things found by text, label,
// picture or number -- with a list of choices instead of a guess.
#include <gmock/gmock.h>

#include "platform/ui/Alerts.h"
#include "platform/ui/Driver.h"
#include "platform/ui/EditMenu.h"
#include "platform/ui/GestureRecognizer.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/ProgressHud.h"
#include "platform/ui/ScreenReader.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/SideMenuController.h"
#include "platform/ui/SimpleControls.h"
#include "platform/ui/TabBarController.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TextInput.h"
#include "platform/ui/WebView.h"
#include "tests/ui/UiFixture.h"

namespace platform::testing {
namespace {

using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::Not;
using Outcome = ScreenChoice::Outcome;

class TwoRows : public TableViewDataSource, public TableViewDelegate {
 public:
  int numberOfRows(TableView&, int) override { return 2; }
  std::shared_ptr<TableViewCell> cellForRow(TableView& t, IndexPath p) override {
    auto cell = t.dequeueReusableCell("Cell");
    if (!cell) cell = std::make_shared<TableViewCell>(TableViewCell::Style::Default, "Cell");
    cell->textLabel()->setText("row " + std::to_string(p.row));
    return cell;
  }
  double heightForRow(TableView&, IndexPath) override { return 44; }
  void didSelectRow(TableView&, IndexPath p) override { selected.push_back(p.row); }
  std::vector<int> selected;
};

class ScreenReaderTest : public UiTest {
 protected:
  template <class V>
  std::shared_ptr<V> add(std::shared_ptr<V> v) {
    page->view()->addSubview(v);
    return v;
  }
  std::shared_ptr<Button> button(const std::string& title, Rect frame, bool withAction = true) {
    auto b = Button::make(ButtonType::Custom, frame);
    if (!title.empty()) b->setTitle(title);
    if (withAction) b->addAction(kTouchUpInside, [this, title] { taps.push_back(title); });
    return add(b);
  }
  // A side-menu root on the screen, its menu open and showing one button
  // titled `menuButton`.
  std::shared_ptr<SideMenuController> openSideMenuWith(const char* menuButton) {
    auto menu = std::make_shared<ViewController>();
    auto side = std::make_shared<SideMenuController>(std::make_shared<ViewController>(), menu, nullptr);
    window = showWindow(side);
    titled(menu, menuButton, 150);
    side->presentLeftMenuViewController();
    advance(kTransitionDuration);
    return side;
  }
  // A titled button that takes taps on `owner`'s page, at height `y`.
  static std::shared_ptr<Button> titled(const std::shared_ptr<ViewController>& owner, const char* title, double y) {
    auto b = Button::make(ButtonType::Custom, Rect(10, y, 100, 30));
    b->setTitle(title);
    b->addAction(kTouchUpInside, [] {});
    owner->view()->addSubview(b);
    return b;
  }
  std::shared_ptr<Label> label(const std::string& text, Rect frame) {
    auto l = std::make_shared<Label>(frame);
    l->setText(text);
    return add(l);
  }
  // A settings-like page in a navigation controller: every kind of thing a
  // screen shows, on known lines.
  void showPage() {
    page = std::make_shared<ViewController>();
    page->setTitle("设置");
    page->navigationItem().setRightBarButtonItem(
        BarButtonItem::withTitle("全部", BarButtonItem::Style::Plain, [this] { taps.push_back("bar"); }));
    window = showWindow(NavigationController::make(page));

    auto bag = button("", Rect(10, 80, 40, 40));
    bag->setImage(Image::placeholder({40, 40}, 1, "backpacker"));
    bag->setAccessibilityLabel("背包");
    auto name = label("方块侠", Rect(60, 80, 100, 40));
    name->setUserInteractionEnabled(true);
    name->addGestureRecognizer(std::make_shared<TapGestureRecognizer>([this](GestureRecognizer&) {
      taps.push_back("name");
    }));
    button("320", Rect(170, 80, 50, 40), false)->setAccessibilityLabel("回复数");  // reacts to nothing
    button("关注", Rect(230, 80, 60, 40))->setEnabled(false);
    auto works = button("2", Rect(10, 330, 50, 30));
    auto caption = std::make_shared<Label>(Rect(0, 15, 50, 15));
    caption->setText("作品");
    works->addSubview(caption);
    auto field = add(std::make_shared<TextField>(Rect(10, 130, 300, 30)));
    field->setPlaceholder("搜索帖子");
    auto secret = add(std::make_shared<TextField>(Rect(10, 170, 300, 30)));
    secret->secureTextEntry = true;
    secret->setText("pw");
    label("新消息提醒", Rect(10, 210, 200, 31));
    add(std::make_shared<Switch>(Rect(250, 210, 51, 31)));
    segments = add(std::make_shared<SegmentedControl>(std::vector<std::string>{"正在直播", "热门推荐", "全部"}));
    segments->setFrame(Rect(0, 250, 320, 35));
    segments->addTarget(kValueChanged, [this](Control&) { taps.push_back("segment"); });
    label("红石\n科技", Rect(10, 290, 100, 30));
    // Under an opaque view: not on the screen.
    label("藏起来", Rect(200, 290, 100, 30));
    auto cover = add(std::make_shared<View>(Rect(190, 285, 130, 40)));
    cover->setBackgroundColor(Color::white());
    label("看不见", Rect(10, 330, 100, 20))->setHidden(true);
    // Recognisers that let touches through (the "tap anywhere to close the
    // keyboard" kind): alone they make a text tappable; over a list its rows
    // still take their taps.
    auto lettingThrough = [this](const char* who) {
      auto tap = std::make_shared<TapGestureRecognizer>([this, who](GestureRecognizer&) { taps.push_back(who); });
      tap->cancelsTouchesInView = false;
      return tap;
    };
    auto blank = add(std::make_shared<View>(Rect(120, 330, 60, 20)));
    blank->addGestureRecognizer(lettingThrough("blank"));
    auto blankText = std::make_shared<Label>(Rect(0, 0, 60, 20));
    blankText->setText("空白处");
    blank->addSubview(blankText);
    rows = std::make_shared<TwoRows>();
    table = add(std::make_shared<TableView>(Rect(0, 360, 320, 120)));
    table->setDataSource(rows);
    table->setDelegate(rows);
    table->addGestureRecognizer(lettingThrough("table"));
  }

  // Pushes a page titled "下一页" with one button, "好", over `page`.
  void pushNextPage() {
    auto next = std::make_shared<ViewController>();
    next->setTitle("下一页");
    auto ok = Button::make(ButtonType::Custom, Rect(10, 100, 100, 30));
    ok->setTitle("好");
    ok->addAction(kTouchUpInside, [] {});
    next->view()->addSubview(ok);
    page->navigationController()->pushViewController(next, false);
  }

  std::shared_ptr<ViewController> page;
  std::shared_ptr<Window> window;
  std::shared_ptr<SegmentedControl> segments;
  std::shared_ptr<TwoRows> rows;
  std::shared_ptr<TableView> table;
  std::vector<std::string> taps;
};

TEST_F(ScreenReaderTest, CompactScreenReadsLineByLineAndNumbersOnlyWhatATapReaches) {
  showPage();
  auto reading = ScreenReader::read();
  EXPECT_EQ(reading.title(), "设置");
  EXPECT_THAT(reading.lines(), ElementsAre("[1] 全部",
                                           "[2] <backpacker>  [3] 方块侠  320  关注 (disabled)",
                                           "[4] {搜索帖子}",
                                           "[5] {••}",
                                           "新消息提醒  [6] switch off",
                                           "[7] 正在直播*  [8] 热门推荐  [9] 全部",
                                           "红石\\n科技",
                                           "[10] 2 作品  [11] 空白处",
                                           "[12] row 0",
                                           "[13] row 1"));
  EXPECT_THAT(reading.compact(), ::testing::StartsWith("==== 设置 ====\n[1] 全部\n"));

  // Overlays and the keyboard come after the page; a modal alert leaves
  // nothing under it numbered.
  ASSERT_TRUE(Driver::tapElement(*reading.numbered(4)));
  auto alert = AlertView::make();
  alert->show(AlertView::Kind::Info, "提示", "确定吗?", "取消");
  reading = ScreenReader::read();
  EXPECT_THAT(reading.lines(), Not(::testing::Contains(HasSubstr("[2]"))));
  ASSERT_GE(reading.lines().size(), 3u);
  auto tail = std::vector<std::string>(reading.lines().end() - 3, reading.lines().end());
  EXPECT_THAT(tail[0], HasSubstr("AlertView"));
  EXPECT_EQ(tail[1], "[1] 取消");
  EXPECT_EQ(tail[2], "keyboard: enter = return");
}

TEST_F(ScreenReaderTest, FindsByTextLabelPictureAndNumberAndListsChoicesInsteadOfGuessing) {
  showPage();
  auto reading = ScreenReader::read();
  struct Case {
    const char* named;
    Outcome outcome;
    int number;  // of the element found; choices: how many
  };
  for (const Case& c : {
           Case{"方块侠", Outcome::Found, 3},
           Case{"backpacker", Outcome::Found, 2},    // the picture's name
           Case{"<backpacker>", Outcome::Found, 2},  // as the screen shows it
           Case{"背包", Outcome::Found, 2},          // the accessibility label
           Case{"#9", Outcome::Found, 9},
           Case{"全部#2", Outcome::Found, 9},  // the segment after the bar button
           Case{"全部", Outcome::Ambiguous, 2},
           Case{"全部#3", Outcome::Ambiguous, 2},
           Case{"搜索帖子", Outcome::Found, 4},
           Case{"pw", Outcome::NotShown, 0},  // a password is not on the screen
           Case{"红石\\n科技", Outcome::NoControl, 0},
           Case{"320", Outcome::NoControl, 0},  // a button without actions
           Case{"藏起来", Outcome::NotShown, 0},
           Case{"看不见", Outcome::NotShown, 0},
           Case{"作品", Outcome::Found, 10},  // a caption laid on a button
           Case{"空白处", Outcome::Found, 11},
           Case{"#14", Outcome::NotShown, 0},
       }) {
    SCOPED_TRACE(c.named);
    auto choice = reading.find(c.named);
    EXPECT_EQ(choice.outcome, c.outcome);
    if (c.outcome == Outcome::Found) {
      ASSERT_TRUE(choice.element);
      EXPECT_EQ(choice.element->number, c.number);
    }
    if (c.outcome == Outcome::Ambiguous) {
      EXPECT_EQ(choice.choices.size(), static_cast<size_t>(c.number));
    }
  }

  // What was found is what a tap reaches.
  for (const char* named : {"全部#1", "全部#2", "方块侠", "作品", "空白处", "#13"})
    ASSERT_TRUE(Driver::tapElement(*reading.find(named).element));
  EXPECT_THAT(taps, ElementsAre("bar", "segment", "name", "2", "blank", "table"));
  EXPECT_EQ(segments->selectedSegmentIndex(), 2);
  EXPECT_THAT(rows->selected, ElementsAre(1));
}

// A field holding what a list's row shows (a search field and the result
// it found) names no control by that text: the choices are listed, and
// "#k" picks among them in reading order.
TEST_F(ScreenReaderTest, TextTypedIntoAFieldThatARowShowsTooIsAChoiceBesideTheRow) {
  showPage();
  auto field = Driver::findAllOf<TextField>().front();
  ASSERT_EQ(field->placeholder(), "搜索帖子");
  field->setText("row 1");
  auto reading = ScreenReader::read();
  struct Case {
    const char* named;
    Outcome outcome;
    int number;  // of the element found; choices: how many
  };
  for (const Case& c : {
           Case{"row 1", Outcome::Ambiguous, 2},
           Case{"row 1#1", Outcome::Found, 4},   // the field
           Case{"row 1#2", Outcome::Found, 13},  // the row
           Case{"row 1#3", Outcome::Ambiguous, 2},
       }) {
    SCOPED_TRACE(c.named);
    auto choice = reading.find(c.named);
    EXPECT_EQ(choice.outcome, c.outcome);
    if (c.outcome == Outcome::Found) {
      ASSERT_TRUE(choice.element);
      EXPECT_EQ(choice.element->number, c.number);
    }
    if (c.outcome == Outcome::Ambiguous) {
      EXPECT_EQ(choice.choices.size(), static_cast<size_t>(c.number));
    }
  }
}

TEST_F(ScreenReaderTest, ControlsKeepTheirNumbersWhileTheSamePageIsInFront) {
  showPage();
  ScreenNumbering numbering;
  auto first = ScreenReader::read(numbering);
  ASSERT_EQ(first.find("方块侠").element->number, 3);
  // The top of the page moves out of sight (as when the keyboard opens) and
  // a control comes in: the rest keep their numbers, the newcomer takes the
  // next one.
  first.find("背包").element->view->setHidden(true);
  button("发送", Rect(240, 130, 70, 30));
  auto second = ScreenReader::read(numbering);
  EXPECT_EQ(second.find("方块侠").element->number, 3);
  EXPECT_EQ(second.find("搜索帖子").element->number, 4);
  EXPECT_EQ(second.find("#13").element->text, "row 1");
  EXPECT_EQ(second.find("发送").element->number, 14);
  EXPECT_EQ(second.find("#2").outcome, Outcome::NotShown);
  EXPECT_EQ(ScreenReader::read().find("方块侠").element->number, 2) << "a fresh reading numbers in reading order";

  // Another page in front numbers from 1 again.
  pushNextPage();
  auto third = ScreenReader::read(numbering);
  EXPECT_EQ(third.title(), "下一页");
  EXPECT_LE(third.find("好").element->number, 2) << third.compact();  // after the back button, if any
}

// The count prints as a count, "确定 (2)", never as "[2]", which reads as
// a control's number; the title keeps its bytes.
TEST_F(ScreenReaderTest, AButtonWhoseTitleCarriesACountIsFoundByItsPlainWordAndPrintsTheCountAsACount) {
  page = std::make_shared<ViewController>();
  window = showWindow(page);
  auto done = button("确定[2]", Rect(10, 100, 60, 20));
  auto reading = ScreenReader::read();
  EXPECT_THAT(reading.lines(), ElementsAre("[1] 确定 (2)"));
  EXPECT_EQ(done->currentTitle(), "确定[2]");
  auto found = reading.find("确定");
  ASSERT_EQ(found.outcome, Outcome::Found);
  EXPECT_EQ(found.element->view, done);
  EXPECT_EQ(reading.find("确").outcome, Outcome::NotShown);
  EXPECT_EQ(reading.find("确定[2]").element->view, done);
  ASSERT_EQ(reading.find("确定 (2)").outcome, Outcome::Found);
  EXPECT_EQ(reading.find("确定 (2)").element->view, done);

  button("确定(3)", Rect(80, 100, 60, 20));
  EXPECT_EQ(ScreenReader::read().find("确定").outcome, Outcome::Ambiguous);
  // A title that is the word itself wins over counted ones.
  auto plain = button("确定", Rect(150, 100, 60, 20));
  EXPECT_EQ(ScreenReader::read().find("确定").element->view, plain);
}

// A side menu over its page: the menu's own controls and a cover over the
// page, whose touches only close the menu.
TEST_F(ScreenReaderTest, PageUnderAnOpenSideMenuTakesNoTouchesButClosesTheMenu) {
  auto content = std::make_shared<ViewController>();
  auto menu = std::make_shared<ViewController>();
  auto side = std::make_shared<SideMenuController>(content, menu, nullptr);
  window = showWindow(side);
  for (auto* owner : {content.get(), menu.get()}) {
    std::string who = owner == menu.get() ? "menu" : "page";
    auto login = Button::make(ButtonType::Custom, Rect(10, 150, 100, 30));
    login->setTitle("登录");
    login->addAction(kTouchUpInside, [this, who] { taps.push_back(who); });
    owner->view()->addSubview(login);
  }
  auto pageText = std::make_shared<Label>(Rect(10, 100, 100, 20));
  pageText->setText("首页内容");
  content->view()->addSubview(pageText);
  side->presentLeftMenuViewController();
  advance(kTransitionDuration);

  auto reading = ScreenReader::read();
  EXPECT_THAT(reading.lines(), ElementsAre("[1] 关闭菜单", "[2] 登录"));
  auto login = reading.find("登录");
  ASSERT_EQ(login.outcome, Outcome::Found);
  EXPECT_FALSE(login.element->covered);
  ASSERT_TRUE(Driver::tapElement(*login.element));
  EXPECT_TRUE(Driver::tapText("登录"));  // the test driver's own choice agrees
  EXPECT_THAT(taps, ElementsAre("menu", "menu"));

  // The page's text is under the cover: a tap there only closes the menu.
  auto hidden = reading.find("首页内容");
  ASSERT_EQ(hidden.outcome, Outcome::Found);
  EXPECT_TRUE(hidden.element->covered);
  ASSERT_TRUE(Driver::tapElement(*hidden.element));
  advance(kTransitionDuration);
  EXPECT_FALSE(side->isLeftMenuVisible());
  EXPECT_THAT(taps, ElementsAre("menu", "menu"));
  EXPECT_THAT(ScreenReader::read().lines(), ElementsAre("首页内容", "[1] 登录"));
  EXPECT_TRUE(Driver::tapText("登录"));
  EXPECT_THAT(taps, ElementsAre("menu", "menu", "page"));
}

// A screen presented while the side menu is open (a call coming in) is in
// front of the menu: it is headed and numbered as itself, and the menu
// comes back with the numbers it had once that screen has gone.
TEST_F(ScreenReaderTest, AScreenPresentedOverTheOpenSideMenuIsTheOneInFront) {
  auto side = openSideMenuWith("登录");
  ScreenNumbering numbering;
  ASSERT_THAT(ScreenReader::read(numbering).lines(), ElementsAre("[1] 关闭菜单", "[2] 登录"));

  struct Case {
    const char* title;     // the presented screen's title ("" for none)
    const char* heading;   // what heads the screen while it shows
  };
  for (const Case& c : {Case{"", "砖趣"}, Case{"语音通话", "语音通话"}}) {
    SCOPED_TRACE(c.heading);
    auto call = std::make_shared<ViewController>();
    call->setTitle(c.title);
    titled(call, "静音", 300);
    titled(call, "结束", 350);
    side->presentViewController(call, true);
    advance(kTransitionDuration);
    auto reading = ScreenReader::read(numbering);
    EXPECT_EQ(reading.title(), c.heading);
    EXPECT_THAT(reading.lines(), ElementsAre("[1] 静音", "[2] 结束")) << "the call is a page of its own";
    call->dismissViewController(true);
    advance(kTransitionDuration);
    reading = ScreenReader::read(numbering);
    EXPECT_EQ(reading.title(), "菜单");
    EXPECT_THAT(reading.lines(), ElementsAre("[1] 关闭菜单", "[2] 登录")) << "the menu keeps its numbers";
  }
}

// A text with a link in it, as a message shows one.
class LinkedLabel : public Label {
 public:
  using Label::Label;
  std::vector<TextPart> tappableParts() override { return {{"www.example.com", Rect(0, 0, 60, 20)}}; }
};

// A page's numbers start at [1] on the first screen of it a person sees:
// nothing that screen does not show takes a number first, neither what a
// labelled cover hides (the page beside an open side menu) nor a screen
// read while it settled and never shown.
TEST_F(ScreenReaderTest, APageNumbersFromOneAtTheFirstScreenShown) {
  // The page moves aside under the menu's cover: its button and the link in
  // its text show beside the menu, above the menu's own button.
  auto content = std::make_shared<ViewController>();
  auto menu = std::make_shared<ViewController>();
  auto side = std::make_shared<SideMenuController>(content, menu, nullptr);
  window = showWindow(side);
  titled(content, "发帖", 80);
  auto message = std::make_shared<LinkedLabel>(Rect(10, 120, 100, 20));
  message->setText("www.example.com 看看");
  content->view()->addSubview(message);
  titled(menu, "登录", 200);
  side->presentLeftMenuViewController();
  advance(kTransitionDuration);
  ScreenNumbering numbering;
  EXPECT_THAT(ScreenReader::read(numbering).lines(), ElementsAre("[1] 关闭菜单", "[2] 登录"));

  // A numbering that counts only what is shown: a reading not marked shown
  // gives nothing for good.
  side->hideMenuViewController();
  advance(kTransitionDuration);
  ScreenNumbering shown;
  shown.countOnlyShown(true);
  auto loading = titled(content, "加载中", 160);
  EXPECT_THAT(ScreenReader::read(shown).lines(), Contains("[2] 加载中"));
  loading->removeFromSuperview();
  EXPECT_THAT(ScreenReader::read(shown).lines(), ElementsAre("[1] 发帖", "www.example.com 看看  www.example.com"));
  shown.keepShown();
  auto signUp = titled(content, "注册", 160);
  EXPECT_THAT(ScreenReader::read(shown).lines(), Contains("[2] 注册"));
  signUp->removeFromSuperview();
  titled(content, "忘记密码", 200);
  EXPECT_THAT(ScreenReader::read(shown).lines(), Contains("[2] 忘记密码"));
  shown.keepShown();
  EXPECT_EQ(ScreenReader::read(shown).lines().back(), "[2] 忘记密码") << "a reading shown keeps its numbers";
}

// Without a bar title a screen is headed by what names it: the open side
// menu, a text marked as a header, the controller in front, the app over a
// view laid above them all.
TEST_F(ScreenReaderTest, AScreenWithoutABarTitleIsHeadedByWhatNamesIt) {
  auto content = std::make_shared<ViewController>();
  auto menu = std::make_shared<ViewController>();
  auto side = std::make_shared<SideMenuController>(content, menu, nullptr);
  window = showWindow(side);
  EXPECT_EQ(ScreenReader::read().title(), "砖趣") << "nothing is titled: the app's name";
  EXPECT_THAT(ScreenReader::read().compact(), ::testing::StartsWith("==== 砖趣 ====\n"));
  content->setTitle("用户");
  EXPECT_EQ(ScreenReader::read().title(), "用户");
  // A text marked as a header names it before the controller's title.
  auto nickname = std::make_shared<Label>(Rect(10, 100, 200, 20));
  nickname->setText("苦力怕克星");
  nickname->setAccessibilityTraits(kAccessibilityTraitHeader);
  content->view()->addSubview(nickname);
  EXPECT_EQ(ScreenReader::read().title(), "苦力怕克星");

  side->presentLeftMenuViewController();
  advance(kTransitionDuration);
  EXPECT_EQ(ScreenReader::read().title(), "菜单");
  menu->setTitle("设置菜单");
  EXPECT_EQ(ScreenReader::read().title(), "设置菜单");
  side->hideMenuViewController();
  advance(kTransitionDuration);

  // A launch view laid over the controllers.
  auto launch = std::make_shared<View>(window->bounds());
  launch->setBackgroundColor(Color::white());
  window->addSubview(launch);
  EXPECT_EQ(ScreenReader::read().title(), "砖趣");
  launch->removeFromSuperview();
  EXPECT_EQ(ScreenReader::read().title(), "苦力怕克星");
}

// A list whose rows may be checked; it counts how often it was asked for
// cells, so a reload can be seen to hand rows other cells.
class CheckedRows : public TableViewDataSource, public TableViewDelegate {
 public:
  int numberOfRows(TableView&, int) override { return 3; }
  std::shared_ptr<TableViewCell> cellForRow(TableView& t, IndexPath p) override {
    auto cell = t.dequeueReusableCell("Cell");
    if (!cell) cell = std::make_shared<TableViewCell>(TableViewCell::Style::Default, "Cell");
    cell->textLabel()->setText("place " + std::to_string(p.row));
    cell->accessoryType = p.row == checked ? TableViewCell::AccessoryType::Checkmark : TableViewCell::AccessoryType::None;
    return cell;
  }
  double heightForRow(TableView&, IndexPath) override { return 44; }
  void didSelectRow(TableView& t, IndexPath p) override {
    checked = p.row;
    t.reloadData();
  }
  int checked = -1;
};

// A number names one control: printed once however many lines the control
// spans; a list's row keeps its number when the list reloads into other
// cells; a checked row says so.
TEST_F(ScreenReaderTest, ANumberIsPrintedOnceAndStaysWithItsRowAcrossReloads) {
  page = std::make_shared<ViewController>();
  page->setTitle("选取位置");
  window = showWindow(NavigationController::make(page));
  // A form whose whole area closes the keyboard: one control over two lines.
  auto form = add(std::make_shared<View>(Rect(0, 70, 320, 60)));
  form->addGestureRecognizer(std::make_shared<TapGestureRecognizer>([this](GestureRecognizer&) {
    taps.push_back("form");
  }));
  for (auto [text, y] : {std::pair{"请选择版块类型", 0.0}, std::pair{"请选择发帖类型", 30.0}}) {
    auto l = std::make_shared<Label>(Rect(5, y, 150, 20));
    l->setText(text);
    form->addSubview(l);
  }
  auto places = std::make_shared<CheckedRows>();
  auto list = add(std::make_shared<TableView>(Rect(0, 140, 320, 200)));
  list->setDataSource(places);
  list->setDelegate(places);

  ScreenNumbering numbering;
  auto before = ScreenReader::read(numbering);
  EXPECT_THAT(before.lines(), ElementsAre("[1] 请选择版块类型", "请选择发帖类型", "[2] place 0", "[3] place 1",
                                          "[4] place 2"));
  EXPECT_EQ(before.find("请选择发帖类型").element->number, 1) << "the text still names its control";

  ASSERT_TRUE(Driver::tapElement(*before.find("place 1").element));
  auto after = ScreenReader::read(numbering);
  EXPECT_THAT(after.lines(), ElementsAre("[1] 请选择版块类型", "请选择发帖类型", "[2] place 0",
                                         "[3] place 1 · \u2713", "[4] place 2"));
  ASSERT_TRUE(Driver::tapElement(*after.find("#4").element));
  EXPECT_EQ(places->checked, 2) << "#4 still names the third row";
  EXPECT_THAT(ScreenReader::read(numbering).lines(), Contains("[4] place 2 · \u2713"));
}

// A chat's history: time bands ("time 10:00"), texts ("text 你好": a bubble
// button in the row) and voices ("voice 3''": the length as a text of the row,
// which the row's cell takes taps for), a time band or a voice with an
// unread count after " | ". Every kind shares one kind of cell, so a cell
// that showed one row is reused for any other.
class ChatRows : public TableViewDataSource, public TableViewDelegate {
 public:
  static constexpr int kBubble = 7;
  static constexpr int kBadge = 8;
  int numberOfRows(TableView&, int) override { return static_cast<int>(rows.size()); }
  std::shared_ptr<TableViewCell> cellForRow(TableView& t, IndexPath p) override {
    auto cell = t.dequeueReusableCell("Row");
    if (!cell) {
      cell = std::make_shared<TableViewCell>(TableViewCell::Style::Default, "Row");
      auto bubble = Button::make(ButtonType::Custom, Rect(60, 4, 200, 36));
      bubble->setTag(kBubble);
      bubble->addAction(kTouchUpInside, [this, weak = std::weak_ptr<Button>(bubble)] {
        if (auto b = weak.lock()) tapped.push_back(b->currentTitle());
      });
      cell->contentView()->addSubview(bubble);
      auto badge = std::make_shared<Label>(Rect(280, 4, 30, 36));
      badge->setTag(kBadge);
      cell->contentView()->addSubview(badge);
    }
    const std::string& row = rows[p.row];
    const std::string kind = row.substr(0, row.find(' ')), shown = row.substr(row.find(' ') + 1);
    auto bubble = std::static_pointer_cast<Button>(cell->contentView()->viewWithTag(kBubble));
    bubble->setTitle(kind == "text" ? shown : "");
    bubble->setHidden(kind != "text");
    const auto bar = shown.find(" | ");
    cell->textLabel()->setText(kind == "text" ? "" : shown.substr(0, bar));
    std::static_pointer_cast<Label>(cell->contentView()->viewWithTag(kBadge))
        ->setText(bar == std::string::npos ? "" : shown.substr(bar + 3));
    return cell;
  }
  double heightForRow(TableView&, IndexPath) override { return 44; }
  void didSelectRow(TableView&, IndexPath p) override { tapped.push_back(rows[p.row]); }
  std::vector<std::string> rows;
  std::vector<std::string> tapped;
};

// A chat as the app shows it: a row per message, with the time band above
// it when it starts one and its bubble, a button whose text lies inside it.
// Rows differ in what they show only by their bands (a bubble's text is no
// part of its row's look), so only the message a row names tells them apart.
class MessageRows : public TableViewDataSource, public TableViewDelegate {
 public:
  struct Message {
    Message(std::string id, std::string text, std::string band = {})
        : id(std::move(id)), text(std::move(text)), band(std::move(band)) {}
    std::string id;
    std::string text;
    std::string band;  // "" for none
  };
  static constexpr int kBand = 20;
  static constexpr int kBubble = 21;
  int numberOfRows(TableView&, int) override { return static_cast<int>(messages.size()); }
  std::string identityForRow(TableView&, IndexPath p) override { return messages[static_cast<size_t>(p.row)].id; }
  std::shared_ptr<TableViewCell> cellForRow(TableView& t, IndexPath p) override {
    auto cell = t.dequeueReusableCell("Message");
    if (!cell) {
      cell = std::make_shared<TableViewCell>(TableViewCell::Style::Default, "Message");
      auto band = std::make_shared<Label>(Rect(5, 4, 50, 36));
      band->setTag(kBand);
      cell->contentView()->addSubview(band);
      auto bubble = Button::make(ButtonType::Custom, Rect(60, 4, 200, 36));
      bubble->setTag(kBubble);
      auto text = std::make_shared<Label>(Rect(5, 0, 190, 36));
      bubble->addSubview(text);
      bubble->addAction(kTouchUpInside, [this, text] { tapped.push_back(text->text()); });
      cell->contentView()->addSubview(bubble);
    }
    const Message& message = messages[static_cast<size_t>(p.row)];
    std::static_pointer_cast<Label>(cell->contentView()->viewWithTag(kBand))->setText(message.band);
    auto bubble = cell->contentView()->viewWithTag(kBubble);
    std::static_pointer_cast<Label>(bubble->subviews().back())->setText(message.text);
    return cell;
  }
  double heightForRow(TableView&, IndexPath) override { return 44; }
  std::vector<Message> messages;
  std::vector<std::string> tapped;
};

// A chat's one picture message: a time band, and the picture over the
// bubble that takes its taps. While the picture is sent the bubble takes no
// touches and a veil with the progress lies on the picture.
class PictureRows : public TableViewDataSource, public TableViewDelegate {
 public:
  int numberOfRows(TableView&, int) override { return 1; }
  std::string identityForRow(TableView&, IndexPath) override { return "m1"; }
  std::shared_ptr<TableViewCell> cellForRow(TableView&, IndexPath) override {
    auto cell = std::make_shared<TableViewCell>(TableViewCell::Style::Default, "Picture");
    auto band = std::make_shared<Label>(Rect(5, 4, 50, 20));
    band->setText("05:50");
    cell->contentView()->addSubview(band);
    auto bubble = std::make_shared<ImageView>(Rect(100, 24, 60, 60));
    bubble->addGestureRecognizer(std::make_shared<TapGestureRecognizer>([](GestureRecognizer&) {}));
    bubble->setUserInteractionEnabled(!sending);
    cell->contentView()->addSubview(bubble);
    auto picture = std::make_shared<ImageView>(Image::placeholder({60, 60}, 1, "castle.jpg"));
    picture->setFrame(bubble->frame());
    if (sending) {
      auto veil = std::make_shared<View>(picture->bounds());
      auto progress = std::make_shared<Label>(Rect(10, 20, 40, 20));
      progress->setText("42%");
      veil->addSubview(progress);
      picture->addSubview(veil);
    }
    cell->contentView()->addSubview(picture);
    return cell;
  }
  double heightForRow(TableView&, IndexPath) override { return 90; }
  bool sending = true;
};

class ChatNumbersTest : public ScreenReaderTest {
 protected:
  void SetUp() override {
    ScreenReaderTest::SetUp();
    page = std::make_shared<ViewController>();
    page->setTitle("红石工程师");
    window = showWindow(NavigationController::make(page));
    chat = std::make_shared<ChatRows>();
    list = add(std::make_shared<TableView>(Rect(0, 64, 320, 220)));  // five rows in sight
    list->setDataSource(chat);
    list->setDelegate(chat);
  }
  // What control `number` shows first ("" when it is not on the screen).
  static std::string shownAs(const ScreenReading& reading, int number) {
    auto shown = reading.numbered(number);
    return shown ? shown->text : "";
  }
  // The number printed before `text` on the screen (0: none).
  int numberOf(const ScreenReading& reading, const std::string& text) {
    auto found = reading.find(text);
    return found.outcome == Outcome::Found ? found.element->number : 0;
  }
  std::shared_ptr<ChatRows> chat;
  std::shared_ptr<TableView> list;
};

// Older history loaded above (a pull): every row keeps its number and so
// does the control in it, whichever cell shows it now; the new rows take
// new numbers.
TEST_F(ChatNumbersTest, RowsKeepTheirNumbersWhenOlderRowsLoadAboveThem) {
  chat->rows = {"text 早上好", "time 16:15", "voice 3''", "text 今晚上线", "time 16:20"};
  list->reloadData();
  ScreenNumbering numbering;
  auto before = ScreenReader::read(numbering);
  const int voice = numberOf(before, "3''"), band = numberOf(before, "16:20");
  ASSERT_NE(voice, 0);

  chat->rows.insert(chat->rows.begin(), {"time 15:00", "text 收到：旧消息"});
  list->reloadData();
  auto pulled = ScreenReader::read(numbering);
  EXPECT_EQ(numberOf(pulled, "3''"), voice) << pulled.compact();
  EXPECT_EQ(shownAs(pulled, voice), "3''");
  EXPECT_EQ(numberOf(pulled, "早上好"), numberOf(before, "早上好"));
  EXPECT_GT(numberOf(pulled, "15:00"), band) << "a row new to the list takes a new number";

  list->setContentOffset({0, 44 * 2});  // back to what was in sight before
  auto scrolled = ScreenReader::read(numbering);
  EXPECT_EQ(numberOf(scrolled, "16:20"), band) << scrolled.compact();
  auto tapped = scrolled.find("#" + std::to_string(numberOf(before, "今晚上线")));
  ASSERT_EQ(tapped.outcome, Outcome::Found);
  ASSERT_TRUE(Driver::tapElement(*tapped.element));
  EXPECT_THAT(chat->tapped, ElementsAre("今晚上线"));
}

// A message deleted: the time band and the text after it keep their
// numbers; the number of the row that went names nothing.
TEST_F(ChatNumbersTest, RowsKeepTheirNumbersWhenARowAboveThemIsDeleted) {
  chat->rows = {"time 16:15", "voice 3''", "text 今晚上线", "time 16:20", "text 好的"};
  list->reloadData();
  ScreenNumbering numbering;
  auto before = ScreenReader::read(numbering);
  const int voice = numberOf(before, "3''"), text = numberOf(before, "今晚上线"), band = numberOf(before, "16:20");

  chat->rows.erase(chat->rows.begin() + 1);
  list->reloadData();
  auto deleted = ScreenReader::read(numbering);
  EXPECT_EQ(numberOf(deleted, "16:20"), band) << deleted.compact();
  EXPECT_EQ(numberOf(deleted, "今晚上线"), text);
  EXPECT_EQ(numberOf(deleted, "好的"), numberOf(before, "好的"));
  EXPECT_EQ(deleted.find("#" + std::to_string(voice)).outcome, Outcome::NotShown);
}

// Scrolling hands the cells of the rows that leave to the rows that come:
// those are other controls, with numbers of their own; back in sight, the
// first rows show their first numbers again.
TEST_F(ChatNumbersTest, ACellReusedForAnotherRowDoesNotCarryItsNumber) {
  for (int i = 0; i < 12; ++i) chat->rows.push_back("text 消息" + std::to_string(i));
  list->reloadData();
  ScreenNumbering numbering;
  auto top = ScreenReader::read(numbering);
  std::vector<int> first;
  for (int i = 0; i < 5; ++i) first.push_back(numberOf(top, "消息" + std::to_string(i)));
  ASSERT_THAT(first, Not(Contains(0)));

  list->setContentOffset({0, 44 * 6});
  auto scrolled = ScreenReader::read(numbering);
  for (int i = 6; i < 11; ++i) {
    const int n = numberOf(scrolled, "消息" + std::to_string(i));
    EXPECT_GT(n, first.back()) << "消息" << i << " took the number of a row that went out of sight";
  }
  list->setContentOffset({0, 0});
  auto back = ScreenReader::read(numbering);
  for (int i = 0; i < 5; ++i) EXPECT_EQ(numberOf(back, "消息" + std::to_string(i)), first[i]);
}

// A row its list names keeps its numbers out of sight for as long as it is
// in the list: scrolled away and back, a message shows its number again;
// one that left the list while out of sight is a new row when it comes
// back, though it shows the same.
TEST_F(ChatNumbersTest, ANamedRowOutOfSightKeepsItsNumbersOnlyWhileItStaysInTheList) {
  auto messages = std::make_shared<MessageRows>();
  for (int n = 1; n <= 12; ++n) messages->messages.push_back({"m" + std::to_string(n), "消息" + std::to_string(n)});
  list->setDataSource(messages);
  list->setDelegate(messages);
  list->reloadData();
  ScreenNumbering numbering;
  auto top = ScreenReader::read(numbering);
  const int first = numberOf(top, "消息1"), second = numberOf(top, "消息2");
  ASSERT_NE(first, 0);
  ASSERT_NE(second, 0);

  list->setContentOffset({0, 44 * 7});  // 消息8 to 消息12 in sight
  ASSERT_EQ(numberOf(ScreenReader::read(numbering), "消息1"), 0);
  const auto first1 = messages->messages.front();
  messages->messages.erase(messages->messages.begin());
  list->reloadData();
  ScreenReader::read(numbering);
  messages->messages.insert(messages->messages.begin(), first1);
  list->reloadData();
  ScreenReader::read(numbering);
  const int highest = numbering.highest();

  list->setContentOffset({0, 0});
  auto back = ScreenReader::read(numbering);
  EXPECT_EQ(numberOf(back, "消息2"), second) << back.compact();
  EXPECT_GT(numberOf(back, "消息1"), highest) << back.compact();
}

// A row that changes part of what it shows in place (its unread count goes)
// is the same row; a list whose rows were all replaced is new rows.
TEST_F(ChatNumbersTest, ARowChangedInPlaceKeepsItsNumberAndReplacedRowsTakeNewOnes) {
  chat->rows = {"time 周末建筑队 | 1", "time 红石工程师 | 2", "time 苦力怕克星 | 1"};
  list->reloadData();
  ScreenNumbering numbering;
  auto before = ScreenReader::read(numbering);
  chat->rows[1] = "time 红石工程师";
  list->reloadData();
  auto read = ScreenReader::read(numbering);
  EXPECT_EQ(numberOf(read, "红石工程师"), numberOf(before, "红石工程师"));

  chat->rows = {"time 砖趣建筑群", "time 周末联机", "time 像素画家"};
  list->reloadData();
  auto replaced = ScreenReader::read(numbering);
  for (const char* row : {"砖趣建筑群", "周末联机", "像素画家"})
    EXPECT_GT(numberOf(replaced, row), numberOf(before, "苦力怕克星")) << row << "\n" << replaced.compact();
}

// The page in front owns its numbers: another page opened over it numbers
// from 1, and so does a modal alert; back in front, the page shows the
// numbers it had, whatever came and went meanwhile.
TEST_F(ScreenReaderTest, APageBackInFrontShowsTheNumbersItHadAndAnAlertNumbersFromOne) {
  showPage();
  ScreenNumbering numbering;
  const auto before = ScreenReader::read(numbering).lines();
  ASSERT_THAT(before, Contains(HasSubstr("[3] 方块侠")));

  auto alert = AlertView::make();
  alert->show(AlertView::Kind::Info, "注销登录", "确定要注销吗?", "我点错了");
  alert->addButton("确定注销", [] {});
  auto asked = ScreenReader::read(numbering);
  ASSERT_EQ(asked.lines().back(), "[1] 确定注销  [2] 我点错了");
  ASSERT_TRUE(Driver::tapElement(*asked.find("#2").element));
  EXPECT_EQ(ScreenReader::read(numbering).lines(), before);

  pushNextPage();
  EXPECT_THAT(ScreenReader::read(numbering).lines(), Contains(HasSubstr("[1] ")));
  page->navigationController()->popViewController(false);
  EXPECT_EQ(ScreenReader::read(numbering).lines(), before);
}

// A list whose rows show texts: each row's texts, apart, in one line.
class TextRows : public TableViewDataSource, public TableViewDelegate {
 public:
  static constexpr int kFirstText = 100;
  int numberOfRows(TableView&, int) override { return static_cast<int>(rows.size()); }
  std::shared_ptr<TableViewCell> cellForRow(TableView& t, IndexPath p) override {
    auto cell = t.dequeueReusableCell("Row");
    if (!cell) cell = std::make_shared<TableViewCell>(TableViewCell::Style::Default, "Row");
    for (size_t k = 0; k < 3; ++k) {
      auto text = std::dynamic_pointer_cast<Label>(cell->contentView()->viewWithTag(kFirstText + static_cast<int>(k)));
      if (!text) {
        text = std::make_shared<Label>(Rect(10 + 100.0 * static_cast<double>(k), 5, 95, 30));
        text->setTag(kFirstText + static_cast<int>(k));
        cell->contentView()->addSubview(text);
      }
      text->setText(k < rows[p.row].size() ? rows[p.row][k] : "");
    }
    return cell;
  }
  double heightForRow(TableView&, IndexPath) override { return 44; }
  void didSelectRow(TableView&, IndexPath p) override { tapped.push_back(rows[p.row].front()); }
  std::vector<std::vector<std::string>> rows;
  std::vector<std::string> tapped;
};

// The number printed last before `marker` on the first line holding it
// with a number before it (0: none), so that controls showing the same
// text ("回复") are told apart by what their line shows; "3楼的回复\t回复" is
// the "回复" after "3楼的回复" on its line.
int numberBefore(const ScreenReading& reading, const std::string& marker) {
  const auto tab = marker.find('\t');
  const std::string context = marker.substr(0, tab);
  const std::string target = tab == std::string::npos ? "" : marker.substr(tab + 1);
  for (const auto& line : reading.lines()) {
    auto at = line.find(context);
    if (at != std::string::npos && !target.empty()) at = line.find(target, at + context.size());
    if (at == std::string::npos) continue;
    int number = 0;
    for (size_t open = line.find('['); open < at; open = line.find('[', open + 1)) {
      const auto close = line.find("] ", open);
      if (close == std::string::npos || close > at) break;
      const std::string digits = line.substr(open + 1, close - open - 1);
      if (!digits.empty() && digits.find_first_not_of("0123456789") == std::string::npos) number = std::stoi(digits);
    }
    if (number != 0) return number;
  }
  return 0;
}

// A control keeps its number for as long as it lives on its page, whatever
// it shows and whatever lies over it; a row keeps its number wherever it
// moves in its list; no number passes to another control. Each case shows a
// page, reads it, changes it as a person or the app would, reads it again:
// `kept` are what a control showed before and shows after (the same
// number), `fresh` what came (a number never given before), `gone` what
// went (its number now names nothing).
TEST_F(ScreenReaderTest, ANumberStaysWithItsControlWhateverChangesOnItsPage) {
  struct Case {
    const char* name;
    std::function<void()> show;
    std::function<void()> change;
    std::vector<std::pair<std::string, std::string>> kept;
    std::vector<std::string> fresh;
    std::vector<std::string> gone;
  };
  std::shared_ptr<TabBarController> tabs;
  auto rows = std::make_shared<TextRows>();
  std::shared_ptr<TableView> list;
  std::shared_ptr<WebView> web;
  std::shared_ptr<Label> text;
  std::shared_ptr<ImageView> picture;
  auto showPageWithTabs = [&] {
    tabs = TabBarController::make();
    std::vector<std::shared_ptr<ViewController>> navs;
    for (const char* title : {"首页", "直播", "聊天", "社区"}) {
      auto root = std::make_shared<ViewController>();
      root->setTitle(title);
      navs.push_back(NavigationController::make(root));
      navs.back()->tabBarItem()->title = title;
    }
    tabs->setViewControllers(navs);
    page = std::static_pointer_cast<NavigationController>(navs[0])->topViewController();
    window = showWindow(tabs);
  };
  auto showList = [&](std::vector<std::vector<std::string>> shown) {
    page = std::make_shared<ViewController>();
    page->setTitle("列表");
    window = showWindow(NavigationController::make(page));
    rows->rows = std::move(shown);
    list = add(std::make_shared<TableView>(Rect(0, 64, 320, 400)));
    list->setDataSource(rows);
    list->setDelegate(rows);
  };
  auto reloadWith = [&](std::vector<std::vector<std::string>> shown) {
    rows->rows = std::move(shown);
    list->reloadData();
  };
  auto floor = [](int n, const char* author, int id, const char* reply) {
    const std::string floor = std::to_string(n);
    return "<p><a href=\"ios://user?id=" + std::to_string(id) + "\">" + author + "</a> " + floor +
           "楼</p><p>" + reply + " <a href=\"ios://reply?id=" + floor + "\">回复</a></p>";
  };
  // A floor that names itself as its post.
  auto post = [&](int n, const char* author, int id, const char* reply) {
    return "<div id=\"post-" + std::to_string(100 + n) + "\">" + floor(n, author, id, reply) + "</div>";
  };
  auto showThread = [&](const std::string& html) {
    page = std::make_shared<ViewController>();
    page->setTitle("红石中继器延迟详解");
    window = showWindow(NavigationController::make(page));
    web = add(std::make_shared<WebView>(Rect(0, 64, 320, 400)));
    // The page takes taps anywhere (to close the keyboard): its texts are
    // controls too.
    auto anywhere = std::make_shared<TapGestureRecognizer>([](GestureRecognizer&) {});
    anywhere->cancelsTouchesInView = false;
    page->view()->addGestureRecognizer(anywhere);
    web->loadHTMLString(html, "http://127.0.0.1/talk");
  };
  // A page's grid that builds its buttons anew on every change.
  std::shared_ptr<View> grid;
  // Tiles given as "title" or "title\tidentity" (a tile naming its member).
  auto buildGrid = [&](const std::vector<std::string>& tiles) {
    for (auto v : std::vector<std::shared_ptr<View>>(grid->subviews())) v->removeFromSuperview();
    for (size_t k = 0; k < tiles.size(); ++k) {
      auto tile = Button::make(ButtonType::Custom, Rect(5 + 62.0 * static_cast<double>(k), 5, 60, 50));
      const auto tab = tiles[k].find('\t');
      tile->setTitle(tiles[k].substr(0, tab));
      if (tab != std::string::npos) tile->setItemIdentity(tiles[k].substr(tab + 1));
      tile->addAction(kTouchUpInside, [] {});
      grid->addSubview(tile);
    }
  };
  // A chat whose list names each row by its message.
  auto messages = std::make_shared<MessageRows>();
  auto pictures = std::make_shared<PictureRows>();
  std::shared_ptr<TableView> chatList;
  auto showChat = [&](std::vector<MessageRows::Message> shown) {
    page = std::make_shared<ViewController>();
    page->setTitle("红石工程师");
    window = showWindow(NavigationController::make(page));
    messages->messages = std::move(shown);
    chatList = add(std::make_shared<TableView>(Rect(0, 64, 320, 220)));  // five rows in sight
    chatList->setDataSource(messages);
    chatList->setDelegate(messages);
  };
  auto chatReloadWith = [&](std::vector<MessageRows::Message> shown) {
    messages->messages = std::move(shown);
    chatList->reloadData();
  };
  std::vector<MessageRows::Message> tenMessages;
  for (int n = 3; n <= 12; ++n)
    tenMessages.push_back({"m" + std::to_string(n), "消息" + std::to_string(n), n == 3 ? "05:50" : ""});
  const std::vector<std::string> chat{"周末建筑队", "今晚上线吗", "置顶"};
  const std::vector<std::string> red{"红石工程师", "收到", "置顶"};
  const std::vector<std::string> creeper{"苦力怕克星", "好的", "置顶"};

  const std::vector<Case> cases{
      {"a tab's button when its badge appears, its page back in front",
       showPageWithTabs,
       [&] {
         tabs->viewControllers()[2]->tabBarItem()->badgeValue = "1";
         tabs->setSelectedIndex(1);
         ScreenReader::read();
         tabs->setSelectedIndex(0);
       },
       {{"聊天", "聊天 (1)"}, {"首页", "首页"}},
       {},
       {}},
      {"rows under a row menu's shade laid over the list",
       [&] { showList({chat, red, creeper}); },
       [&] {
         auto shade = add(std::make_shared<View>(page->view()->bounds()));
         shade->addGestureRecognizer(std::make_shared<TapGestureRecognizer>([](GestureRecognizer&) {}));
       },
       {{"周末建筑队", "周末建筑队"}, {"红石工程师", "红石工程师"}},
       {},
       {}},
      {"a row pinned to the top, showing 取消 for 置顶, and the rows it passed",
       [&] { showList({chat, red, creeper}); },
       [&] { reloadWith({{"苦力怕克星", "好的", "取消"}, chat, red}); },
       {{"苦力怕克星", "苦力怕克星"}, {"周末建筑队", "周末建筑队"}, {"红石工程师", "红石工程师"}},
       {},
       {}},
      {"the one row left below a row deleted",
       [&] { showList({{"钻石剑"}, {"附魔书"}}); },
       [&] { reloadWith({{"附魔书"}}); },
       {{"附魔书", "附魔书"}},
       {},
       {"钻石剑"}},
      {"a row new above a list of one",
       [&] { showList({{"附魔书"}}); },
       [&] { reloadWith({{"金苹果"}, {"附魔书"}}); },
       {{"附魔书", "附魔书"}},
       {"金苹果"},
       {}},
      {"a row renamed in place: half of what it shows",
       [&] { showList({{"群聊名称", "周末建筑队"}, {"置顶聊天"}}); },
       [&] { reloadWith({{"群聊名称", "红石建筑队"}, {"置顶聊天"}}); },
       {{"周末建筑队", "红石建筑队"}, {"置顶聊天", "置顶聊天"}},
       {},
       {}},
      {"a list naming nothing: rows that look alike, one deleted",
       [&] { showList({{"附魔书"}, {"钻石剑"}, {"钻石剑"}, {"金苹果"}}); },
       [&] { reloadWith({{"附魔书"}, {"钻石剑"}, {"金苹果"}}); },
       {{"附魔书", "附魔书"}, {"金苹果", "金苹果"}},
       {"钻石剑"},
       {"钻石剑"}},
      {"a list naming nothing: a row deleted, the next one showing part of what it showed",
       [&] { showList({{"05:52", "今晚上线"}, {"红石电路图"}}); },
       [&] { reloadWith({{"05:52", "红石电路图"}}); },
       {},
       {"红石电路图"},
       {"今晚上线"}},
      {"a thread showing only its author's floors",
       [&] { showThread(floor(1, "苦力怕克星", 3, "一楼的回复") + floor(2, "方块小王子", 1, "二楼的回复") +
                        floor(3, "苦力怕克星", 3, "三楼的回复")); },
       [&] { web->loadHTMLString(floor(1, "苦力怕克星", 3, "一楼的回复") + floor(3, "苦力怕克星", 3, "三楼的回复"),
                                 "http://127.0.0.1/talk"); },
       {{"1楼", "1楼"},
        {"一楼的回复\t回复", "一楼的回复\t回复"},
        {"3楼", "3楼"},
        {"三楼的回复", "三楼的回复"},
        {"三楼的回复\t回复", "三楼的回复\t回复"}},
       {},
       {"2楼", "二楼的回复\t回复"}},
      {"a thread showing only its author's floors, two floors saying the same",
       [&] { showThread(post(1, "苦力怕克星", 3, "沙发") + post(2, "方块小王子", 1, "顶") + post(3, "苦力怕克星", 3, "顶")); },
       [&] { web->loadHTMLString(post(1, "苦力怕克星", 3, "沙发") + post(3, "苦力怕克星", 3, "顶"), "http://127.0.0.1/talk"); },
       {{"沙发", "沙发"}, {"3楼", "3楼"}},
       {},
       {"顶"}},
      {"a thread's reply count over its posts, counting a new reply",
       [&] {
         showThread("<p><a href=\"ios://toForumList?forumName=x\">综合讨论</a> <span id=\"reply-count\">回复 131</span></p>" +
                    post(1, "红石工程师", 2, "沙发"));
       },
       [&] {
         web->loadHTMLString("<p><a href=\"ios://toForumList?forumName=x\">综合讨论</a> <span id=\"reply-count\">回复 "
                             "132</span></p>" + post(1, "红石工程师", 2, "沙发") + post(2, "方块小王子", 1, "我造的是泥土房"),
                             "http://127.0.0.1/talk");
       },
       {{"回复 131", "回复 132"}, {"综合讨论", "综合讨论"}, {"沙发", "沙发"}},
       {"我造的是泥土房"},
       {}},
      {"a page taking taps anywhere, under a progress overlay",
       [&] {
         showPage();
         auto anywhere = std::make_shared<TapGestureRecognizer>([](GestureRecognizer&) {});
         anywhere->cancelsTouchesInView = false;
         page->view()->addGestureRecognizer(anywhere);
       },
       [&] {
         auto hud = ProgressHud::show(page->view(), false);
         hud->mode = ProgressHud::Mode::Text;
         hud->labelText = "发送成功";
       },
       {{"搜索帖子", "搜索帖子"}, {"红石", "红石"}},
       {"发送成功"},
       {}},
      {"a grid's buttons built anew after a member went",
       [&] {
         showPage();
         grid = add(std::make_shared<View>(Rect(0, 400, 320, 60)));
         buildGrid({"方块小王子", "红石工程师", "苦力怕克星", "add_members", "delete_members"});
       },
       [&] { buildGrid({"方块小王子", "红石工程师", "add_members", "delete_members"}); },
       {{"add_members", "add_members"}, {"delete_members", "delete_members"}, {"红石工程师", "红石工程师"}},
       {},
       {"苦力怕克星"}},
      {"a grid's members named by user, two showing the same, the first removed",
       [&] {
         showPage();
         grid = add(std::make_shared<View>(Rect(0, 400, 320, 60)));
         buildGrid({"红石\tu10002", "红石\tu10009", "苦力怕\tu10003", "add_members\tadd"});
       },
       [&] { buildGrid({"红石\tu10009", "苦力怕\tu10003", "add_members\tadd"}); },
       {{"红石\t红石", "红石"}, {"苦力怕", "苦力怕"}, {"add_members", "add_members"}},
       {},
       {"红石"}},
      {"a chat's first message deleted: the next one takes over its time band",
       [&] { showChat({{"m1", "今晚上线", "05:52"}, {"m2", "红石电路图"}, {"m3", "收到"}}); },
       [&] { chatReloadWith({{"m2", "红石电路图", "05:52"}, {"m3", "收到"}}); },
       {{"红石电路图", "红石电路图"}, {"收到", "收到"}},
       {"05:52"},
       {"今晚上线"}},
      {"a chat's older page loaded above what is in sight, its first message losing its time band",
       [&] { showChat(tenMessages); },
       [&] {
         auto older = tenMessages;
         older.front().band.clear();
         older.insert(older.begin(), {{"m1", "消息1", "05:49"}, {"m2", "消息2"}});
         chatReloadWith(older);
         chatList->setContentOffset({0, 44 * 2});  // what was in sight stays in sight
       },
       {{"消息3", "消息3"}, {"消息5", "消息5"}, {"消息7", "消息7"}},
       {},
       {"05:50"}},
      {"rows that look alike, one deleted between them",
       [&] { showChat({{"m1", "好的"}, {"m2", "收到"}, {"m3", "收到"}, {"m4", "晚安"}}); },
       [&] { chatReloadWith({{"m1", "好的"}, {"m3", "收到"}, {"m4", "晚安"}}); },
       {{"好的", "好的"}, {"晚安", "晚安"}},
       {},
       {"收到"}},
      {"a picture in a row sent, its bubble taking touches again and its veil gone",
       [&] {
         showList({});
         list->setDataSource(pictures);
         list->setDelegate(pictures);
       },
       [&] {
         pictures->sending = false;
         list->reloadData();
       },
       {{"castle.jpg", "castle.jpg"}, {"05:50", "05:50"}},
       {},
       {}},
      {"an edit menu shown for a text, then for a picture",
       [&] {
         page = std::make_shared<ViewController>();
         page->setTitle("红石工程师");
         window = showWindow(NavigationController::make(page));
         text = label("今晚上线", Rect(10, 100, 200, 30));
         picture = add(std::make_shared<ImageView>(Image::placeholder({60, 60}, 1, "castle.jpg")));
         picture->setFrame(Rect(10, 150, 60, 60));
         MenuController::shared()->setMenuItems({{"复制", [] {}}, {"删除", [] {}}});
         MenuController::shared()->setTargetRect(text->bounds(), text);
         MenuController::shared()->setMenuVisible(true);
       },
       [&] {
         MenuController::shared()->setMenuVisible(false);
         MenuController::shared()->setMenuItems({{"删除", [] {}}});
         MenuController::shared()->setTargetRect(picture->bounds(), picture);
         MenuController::shared()->setMenuVisible(true);
       },
       {},
       {"删除"},
       {"复制"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Application::shared().reset();
    MenuController::shared()->reset();
    ScreenNumbering numbering;
    c.show();
    // What was read before, kept as text: a reading holds the views it saw.
    std::string before;
    int highest = 0;
    std::vector<int> gone;
    std::vector<std::pair<int, std::string>> kept;
    {
      const auto reading = ScreenReader::read(numbering);
      before = reading.compact();
      for (const auto& e : reading.elements()) highest = std::max(highest, e.number);
      for (const auto& marker : c.gone) gone.push_back(numberBefore(reading, marker));
      for (const auto& [was, is] : c.kept) kept.emplace_back(numberBefore(reading, was), is);
    }
    c.change();
    const auto after = ScreenReader::read(numbering);
    for (const auto& [number, is] : kept) {
      EXPECT_NE(number, 0) << is << " had no number\n" << before;
      EXPECT_EQ(numberBefore(after, is), number) << is << "\n" << before << after.compact();
    }
    for (const auto& marker : c.fresh)
      EXPECT_GT(numberBefore(after, marker), highest) << marker << " took a number given before\n"
                                                      << before << after.compact();
    for (size_t k = 0; k < gone.size(); ++k) {
      EXPECT_NE(gone[k], 0) << c.gone[k] << " had no number\n" << before;
      EXPECT_EQ(after.find("#" + std::to_string(gone[k])).outcome, Outcome::NotShown)
          << c.gone[k] << "'s number passed on\n" << before << after.compact();
    }
  }
}

// A page that builds its views anew on a reload (a thread's web page):
// what shows the same in the same place keeps its number; what is new takes
// the next.
// A picture on its way shows its placeholder by the placeholder's name; a
// placeholder that stays (no picture to come) reads as a placeholder, and
// is still found by its name.
TEST_F(ScreenReaderTest, APlaceholderThatStaysReadsAsOne) {
  page = std::make_shared<ViewController>();
  page->setTitle("首页");
  window = showWindow(NavigationController::make(page));
  auto picture = add(std::make_shared<ImageView>(Rect(10, 100, 60, 60)));
  auto loading = Image::placeholder({60, 60}, 1, "loading");
  picture->setImage(loading);
  EXPECT_THAT(ScreenReader::read().lines(), ElementsAre("<loading>"));
  picture->setPlaceholderImage(loading);
  const auto reading = ScreenReader::read();
  EXPECT_THAT(reading.lines(), ElementsAre("<placeholder loading>"));
  EXPECT_EQ(reading.find("loading").outcome, Outcome::NoControl);
  EXPECT_THAT(Application::shared().describeScreen(), HasSubstr(" placeholder"));
  picture->setImage(Image::placeholder({60, 60}, 1, "live_601.jpg"));
  EXPECT_THAT(ScreenReader::read().lines(), ElementsAre("<live_601.jpg>"));
}

TEST_F(ScreenReaderTest, AViewBuiltAnewInItsPlaceKeepsItsNumber) {
  page = std::make_shared<ViewController>();
  page->setTitle("红石中继器延迟详解");
  window = showWindow(NavigationController::make(page));
  auto web = add(std::make_shared<WebView>(Rect(0, 64, 320, 400)));
  const std::string thread = "<p><a href=\"ios://user?id=3\">苦力怕克星</a> 楼主</p><p><a href=\"ios://reply?id=1\">回复</a></p>";
  web->loadHTMLString(thread, "http://127.0.0.1/talk");
  ScreenNumbering numbering;
  auto before = ScreenReader::read(numbering);
  const int author = before.find("苦力怕克星").element->number, reply = before.find("回复").element->number;

  web->loadHTMLString(thread + "<p><a href=\"ios://user?id=1\">方块小王子</a> 2楼</p>", "http://127.0.0.1/talk");
  auto reloaded = ScreenReader::read(numbering);
  EXPECT_EQ(reloaded.find("苦力怕克星").element->number, author) << reloaded.compact();
  EXPECT_EQ(reloaded.find("回复").element->number, reply);
  EXPECT_GT(reloaded.find("方块小王子").element->number, std::max(author, reply));
}

// A small control that shows several things (a member's tile: a badge over
// its portrait, its name under it) reads as one piece on its line, so each
// badge has its member's number and reads beside the member's name.
TEST_F(ScreenReaderTest, ATileReadsAsOnePieceWithItsOwnNumber) {
  page = std::make_shared<ViewController>();
  page->setTitle("设置");
  window = showWindow(NavigationController::make(page));
  std::vector<std::shared_ptr<ImageView>> badges;
  const std::vector<std::string> members{"方块小王子", "红石工程师", "苦力怕克星"};
  for (size_t i = 0; i < members.size(); ++i) {
    auto tile = add(std::make_shared<View>(Rect(10 + 75.0 * i, 80, 75, 90)));
    tile->addGestureRecognizer(std::make_shared<TapGestureRecognizer>(
        [this, who = members[i]](GestureRecognizer&) { taps.push_back(who); }));
    auto badge = std::make_shared<ImageView>(Image::placeholder({20, 20}, 1, "delete_member_tip"));
    badge->setFrame(Rect(3, 3, 20, 20));
    badge->setHidden(i == 0);  // one's own tile has none
    tile->addSubview(badge);
    auto name = std::make_shared<Label>(Rect(10, 65, 57, 16));
    name->setText(members[i]);
    tile->addSubview(name);
  }
  auto reading = ScreenReader::read();
  EXPECT_THAT(reading.lines(), ElementsAre("[1] 方块小王子  [2] <delete_member_tip> · 红石工程师  "
                                           "[3] <delete_member_tip> · 苦力怕克星"));
  ASSERT_TRUE(Driver::tapElement(*reading.find("#3").element));
  EXPECT_THAT(taps, ElementsAre("苦力怕克星"));
}

// A caption right under a button that shows only a picture reaches that
// button; a text elsewhere does not.
TEST_F(ScreenReaderTest, ACaptionUnderAPictureButtonReachesIt) {
  page = std::make_shared<ViewController>();
  window = showWindow(page);
  for (auto [picture, caption, x] : {std::tuple{"speaker_btn_normal", "免提", 40.0}, std::tuple{"mute_btn_normal", "静音", 200.0}}) {
    auto b = button("", Rect(x, 400, 60, 60), false);
    b->setImage(Image::placeholder({60, 60}, 1, picture));
    b->addAction(kTouchUpInside, [this, caption = std::string(caption)] { taps.push_back(caption); });
    label(caption, Rect(x, 465, 60, 20));
  }
  label("红石工程师", Rect(40, 300, 200, 20));
  auto reading = ScreenReader::read();
  EXPECT_THAT(reading.lines(), ElementsAre("红石工程师", "[1] <speaker_btn_normal>  [2] <mute_btn_normal>", "免提  静音"));
  for (const char* caption : {"静音", "免提"}) {
    auto found = reading.find(caption);
    ASSERT_EQ(found.outcome, Outcome::Found) << caption;
    ASSERT_TRUE(Driver::tapElement(*found.element));
  }
  EXPECT_THAT(taps, ElementsAre("静音", "免提"));
  EXPECT_EQ(reading.find("红石工程师").outcome, Outcome::NoControl);
}

// The bar's title view names the screen (and is not read again below it);
// what scrolled under the bar, or above it under the status bar, is out of
// sight; a picture filling an untitled screen names it.
TEST_F(ScreenReaderTest, TitleViewsNameScreensAndWhatIsUnderTheBarIsOutOfSight) {
  page = std::make_shared<ViewController>();
  auto titleView = std::make_shared<Label>(Rect(0, 0, 100, 44));
  titleView->setText("聊天");
  page->navigationItem().titleView = titleView;
  window = showWindow(NavigationController::make(page));
  auto content = add(std::make_shared<View>(Rect(0, -80, 320, 400)));
  for (auto [text, y] : {std::pair{"状态栏下", 85.0}, std::pair{"导航栏下", 110.0}, std::pair{"看得见", 200.0}}) {
    auto l = std::make_shared<Label>(Rect(5, y, 150, 20));
    l->setText(text);
    content->addSubview(l);
  }
  auto reading = ScreenReader::read();
  EXPECT_EQ(reading.title(), "聊天");
  EXPECT_THAT(reading.lines(), ElementsAre("看得见"));

  titleView->setText("");
  page->navigationItem().titleView = nullptr;
  auto picture = add(std::make_shared<ImageView>(Image::placeholder({320, 300}, 1, "castle.jpg")));
  picture->setFrame(Rect(0, 100, 320, 300));
  EXPECT_EQ(ScreenReader::read().title(), "castle.jpg");
}

// A list scrolled partly under the bars: a long text reads only the lines
// that show between the navigation bar and the tab bar, below the one and
// above the other, and so does a text cut by the tab bar's top.
TEST_F(ScreenReaderTest, AListPartlyUnderTheBarsReadsOnlyWhatShowsBetweenThem) {
  page = std::make_shared<ViewController>();
  page->setTitle("消息");
  page->navigationItem().setRightBarButtonItem(BarButtonItem::withTitle("全部", BarButtonItem::Style::Plain, [] {}));
  auto tabs = TabBarController::make();
  auto nav = NavigationController::make(page);
  nav->tabBarItem()->title = "消息";
  tabs->setViewControllers({nav});
  window = showWindow(tabs);
  auto list = add(std::make_shared<ScrollView>(page->view()->bounds()));
  const double listTop = list->convertRectTo(list->bounds(), nullptr).minY();
  // In the window: from its top (under the status bar) to below the tab bar.
  std::string lines;
  for (int k = 1; k <= 30; ++k) lines += (k > 1 ? "\n" : "") + std::string("第") + std::to_string(k) + "行";
  auto message = std::make_shared<Label>(Rect(10, 0 - listTop, 150, 30 * Font::system(17).lineHeight()));
  message->setNumberOfLines(0);
  message->setText(lines);
  list->addSubview(message);
  auto cut = std::make_shared<Label>(Rect(200, 420 - listTop, 100, 20));  // the tab bar begins at 431
  cut->setText("底部");
  list->addSubview(cut);

  // Line k's middle is at 20.4 k - 10.2: lines 4 to 21 lie between 64 and 431.
  std::string seen;
  for (int k = 4; k <= 21; ++k) seen += (k > 4 ? "\\n" : "") + std::string("第") + std::to_string(k) + "行";
  auto reading = ScreenReader::read();
  EXPECT_EQ(reading.title(), "消息");
  EXPECT_THAT(reading.lines(), ElementsAre("[1] 全部", seen, "底部", "[2] 消息*"));
}

// A message's text with a link and a number, each a stretch a finger aims
// at; the label tells which stretch a tap landed on.
class TwoStretches : public Label {
 public:
  using Label::Label;
  std::vector<TextPart> tappableParts() override {
    return {{"www.example.com", Rect(0, 0, 150, 20)}, {"13800138000", Rect(0, 20, 150, 20)}};
  }
  std::string stretchAt(Point p) {
    for (const auto& part : tappableParts())
      if (part.frame.contains(p)) return part.text;
    return "between";
  }
};

// A tap touches what the screen reader named where it is when the finger
// lands: neither work run since the reading nor a recogniser that moves
// the list as the tap begins (the keyboard going) sends it to what has come
// under the old spot.
TEST_F(ScreenReaderTest, ATapTouchesTheNamedStretchAfterTheLayoutMoved) {
  page = std::make_shared<ViewController>();
  window = showWindow(page);
  auto list = add(std::make_shared<View>(Rect(0, 100, 320, 200)));
  auto message = std::make_shared<TwoStretches>(Rect(10, 10, 150, 40));
  message->setText("www.example.com 13800138000");
  message->setUserInteractionEnabled(true);
  std::weak_ptr<TwoStretches> weakMessage = message;
  message->addGestureRecognizer(std::make_shared<TapGestureRecognizer>([this, weakMessage](GestureRecognizer& g) {
    auto m = weakMessage.lock();
    taps.push_back(m->stretchAt(g.locationInView(m.get())));
  }));
  list->addSubview(message);
  // Any tap on the list ends editing first: the keyboard goes and the list
  // grows down by 20 points under the finger.
  std::weak_ptr<View> weakList = list;
  auto endEditing = std::make_shared<TapGestureRecognizer>([weakList](GestureRecognizer&) {
    auto l = weakList.lock();
    l->setFrame(Rect(0, l->frame().minY() + 20, 320, 200));
  });
  endEditing->cancelsTouchesInView = false;
  list->addGestureRecognizer(endEditing);

  auto reading = ScreenReader::read();
  ASSERT_EQ(reading.find("13800138000").outcome, Outcome::Found) << reading.compact();
  ASSERT_TRUE(Driver::tapElement(*reading.find("13800138000").element));
  // Read before the list moved down by 20 points; tapped after it moved
  // down by 20 more (work that was waiting on the main loop).
  reading = ScreenReader::read();
  loop->post([list] { list->setFrame(Rect(0, list->frame().minY() + 20, 320, 200)); });
  ASSERT_TRUE(Driver::tapElement(*reading.find("13800138000").element));
  EXPECT_THAT(taps, ElementsAre("13800138000", "13800138000"));
}

// A peer's text that carries terminal controls (clear the screen, retitle
// the window, ring the bell, a C1 CSI) reads as visible escapes in both
// forms of the screen, and a broken byte as the U+FFFD a screen shows for
// it; the label keeps its bytes.
TEST_F(ScreenReaderTest, ControlsInATextReadAsVisibleEscapesAndTheTextKeepsItsBytes) {
  page = std::make_shared<ViewController>();
  window = showWindow(page);
  const std::string sent = "esc-\x1B[2J\x1B]0;title\x07-end\r\xC2\x9B" "31m砖趣\xFF\n第二行";
  auto message = label(sent, Rect(10, 100, 300, 40));
  auto reading = ScreenReader::read();
  const std::string shown = R"(esc-\x1B[2J\x1B]0;title\x07-end\x0D\u009B31m砖趣)" "\uFFFD" R"(\n第二行)";
  EXPECT_THAT(reading.lines(), ElementsAre(shown));
  EXPECT_THAT(Application::shared().describeScreen(), HasSubstr("text=\"" + shown + "\""));
  EXPECT_EQ(message->text(), sent);
}

// A page whose whole view takes taps (to close the keyboard): each text on
// it has a number of its own, so when the first goes out of sight the next
// does not take its number over.
TEST_F(ScreenReaderTest, TextsOnAPageThatTakesTapsEachKeepANumberOfTheirOwn) {
  page = std::make_shared<ViewController>();
  page->setTitle("发帖");
  window = showWindow(NavigationController::make(page));
  page->view()->addGestureRecognizer(
      std::make_shared<TapGestureRecognizer>([this](GestureRecognizer&) { taps.push_back("page"); }));
  auto forums = label("请选择版块类型", Rect(5, 70, 150, 20));
  label("请选择发帖类型", Rect(5, 140, 150, 20));
  button("讨论", Rect(10, 165, 80, 20));
  ScreenNumbering numbering;
  EXPECT_THAT(ScreenReader::read(numbering).lines(), ElementsAre("[1] 请选择版块类型", "[2] 请选择发帖类型", "[3] 讨论"));
  forums->setHidden(true);  // scrolled away as the keyboard comes up
  auto reading = ScreenReader::read(numbering);
  EXPECT_THAT(reading.lines(), ElementsAre("[2] 请选择发帖类型", "[3] 讨论"));
  EXPECT_EQ(reading.find("#1").outcome, Outcome::NotShown);
  ASSERT_TRUE(Driver::tapElement(*reading.find("#2").element));
  EXPECT_THAT(taps, ElementsAre("page"));
}

}  // namespace
}  // namespace platform::testing
