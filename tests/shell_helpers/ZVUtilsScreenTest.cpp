// The screen helpers of ZVUtils: banners by kind, relative times, empty-list
// backgrounds, bar appearance, the network-state banner and the openers.
#include <gmock/gmock.h>

#include "platform/core/Console.h"
#include "platform/core/DateText.h"
#include "platform/services/Reachability.h"
#include "platform/ui/Banner.h"
#include "platform/ui/Driver.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/TableView.h"
#include "shell/AppConstants.h"
#include "shell/ZVUtils.h"
#include "shell/helpers/PageOpeners.h"
#include "tests/ui/UiFixture.h"

namespace shell {
namespace {

using platform::BannerRecord;
using ::testing::ElementsAre;

class ZVUtilsScreenTest : public platform::testing::UiTest {
 protected:
  // The device time zone is fixed so that timeAgoText reads wall-clock texts in a known zone; the
  // time-zone test depends on it.
  void SetUp() override {
    UiTest::SetUp();
    auto d = platform::Device::current();
    d.timeZone = "Asia/Shanghai";
    platform::Device::setCurrent(d);
  }
  // Every global a test here may change is put back: both bar appearances, both page makers, the
  // shared navigation and menu controllers, and reachability. This keeps the tests independent of
  // run order.
  void TearDown() override {
    platform::NavigationBar::appearance() = {};
    platform::BarButtonItem::appearance() = {};
    PageOpeners::setOtherUserPageMaker(nullptr);
    PageOpeners::setBackpackPageMaker(nullptr);
    pushNavigationController.reset();
    leftMenuController.reset();
    platform::ReachabilityMonitor::shared().reset();
    UiTest::TearDown();
  }
  // The service's text of the time `secondsAgo` before the clock's now.
  std::string ago(double secondsAgo) {
    // Subtracts the seconds from the virtual wall clock, rounded to the system clock's tick, then
    // formats the result as the service would. Negative values give a time in the future.
    auto t = clock->wallNow() - std::chrono::round<std::chrono::system_clock::duration>(
                                    std::chrono::duration<double>(secondsAgo));
    return platform::formatDate(t);
  }
};

TEST_F(ZVUtilsScreenTest, BannerTitleFollowsTheKind) {
  // The kind picks the banner title and the message passes unchanged as the subtitle. Kinds 1, 2
  // and 0 each get their own title, and the unknown kind 7 gets the same title as kind 3.
  ZVUtils::showNotification("分享成功", 3);
  ZVUtils::showNotification("亲,你还没有登录,要登录后才可以注销哦", 1);
  ZVUtils::showNotification("数据加载失败", 2);
  ZVUtils::showNotification("m", 0);
  ZVUtils::showNotification("m", 7);
  EXPECT_THAT(platform::Banner::history(),
              ElementsAre(BannerRecord{"操作成功", "分享成功", 3},
                          BannerRecord{"砖趣提示", "亲,你还没有登录,要登录后才可以注销哦", 1},
                          BannerRecord{"出错啦~!", "数据加载失败", 2}, BannerRecord{"消息", "m", 0},
                          BannerRecord{"操作成功", "m", 7}));
}

TEST_F(ZVUtilsScreenTest, TimeAgoTextTable) {
  // The clock sits 250 ms past a whole second. Every case is measured back from that same instant,
  // so each still lands on the boundary it tests.
  clock->setWall(platform::Clock::WallTime(std::chrono::seconds(1767225600)) + std::chrono::milliseconds(250));
  struct Case {
    double secondsAgo;
    const char* expected;
  };
  // The table shows the thresholds. Under 60 s, or any time in the future, gives the just-now
  // text; after that come whole minutes, hours and days. A month counts 30 days and a year 360,
  // each floored, so 359 days is 11 months (359/30), 360 days is one year, and 150 minutes is 2
  // hours.
  const double minute = 60, hour = 3600, day = 86400;
  for (const auto& c : {Case{0, "刚刚"}, Case{59, "刚刚"}, Case{-hour, "刚刚"}, Case{60, "1分钟前"},
                        Case{61, "1分钟前"}, Case{59 * minute + 59, "59分钟前"}, Case{60 * minute, "1小时前"},
                        Case{119 * minute, "1小时前"}, Case{150 * minute, "2小时前"}, Case{24 * hour, "1天前"},
                        Case{47 * hour, "1天前"}, Case{30 * day, "1月前"}, Case{45 * day, "1月前"},
                        Case{359 * day, "11月前"}, Case{360 * day, "1年前"}, Case{400 * day, "1年前"},
                        Case{800 * day, "2年前"}}) {
    EXPECT_EQ(ZVUtils::timeAgoText(ago(c.secondsAgo)), c.expected) << c.secondsAgo;
  }
  // Each of these gets the error text: a time without milliseconds, an empty text, an impossible
  // month and day, and a word instead of a date.
  for (const char* bad : {"2015-06-01 12:00:00", "", "2015-13-45 12:00:00.000", "昨天"})
    EXPECT_EQ(ZVUtils::timeAgoText(bad), "时间格式出错") << bad;
}

TEST_F(ZVUtilsScreenTest, TimeAgoReadsTheTextInTheDeviceTimeZone) {
  clock->setWall(platform::Clock::WallTime(std::chrono::seconds(1767225600)));  // 2026-01-01 00:00 UTC
  // 08:00 on that day in Shanghai is the same moment: just now.
  EXPECT_EQ(ZVUtils::timeAgoText("2026-01-01 08:00:00.000"), "刚刚");
  // 05:00 in the device zone is three hours before the clock's instant, so the zone is applied to
  // the parsed text.
  EXPECT_EQ(ZVUtils::timeAgoText("2026-01-01 05:00:00.000"), "3小时前");
}

TEST_F(ZVUtilsScreenTest, IntegerPartText) {
  // The fraction is dropped, so 5.75 gives 5 and 59.9 gives 59, but any value below 1, zero
  // included, gives 1.
  EXPECT_EQ(ZVUtils::integerPartText(5.75), "5");
  EXPECT_EQ(ZVUtils::integerPartText(12.0), "12");
  EXPECT_EQ(ZVUtils::integerPartText(59.9), "59");
  EXPECT_EQ(ZVUtils::integerPartText(0.4), "1");
  EXPECT_EQ(ZVUtils::integerPartText(0), "1");
}

TEST_F(ZVUtilsScreenTest, EmptyListPictureSitsBelowAVisibleHeaderWithoutTheCallersText) {
  auto image = platform::Image::placeholder({100, 100}, 1, "load_empty");
  struct Case {
    bool header;
    bool hidden;
    double y;
  };
  // The table is 320 by 400 and the picture 100 square, so x is (320-100)/2 = 110. Without a
  // visible header, y is (400-100)/2 = 150. A visible 100-high header leaves 300 below it, so y is
  // 100 + (300-100)/2 = 200. A hidden header counts as no header.
  for (const auto& c : {Case{true, false, 200}, Case{false, false, 150}, Case{true, true, 150}}) {
    auto table = std::make_shared<platform::TableView>(platform::Rect(0, 0, 320, 400));
    if (c.header) {
      auto header = std::make_shared<platform::View>(platform::Rect(0, 0, 320, 100));
      header->setHidden(c.hidden);
      table->setTableHeaderView(header);
    }
    ZVUtils::showEmptyTableBackground(table, image, "没有帖子,快下拉刷新试试?");
    auto bg = table->backgroundView();
    ASSERT_TRUE(bg);
    auto picture = std::dynamic_pointer_cast<platform::ImageView>(bg->subviews().at(0));
    ASSERT_TRUE(picture);
    EXPECT_EQ(picture->frame(), platform::Rect(110, c.y, 100, 100));
    EXPECT_EQ(picture->image(), image);
    // The background holds the picture and nothing else; the text argument produces no label.
    EXPECT_EQ(bg->subviews().size(), 1u) << "the picture alone: one text is passed for lists of every kind";
    EXPECT_TRUE(platform::Driver::findAllOf<platform::Label>(bg).empty());
    // Showing the empty background also turns off the table's separators.
    EXPECT_EQ(table->separatorStyle, platform::SeparatorStyle::None);
  }
}

TEST_F(ZVUtilsScreenTest, NetworkStateGivesOneReportPerCall) {
  using platform::ReachabilityStatus;
  struct Case {
    ReachabilityStatus status;
    const char* line;
    std::vector<BannerRecord> banners;
  };
  // Per status: WiFi only logs its line; not reachable and unknown both raise the same kind 2
  // banner; WWAN logs and raises a kind 1 banner.
  std::vector<Case> cases = {
      {ReachabilityStatus::ViaWiFi, "网络状态:WIFI", {}},
      {ReachabilityStatus::NotReachable, "网络状态:不可用", {{"出错啦~!", "网络状态异常,请检查网络连接", 2}}},
      {ReachabilityStatus::Unknown, "网络状态:火星", {{"出错啦~!", "网络状态异常,请检查网络连接", 2}}},
      {ReachabilityStatus::ViaWWAN, "网络状态:3G", {{"警告!警告!", "你正在使用流量上网,且玩且珍惜吧", 1}}},
  };
  for (const auto& c : cases) {
    // Banner history is cleared and a new console capture starts, so each case sees only its own
    // report.
    platform::Banner::clearHistory();
    platform::ConsoleCapture console;
    platform::ReachabilityMonitor::shared().setStatus(c.status);
    // The status is set before starting the monitor, so its first report is of that status;
    // runUntilIdle delivers it.
    ZVUtils::startReachabilityMonitor();
    loop->runUntilIdle();
    // A later change is not reported: the monitor was stopped.
    platform::ReachabilityMonitor::shared().setStatus(ReachabilityStatus::NotReachable);
    loop->runUntilIdle();
    EXPECT_THAT(console.lines(), ElementsAre(c.line));
    EXPECT_EQ(platform::Banner::history(), c.banners);
  }
}

TEST_F(ZVUtilsScreenTest, BarAppearanceAppliesToBarsMadeAfterwards) {
  // The appearance is set before the navigation controller exists, because it only applies to bars
  // made afterwards.
  ZVUtils::setupNavigationBarAppearance();
  auto nav = platform::NavigationController::make(std::make_shared<platform::ViewController>());
  auto bar = nav->navigationBar();
  EXPECT_EQ(bar->tintColor(), platform::Color::white());
  EXPECT_EQ(bar->backIndicatorImage, nullptr);  // no "nav_back" in this bundle
  // The back-title offset goes into the bar button appearance; pushed pages then show a back
  // button whose title is empty.
  EXPECT_EQ(platform::BarButtonItem::appearance().backButtonTitlePositionAdjustment, (platform::Point{-500, -500}));
  // Pushed pages show the back arrow without a title.
  auto w = showWindow(nav);
  nav->pushViewController(std::make_shared<platform::ViewController>(), false);
  // settle completes the unanimated push so the bar's back button is read in its final state.
  platform::Driver::settle();
  ASSERT_TRUE(bar->showsBackButton());
  EXPECT_EQ(bar->backButton()->currentTitle(), "");
  // The helper returns a 1 by 1 image filled with the given color.
  auto white = applicationCreateImageWithColor(platform::Color::white());
  EXPECT_EQ(white->size(), (platform::Size{1, 1}));
  EXPECT_EQ(white->pixelAt(0, 0), platform::Color::white());
}

class Page : public platform::ViewController {
 public:
  // The page stores the arguments its maker received, so the test can see what each opener passed.
  Page(int64_t id, bool pop) : id(id), pop(pop) {}
  int64_t id;
  bool pop;
};

TEST_F(ZVUtilsScreenTest, OpenersPushOnTheGivenOrTheCurrentNavigationAndDoNothingWithout) {
  auto own = platform::NavigationController::make(std::make_shared<platform::ViewController>());
  auto current = platform::NavigationController::make(std::make_shared<platform::ViewController>());
  // No page area yet: nothing happens.
  ZVUtils::pushOtherUserPage(own, 5, true);
  ZVUtils::pushBackpackPage(own, 5);
  EXPECT_EQ(own->viewControllers().size(), 1u);

  PageOpeners::setOtherUserPageMaker([](int64_t id, bool pop) { return std::make_shared<Page>(id, pop); });
  PageOpeners::setBackpackPageMaker([](int64_t id) { return std::make_shared<Page>(id, false); });
  // With no controller given and pushNavigationController unset, the opener does nothing.
  ZVUtils::pushOtherUserPage(nullptr, 5, true);  // neither given nor current: nothing
  pushNavigationController = current;
  // Given nullptr, the opener uses pushNavigationController; given a controller, it uses that one,
  // whatever the current one is.
  ZVUtils::pushOtherUserPage(nullptr, 7, false);
  ZVUtils::pushOtherUserPage(own, 8, true);
  ZVUtils::pushBackpackPage(nullptr, 9);
  // Advancing the clock lets the queued pushes land. The current controller then holds its root,
  // the page for 7 and the backpack page for 9.
  advance(1);
  ASSERT_EQ(current->viewControllers().size(), 3u);
  auto other = std::static_pointer_cast<Page>(current->viewControllers()[1]);
  EXPECT_EQ(other->id, 7);
  EXPECT_FALSE(other->pop);
  // Only the backpack page hides the bottom bar when pushed.
  EXPECT_FALSE(other->hidesBottomBarWhenPushed);
  EXPECT_TRUE(current->viewControllers()[2]->hidesBottomBarWhenPushed);
  ASSERT_EQ(own->viewControllers().size(), 2u);
  EXPECT_TRUE(std::static_pointer_cast<Page>(own->viewControllers()[1])->pop);
}

class SearchPage : public platform::ViewController {};

TEST_F(ZVUtilsScreenTest, SearchIsPresentedFromTheSideMenuOnlyWhenBothExist) {
  auto menu = std::make_shared<platform::ViewController>();
  auto w = showWindow(menu);
  // presentSearchPage needs both leftMenuController and a scene registered as
  // "search"/"SearchViewController"; with either one missing it does nothing.
  ZVUtils::presentSearchPage(nullptr);  // no search page yet, no menu
  leftMenuController = menu;
  ZVUtils::presentSearchPage(nullptr);  // still no search page
  EXPECT_EQ(menu->presentedViewController(), nullptr);
  platform::Storyboard::registerScene("search", "SearchViewController", [] { return std::make_shared<SearchPage>(); });
  ZVUtils::presentSearchPage(nullptr);
  advance(platform::kTransitionDuration);
  // The search page comes wrapped in a navigation controller presented from the menu, and after
  // the transition its top page has appeared.
  auto nav = std::dynamic_pointer_cast<platform::NavigationController>(menu->presentedViewController());
  ASSERT_TRUE(nav);
  EXPECT_TRUE(std::dynamic_pointer_cast<SearchPage>(nav->topViewController()));
  EXPECT_TRUE(nav->topViewController()->isAppeared());
}

}  // namespace
}  // namespace shell
