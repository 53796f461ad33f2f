// The settings page and the profile page: the record they show, the rows
// and controls that open the editors, the city, and the logouts.
#include "account/Avatar.h"
#include "account/Nickname.h"
#include "account/Profile.h"
#include "account/Profile_Password.h"
#include "account/UserInfo.h"
#include "main/CityList.h"
#include "main/mainHeaderViewController.h"
#include "shell/launch/leftMenuViewController.h"
#include "tests/account/AccountFixture.h"

namespace accounttest {
namespace {

using platform::Driver;

// The side menu's part in the logout.
class ExitListener : public shell::ExitProtocol {
 public:
  // Counts each logout the page hands to the side menu; the logout test expects 0 after a cancel
  // and 1 after a confirm.
  void userExitProtocol() override { ++calls; }
  int calls = 0;
};

// Every test starts from showScreen and drives the page through taps, the scripted peer and the
// virtual clock. The fixture's exit listener is passed to each settings page it opens.
class SettingsTest : public AccountTest {
 protected:
  // With a userId of 0 no login happens, which the logged-out test relies on. The settle lets both
  // the load and the appearance fetches answer before the top page is read, and callers assert on
  // the result.
  std::shared_ptr<account::UserInfo> openSettings(int64_t userId) {
    showScreen();
    if (userId) logInAs(userId);
    shell::UserInfo::showUserInfoPage(nav, exitListener);
    settle();
    return top<account::UserInfo>();
  }
  // Made fresh with each fixture, so every test's count starts at 0.
  std::shared_ptr<ExitListener> exitListener = std::make_shared<ExitListener>();
};

TEST_F(SettingsTest, ShowsTheRecordWithOneAvatarAndRefreshesAfterAnEditor) {
  auto page = openSettings(10001);
  ASSERT_TRUE(page);
  auto requests = sent("getUser");
  ASSERT_EQ(requests.size(), 2u) << "on load and on appearing";
  EXPECT_EQ(requests[0].form, (platform::QueryItems{{"userId", "10001"}}));
  EXPECT_EQ(page->userName.lock()->text(), "方块小王子");
  EXPECT_EQ(page->addr.lock()->text(), "北京");
  ASSERT_TRUE(page->image);
  // The x of 215 is 320 minus 105. A corner radius of 40, half the 80-point side, makes the avatar
  // a circle.
  EXPECT_EQ(page->image->frame(), platform::Rect(320 - 105, 86, 80, 80));
  EXPECT_EQ(page->image->layer().cornerRadius, 40);
  auto avatars = Driver::findAll([&](const platform::View& v) { return &v == page->image.get(); });
  // Being the last subview puts the avatar above every other view of the page.
  EXPECT_EQ(page->view()->subviews().back(), page->image);
  // Counting image views, rather than checking the one pointer, catches an avatar added again on
  // top of an earlier one.
  size_t imageViews = 0;
  for (const auto& v : page->view()->subviews())
    if (std::dynamic_pointer_cast<platform::ImageView>(v)) ++imageViews;
  EXPECT_EQ(imageViews, 1u) << "the avatar is made once, not stacked";
  EXPECT_TRUE(tabs->tabBar()->isHidden());

  // After the save, the page is back on top and has fetched a third record. The new nickname
  // reaches the label, the sample data, the session global and the defaults.
  tap("昵称");
  ASSERT_TRUE(top<account::Nickname>());
  typeInto("方块小王子", "二号");
  tap("保存");
  EXPECT_EQ(platform::Banner::history().back().subtitle, "保存信息成功");
  ASSERT_EQ(top<account::UserInfo>(), page);
  EXPECT_EQ(sent("getUser").size(), 3u);
  EXPECT_EQ(page->userName.lock()->text(), "方块小王子二号");
  EXPECT_EQ(sampleUser(10001).nike, "方块小王子二号");
  EXPECT_EQ(shell::appUserNickname, "方块小王子二号") << "the saved nickname is the session's";
  EXPECT_EQ(platform::UserDefaults::standard()->string(shell::userNickNameKey), "方块小王子二号");
  size_t after = 0;
  for (const auto& v : page->view()->subviews())
    if (std::dynamic_pointer_cast<platform::ImageView>(v)) ++after;
  EXPECT_EQ(after, 1u);
  // The tab bar is hidden while the page is shown. Popping without animation and settling is what
  // brings it back.
  nav->popViewController(false);
  settle();
  EXPECT_FALSE(tabs->tabBar()->isHidden());
}

TEST_F(SettingsTest, RowsWaitForARecordAndAQQAccountGetsNoPasswordEditor) {
  // Both of the page's fetches, on load and on appearing, are held, so every row below is tapped
  // before any record exists.
  peer.holdNext("getUser");
  peer.holdNext("getUser");
  showScreen();
  logInAs(10005);
  shell::UserInfo::showUserInfoPage(nav, exitListener);
  advance(1.0);
  auto page = top<account::UserInfo>();
  ASSERT_TRUE(page);
  // Waits until both held requests have reached the peer, so the taps cannot race a late fetch.
  ASSERT_TRUE(peer.waitForHeld(2));
  for (const char* row : {"头像", "昵称", "修改密码"}) {
    ASSERT_TRUE(Driver::tapText(row));
    advance(1.0);
    EXPECT_EQ(top<account::UserInfo>(), page) << row << " opens nothing without a record";
  }
  // Releasing lets user 10005's record arrive. Its password row then gives a banner of kind 1
  // instead of an editor.
  peer.release();
  settle();
  tap("修改密码");
  EXPECT_EQ(top<account::UserInfo>(), page);
  EXPECT_EQ(platform::Banner::history().back().subtitle, "QQ用户不能修改密码");
  EXPECT_EQ(platform::Banner::history().back().kind, 1);
  // Analytics logs a type for every tap, including the three made without a record. That is why
  // "passWord" appears twice: once before the record and once after.
  std::vector<std::string> types;
  for (const auto& e : platform::Analytics::shared().events("userSetPage")) types.push_back(e.at("type"));
  EXPECT_EQ(types, (std::vector<std::string>{"headImg", "userName", "passWord", "passWord"}));

  // Another account's password row opens the editor.
  auto other = openSettings(10002);
  // openSettings logs in as 10002 and pushes a new page over the old one, so its password row is
  // tried on a non-QQ account.
  tap("修改密码");
  EXPECT_TRUE(top<account::Profile_Password>());
}

TEST_F(SettingsTest, OpenedLoggedOutItGoesBackAndAsksForNoOne) {
  // No login, so the page leaves at once. Root is on top and no getUser request is ever sent.
  openSettings(0);
  EXPECT_EQ(nav->topViewController(), root);
  EXPECT_TRUE(sent("getUser").empty());
}

TEST_F(SettingsTest, ARefusedOrFailedRecordKeepsWhatIsShown) {
  auto page = openSettings(10001);
  // The same check runs for a refused reply and an HTTP 500. The banner history is cleared each
  // round, so each round's single banner is checked alone.
  for (auto reply : {testpeers::PeerReply::failure("x"), testpeers::PeerReply::httpStatus(500)}) {
    platform::Banner::clearHistory();
    peer.scriptOnce("getUser", reply);
    // Calls loadData directly, fetching outside the appearance path.
    page->loadData(false);
    settle();
    EXPECT_EQ(banners(), std::vector<std::string>{"个人信息获取失败"});
    EXPECT_EQ(page->userName.lock()->text(), "方块小王子");
  }
}

TEST_F(SettingsTest, ACityFromTheListIsSentShownSavedAndBecomesTheSessionsCity) {
  auto page = openSettings(10001);
  tap("所在城市");
  auto cities = top<lists::CityList>();
  ASSERT_TRUE(cities);
  ASSERT_TRUE(cities->keys);
  // The city list is checked to have an index whose first key is "B" before a city is picked.
  EXPECT_EQ(cities->keys->front(), "B");
  ASSERT_TRUE(Driver::tapText("上海"));
  settle();
  EXPECT_EQ(top<account::UserInfo>(), page);
  auto update = sent("updateAddr").at(0);
  // The update is a form of act, id and addr. Once it settles, the city is in the defaults, the
  // session global, the page's label and the sample data.
  EXPECT_EQ(update.form, (platform::QueryItems{{"act", "updateAddr"}, {"id", "10001"}, {"addr", "上海"}}));
  EXPECT_EQ(platform::UserDefaults::standard()->string(shell::userAddressKey), std::optional<std::string>("上海"));
  EXPECT_EQ(shell::appUserAddress, "上海");
  EXPECT_EQ(page->addr.lock()->text(), "上海") << "the record fetched again says so too";
  EXPECT_EQ(sampleUser(10001).addr, "上海");
}

// The home header, which the settings page does not open, shows the city
// the service took at once, and never one it refused.
TEST_F(SettingsTest, TheHomeHeaderShowsTheCityTheServiceTook) {
  // The header is made by the test, not by the settings page. Asking for its view loads its
  // controls, so locationCity can be given 北京 as the starting title.
  auto header = std::make_shared<lists::mainHeaderViewController>();
  ASSERT_TRUE(header->view());
  header->locationCity.lock()->setTitle("北京");
  auto shown = [&] { return header->locationCity.lock()->currentTitle(); };
  openSettings(10001);

  tap("所在城市");
  // Only the first pick is refused. The second, unscripted, succeeds and only then changes the
  // header's title.
  peer.scriptOnce("updateAddr", testpeers::PeerReply::failure("x"));
  ASSERT_TRUE(Driver::tapText("上海"));
  settle();
  EXPECT_EQ(banners(), std::vector<std::string>{"保存信息失败"});
  EXPECT_EQ(shown(), "北京");

  tap("所在城市");
  ASSERT_TRUE(Driver::tapText("上海"));
  settle();
  EXPECT_EQ(shell::appUserAddress, "上海");
  EXPECT_EQ(shown(), "上海");
}

// The settings page is the app's opener of the list: it shows the city at
// once, and the session and "UserAddress" follow the service's answer only.
TEST_F(SettingsTest, ARefusedCityIsNeverKeptTheRowShowsTheServicesCityAndChosenAgainItIsSent) {
  auto page = openSettings(10001);  // in 北京
  auto defaults = platform::UserDefaults::standard();
  // Sets the defaults to 北京 so that keeps has a known starting value.
  defaults->setString(shell::userAddressKey, "北京");
  // Checks the session's address and the stored address together, since both must follow only the
  // service's answer.
  auto keeps = [&](const char* city) {
    EXPECT_EQ(shell::appUserAddress, city);
    EXPECT_EQ(defaults->string(shell::userAddressKey), std::optional<std::string>(city));
  };

  tap("所在城市");
  // A held failure keeps the save pending, so the label can be seen showing the pick before the
  // answer.
  peer.scriptOnce("updateAddr", testpeers::PeerReply::failure("x").held());
  ASSERT_TRUE(Driver::tapText("上海"));
  ASSERT_TRUE(peer.waitForHeld(1));
  EXPECT_EQ(page->addr.lock()->text(), "上海") << "shown while the service decides";
  keeps("北京");
  peer.release();
  settle();
  ASSERT_EQ(top<account::UserInfo>(), page);
  EXPECT_EQ(banners(), std::vector<std::string>{"保存信息失败"});
  EXPECT_EQ(page->addr.lock()->text(), "北京") << "the service's city again";
  keeps("北京");
  EXPECT_EQ(sampleUser(10001).addr, "北京");

  tap("所在城市");
  ASSERT_TRUE(Driver::tapText("上海"));
  settle();
  // The second pick is sent even though 上海 was already shown once, giving two updateAddr requests
  // in all.
  EXPECT_EQ(sent("updateAddr").size(), 2u) << "the refused city is sent again";
  EXPECT_EQ(page->addr.lock()->text(), "上海");
  keeps("上海");
  EXPECT_EQ(sampleUser(10001).addr, "上海");
}

// The community service away when a city is picked: its save and the
// page's reload as the list closes both fail, the save before the reload
// goes out or after, and either answer first. The person is told the city
// was not saved; the reload's failure never takes the place of that word.
TEST_F(SettingsTest, ACityTheServiceDidNotSaveIsSaidWhicheverFailureComesFirst) {
  auto page = openSettings(10001);  // in 北京
  struct Case {
    const char* name;
    bool saveFailsBeforeTheReload;
    std::vector<const char*> thenFailing;  // in this order
  };
  // In the first case the save's failure is answered before the clock moves, so only the reload is
  // still held afterwards. The other two cases release both held requests in the listed order.
  for (const Case& c : {Case{"the save fails before the reload goes out", true, {"getUser"}},
                        Case{"the save fails first", false, {"updateAddr", "getUser"}},
                        Case{"the reload fails first", false, {"getUser", "updateAddr"}}}) {
    SCOPED_TRACE(c.name);
    tap("所在城市");
    platform::Banner::clearHistory();
    peer.scriptOnce("updateAddr", testpeers::PeerReply::httpStatus(502).held());
    peer.scriptOnce("getUser", testpeers::PeerReply::httpStatus(502).held());
    ASSERT_TRUE(Driver::tapText("上海"));
    if (c.saveFailsBeforeTheReload) {
      // Answered before the clock moves: the list is still closing.
      ASSERT_TRUE(peer.waitForHeld(1));
      peer.release("updateAddr");
      // Runs the loop without moving the clock until nothing is pending.
      ASSERT_TRUE(loop->runUntil([&] { return http->pendingCount() == 0; }));
    }
    // One second lets the list close and the page's reload go out.
    advance(1.0);
    ASSERT_TRUE(peer.waitForHeld(c.thenFailing.size()));
    for (const char* act : c.thenFailing) {
      // Takes the pending count before each release, then waits for it to drop, so each answer is
      // handled before half a second passes and the next one goes out.
      const size_t out = http->pendingCount();
      peer.release(act);
      ASSERT_TRUE(loop->runUntil([&] { return http->pendingCount() < out; }));
      advance(0.5);
    }
    settle();
    ASSERT_EQ(top<account::UserInfo>(), page);
    // Whatever the order, the only banner is the save's failure, and the label is back to 北京.
    EXPECT_EQ(banners(), std::vector<std::string>{"保存信息失败"});
    EXPECT_EQ(page->addr.lock()->text(), "北京");
  }
}

TEST_F(SettingsTest, ARecordFetchedBeforeTheCitysSaveArrivedDoesNotPutTheOldCityBack) {
  auto page = openSettings(10001);
  tap("所在城市");
  // The service answers the page's fetch before it has applied the save.
  peer.scriptOnce("getUser", testpeers::PeerReply::ok(
                                 R"({"id":10001,"nike":"方块小王子","addr":"北京","userType":"normal"})"));
  // The getUser scripted just before the pick answers with the old 北京 record.
  ASSERT_TRUE(Driver::tapText("上海"));
  settle();
  ASSERT_EQ(top<account::UserInfo>(), page);
  // The raw record still says 北京, while the label keeps the picked city.
  EXPECT_EQ(page->user()->text("addr"), "北京") << "the stale record did arrive";
  EXPECT_EQ(page->addr.lock()->text(), "上海");

  // Once a record carries the city, later records are shown as they come.
  page->loadData(false);
  settle();
  EXPECT_EQ(page->addr.lock()->text(), "上海");
  // Changing the sample data directly gives a later record a new city, which the next load shows
  // as 广州.
  peer.community()->write([](testpeers::SampleData& d) {
    for (auto& u : d.users)
      if (u.id == 10001) u.addr = "广州";
  });
  page->loadData(false);
  settle();
  EXPECT_EQ(page->addr.lock()->text(), "广州");
}

TEST_F(SettingsTest, TheLogoutAsksThenHasTheDelegateLogOutAndReturnsToTheRoot) {
  auto page = openSettings(10001);
  tap("退出当前账号");
  // Exactly one legacy alert is on screen, holding the question.
  auto shown = platform::Application::shared().overlays().shownOf<platform::LegacyAlertView>();
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0]->title(), "提示");
  EXPECT_EQ(shown[0]->message(), "你确定要注销吗？");
  // Cancelling leaves the listener uncalled and the settings page on top.
  tap("取消");
  EXPECT_EQ(exitListener->calls, 0);
  EXPECT_EQ(top<account::UserInfo>(), page);
  tap("退出当前账号");
  tap("确定");
  EXPECT_EQ(exitListener->calls, 1);
  EXPECT_EQ(nav->topViewController(), root);
}

