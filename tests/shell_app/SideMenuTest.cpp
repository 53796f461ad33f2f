// The side menu: its two header looks, the five rows logged in and out,
// the rating dialog, sharing, settings and the logout with both entries.
#include <gtest/gtest.h>

#include "platform/core/Console.h"
#include "platform/services/ShareKit.h"
#include "platform/ui/Alerts.h"
#include "platform/ui/Driver.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/TabBarController.h"
#include "platform/ui/Window.h"
#include "shell/helpers/PageOpeners.h"
#include "shell/launch/leftMenuViewController.h"
#include "shell/launch/mainHeaderViewController.h"
#include "shell/launch/rootViewController.h"
#include "shell/pages/AccountPages.h"
#include "shell/pages/UserPages.h"
#include "tests/shell_app/ShellFixture.h"

namespace shelltest {
namespace {

using platform::Analytics;
using platform::Banner;
using platform::BannerRecord;
using platform::Driver;
using Attributes = Analytics::Attributes;

// Drives the launched shell's side menu through the root view controller and the globals the shell
// sets at launch: the menu, the home header and the current tab's navigation controller. Most
// tests open the menu, tap a visible text, advance the virtual clock so the menu closes, then
// check pushed pages, alerts, banners and the analytics events filed under "leftMenuView". Login
// state comes from defaults saved before launch, and tests that need a clean state for each case
// call TearDown and SetUp again inside their loop.
class SideMenuTest : public ShellTest {
 protected:
  // Yields null when the global holds something other than the menu class, as the last test
  // arranges on purpose.
  std::shared_ptr<shell::leftMenuViewController> menu() {
    return std::dynamic_pointer_cast<shell::leftMenuViewController>(shell::leftMenuController);
  }
  std::shared_ptr<shell::rootViewController> root() {
    // Needs a prior launch, since the delegate is only set by launch().
    return std::dynamic_pointer_cast<shell::rootViewController>(delegate->window->rootViewController());
  }
  std::shared_ptr<shell::mainHeaderViewController> homeHeader() {
    return std::dynamic_pointer_cast<shell::mainHeaderViewController>(shell::homeHeaderController);
  }
  void openMenu() {
    root()->presentLeftMenuViewController();
    advance(1.0);
    // A failed ASSERT in a void helper only returns from the helper; the calling test keeps
    // running.
    ASSERT_TRUE(root()->isLeftMenuVisible());
  }
  // Taps a visible text of the open menu and lets the menu close.
  void tapInMenu(const std::string& text) {
    openMenu();
    ASSERT_TRUE(Driver::tapText(text)) << text;
    advance(1.0);
  }
  std::vector<Attributes> menuEvents() { return Analytics::shared().events("leftMenuView"); }
  std::shared_ptr<platform::ViewController> topOfCurrentTab() {
    // The current tab's navigation controller; it is set by launch and follows the selected tab.
    return shell::pushNavigationController->topViewController();
  }
  std::shared_ptr<platform::AlertView> alert() {
    auto shown = platform::Application::shared().overlays().shownOf<platform::AlertView>();
    // The most recently shown alert, or null when no alert is up.
    return shown.empty() ? nullptr : shown.back();
  }
};

// A page that stands for an area's page made through a maker.
class Page : public platform::ViewController {
 public:
  // The given name becomes className, so a test can tell which maker produced the page on top.
  explicit Page(std::string name) : name_(std::move(name)) {}
  std::string className() const override { return name_; }

