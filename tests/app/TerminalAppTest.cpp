// The whole app driven from the terminal as a person at it would: the
// compact screen of the tabs, image-only buttons by number and by picture
// name, a text shown twice, lists pulled, loaded further and swiped, the
// side menu over its page, the pages the menu and the home header open, and
// the user's new nickname and avatar reaching every place that shows him.
// Against the sample community on the virtual clock.
#include <gmock/gmock.h>

#include <functional>
#include <regex>
#include <sstream>

#include "account/AccountScenes.h"
#include "app/TerminalDevice.h"
#include "backpacker/BackpackScenes.h"
#include "backpacker/backpackerViewController.h"
#include "tests/support/FakeLMIM.h"
#include "tests/support/Resources.h"
#include "main/communityViewController.h"
#include "main/liveViewController.h"
#include "platform/services/ShareKit.h"
#include "platform/ui/SideMenuController.h"
#include "platform/ui/TabBarController.h"
#include "shell/helpers/PageOpeners.h"
#include "shell/launch/ApplicationMain.h"
#include "tests/main/ListsFixture.h"
#include "tests/support/WaitUntil.h"

namespace apptest {
namespace {

using platform::Analytics;
using ::testing::ContainsRegex;
using ::testing::HasSubstr;
using ::testing::Not;

class TerminalAppTest : public liststest::ListsTest {
 protected:
  void SetUp() override {
    ListsTest::SetUp();
    // The app's own pictures; forum 1 holds more than a page of threads.
    platform::setImageResourceFolder(lmtest::AppResourceDir());
    useCommunity(liststest::communityWith(30, 0));
    platform::ShareKit::shared().reset();
    kit = imkit::FakeLMIM::install();
    backpacker::registerBackpackScenes();
    account::registerAccountScenes();
  }

  void TearDown() override {
    shell::PageOpeners::setBackpackPageMaker({});
    shell::PageOpeners::setOtherUserPageMaker({});
    delegate.reset();
    imkit::LMIM::setFactory({});
    ListsTest::TearDown();
  }

  void saveLogin() {
    auto d = platform::UserDefaults::standard();
    d->setInteger(shell::userLoginIdKey, 10001);
    d->setInteger(shell::userLevelKey, 5);
    d->setString(shell::userNickNameKey, "方块侠");
    d->setString(shell::userAvatarKey, "");
    d->setString(shell::userAddressKey, "杭州");
    d->setString(shell::userLumoraIdKey, "u10001");
    d->setString(shell::userLumoraTokenKey, "token");
    d->setDouble(shell::userProcessKey, 0.35);
  }

  // Launches the app and runs `input` through a terminal printing compact
  // screens; returns what the terminal wrote. `meanwhile` sees what was
  // written so far between steps of time (a test changes the community
  // there while a `wait` holds the next command).
  std::string session(const std::string& input, const std::function<void(const std::string&)>& meanwhile = {}) {
    delegate = shell::applicationMain();
    std::istringstream in(input);
    std::ostringstream out;
    app::TerminalDevice::Hooks hooks;
    hooks.ready = [this] { return !delegate->launchView || !delegate->launchView->superview(); };
    app::TerminalDevice device(loop, in, out, hooks, app::TerminalDevice::ScreenStyle::Compact);
    device.start();
    // Time starts once the reader thread has queued every line, so a `wait`
    // spans the time it names from the session's start.
    EXPECT_TRUE(lmtest::waitUntil([&] { return device.inputRead(); })) << "the reader never ended";
    // Requests are answered on the peer's and the client's threads: wait
    // for them without moving time, then move time on.
    for (int i = 0; i < 100000 && out.str().find("\nbye\n") == std::string::npos; ++i) {
      if (http->pendingCount() > 0 &&
          !loop->runUntil([&] { return http->pendingCount() == 0; }, lmtest::kWaitLimit)) {
        ADD_FAILURE() << "a request was never answered";
        break;
      }
      loop->advance(std::chrono::milliseconds(100));
      if (meanwhile) meanwhile(out.str());
    }
    EXPECT_THAT(out.str(), HasSubstr("\nbye\n"));
    return out.str();
  }

  // What the terminal printed after the command `echo` up to the end of the
  // screen that followed.
  static std::string after(const std::string& out, const std::string& echo) {
    auto start = out.find("> " + echo + "\n");
    if (start == std::string::npos) return "(no command \"" + echo + "\")";
    auto end = out.find("================", start);
    return out.substr(start, end == std::string::npos ? std::string::npos : end - start);
  }