TEST_F(SettingsTest, TheProfilePageShowsTheRecordOpensTheEditorsAndLogsOutForGood) {
  showScreen();
  logInAs(10001);
  // The fake kit is set to connect u10001, and connectWithToken connects it. This lets the logout
  // be checked to disconnect it.
  kit->succeedConnects("u10001");
  imkit::LMIM::connectWithToken("sample-token-10001", {}, {});
  // Captures console output so the logout's message can be checked after the alert is confirmed.
  platform::ConsoleCapture console;
  account::Profile::loadProfile(nav);
  settle();
  auto page = top<account::Profile>();
  ASSERT_TRUE(page);
  EXPECT_EQ(sent("getUser").size(), 2u);
  EXPECT_EQ(page->username.lock()->text(), "方块小王子");
  EXPECT_EQ(page->useravatar.lock()->layer().cornerRadius, 20);
  tap("修改头像");
  auto chooser = top<account::Avatar>();
  ASSERT_TRUE(chooser);
  // The chooser starts on user 10001's avatar: the peer's origin followed by that user's image
  // path.
  EXPECT_EQ(chooser->chosedAvatar(), std::optional<std::string>(peer.origin() + "/images/avatar_10001.png"));
  // Uses the driver's back tap. If that finds nothing, backToPage is called directly, and the
  // comma expression makes that branch true.
  ASSERT_TRUE(Driver::tapBack(nav) || (chooser->backToPage(), true));
  settle();
  ASSERT_EQ(top<account::Profile>(), page);
  // Coming back to the profile page fetches the record again, giving a third getUser.
  EXPECT_EQ(sent("getUser").size(), 3u);

  tap("注销登录");
  tap("确定");
  EXPECT_EQ(nav->topViewController(), root);
  EXPECT_TRUE(console.contains("用户已退出！"));
  // The logout clears the user id, removes the stored login id and disconnects the chat kit.
  EXPECT_EQ(shell::appUserId, 0);
  EXPECT_FALSE(platform::UserDefaults::standard()->exists(shell::userLoginIdKey)) << "the next start is logged out";
  EXPECT_FALSE(kit->isConnected());
}

