// Overlays (banners, alerts, popovers, progress overlays, toasts),
// animations on the virtual clock, the simulated keyboard and text metrics.
#include <gmock/gmock.h>

#include <ostream>

#include "platform/core/NotificationCenter.h"
#include "platform/core/TextMetrics.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/Alerts.h"
#include "platform/ui/Banner.h"
#include "platform/ui/Button.h"
#include "platform/ui/EditMenu.h"
#include "platform/ui/Driver.h"
#include "platform/ui/Keyboard.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/ProgressHud.h"
#include "platform/ui/SideMenuController.h"
#include "platform/ui/TextInput.h"
#include "tests/ui/UiFixture.h"

namespace platform::testing {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::Not;

// A banner carries the newest news: a new one takes the place of the one
// showing, and each goes after its duration or a tap. The history tells
// which of them are gone by now, however each went.
TEST_F(UiTest, ANewBannerReplacesTheOneShowing) {
  const BannerRecord uncollected{"操作成功", "取消收藏成功", 3}, collected{"操作成功", "帖子收藏成功", 3},
      refused{"出错啦~!", "second", 2};
  Banner::show("操作成功", "取消收藏成功", 3);
  advance(Banner::kDuration / 2);
  Banner::show("操作成功", "帖子收藏成功", 3);
  EXPECT_EQ(Banner::current(), collected);
  EXPECT_EQ(Application::shared().overlays().shownOf<Banner>().size(), 1u);
  EXPECT_THAT(Banner::goneSince(0), ElementsAre(uncollected));
  // The first one's time is no concern of the second.
  advance(Banner::kDuration / 2);
  EXPECT_EQ(Banner::current(), collected);
  advance(Banner::kDuration / 2);
  EXPECT_EQ(Banner::current(), std::nullopt);
  EXPECT_THAT(Banner::goneSince(1), ElementsAre(collected));
  Banner::show("出错啦~!", "second", 2);
  EXPECT_THAT(Banner::goneSince(2), ElementsAre());
  Banner::dismissCurrent();  // a tap
  EXPECT_EQ(Banner::current(), std::nullopt);
  EXPECT_THAT(Banner::history(), ElementsAre(uncollected, collected, refused));
  EXPECT_THAT(Banner::goneSince(0), ElementsAre(uncollected, collected, refused));
  EXPECT_EQ(Banner::describe(refused), R"(Banner kind=2 title="出错啦~!" subtitle="second")");
}

// A banner belongs to the screen it answered: the user's next action that
// brings another screen in front takes it away, while a banner that action
// shows itself stays over the screen it leads to.
TEST_F(UiTest, ABannerAnsweringAnEarlierActionGoesWithItsScreen) {
  auto page = std::make_shared<ViewController>();
  auto nav = NavigationController::make(page);
  auto w = showWindow(nav);
  auto button = [&](const std::string& title, std::function<void()> action) {
    auto b = Button::make(ButtonType::System, Rect(0, 100 + 50 * page->view()->subviews().size(), 200, 40));
    b->setTitle(title);
    b->addAction(kTouchUpInside, std::move(action));
    page->view()->addSubview(b);
    return b;
  };
  auto refuse = button("refuse", [] { Banner::show("出错啦~!", "用户名或密码错误,请检查后再试", 2); });
  auto nothing = button("nothing", [] {});
  auto leave = button("leave", [&] { nav->pushViewController(std::make_shared<ViewController>(), true); });
  auto leaveTold = button("leaveTold", [&] {
    Banner::show("操作成功", "发表成功", 3);
    nav->pushViewController(std::make_shared<ViewController>(), true);
  });

  // Taps that keep the screen keep the banner.
  ASSERT_TRUE(Driver::tap(refuse));
  ASSERT_TRUE(Driver::tap(nothing));
  EXPECT_EQ(Banner::current(), (BannerRecord{"出错啦~!", "用户名或密码错误,请检查后再试", 2}));
  // The next screen: the refusal of the earlier attempt is not on it.
  ASSERT_TRUE(Driver::tap(leave));
  EXPECT_EQ(Banner::current(), std::nullopt);
  advance(kTransitionDuration);
  nav->popViewController(false);
  // A banner shown by the action that moves on goes along.
  ASSERT_TRUE(Driver::tap(leaveTold));
  advance(kTransitionDuration);
  EXPECT_EQ(Banner::current(), (BannerRecord{"操作成功", "发表成功", 3}));
  // Pushing or popping by itself, no action of the user's, keeps it too.
  nav->popViewController(false);
  EXPECT_EQ(Banner::current(), (BannerRecord{"操作成功", "发表成功", 3}));
  // A key pressed is an action: what it leads to no longer shows it.
  auto field = std::make_shared<TextField>(Rect(0, 400, 200, 30));
  page->view()->addSubview(field);
  ASSERT_TRUE(field->becomeFirstResponder());
  Banner::show("出错啦~!", "again", 2);
  ASSERT_TRUE(Driver::pressReturn());
  nav->pushViewController(std::make_shared<ViewController>(), false);
  EXPECT_EQ(Banner::current(), std::nullopt);
}

TEST_F(UiTest, AlertViewButtonsComeBeforeTheCloseButtonAndActAfterClosing) {
  auto alert = AlertView::make();
  std::vector<std::string> seen;
  alert->addButton("给个好评", [&] { seen.push_back(alert->isShowing() ? "open" : "closed"); });
  alert->addButton("我要吐槽", [&] { seen.push_back("other"); });
  alert->show(AlertView::Kind::Info, "评价砖趣", "msg", "取消");
  EXPECT_THAT(alert->buttonTitles(), ElementsAre("给个好评", "我要吐槽", "取消"));
  EXPECT_THAT(Application::shared().overlays().shown(), ElementsAre(alert));
  // The modal alert blocks taps on the page under it.
  auto root = std::make_shared<ViewController>();
  auto w = showWindow(root);
  auto b = Button::make(ButtonType::Custom, Rect(0, 0, 100, 100));
  int taps = 0;
  b->addAction(kTouchUpInside, [&] { ++taps; });
  root->view()->addSubview(b);
  EXPECT_FALSE(Driver::tap(b));
  EXPECT_TRUE(Driver::tapText("给个好评"));
  EXPECT_THAT(seen, ElementsAre("closed"));
  EXPECT_TRUE(Application::shared().overlays().shown().empty());
  EXPECT_TRUE(Driver::tap(b));
  EXPECT_EQ(taps, 1);
}

// A screen presented over an open alert or sheet (a call that comes in) is
// in front of it: the alert is neither read nor in reach and blocks no touch
// of the screen, whose own alert is in front of it; once the screen is
// dismissed the alert is back as it was, its buttons in reach and the page
// under it blocked again.
TEST_F(UiTest, AScreenPresentedOverAnOpenAlertIsInFrontUntilItGoes) {
  auto page = std::make_shared<ViewController>();
  auto nav = NavigationController::make(page);
  auto w = showWindow(nav);
  auto onPage = Button::make(ButtonType::Custom, Rect(0, 100, 100, 40));
  onPage->setTitle("页面");
  page->view()->addSubview(onPage);
  std::vector<std::string> chosen;
  auto alert = AlertView::make();
  alert->addButton("确定注销", [&] { chosen.push_back("确定注销"); });
  alert->show(AlertView::Kind::Info, "注销登录", "确定要注销吗?", "我点错了");
  auto sheet = ActionSheet::make("电话号码: 13800138000", {});
  sheet->addButtonWithTitle("呼叫");
  auto& overlays = Application::shared().overlays();
  for (const std::shared_ptr<Overlay>& open : {std::shared_ptr<Overlay>(alert), std::shared_ptr<Overlay>(sheet)}) {
    SCOPED_TRACE(open->kind());
    if (open == sheet) sheet->showInView(page->view());

    auto call = std::make_shared<ViewController>();
    auto end = Button::make(ButtonType::Custom, Rect(0, 300, 100, 40));
    end->setTitle("结束");
    int ends = 0;
    end->addAction(kTouchUpInside, [&] { ++ends; });
    call->view()->addSubview(end);
    call->modalInPresentation = true;
    page->presentViewController(NavigationController::make(call), true);
    advance(kTransitionDuration);

    EXPECT_TRUE(overlays.isCovered(*open));
    EXPECT_FALSE(overlays.inReach(*open));
    EXPECT_FALSE(overlays.modalShown());
    EXPECT_TRUE(overlays.inFront().empty());
    EXPECT_THAT(Driver::screen(), Not(HasSubstr(open->describe())));
    EXPECT_FALSE(Driver::tapText(open->buttonTitles().front()));
    EXPECT_TRUE(Driver::tap(end));
    EXPECT_EQ(ends, 1);
    // The screen's own alert is in front of it, and goes with it.
    auto callAlert = LegacyAlertView::make("提示", "对方不在线!", {}, std::string("确定"));
    callAlert->show();
    EXPECT_TRUE(overlays.inReach(*callAlert));
    EXPECT_FALSE(Driver::tap(end));
    EXPECT_TRUE(Driver::tapText("确定"));

    call->dismissViewController(true);
    advance(kTransitionDuration);
    EXPECT_FALSE(overlays.isCovered(*open));
    EXPECT_TRUE(overlays.inReach(*open));
    EXPECT_TRUE(overlays.modalShown());
    EXPECT_THAT(Driver::screen(), HasSubstr(open->describe()));
    EXPECT_FALSE(Driver::tap(onPage));
  }
  EXPECT_TRUE(Driver::tapText("呼叫"));
  EXPECT_TRUE(Driver::tapText("确定注销"));
  EXPECT_THAT(chosen, ElementsAre("确定注销"));
  EXPECT_TRUE(overlays.shown().empty());
}

class IndexRecorder : public LegacyAlertViewDelegate {
 public:
  void alertViewClickedButtonAtIndex(LegacyAlertView&, int index) override { clicked.push_back(index); }
  std::vector<int> clicked;
};

TEST_F(UiTest, LegacyAlertIndexesTheCancelButtonFirstThenTheOthersInOrder) {
  auto d = std::make_shared<IndexRecorder>();
  auto withCancel = LegacyAlertView::make("t", "m", d, std::string("取消"), {"a", "b"});
  EXPECT_EQ(withCancel->cancelButtonIndex(), 0);
  EXPECT_EQ(withCancel->addButtonWithTitle("c"), 3);
  auto plain = LegacyAlertView::make("直播类型", "选择", d, std::nullopt);
  for (const char* t : {"生存直播", "极限直播", "地图直播", "小说直播", "全部直播", "取消"}) plain->addButtonWithTitle(t);
  EXPECT_EQ(plain->cancelButtonIndex(), -1);
  plain->show();
  EXPECT_TRUE(Driver::tapText("取消"));
  plain->show();
  EXPECT_TRUE(Driver::tapText("地图直播"));
  EXPECT_THAT(d->clicked, ElementsAre(5, 2));
  EXPECT_FALSE(plain->isShowing());
}

TEST_F(UiTest, AlertControllerInAPopoverRunsTheChosenActionAndCloses) {
  auto page = std::make_shared<ViewController>();
  auto nav = NavigationController::make(page);
  auto w = showWindow(nav);
  auto item = BarButtonItem::withTitle("全部", BarButtonItem::Style::Bordered, {});
  page->navigationItem().setRightBarButtonItem(item);
  std::string chosen;
  auto sheet = AlertController::make("直播类型", "选择你感兴趣的直播类型", AlertController::Style::ActionSheet);
  sheet->addAction({"取消", AlertAction::Style::Cancel, nullptr});
  sheet->addAction({"地图直播", AlertAction::Style::Default, [&](const AlertAction& a) { chosen = a.title; }});
  auto pop = Popover::make(sheet);
  pop->presentFromBarButtonItem(item, 15, true);
  EXPECT_EQ(pop->anchorItem(), item);
  EXPECT_THAT(Driver::screen(), ::testing::HasSubstr("Overlay Popover content=AlertController"));
  EXPECT_TRUE(Driver::tapText("地图直播"));
  EXPECT_EQ(chosen, "地图直播");
  EXPECT_FALSE(pop->isPopoverVisible());
  // The same sheet presented as a controller: the handler runs after the
  // dismissal has finished.
  auto sheet2 = AlertController::make("t", "m", AlertController::Style::ActionSheet);
  bool presentedWhenRun = true;
  sheet2->addAction({"生存直播", AlertAction::Style::Default,
                     [&](const AlertAction&) { presentedWhenRun = page->presentedViewController() != nullptr; }});
  page->presentViewController(sheet2, true);
  advance(kTransitionDuration);
  EXPECT_TRUE(Driver::tapText("生存直播"));
  advance(kTransitionDuration);
  EXPECT_FALSE(presentedWhenRun);
}

// The edit menu is no modal overlay and never outlives what it points at: a
// finger landing elsewhere hides it and goes on to what it touched; its
// page going out of sight (a push, a presented screen, the side menu) or its
// view leaving the window hides it; a hidden menu's item does nothing.
TEST_F(UiTest, TheEditMenuHidesWhenTouchedElsewhereOrItsPageGoesOutOfSight) {
  auto page = std::make_shared<ViewController>();
  auto nav = NavigationController::make(page);
  auto side = std::make_shared<SideMenuController>(nav, std::make_shared<ViewController>(), nullptr);
  auto w = showWindow(side);
  auto target = std::make_shared<View>(Rect(0, 100, 320, 60));
  page->view()->addSubview(target);
  auto elsewhere = Button::make(ButtonType::Custom, Rect(0, 300, 100, 40));
  elsewhere->setTitle("别处", kStateNormal);
  int elsewhereTaps = 0;
  elsewhere->addAction(kTouchUpInside, [&] { ++elsewhereTaps; });
  page->view()->addSubview(elsewhere);
  auto menu = MenuController::shared();
  int deleted = 0;
  auto showMenu = [&] {
    Driver::settle();
    menu->setMenuItems({{"删除", [&] { ++deleted; }}});
    menu->setTargetRect(target->bounds(), target);
    menu->setMenuVisible(true);
    ASSERT_TRUE(menu->isMenuVisible());
  };

  // Shown, it takes no touch of its own: the page under it stays in reach.
  showMenu();
  EXPECT_FALSE(Driver::blockedByModal());
  EXPECT_TRUE(Driver::tapText("删除"));
  EXPECT_EQ(deleted, 1);
  EXPECT_FALSE(menu->isMenuVisible());

  struct Case {
    const char* name;
    std::function<void()> away;
    int elsewhereTaps;
  };
  const std::vector<Case> cases = {
      {"a tap elsewhere, which goes on to the button", [&] { EXPECT_TRUE(Driver::tapText("别处")); }, 1},
      {"another page pushed", [&] { nav->pushViewController(std::make_shared<ViewController>(), true); }, 0},
      {"a screen presented over it", [&] { nav->presentViewController(std::make_shared<ViewController>(), true); }, 0},
      {"the side menu shown", [&] { side->presentLeftMenuViewController(); }, 0},
      {"its view removed", [&] { target->removeFromSuperview(); }, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    showMenu();
    elsewhereTaps = 0;
    c.away();
    advance(1);
    EXPECT_FALSE(menu->isMenuVisible());
    EXPECT_EQ(elsewhereTaps, c.elsewhereTaps);
    EXPECT_FALSE(Driver::tapText("删除"));
    EXPECT_FALSE(menu->tapButton("删除"));
    EXPECT_EQ(deleted, 1) << "a hidden menu's item acts";
    // Back to the page as it was.
    if (auto presented = side->presentedViewController()) presented->dismissViewController(false);
    if (nav->viewControllers().size() > 1) nav->popToRootViewController(false);
    side->hideMenuViewController();
    if (!target->superview()) page->view()->addSubview(target);
    advance(1);
  }
}

// The edit menu shows only while its page is in sight: not while a screen
// is being presented or a page pushed over that page, nor once a screen
// covers it, nor for a view in no window or one that is gone. A menu given
// no view points at the window and shows.
TEST_F(UiTest, TheEditMenuShowsOnlyWhileItsTargetsPageIsInSight) {
  auto page = std::make_shared<ViewController>();
  auto nav = NavigationController::make(page);
  auto w = showWindow(nav);
  auto target = std::make_shared<View>(Rect(0, 100, 320, 60));
  page->view()->addSubview(target);
  auto menu = MenuController::shared();
  menu->setMenuItems({{"删除", [] {}}});
  auto pointAt = [&](const std::shared_ptr<View>& view) { menu->setTargetRect(Rect(0, 0, 10, 10), view); };

  struct Case {
    const char* name;
    std::function<void()> setUp;
    bool shown;
  };
  const std::vector<Case> cases = {
      {"its page in front", [&] { pointAt(target); }, true},
      {"no view given", [&] { pointAt(nullptr); }, true},
      {"a screen being presented over its page",
       [&] {
         pointAt(target);
         nav->presentViewController(std::make_shared<ViewController>(), true);
       },
       false},
      {"a screen presented over its page",
       [&] {
         pointAt(target);
         nav->presentViewController(std::make_shared<ViewController>(), true);
         advance(1);
       },
       false},
      {"another page being pushed",
       [&] {
         pointAt(target);
         nav->pushViewController(std::make_shared<ViewController>(), true);
       },
       false},
      {"its view in no window",
       [&] {
         pointAt(target);
         target->removeFromSuperview();
       },
       false},
      {"its view gone", [&] { pointAt(std::make_shared<View>(Rect(0, 100, 320, 60))); }, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    c.setUp();
    menu->setMenuVisible(true);
    EXPECT_EQ(menu->isMenuVisible(), c.shown);
    EXPECT_EQ(Driver::screen().find("EditMenu") != std::string::npos, c.shown);
    menu->setMenuVisible(false);
    // Back to the page as it was.
    if (nav->presentedViewController()) nav->dismissViewController(false);
    nav->popToRootViewController(false);
    if (!target->superview()) page->view()->addSubview(target);
    advance(1);
  }
}

TEST_F(UiTest, ProgressOverlaysCanBeListedAndHiddenOnce) {
  auto root = std::make_shared<ViewController>();
  auto w = showWindow(root);
  auto hud = ProgressHud::show(root->view(), true);
  hud->labelText = "正在加载";
  ASSERT_EQ(ProgressHud::visibleHuds().size(), 1u);
  EXPECT_EQ(ProgressHud::visibleHuds()[0]->labelText, "正在加载");
  EXPECT_THAT(Driver::screen(), ::testing::HasSubstr("ProgressHud (0,0,320,480) label=\"正在加载\""));
  hud->hide(true);
  hud->hide(true);
  EXPECT_TRUE(ProgressHud::visibleHuds().empty());
  auto later = ProgressHud::show(root->view(), false);
  later->hideAfterDelay(true, 1.0);
  advance(0.9);
  EXPECT_EQ(ProgressHud::visibleHuds().size(), 1u);
  advance(0.1);
  EXPECT_TRUE(ProgressHud::visibleHuds().empty());
}

TEST_F(UiTest, AnimationsSetFinalValuesAtOnceAndCompleteOnTheClock) {
  auto v = std::make_shared<View>(Rect(0, 0, 10, 10));
  std::vector<bool> finished;
  View::animate(1.0, [&] { v->setAlpha(0); }, [&](bool f) { finished.push_back(f); });
  EXPECT_EQ(v->alpha(), 0);
  ASSERT_FALSE(Animations::log().empty());
  const auto& rec = Animations::log().back();
  EXPECT_EQ(rec.duration, 1.0);
  ASSERT_EQ(rec.changes.size(), 1u);
  EXPECT_EQ(rec.changes[0].property, "alpha");
  EXPECT_EQ(rec.changes[0].value, "0");
  advance(0.999);
  EXPECT_TRUE(finished.empty());
  advance(0.001);
  EXPECT_THAT(finished, ElementsAre(true));
  // Cut short: the completion runs at once with false, and only once.
  View::animate(0.5, 0.2, View::Curve::Linear, [&] { v->setTransform(AffineTransform::translation(2, 0)); },
                [&](bool f) { finished.push_back(f); });
  EXPECT_EQ(Animations::log().back().curve, View::Curve::Linear);
  v->removeAllAnimations();
  advance(1);
  EXPECT_THAT(finished, ElementsAre(true, false));
}

TEST_F(UiTest, KeyboardShowsForTextInputsAndHidesWhenTheLastResigns) {
  auto root = std::make_shared<ViewController>();
  auto w = showWindow(root);
  auto a = std::make_shared<TextField>(Rect(0, 0, 100, 30));
  auto b = std::make_shared<TextField>(Rect(0, 40, 100, 30));
  root->view()->addSubview(a);
  root->view()->addSubview(b);
  std::vector<std::string> events;
  auto& nc = NotificationCenter::defaultCenter();
  auto t1 = nc.addObserver(kKeyboardWillShowNotification, [&](const Notification& n) {
    const Rect* end = n.info<Rect>(kKeyboardFrameEndKey);
    events.push_back("show " + (end ? toString(*end) : std::string("?")));
  });
  auto t2 = nc.addObserver(kKeyboardWillHideNotification, [&](const Notification& n) {
    const double* d = n.info<double>(kKeyboardAnimationDurationKey);
    events.push_back("hide " + (d ? formatNumber(*d) : std::string("?")));
  });
  EXPECT_TRUE(Driver::tap(a));
  EXPECT_TRUE(a->isFirstResponder());
  EXPECT_TRUE(Driver::tap(b));  // focus moves: no hide in between
  EXPECT_TRUE(Driver::typeText("砖趣"));
  EXPECT_EQ(b->text(), "砖趣");
  Driver::dismissKeyboard();
  EXPECT_THAT(events, ElementsAre("show (0,264,320,216)", "show (0,264,320,216)", "hide 0.25"));
  EXPECT_FALSE(Keyboard::isVisible());
}

class Limiter : public TextFieldDelegate {
 public:
  bool textFieldShouldChangeCharacters(TextField& f, TextRange range, const std::string& text) override {
    ranges.push_back({range.location, range.length});
    return utf16Length(f.text()) - range.length + utf16Length(text) <= 3;
  }
  std::vector<std::pair<size_t, size_t>> ranges;
};

TEST_F(UiTest, TextFieldAsksItsDelegateWithUtf16Ranges) {
  auto root = std::make_shared<ViewController>();
  auto w = showWindow(root);
  auto f = std::make_shared<TextField>(Rect(0, 0, 100, 30));
  auto limiter = std::make_shared<Limiter>();
  f->setDelegate(limiter);
  int changes = 0;
  f->addAction(kEditingChanged, [&] { ++changes; });
  root->view()->addSubview(f);
  Driver::tap(f);
  EXPECT_TRUE(Driver::typeText("a😀"));  // 3 UTF-16 units
  EXPECT_FALSE(Driver::typeText("b"));
  EXPECT_TRUE(Driver::deleteBackward());
  EXPECT_EQ(f->text(), "a");
  EXPECT_THAT(limiter->ranges, ElementsAre(std::pair<size_t, size_t>{0, 0}, std::pair<size_t, size_t>{3, 0},
                                           std::pair<size_t, size_t>{1, 2}));
  EXPECT_EQ(changes, 2);
}

struct MeasureCase {
  const char* text;
  double size;
  double maxWidth;
  int maxLines;
  Size expected;
};
// Test names show the case, not its bytes.
inline void PrintTo(const MeasureCase& c, std::ostream* os) { *os << c.text; }


class TextMetricsTest : public ::testing::TestWithParam<MeasureCase> {};

TEST_P(TextMetricsTest, MeasuresByCodePointClassAndLineHeight) {
  const auto& c = GetParam();
  Size s = TextMetrics::measure(c.text, Font::system(c.size), c.maxWidth, c.maxLines);
  EXPECT_EQ(s, c.expected) << c.text;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, TextMetricsTest,
    ::testing::Values(MeasureCase{"", 16, 0, 0, {0, 0}},
                      MeasureCase{"abcd", 10, 0, 0, {20, 12}},               // narrow: 0.5 em
                      MeasureCase{"矿工茶馆", 12, 0, 0, {48, 15}},            // wide: 1 em; 14.4 rounds up
                      MeasureCase{"矿工\n茶馆", 12, 0, 0, {24, 29}},          // two lines: 28.8
                      MeasureCase{"矿工茶馆", 12, 30, 0, {24, 29}},           // wraps between wide characters
                      MeasureCase{"hello world", 10, 30, 0, {25, 24}},       // wraps between words
                      MeasureCase{"hello world", 10, 30, 1, {25, 12}},       // line limit
                      MeasureCase{"LV.7", 12, 0, 0, {24, 15}}),
    [](const auto& info) { return "Case" + std::to_string(info.index); });

}  // namespace
}  // namespace platform::testing