  std::shared_ptr<platform::ViewController> topPage() {
    return shell::pushNavigationController ? shell::pushNavigationController->topViewController() : nullptr;
  }
  bool menuShown() const {
    auto side = std::dynamic_pointer_cast<platform::SideMenuController>(delegate->window->rootViewController());
    return side && side->isLeftMenuVisible();
  }

  std::shared_ptr<shell::AppDelegate> delegate;
  std::shared_ptr<imkit::FakeLMIM> kit;
};

TEST_F(TerminalAppTest, TabsReadCompactlyAndImageOnlyButtonsAndRepeatedTextsAreReachable) {
  std::string out = session(
      "screen\n"
      "tab 4\ntap #1\nback\n"
      "tab 2\ntap 全部\ntap 全部#2\n"
      "tab 1\nquit\n");

  // Home, logged out: the header's login button, the rows, the tab bar.
  std::string home = after(out, "screen");
  EXPECT_THAT(home, HasSubstr("==== 首页 ====\n"));
  EXPECT_THAT(home, ContainsRegex("\\[[0-9]+\\] 登录更精彩"));
  EXPECT_THAT(home, ContainsRegex("\n\\[[0-9]+\\] 【直播】极限模式第一百天，今天去打末影龙"));
  EXPECT_THAT(home, ContainsRegex("\n\\[[0-9]+\\] 首页\\*  \\[[0-9]+\\] 直播  \\[[0-9]+\\] 聊天  \\[[0-9]+\\] 社区\n"));
  EXPECT_THAT(home, Not(HasSubstr("Window (")));

  // The community tab's new-thread button shows only its picture; its
  // number reaches it (logged out, it asks for a login).
  EXPECT_THAT(after(out, "tab 4"), HasSubstr("\n[1] <sendTalk>\n"));
  EXPECT_THAT(after(out, "tap #1"), HasSubstr("==== 登录 ===="));

  // The live tab shows "全部" twice: the reply lists both; #2 is the order
  // segment.
  std::string asked = after(out, "tap 全部");
  EXPECT_THAT(asked, HasSubstr("\"全部\" is shown by 2 controls; say which:"));
  EXPECT_THAT(asked, HasSubstr("全部#2"));
  EXPECT_THAT(after(out, "tap 全部#2"), ContainsRegex("\\[[0-9]+\\] 全部\\*"));
  auto tabs = shell::mainTabBarController;
  auto liveNav = std::dynamic_pointer_cast<platform::NavigationController>(tabs->viewControllers()[1]);
  auto live = std::dynamic_pointer_cast<lists::liveViewController>(liveNav->viewControllers().front());
  ASSERT_TRUE(live);
  EXPECT_EQ(live->segmentedControl->selectedSegmentIndex(), 2);

  // Tabs count from 1.
  EXPECT_EQ(tabs->selectedIndex(), 0u);
  EXPECT_THAT(after(out, "tab 1"), HasSubstr("==== 首页 ===="));
  EXPECT_THAT(out, Not(HasSubstr("nothing reacted")));
}

// Every screen is headed by what names it: the launch screen by the app's
// name, the side menu as the menu.
TEST_F(TerminalAppTest, ScreensWithoutABarTitleAreHeadedByWhatNamesThem) {
  std::string out = session("menu\nclose\nquit\n");
  EXPECT_THAT(out, ::testing::StartsWith("==== 砖趣 ====\n<app_start_iphone.png>\n"));
  EXPECT_THAT(after(out, "menu"), HasSubstr("==== 菜单 ====\n"));
  EXPECT_THAT(after(out, "close"), HasSubstr("==== 首页 ====\n"));
  EXPECT_THAT(out, Not(HasSubstr("==== screen ====")));
  EXPECT_THAT(out, Not(HasSubstr("nothing reacted")));
}

TEST_F(TerminalAppTest, ListsArePulledLoadedFurtherAndSwipedAsByAFinger) {
  std::string out = session("tab 社区\npull\nmore\nswipe left\nquit\n");
  EXPECT_THAT(out, Not(HasSubstr("nothing reacted")));
  // Forum 1: its first page at once, again on the pull, then its second.
  std::vector<std::string> pages;
  for (const auto& r : peer->requestsFor("talkList"))
    if (r.param("forumId") == "1") pages.push_back(r.param("page"));
  EXPECT_THAT(pages, ::testing::ElementsAre("1", "1", "2"));
  // The pull brought back the rows shown, and says so.
  EXPECT_THAT(after(out, "pull"), HasSubstr("\nthe list reloaded; nothing on it changed\n"));
  // The swipe moved the forum pages on by one.
  auto communityNav = std::dynamic_pointer_cast<platform::NavigationController>(
      shell::mainTabBarController->viewControllers()[3]);
  auto community = std::dynamic_pointer_cast<lists::communityViewController>(communityNav->viewControllers().front());
  ASSERT_TRUE(community);
  EXPECT_EQ(community->topScrollView->selectedIndex(), 1u);
  EXPECT_THAT(after(out, "swipe left"), ContainsRegex("\\[[0-9]+\\] 建筑\\\\n展示\\*"));
}

TEST_F(TerminalAppTest, SideMenuTakesTheTapsAndThePageUnderItOnlyClosesIt) {
  std::string out = session("menu\ntap 登录更精彩\nback\nmenu\ntap 首页\nquit\n");
  // The menu's own login button, not the home header's behind it.
  EXPECT_THAT(after(out, "menu"), HasSubstr("关闭菜单"));
  EXPECT_THAT(after(out, "tap 登录更精彩"), HasSubstr("==== 登录 ===="));
  EXPECT_EQ(Analytics::shared().events("leftMenuView"), (std::vector<Analytics::Attributes>{{{"Type", "Login"}}}));
  EXPECT_TRUE(Analytics::shared().events("mainView").empty());
  // A tap on the page under the menu closes the menu and does nothing else.
  EXPECT_FALSE(menuShown());
  EXPECT_EQ(shell::pushNavigationController->viewControllers().size(), 1u);
  EXPECT_THAT(after(out, "tap 首页"), HasSubstr("==== 首页 ===="));
  EXPECT_EQ(Analytics::shared().events("leftMenuView").size(), 1u);
  EXPECT_THAT(out, Not(HasSubstr("nothing reacted")));
}

TEST_F(TerminalAppTest, LoggedInTheBagAndTheMenusBackpackOpenAPage) {
  saveLogin();
  std::string out = session("screen\ntap 背包\nback\ntap backpacker\nback\nmenu\ntap 我的背包\nquit\n");
  std::string home = after(out, "screen");
  EXPECT_THAT(home, Not(HasSubstr("登录更精彩")));
  EXPECT_THAT(home, ContainsRegex("\\[[0-9]+\\] <backpacker>"));
  EXPECT_THAT(home, ContainsRegex("\n\\[[0-9]+\\] 【直播】极限模式第一百天，今天去打末影龙"));
  EXPECT_THAT(home, ContainsRegex("\n\\[[0-9]+\\] 首页\\*  \\[[0-9]+\\] 直播  \\[[0-9]+\\] 聊天  \\[[0-9]+\\] 社区\n"));
  // Both open the real backpack: its switch and the collected threads.
  for (const char* opened : {"tap backpacker", "tap 我的背包"}) {
    SCOPED_TRACE(opened);
    EXPECT_THAT(after(out, opened), HasSubstr("==== 背包 ===="));
    EXPECT_THAT(after(out, opened), ContainsRegex("\\[[0-9]+\\] 帖子\\*  \\[[0-9]+\\] 砖友\n"));
    EXPECT_THAT(after(out, opened), HasSubstr("耗时三个月，还原了一座江南水乡古镇"));
  }
  ASSERT_TRUE(std::dynamic_pointer_cast<backpacker::backpackerViewController>(topPage()));
  EXPECT_FALSE(menuShown());
  EXPECT_THAT(out, Not(HasSubstr("nothing reacted")));
}

// Nothing is chosen behind the screen in front: search, opened from the
// side menu over the tabs, refuses `menu` and `tab`, and `back` closes it
// onto the home tab; the backpack hides the
// tab bar, so `tab` is refused there; the tab shown, chosen again, says so.
TEST_F(TerminalAppTest, NothingIsChosenBehindTheScreenInFrontNorOnAPageHidingTheTabs) {
  saveLogin();
  std::string out = session("menu\ntap 搜索\nmenu\ntab 2\nback\ntap backpacker\ntab 2\nback\ntab 1\nquit\n");
  EXPECT_THAT(after(out, "tap 搜索"), HasSubstr("==== 搜索 ===="));
  // The page stands in for search here: it shows no control.
  EXPECT_THAT(out, HasSubstr("\nnothing reacted to: menu (this screen is in front of the side menu; back closes it)\n"));
  EXPECT_THAT(out, HasSubstr("\nnothing reacted to: tab 2 (this screen is in front of the tab bar; back closes it)\n"));
  EXPECT_THAT(after(out, "back"), HasSubstr("==== 首页 ===="));
  EXPECT_THAT(out, HasSubstr("\nnothing reacted to: tab 2 (this page hides the tab bar; go back to a page that shows it)\n"));
  EXPECT_THAT(out, HasSubstr("\n> tab 1\nthe tab 首页 is shown already\n"));
  EXPECT_THAT(out, Not(HasSubstr("==== 直播 ====")));
  EXPECT_EQ(shell::mainTabBarController->selectedIndex(), 0u);
  EXPECT_FALSE(menuShown());
}

// A banner answers the action the person just took: a refused login's does
// not follow to the home page once the next attempt succeeds, and a return
// key that does nothing says so.
TEST_F(TerminalAppTest, ARefusalOfAnEarlierAttemptDoesNotOutliveItsPage) {
  std::string out = session(
      "tap 登录更精彩\ntap 账号登录\ntap 用户名\ntype steve\ntap 密码\ntype 12345\ntap 立即登录\n"
      "tap 密码\ntype 6\nenter\ntap 立即登录\nquit\n");
  EXPECT_THAT(after(out, "type •••••"), Not(HasSubstr("用户名或密码错误")));
  EXPECT_THAT(after(out, "tap 立即登录"), HasSubstr("用户名或密码错误"));
  EXPECT_THAT(after(out, "enter"), HasSubstr("nothing reacted to: enter (the return key of \"密码\" does nothing here)"));
  // The second attempt: the home page, logged in, without the refusal.
  auto last = out.rfind("> tap 立即登录\n");
  ASSERT_NE(last, std::string::npos) << out;
  std::string home = out.substr(last, out.find("================", last) - last);
  EXPECT_THAT(home, HasSubstr("==== 首页 ===="));
  EXPECT_THAT(home, Not(HasSubstr("登录更精彩")));
  EXPECT_THAT(home, Not(HasSubstr("Banner"))) << out;
}

// A page keeps its numbers while it is away from the front: back from a
// thread that its third card (scrolled into sight after the tabs were
// numbered) opened, the live tab numbers as before, its cards and tabs
// alike; a closed alert leaves the numbers of the page under it as they
// were.
TEST_F(TerminalAppTest, APageBackInFrontKeepsItsNumbersAndAnAlertNumbersItsOwnButtons) {
  saveLogin();
  std::string out = session(
      "screen\nmenu\ntap 退出登录\ntap #2\n"
      "tab 直播\ntap 热门推荐\nscroll 【直播】从零开始建一座空中城堡\ntap #11\nback\ntap #7\nquit\n");
  auto screenOf = [&](const std::string& echo) {
    std::string shown = after(out, echo);
    return shown.substr(shown.find('\n') + 1);
  };
  EXPECT_THAT(after(out, "tap 退出登录"), HasSubstr("\n[1] 确定注销  [2] 我点错了\n"));
  EXPECT_EQ(screenOf("tap #2"), screenOf("screen"));
  EXPECT_THAT(screenOf("tap #2"), ::testing::StartsWith("==== 首页 ====\n[1] 搜索\n"));

  const std::string live = screenOf("scroll 【直播】从零开始建一座空中城堡");
  ASSERT_THAT(live, HasSubstr("\n[11] 【直播】从零开始建一座空中城堡"));
  ASSERT_THAT(live, HasSubstr("\n[7] 首页  [8] 直播*"));
  EXPECT_THAT(after(out, "tap #11"), HasSubstr("\n[1] <nav_back>\n"));
  EXPECT_EQ(screenOf("back"), live);
  EXPECT_THAT(after(out, "tap #7"), HasSubstr("==== 首页 ===="));
  EXPECT_THAT(out, Not(HasSubstr("nothing reacted")));
}

// A nickname and an avatar saved on the settings page show at once
// wherever the app shows the logged-in user: the home header, the side
// menu, his own chat messages (the chat kit's signed-in user) and the saved
// login the next start restores; a refused save changes none of them.
TEST_F(TerminalAppTest, ASavedNicknameAndAvatarShowEverywhereTheUserIs) {
  saveLogin();
  auto defaults = platform::UserDefaults::standard();
  peer->scriptOnce("saveUser", testpeers::PeerReply::failure("昵称已存在"));
  std::optional<std::string> nicknameAfterRefusal;
  std::string out = session(
      "menu\ntap 软件设置\ntap 昵称\ntap 方块小王子\nclear\ntype 钻石史蒂夫\ntap 保存\nwait 1\ntap 保存\n"
      "tap 头像\ntap 3.png\ntap 保存\nback\nmenu\nquit\n",
      [&](const std::string& written) {
        if (!nicknameAfterRefusal && written.find("> wait 1\n") != std::string::npos)
          nicknameAfterRefusal = defaults->string(shell::userNickNameKey);
      });
  EXPECT_THAT(after(out, "tap 保存"), HasSubstr("subtitle=\"保存信息失败\""));
  // The saved login's "方块侠" gave way to the service's record of him as
  // the home tab loaded.
  EXPECT_EQ(nicknameAfterRefusal, "方块小王子") << "a refused nickname is kept nowhere";

  const std::string avatar = shell::stockAvatarUrl() + "3.png";
  EXPECT_EQ(defaults->string(shell::userNickNameKey), "钻石史蒂夫");
  EXPECT_EQ(defaults->string(shell::userAvatarKey), avatar);
  EXPECT_EQ(shell::appUserNickname, "钻石史蒂夫");
  EXPECT_EQ(shell::appUserAvatar, avatar);
  // The home header as the user comes back to it, and the side menu.
  EXPECT_THAT(after(out, "back"), ContainsRegex("\\[[0-9]+\\] <3.png>  \\[[0-9]+\\] 钻石史蒂夫  "));
  EXPECT_THAT(out.substr(out.rfind("> menu\n")), HasSubstr("钻石史蒂夫\n[3] <3.png>"));
  auto me = kit->signedInUser();
  ASSERT_TRUE(me);
  EXPECT_EQ(me->name(), "钻石史蒂夫");
  EXPECT_EQ(me->portraitUri(), avatar);
}

// A command that changes nothing says why, from what a person could
// notice and what the app did: a text in view already, a choice chosen
// already, a row without a swipe menu, a reload or a next page whose request
// failed (the community gone once the forum's list has loaded), the
// nickname editor's "保存" with its field empty.
TEST_F(TerminalAppTest, CommandsThatComeToNothingSayWhy) {
  saveLogin();
  const std::string row = "【直播】荒岛求生第七天：终于找到了村庄";
  std::string out = session(
      "scroll 北京\nswipe left " + row + "\nswipe\ntap\ntoggle\ntab 直播\ntap 全部#2\ntap 全部#2\ntap 直播\n"
      "tab 社区\nwait 1\npull\nmore\nmenu\ntap 软件设置\ntap 昵称\ntap 方块小王子\nclear\ntap 保存\nquit\n",
      [this, failing = false](const std::string& written) mutable {
        if (failing || written.find("> wait 1\n") == std::string::npos) return;
        peer->script("talkList", testpeers::PeerReply::dropConnection());
        failing = true;
      });
  struct Case {
    std::string command;
    int nth;
    std::string reply;
  };
  const std::vector<Case> cases = {
      {"scroll 北京", 1, "nothing reacted to: scroll 北京 (\"北京\" is in view already)\n"},
      {"swipe left " + row, 1,
       "nothing reacted to: swipe left " + row + " (its row has no swipe menu, and nothing under it moves sideways)\n"},
      {"swipe", 1,
       "nothing reacted to: swipe (nothing in the middle of the screen moves sideways; say what to swipe: swipe "
       "[left|right] <text>)\n"},
      {"tap", 1, "nothing reacted to: tap (say what to tap: tap <text>|#n|<text>#k)\n"},
      {"toggle", 1, "nothing reacted to: toggle (say which switch to flip: toggle <text>)\n"},
      {"tap 全部#2", 2, "nothing reacted to: tap 全部#2 (nothing came of it: \"全部\" is chosen already)\n"},
      {"tap 直播", 1, "nothing reacted to: tap 直播 (nothing came of it: \"直播\" is chosen already)\n"},
      {"pull", 1, "nothing reacted to: pull (the reload failed: request failed: "},
      {"more", 1, "nothing reacted to: more (the next page failed to load: request failed: "},
      {"tap 保存", 1, "nothing reacted to: tap 保存 (nothing came of it: \"请输入新昵称\" is empty)\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.command);
    // What follows the nth echo of the command, up to the next command.
    size_t at = 0;
    for (int k = 0; k < c.nth && at != std::string::npos; ++k)
      at = out.find("> " + c.command + "\n", k == 0 ? 0 : at + 1);
    ASSERT_NE(at, std::string::npos) << out;
    const size_t from = at + c.command.size() + 3;
    // A line of it (a reply that comes once the screen has settled follows
    // the screen).
    const std::string reply = "\n" + out.substr(from, out.find("\n> ", from) - from + 1);
    EXPECT_THAT(reply, HasSubstr("\n" + c.reply)) << out;
  }
  // The first choice of 全部#2 took it.
  EXPECT_THAT(after(out, "tap 全部#2"), Not(HasSubstr("nothing reacted")));
}

}  // namespace
}  // namespace apptest