TEST_F(SettingsTest, TheProfilePageWaitsForARecordAndRefusesTheQQPasswordWithAnAlert) {
  showScreen();
  logInAs(10005);
  // The holds are placed after the login, so they catch only the profile page's two fetches.
  peer.holdNext("getUser");
  peer.holdNext("getUser");
  account::Profile::loadProfile(nav);
  advance(1.0);
  auto page = top<account::Profile>();
  ASSERT_TRUE(page);
  ASSERT_TRUE(peer.waitForHeld(2));
  // Each control is tapped while no record exists, and the profile page must stay on top after
  // each one.
  for (const char* control : {"修改昵称", "修改密码", "修改头像"}) {
    ASSERT_TRUE(Driver::tapText(control));
    advance(1.0);
    EXPECT_EQ(top<account::Profile>(), page) << control;
  }
  peer.release();
  settle();
  tap("修改密码");
  auto shown = platform::Application::shared().overlays().shownOf<platform::LegacyAlertView>();
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0]->message(), "QQ用户不能修改密码");
  // The refusal alert offers a single 确定 button.
  EXPECT_EQ(shown[0]->buttonTitles(), std::vector<std::string>{"确定"});
  tap("确定");
  EXPECT_EQ(top<account::Profile>(), page);
  tap("修改昵称");
  ASSERT_TRUE(top<account::Nickname>());
  // The nickname editor opens filled with the record's nickname, QQ玩家.
  EXPECT_EQ(top<account::Nickname>()->nick_editor.lock()->text(), "QQ玩家");

  // Only "qq" as written is a QQ account: any other spelling has a password.
  struct Case {
    std::string userType;
    bool refused;
  };
  // "QQ" and "qq " with a trailing space both reach the password editor. Only the exact "qq" is
  // refused.
  for (const Case& c : {Case{"QQ", false}, Case{"qq ", false}, Case{"qq", true}}) {
    SCOPED_TRACE("userType \"" + c.userType + "\"");
    peer.community()->write([&](testpeers::SampleData& d) {
      for (auto& u : d.users)
        if (u.id == 10005) u.userType = c.userType;
    });
    // Popping to root and reopening fetches the record again with the new userType.
    nav->popToRootViewController(false);
    account::Profile::loadProfile(nav);
    settle();
    ASSERT_TRUE(top<account::Profile>());
    tap("修改密码");
    auto alerts = platform::Application::shared().overlays().shownOf<platform::LegacyAlertView>();
    EXPECT_EQ(alerts.size(), c.refused ? 1u : 0u);
    EXPECT_EQ(top<account::Profile_Password>() != nullptr, !c.refused);
    // Closing the alert keeps it from being counted in the next round.
    if (!alerts.empty()) tap("确定");
  }
}

}  // namespace
}  // namespace accounttest
