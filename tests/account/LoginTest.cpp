// The login page: the account login and its completion, the failures, the
// keyboard, and the way to registration.
#include "account/NewLogin.h"
#include "account/UserRegister.h"
#include "tests/account/AccountFixture.h"

namespace accounttest {
namespace {

using platform::Driver;

class LoginTest : public AccountTest {
 protected:
  // Opens a fresh login page on a fresh screen, on the account form.
  std::shared_ptr<account::NewLogin> openLogin() {
    showScreen();
    shell::NewLogin::showUserLoginView(nav, listener);
    settle();
    auto page = top<account::NewLogin>();
    EXPECT_TRUE(page);
    // changeLogin switches the page to its account form; the call is guarded, so when no page is
    // on top the test fails through EXPECT_TRUE and returns null without dereferencing it.
    if (page) page->changeLogin();
    return page;
  }
  // An empty argument leaves that field untouched, which lets the failure cases submit a form
  // where one field was never typed into.
  void fillIn(const std::string& name, const std::string& password) {
    if (!name.empty()) typeInto("用户名", name);
    if (!password.empty()) typeInto("密码", password);
  }

  // One listener per test, handed to every page opened in it, so its told list keeps growing
  // across logins unless a test clears it.
  std::shared_ptr<LoginListener> listener = std::make_shared<LoginListener>();
};

TEST_F(LoginTest, AccountLoginSendsTheTwoFieldsThenSavesTellsConnectsLoadsFriendsAndGoesBack) {
  platform::ConsoleCapture console;
  kit->setUnreadCount(5);
  std::vector<std::string> order;
  // At the moment the listener is told, this records the saved login id and how many attentionUser
  // requests have gone out so far.
  listener->onTold = [&] {
    order.push_back("told saved=" + std::to_string(platform::UserDefaults::standard()->integer(shell::userLoginIdKey)) +
                    " friends=" + std::to_string(sent("attentionUser").size()));
  };
  // Only connect calls are recorded, along with the friends count at that moment, so the connect
  // can be placed relative to the telling and the friends request.
  kit->setCallObserver([&](const std::string& call) {
    if (call == "connect") order.push_back("connect friends=" + std::to_string(sent("attentionUser").size()));
  });
  auto page = openLogin();
  fillIn("steve", "123456");
  // Holding the reply keeps the request outstanding, so the logging-in overlay can be seen before
  // any answer arrives.
  peer.holdNext("userLogin");
  ASSERT_TRUE(Driver::tapText("立即登录"));
  ASSERT_TRUE(peer.waitForHeld(1));
  EXPECT_EQ(overlayLabels(), std::vector<std::string>{"登录中"});
  // Once released, settle carries the reply through the whole completion before the checks below
  // run.
  peer.release();
  settle();

  auto request = sent("userLogin").at(0);
  EXPECT_EQ(request.method, "GET");
  // Account login is a GET that carries the name and password in the query, in this order.
  EXPECT_EQ(request.query, (platform::QueryItems{{"act", "userLogin"}, {"userName", "steve"}, {"passWord", "123456"}}));
  // Both entries show friends=0: the id is saved and the listener told first, then the connect,
  // and only after both is the attentionUser request sent.
  EXPECT_EQ(order, (std::vector<std::string>{"told saved=10001 friends=0", "connect friends=0"}));
  // The connect uses the token from the login reply.
  EXPECT_EQ(kit->connectTokens(), std::vector<std::string>{"sample-token-10001"});
  ASSERT_EQ(sent("attentionUser").size(), 1u);
  // The friends request asks for the id of the user who just logged in.
  EXPECT_EQ(sent("attentionUser")[0].param("id"), "10001");
  EXPECT_EQ(shell::appUserId, 10001);
  EXPECT_EQ(shell::appUserAddress, "北京");
  // The badge shows the unread count of 5, set before login, as text.
  EXPECT_EQ(shell::chatTabBarItem->badgeValue, std::optional<std::string>("5"));
  EXPECT_EQ(nav->topViewController(), root) << "the page went back";
  EXPECT_TRUE(overlayLabels().empty());
  EXPECT_TRUE(banners().empty());
  EXPECT_TRUE(console.contains("Lumora Login Successrull:fake-user"));
  // The account login records exactly one qqLoginPage event, of type noQQ.
  EXPECT_EQ(platform::Analytics::shared().events("qqLoginPage"),
            (std::vector<platform::Analytics::Attributes>{{{"type", "noQQ"}}}));

  // Secrets: the reply is on the console with its token masked; the typed
  // password is nowhere; the messaging token is only in the defaults file.
  EXPECT_TRUE(console.contains("\"token\":\"******\""));
  // Every console line is checked, so a token or password anywhere in a line fails and prints that
  // line.
  for (const auto& line : console.lines()) {
    EXPECT_EQ(line.find("sample-token-10001"), std::string::npos) << line;
    EXPECT_EQ(line.find("123456"), std::string::npos) << line;
  }
  EXPECT_EQ(defaultsFileText().find("123456"), std::string::npos);
  // The messaging token must be present in the defaults file, while the typed password must not
  // be.
  EXPECT_NE(defaultsFileText().find("sample-token-10001"), std::string::npos);

  // A second login with nothing unread clears the badge.
  kit->setUnreadCount(0);
  // The page is opened again; this time tap runs the login straight through, with no held reply.
  openLogin();
  fillIn("steve", "123456");
  tap("立即登录");
  EXPECT_EQ(shell::chatTabBarItem->badgeValue, std::nullopt);

  // Without a network no connect answers: the badge counts his store all
  // the same.
  kit->setUnreadCount(3);
  kit->holdConnects(true);
  openLogin();
  fillIn("steve", "123456");
  tap("立即登录");
  // The badge reads 3 while the connect is still held, so it comes from the local store and not
  // from the connect's answer.
  EXPECT_EQ(shell::chatTabBarItem->badgeValue, std::optional<std::string>("3"));
}

// Logged in from the chat tab (the side menu's login opens on the tab
// shown), the tab carries no count, neither when his store opens nor when
// his connection is accepted: its list shows the counts.
TEST_F(LoginTest, LoggedInOnTheChatTabTheTabShowsNoCount) {
  showScreen();
  auto home = platform::NavigationController::make(std::make_shared<platform::ViewController>());
  // nav is the third tab, so once index 2 is selected, chatTabBarItem, which is taken from nav,
  // belongs to the tab being shown.
  tabs->setViewControllers({home, std::make_shared<platform::ViewController>(), nav});  // the chat tab third
  shell::chatTabBarItem = nav->tabBarItem();
  shell::mainTabBarController = tabs;
  tabs->setSelectedIndex(2);
  settle();
  // Two unread messages would show as a badge on another tab; holding the connects lets the badge
  // be checked both before and after the connection is accepted.
  kit->setUnreadCount(2);
  kit->holdConnects(true);
  shell::NewLogin::showUserLoginView(nav, listener);
  settle();
  auto page = top<account::NewLogin>();
  ASSERT_TRUE(page);
  page->changeLogin();
  fillIn("creeper", "123456");
  tap("立即登录");
  EXPECT_EQ(shell::chatTabBarItem->badgeValue, std::nullopt) << "his store open";
  // finishConnects answers the held connects, and settle lets their completion run before the
  // second check.
  kit->finishConnects();
  settle();
  EXPECT_EQ(shell::chatTabBarItem->badgeValue, std::nullopt) << "his connection accepted";
}

TEST_F(LoginTest, FailuresShowTheirBannerLogNobodyInAndKeepTheTypedTexts) {
  // In each row, a reply left unset uses the peer's usual answer, a non-zero connectError makes
  // every connect fail with that code, and loggedIn and connects state what must follow.
  struct Case {
    std::string name;
    std::string user, password;
    std::optional<testpeers::PeerReply> reply;  // none: the sample peer's answer
    int connectError = 0;
    std::string banner;                         // empty: none
    std::string console;                        // a line that must be there
    bool loggedIn = false;
    bool connects = false;
  };
  // The ok replies that lack a usable id get the same banner as a wrong password; an empty token
  // still logs in but never connects; a connect error still logs in after trying to connect.
  const std::vector<Case> cases = {
      {"empty name", "", "123456", {}, 0, "登录信息不能为空", "", false, false},
      {"empty password", "steve", "", {}, 0, "登录信息不能为空", "", false, false},
      {"refused", "steve", "wrong", {}, 0, "用户名或密码错误,请检查后再试", "\"state\":\"error\"", false, false},
      {"server error", "steve", "123456", testpeers::PeerReply::httpStatus(500), 0, "登录失败,请重试", "Error: ", false,
       false},
      {"no connection", "steve", "123456", testpeers::PeerReply::dropConnection(), 0, "登录失败,请重试", "Error: ",
       false, false},
      {"ok without a record", "steve", "123456", testpeers::PeerReply::ok("null"), 0, "用户名或密码错误,请检查后再试", "",
       false, false},
      {"ok with id 0", "steve", "123456", testpeers::PeerReply::ok(R"({"id":0,"nike":"x","token":"t"})"), 0,
       "用户名或密码错误,请检查后再试", "", false, false},
      {"ok without an id", "steve", "123456", testpeers::PeerReply::ok(R"({"nike":"x","token":"t"})"), 0,
       "用户名或密码错误,请检查后再试", "", false, false},
      {"empty token", "steve", "123456", testpeers::PeerReply::ok(R"({"id":7,"nike":"x","token":""})"), 0, "", "", true,
       false},
      {"connect error", "steve", "123456", {}, 31004, "", "Lumora Login Faild. 31004", true, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Each row starts from a reset session, its own defaults file named after the row, no banners
    // and a newly installed kit, so no row reads state left by another.
    lmtest::resetShellSession();
    platform::UserDefaults::resetStandard(dir.path() / ("defaults-" + c.name));
    platform::Banner::clearHistory();
    kit = imkit::FakeLMIM::install();
    if (c.connectError) kit->failConnects(c.connectError);
    peer.clearScripts();
    if (c.reply) peer.script("userLogin", *c.reply);
    platform::ConsoleCapture console;
    auto page = openLogin();
    fillIn(c.user, c.password);
    tap("立即登录");

    // An empty banner field means no banner at all, not a single empty banner.
    EXPECT_EQ(banners(), c.banner.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.banner});
    if (!c.console.empty()) {
      EXPECT_TRUE(console.contains(c.console));
    }
    // A login is checked four ways: the user id is set, the login id is saved, the listener is
    // told, and the page leaves the stack.
    EXPECT_EQ(shell::appUserId != 0, c.loggedIn);
    EXPECT_EQ(platform::UserDefaults::standard()->exists(shell::userLoginIdKey), c.loggedIn);
    EXPECT_EQ(listener->told.empty(), !c.loggedIn);
    EXPECT_EQ(!kit->connectTokens().empty(), c.connects);
    EXPECT_TRUE(overlayLabels().empty());
    // The listener lasts for the whole test and is shared by every row, so it is cleared here
    // before the next row.
    listener->told.clear();
    // A logged-in row has left the page behind, so the field checks below apply only to failures.
    if (c.loggedIn) {
      EXPECT_EQ(nav->topViewController(), root);
      continue;
    }
    EXPECT_EQ(nav->topViewController(), page) << "the page stays";
    // The fields keep exactly what was typed, including a field left empty.
    EXPECT_EQ(page->userName.lock()->text(), c.user);
    EXPECT_EQ(page->passWord.lock()->text(), c.password);
    EXPECT_EQ(sent("attentionUser").size(), 0u);
  }
}

// Calling zanvikLoginFunction without the tap sends userLogin even with both fields empty, while
// the tapped login refuses them before sending; no qqLoginPage event is recorded either.
TEST_F(LoginTest, TheUncheckedLoginSendsEmptyFieldsWithoutAnEvent) {
  auto page = openLogin();
  page->zanvikLoginFunction();
  settle();
  auto request = sent("userLogin").at(0);
  EXPECT_EQ(request.param("userName"), "");
  EXPECT_EQ(request.param("passWord"), "");
  EXPECT_TRUE(platform::Analytics::shared().events("qqLoginPage").empty());
}

TEST_F(LoginTest, AccountFormFadesInAndPasswordFieldHidesWhatIsTyped) {
  showScreen();
  shell::NewLogin::showUserLoginView(nav, listener);
  settle();
  auto page = top<account::NewLogin>();
  ASSERT_TRUE(page);
  // The account form starts hidden, and its login button cannot be seen until the account login is
  // tapped.
  EXPECT_TRUE(page->hiddenView.lock()->isHidden());
  EXPECT_FALSE(Driver::isShown("立即登录"));
  tap("账号登录");
  EXPECT_FALSE(page->hiddenView.lock()->isHidden());
  // Showing the account form hides the register button and image but leaves the QQ text visible.
  EXPECT_TRUE(page->register_btn.lock()->isHidden());
  EXPECT_TRUE(page->register_img.lock()->isHidden());
  EXPECT_FALSE(page->qqLogin_text.lock()->isHidden());
  typeInto("密码", "s3cret!");
  EXPECT_TRUE(page->passWord.lock()->secureTextEntry);
  // The password field uses hidden entry, and the typed text appears nowhere on the screen.
  EXPECT_EQ(Driver::screen().find("s3cret!"), std::string::npos);
}

TEST_F(LoginTest, TheShownPageFollowsTheKeyboardOncePerAppearanceEvenWhenAnotherPageIsHeld) {
  showScreen();
  shell::NewLogin::showUserLoginView(nav, listener);
  settle();
  auto page = top<account::NewLogin>();
  ASSERT_TRUE(page);
  // A second page is made but not shown: it now is the one held, yet the
  // shown page is the one that must move.
  shell::NewLogin::showUserLoginView(nullptr, listener);
  // The held page is now different from the shown one, and the rest of the test depends on this
  // setup.
  ASSERT_NE(shell::loginController(), page);
  auto& center = platform::NotificationCenter::defaultCenter();
  // The observer count taken here must be the same after the page is left and shown again, so
  // returning does not add a second keyboard-will-show observer.
  const size_t before = center.observerCount(platform::kKeyboardWillShowNotification);

  tap("邮箱注册");
  ASSERT_TRUE(top<account::UserRegister>()) << "registration is pushed on the login page's navigation controller";
  // Going to registration records a qqLoginPage event of type toRegister.
  EXPECT_EQ(platform::Analytics::shared().events("qqLoginPage").back(),
            (platform::Analytics::Attributes{{"type", "toRegister"}}));
  ASSERT_TRUE(Driver::tapBack(nav));
  settle();
  ASSERT_EQ(top<account::NewLogin>(), page);
  EXPECT_EQ(center.observerCount(platform::kKeyboardWillShowNotification), before) << "registered once";
  // Once the login page is back on top, the tab bar is hidden again.
  EXPECT_TRUE(tabs->tabBar()->isHidden());
  auto views = platform::Analytics::shared().pageViews();
  // The page view begins twice: once when first shown and once on the return from registration.
  EXPECT_EQ(std::count(views.begin(), views.end(), "begin:userLogin"), 2);

  tap("账号登录");
  ASSERT_TRUE(Driver::tapText("用户名"));
  // Focusing the name field moves the shown page's view to y -216, and dismissing the keyboard
  // puts it back at 0.
  EXPECT_EQ(page->view()->frame().y(), -216);
  Driver::dismissKeyboard();
  EXPECT_EQ(page->view()->frame().y(), 0);
  const auto moves = platform::Animations::log();
  ASSERT_FALSE(moves.empty());
  // The last recorded animation, the move back, has a duration of 0.25.
  EXPECT_EQ(moves.back().duration, 0.25);
}

}  // namespace
}  // namespace accounttest