 private:
  std::string name_;
};

TEST_F(SideMenuTest, LoggedOutHeaderShowsTheLoginButtonAndTheLayoutFollowsTheViewHeight) {
  launchAndSettle();
  auto m = menu();
  ASSERT_TRUE(m);
  EXPECT_TRUE(m->username->isHidden());
  EXPECT_TRUE(m->level->isHidden());
  EXPECT_FALSE(m->btnLogin->isHidden());
  EXPECT_EQ(m->btnLogin->currentTitle(), "登录更精彩");
  EXPECT_FALSE(m->btnSearch->isHidden());
  EXPECT_EQ(m->Avatar->image()->label(), "Avatar");
  // 480 points high: y = (480 - 385) / 2, height 7 x 50 + 85.
  EXPECT_EQ(m->tableView->frame(), platform::Rect(0, 47.5, 320, 435));
  // The header's 85 points is the extra term added to the table's height.
  EXPECT_EQ(m->tableView->tableHeaderView()->frame().height(), 85);
  // Five rows, each titled from titles() in the same order and each 50 points high.
  ASSERT_EQ(m->tableView->numberOfRows(0), 5);
  for (int row = 0; row < 5; ++row) {
    auto cell = m->tableView->cellForRow({0, row});
    ASSERT_TRUE(cell);
    EXPECT_EQ(cell->textLabel()->text(), shell::leftMenuViewController::titles()[static_cast<size_t>(row)]);
    EXPECT_EQ(m->tableView->rectForRow({0, row}).height(), 50);
  }
}

TEST_F(SideMenuTest, SavedLoginGivesTheLoggedInHeader) {
  SavedLogin login;
  // Level 0 still gives a visible "LV.0" badge, so a zero level isn't treated as logged out.
  login.level = 0;
  saveLogin(login);
  launchAndSettle();
  auto m = menu();
  EXPECT_FALSE(m->username->isHidden());
  EXPECT_EQ(m->username->text(), "方块侠");
  EXPECT_FALSE(m->level->isHidden());
  EXPECT_EQ(m->level->currentTitle(), "LV.0");
  EXPECT_TRUE(m->btnLogin->isHidden());
}

TEST_F(SideMenuTest, LoggedOutRowsShowTheirBannerAndOpenNothing) {
  launchAndSettle();
  struct Case {
    std::string row;
    std::string type;
    std::string banner;
  };
  const std::vector<Case> cases = {
      {"我的背包", "MyBag", "亲,你要登录砖趣后才能打开背包,先去登录吧"},
      {"软件设置", "Setting", "亲,你要登录砖趣后才能修改信息,先去登录吧"},
      {"退出登录", "Logout", "亲,你还没有登录,要登录后才可以注销哦"},
  };
  // History and analytics are cleared for each case, so every row is checked on its own.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.row);
    Banner::clearHistory();
    Analytics::shared().reset();
    // Taken before the tap, to show that a logged-out row pushes nothing.
    auto top = topOfCurrentTab();
    tapInMenu(c.row);
    // Exactly one banner per tap, carrying the row's own message.
    EXPECT_EQ(Banner::history(), (std::vector<BannerRecord>{{"砖趣提示", c.banner, 1}}));
    EXPECT_EQ(menuEvents(), (std::vector<Attributes>{{{"Type", c.type}}}));
    EXPECT_EQ(topOfCurrentTab(), top);
    EXPECT_FALSE(alert());
    EXPECT_FALSE(root()->isLeftMenuVisible());
  }
}

TEST_F(SideMenuTest, LoggedOutAvatarAndLoginButtonOpenTheLoginPageForTheHomeHeader) {
  launchAndSettle();
  for (const char* how : {"avatar", "button"}) {
    SCOPED_TRACE(how);
    // Popping to root first means the top page after the tap is the one this case pushed.
    shell::pushNavigationController->popToRootViewController(false);
    Analytics::shared().reset();
    openMenu();
    if (std::string(how) == "avatar")
      ASSERT_TRUE(Driver::tap(menu()->Avatar));
    else
      ASSERT_TRUE(Driver::tapText("登录更精彩"));
    advance(1.0);
    auto login = std::dynamic_pointer_cast<shell::NewLogin>(topOfCurrentTab());
    ASSERT_TRUE(login);
    EXPECT_EQ(login, shell::loginController());
    // The delegate is the home header, not the menu, so a later login success refreshes the home
    // screen.
    EXPECT_EQ(login->Delegate.lock(), std::static_pointer_cast<shell::LoginProtocol>(homeHeader()));
    EXPECT_EQ(login->presentNavigator.lock(), shell::pushNavigationController);
    EXPECT_EQ(menuEvents(), (std::vector<Attributes>{{{"Type", "Login"}}}));
    EXPECT_FALSE(root()->isLeftMenuVisible());
  }
}

TEST_F(SideMenuTest, LoggedInRowsAndHeaderOpenTheirPagesOnTheCurrentTab) {
  saveLogin();
  // The backpack maker is installed before launch, and the test checks that the menu's row uses
  // it.
  shell::PageOpeners::setBackpackPageMaker([](int64_t) { return std::make_shared<Page>("backpack"); });
  launchAndSettle();
  // Selects the fourth tab, so pages open on that tab's navigation controller and not the first.
  ASSERT_TRUE(Driver::tapTab(shell::mainTabBarController, 3));

  tapInMenu("我的背包");
  EXPECT_EQ(topOfCurrentTab()->className(), "backpack");
  EXPECT_TRUE(topOfCurrentTab()->hidesBottomBarWhenPushed);
  shell::pushNavigationController->popToRootViewController(false);

  tapInMenu("软件设置");
  auto settings = std::dynamic_pointer_cast<shell::UserInfo>(topOfCurrentTab());
  ASSERT_TRUE(settings);
  // The settings page reports logout back to the menu through its exit protocol.
  EXPECT_EQ(settings->delegate.lock(), std::dynamic_pointer_cast<shell::ExitProtocol>(menu()));
  shell::pushNavigationController->popToRootViewController(false);

  // When logged in, the avatar opens the user centre (reported as MineCenter) instead of the login
  // page.
  openMenu();  // the avatar opens the user centre
  ASSERT_TRUE(Driver::tap(menu()->Avatar));
  advance(1.0);
  EXPECT_TRUE(std::dynamic_pointer_cast<shell::mineTableViewController>(topOfCurrentTab()));
  EXPECT_TRUE(topOfCurrentTab()->hidesBottomBarWhenPushed);

  tapInMenu("搜索");
  // Presented from the menu's chain: over the whole window.
  auto presented = std::dynamic_pointer_cast<platform::NavigationController>(root()->presentedViewController());
  // Unlike the rows above, search is presented modally in its own navigation controller over the
  // root.
  ASSERT_TRUE(presented);
  EXPECT_EQ(presented->topViewController()->storyboardIdentifier(), "SearchViewController");

  // One event per action, in tap order; being logged in means no banner appears.
  EXPECT_EQ(menuEvents(), (std::vector<Attributes>{{{"Type", "MyBag"}},
                                                   {{"Type", "Setting"}},
                                                   {{"Type", "MineCenter"}},
                                                   {{"Type", "Search"}}}));
  EXPECT_TRUE(Banner::history().empty());
}

TEST_F(SideMenuTest, RatingDialogButtons) {
  launchAndSettle();
  auto feedbackScreen = std::make_shared<Page>("feedback");
  // Injects the screen that the feedback button should push.
  platform::FeedbackKit::shared().setFeedbackViewController(feedbackScreen, true);

  tapInMenu("评价APP");
  ASSERT_TRUE(alert());
  EXPECT_EQ(alert()->title(), "评价砖趣");
  EXPECT_EQ(alert()->subtitle(), "砖趣的发展离不开大家的支持,希望大家多多给砖趣好评");
  EXPECT_EQ(alert()->alertKind(), platform::AlertView::Kind::Info);
  EXPECT_EQ(alert()->buttonTitles(), (std::vector<std::string>{"给个好评", "我要吐槽", "取消"}));
  EXPECT_TRUE(menuEvents().empty());  // the row itself reports nothing

  ASSERT_TRUE(Driver::tapText("取消"));
  EXPECT_FALSE(alert());
  // Cancel closes the dialog without opening any URL or reporting anything.
  EXPECT_TRUE(platform::Application::shared().openedUrls().empty());

  tapInMenu("评价APP");
  ASSERT_TRUE(Driver::tapText("给个好评"));
  // The positive button opens the store address once and reports toAppStore.
  EXPECT_EQ(platform::Application::shared().openedUrls(), std::vector<std::string>{shell::appStoreUrl()});
  EXPECT_EQ(menuEvents(), (std::vector<Attributes>{{{"Type", "toAppStore"}}}));

  tapInMenu("评价APP");
  ASSERT_TRUE(Driver::tapText("我要吐槽"));
  advance(1.0);
  // The feedback button pushes the injected screen onto the current tab with the bottom bar
  // hidden.
  EXPECT_EQ(topOfCurrentTab(), feedbackScreen);
  EXPECT_TRUE(feedbackScreen->hidesBottomBarWhenPushed);
  EXPECT_EQ(menuEvents().back(), (Attributes{{"Type", "toFeedBack"}}));
}

TEST_F(SideMenuTest, ShareRowSharesTheDownloadPageAndOnlySuccessIsReported) {
  launchAndSettle();
  auto& kit = platform::ShareKit::shared();
  // 500 first, then 200; the scripted code decides whether the finished share counts as a success.
  for (int code : {500, 200}) {
    SCOPED_TRACE(code);
    Banner::clearHistory();
    Analytics::shared().reset();
    kit.scriptedResponseCode = code;
    tapInMenu("分享给好友");
    ASSERT_FALSE(kit.panelRequests().empty());
    const auto& request = kit.panelRequests().back();
    // The share panel is presented from the tab bar controller, with the menu as its delegate.
    EXPECT_EQ(request.presenter.lock(), shell::mainTabBarController);
    EXPECT_EQ(request.text, "砖趣助手");
    EXPECT_EQ(request.image->label(), "share_default");
    EXPECT_EQ(kit.defaultData(platform::kShareToQQ).url, shell::webSiteUrl() + "/down.html");
    EXPECT_EQ(request.delegate.lock(), std::static_pointer_cast<platform::ShareDelegate>(menu()));
    // Completes the share for QQ; the run that follows delivers the delegate's callback.
    ASSERT_TRUE(kit.finishShare(platform::kShareToQQ));
    loop->runUntilIdle();
    std::vector<Attributes> shares = Analytics::shared().events("Share");
    // A start event is always recorded; the success event, with a different Address value, and the
    // banner come only with 200.
    if (code == 200) {
      EXPECT_EQ(Banner::history(), (std::vector<BannerRecord>{{"操作成功", "分享成功", 3}}));
      EXPECT_EQ(shares, (std::vector<Attributes>{{{"Address", "侧边栏"}, {"Type", "start"}},
                                                 {{"Address", "leftView"}, {"Type", "Success"}}}));
    } else {
      EXPECT_TRUE(Banner::history().empty());
      EXPECT_EQ(shares, (std::vector<Attributes>{{{"Address", "侧边栏"}, {"Type", "start"}}}));
    }
    EXPECT_EQ(menuEvents(), (std::vector<Attributes>{{{"Type", "Share"}}}));
  }
}

TEST_F(SideMenuTest, LogoutDialogCancelChangesNothing) {
  saveLogin();
  launchAndSettle();
  tapInMenu("退出登录");
  ASSERT_TRUE(alert());
  EXPECT_EQ(alert()->title(), "注销登录");
  EXPECT_EQ(alert()->buttonTitles(), (std::vector<std::string>{"确定注销", "我点错了"}));
  ASSERT_TRUE(Driver::tapText("我点错了"));
  // Cancelling keeps the user id, the saved key and the logged-in header.
  EXPECT_EQ(shell::appUserId, 1234);
  EXPECT_TRUE(platform::UserDefaults::standard()->exists(shell::userLoginIdKey));
  EXPECT_TRUE(menu()->btnLogin->isHidden());
  // The kit's last call is still the connect from launch, so cancel doesn't touch the chat
  // service.
  EXPECT_EQ(kit->calls().back(), "connect");
}

TEST_F(SideMenuTest, BothLogoutEntriesForgetTheLoginResetBothHeadersAndLeaveTheChatService) {
  for (bool fromSettingsPage : {false, true}) {
    SCOPED_TRACE(fromSettingsPage ? "userExitProtocol" : "dialog");
    // Resetting inside the loop gives each entry a fresh store, session and kit.
    TearDown();
    SetUp();
    saveLogin();
    // The peer answers the follow list once with one user, u12, so the kit has a friend to forget.
    peer.scriptOnce("attentionUser", testpeers::PeerReply::ok(
                                         R"({"data":[{"id":12,"name":"u12","nike":"红石匠","headImg":""}]})"));
    launchAndSettle();
    ASSERT_TRUE(kit->isConnected());
    // The kit knows the account's follows through its providers.
    ASSERT_TRUE(loop->runUntil([&] { return kit->friends() && kit->friends()->size() == 1; }));
    ASSERT_TRUE(kit->userInfo("u12")->user);
    platform::ConsoleCapture console;
    if (fromSettingsPage) {
      // Calls the settings page's logout path directly; the menu prints the method name when it
      // runs.
      menu()->userExitProtocol();
      EXPECT_TRUE(console.contains("userExitProtocol"));
    } else {
      tapInMenu("退出登录");
      ASSERT_TRUE(Driver::tapText("确定注销"));
    }
    auto defaults = platform::UserDefaults::standard();
    // The profile keys are deleted, while the chat account's id and token stay saved.
    for (const char* gone : {shell::userLoginIdKey, shell::userAvatarKey, shell::userLevelKey, shell::userNickNameKey,
                             shell::userAddressKey, shell::userProcessKey})
      EXPECT_FALSE(defaults->exists(gone)) << gone;
    EXPECT_EQ(defaults->string(shell::userLumoraIdKey), "u1234");
    EXPECT_EQ(defaults->string(shell::userLumoraTokenKey), "im-token-1234");
    EXPECT_EQ(shell::appUserId, 0);
    EXPECT_EQ(shell::appUserLevel, 0);
    EXPECT_EQ(shell::appUserNickname, "");
    EXPECT_EQ(shell::appUserAvatar, "");
    EXPECT_EQ(shell::appUserAddress, "");
    EXPECT_EQ(shell::appUserToken, "im-token-1234");
    // The process value stays at 35 (the saved 0.35 read as a percentage) and isn't reset by
    // logout.
    EXPECT_FLOAT_EQ(shell::appUserProcess, 35.0f);

    auto m = menu();
    EXPECT_TRUE(m->username->isHidden());
    EXPECT_TRUE(m->level->isHidden());
    EXPECT_FALSE(m->btnLogin->isHidden());
    EXPECT_EQ(m->Avatar->image()->label(), "Avatar");
    auto header = homeHeader();
    ASSERT_TRUE(header);
    // The ring gets "1", the unusable address that makes it show the default avatar.
    EXPECT_EQ(header->roundProgressView.lock()->imageUrl(), "1");
    EXPECT_EQ(header->roundProgressView.lock()->percent(), 0);
    EXPECT_TRUE(header->nickname.lock()->isHidden());
    EXPECT_TRUE(header->level.lock()->isHidden());
    EXPECT_TRUE(header->locationCity.lock()->isHidden());
    EXPECT_TRUE(header->bag.lock()->isHidden());
    EXPECT_TRUE(header->bagTitle.lock()->isHidden());
    EXPECT_FALSE(header->btnLogin->isHidden());

    // The logged-out user no longer receives the account's chats.
    EXPECT_EQ(kit->calls().back(), "disconnect");
    EXPECT_FALSE(kit->isConnected());
    // Nor do the kit's providers answer with the account's follows.
    ASSERT_TRUE(kit->friends());
    EXPECT_TRUE(kit->friends()->empty());
    // A lookup for the old friend still completes exactly once, but with no user.
    auto answer = kit->userInfo("u12");
    ASSERT_TRUE(answer);
    EXPECT_FALSE(answer->user);
    EXPECT_EQ(answer->completions, 1);
    EXPECT_TRUE(shell::FriendList::imFriendMap().empty());
    // And the next launch restores nothing.
    EXPECT_FALSE(shell::hasSavedLogin());
  }
}

// A page that notes the chat kit's last operation each time it begins to
// leave the screen.
class LeavingPage : public Page {
 public:
  // Runs the callback every time the page begins to disappear, after the base handling.
  LeavingPage(std::string name, std::function<void()> leaving) : Page(std::move(name)), leaving_(std::move(leaving)) {}
  void viewWillDisappear(bool animated) override {
    Page::viewWillDisappear(animated);
    leaving_();
  }

 private:
  std::function<void()> leaving_;
};

// Logging out leaves no screen of the user, from either entry: every tab's
// pages pushed by the user (a chat, the page opened from it) go, and so does
// a screen presented over everything (a search, before the settings page's
// logout); the first tab shows, where the next page opened goes. The account's calls end first, and the pages
// leave while the account is still connected (a chat saves its draft then).
TEST_F(SideMenuTest, BothLogoutEntriesCloseEveryScreenOfTheUserAndShowTheFirstTab) {
  for (bool fromSettingsPage : {false, true}) {
    SCOPED_TRACE(fromSettingsPage ? "userExitProtocol" : "dialog");
    TearDown();
    SetUp();
    saveLogin();
    launchAndSettle();
    // Four tabs each get a chat page and a page opened from it on top of their root.
    auto tabs = shell::mainTabBarController;
    ASSERT_EQ(tabs->viewControllers().size(), 4u);
    std::vector<std::string> kitWhenLeaving;
    auto noteKit = [&] { kitWhenLeaving.push_back(kit->calls().back()); };
    for (size_t tab = 0; tab < 4; ++tab) {
      auto nav = platform::as<platform::NavigationController>(tabs->viewControllers()[tab]);
      ASSERT_TRUE(nav);
      nav->pushViewController(std::make_shared<LeavingPage>("chat", noteKit), false);
      nav->pushViewController(std::make_shared<LeavingPage>("user page", noteKit), false);
    }
    // Tab 2 is selected, so its top page is the only one on screen when logout starts.
    ASSERT_TRUE(Driver::tapTab(tabs, 2));
    if (fromSettingsPage) {
      tapInMenu("搜索");
      ASSERT_TRUE(root()->presentedViewController());
      // Cleared just before logout, so only disappearances caused by logout are recorded.
      kitWhenLeaving.clear();
      menu()->userExitProtocol();
    } else {
      tapInMenu("退出登录");
      kitWhenLeaving.clear();
      ASSERT_TRUE(Driver::tapText("确定注销"));
    }

    // The presented search, if any, is dismissed and every tab is popped back to its root.
    EXPECT_FALSE(root()->presentedViewController());
    for (const auto& tab : tabs->viewControllers())
      EXPECT_EQ(platform::as<platform::NavigationController>(tab)->viewControllers().size(), 1u);
    EXPECT_EQ(tabs->selectedIndex(), 0u);
    // The first tab becomes current, so the next page opened goes there.
    EXPECT_EQ(shell::pushNavigationController, tabs->viewControllers()[0]);
    EXPECT_FALSE(root()->isLeftMenuVisible());
    // The shown page left once, with the calls ended and the account still
    // connected; then the kit logged out.
    EXPECT_EQ(kitWhenLeaving, (std::vector<std::string>{"endCalls"}));
    auto calls = kit->calls();
    ASSERT_GE(calls.size(), 2u);
    EXPECT_EQ(std::vector<std::string>(calls.end() - 2, calls.end()),
              (std::vector<std::string>{"endCalls", "disconnect"}));
    EXPECT_EQ(shell::appUserId, 0);
  }
}

TEST_F(SideMenuTest, LoginRefreshWritesHeaderAndMenuAndCopesWithoutAMenu) {
  launchAndSettle();
  // Sets the session globals directly, standing in for what a login would store.
  shell::appUserId = 77;
  shell::appUserNickname = "红石匠";
  shell::appUserLevel = 9;
  shell::appUserAddress = "";
  shell::appUserProcess = 40;
  auto header = homeHeader();
  platform::ConsoleCapture console;
  header->onLoginSuccessfull();
  EXPECT_TRUE(console.contains("登录成功,刷新界面,主界面"));
  EXPECT_EQ(header->nickname.lock()->text(), "红石匠");
  EXPECT_EQ(header->level.lock()->currentTitle(), "LV.9");
  // An empty address shows the placeholder city text.
  EXPECT_EQ(header->locationCity.lock()->currentTitle(), "未定位");
  // The global process value is used as the ring's percent as it is, so 40 gives 40.
  EXPECT_EQ(header->roundProgressView.lock()->percent(), 40);
  EXPECT_TRUE(header->btnLogin->isHidden());
  EXPECT_FALSE(menu()->username->isHidden());
  EXPECT_EQ(menu()->username->text(), "红石匠");
  EXPECT_EQ(menu()->level->currentTitle(), "LV.9");
  EXPECT_TRUE(menu()->btnLogin->isHidden());

  // Writers of the menu with no menu, or with something else in its place.
  auto user = platform::JsonValue::parse(R"({"nike":"新名字","level":3,"headImg":"","process":0.5})").value();
  // First null, then a plain page in the menu's place: the header still updates, and the writers
  // aimed at the menu get past the missing menu without failing.
  for (auto stand : {std::shared_ptr<platform::ViewController>(), std::make_shared<platform::ViewController>()}) {
    shell::leftMenuController = stand;
    header->onLoginSuccessfull();
    header->setUserData(user);
    EXPECT_EQ(header->nickname.lock()->text(), "新名字");
    EXPECT_EQ(header->roundProgressView.lock()->percent(), 50);
  }
}

}  // namespace
}  // namespace shelltest
