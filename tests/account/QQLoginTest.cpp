// QQ login on the login page: each answer of the QQ login client, and the
// "login" request with its outcomes.
#include "account/NewLogin.h"
#include "tests/account/AccountFixture.h"

namespace accounttest {
namespace {

using platform::Driver;
using Outcome = platform::QQLoginClient::Script::Outcome;
using Attributes = platform::Analytics::Attributes;

// Unlike LoginTest's version, openLogin here leaves the page on its first form, since the QQ
// button is reached without the account form.
class QQLoginTest : public AccountTest {
 protected:
  std::shared_ptr<account::NewLogin> openLogin() {
    showScreen();
    shell::NewLogin::showUserLoginView(nav, listener);
    settle();
    return top<account::NewLogin>();
  }
  // This is the profile the QQ client returns for user info; nickname, gender and picture URL
  // become posted fields, while city is not posted.
  static std::map<std::string, std::string> qqProfile() {
    return {{"nickname", "QQ玩家"}, {"gender", "男"}, {"figureurl_qq_2", "http://qq.example/100.png"}, {"city", "杭州"}};
  }
  // Returns the types of the qqLoginPage events in order; at throws if an event has no type
  // attribute.
  std::vector<std::string> qqEventTypes() {
    std::vector<std::string> out;
    for (const auto& e : platform::Analytics::shared().events("qqLoginPage")) out.push_back(e.at("type"));
    return out;
  }
  std::shared_ptr<LoginListener> listener = std::make_shared<LoginListener>();
};

TEST_F(QQLoginTest, ASuccessfulAuthorisationPostsTheFiveFieldsAndRunsTheLoginCompletion) {
  platform::ConsoleCapture console;
  // The client's shared script is set before the page opens, so the tap reads this profile.
  auto& script = platform::QQLoginClient::script();
  script.userInfo.profile = qqProfile();
  auto page = openLogin();
  ASSERT_TRUE(page);
  tap("QQ登录");

  // The authorisation asks for these two permissions, in this order, under the app's QQ id, with
  // askedInSafari false.
  EXPECT_EQ(page->tencentOAuth->permissions(), (std::vector<std::string>{"get_user_info", "get_simple_userinfo"}));
  EXPECT_FALSE(page->tencentOAuth->askedInSafari());
  EXPECT_EQ(page->tencentOAuth->appId(), shell::qqAppId());
  auto request = sent("login").at(0);
  EXPECT_EQ(request.method, "POST");
  // The five posted fields are the access token and open id from the client, followed by nickname,
  // gender and picture from the profile.
  EXPECT_EQ(request.form, (platform::QueryItems{{"accessToken", "qq-access-token"},
                                                {"openId", "qq-open-id"},
                                                {"nickName", "QQ玩家"},
                                                {"gender", "男"},
                                                {"headImg", "http://qq.example/100.png"}}));
  // The login reply's user id becomes the app user id and is passed to the listener.
  EXPECT_EQ(shell::appUserId, 10005) << "the sample QQ account";
  EXPECT_EQ(listener->told, std::vector<int64_t>{10005});
  EXPECT_EQ(kit->connectTokens(), std::vector<std::string>{"sample-token-10005"});
  EXPECT_EQ(sent("attentionUser").size(), 1u);
  EXPECT_EQ(nav->topViewController(), root);
  EXPECT_TRUE(banners().empty());
  // A successful QQ login records a single event, of type qq.
  EXPECT_EQ(qqEventTypes(), std::vector<std::string>{"qq"});
  EXPECT_TRUE(console.contains("QQ玩家"));
  // The access token is posted, yet it appears in no console line and not in the defaults file.
  for (const auto& line : console.lines()) EXPECT_EQ(line.find("qq-access-token"), std::string::npos) << line;
  EXPECT_EQ(defaultsFileText().find("qq-access-token"), std::string::npos);
}

TEST_F(QQLoginTest, EachAnswerOfTheClientGivesItsEventsAndConsoleLine) {
  struct Case {
    std::string name;
    std::function<void(platform::QQLoginClient::Script&)> script;
    std::vector<std::string> events;
    std::string console;  // empty: none expected
    std::string banner;   // empty: none
  };
  // The first five rows stop inside the client and write a console line; the last three reach user
  // info but lack a profile, an open id or a non-empty token, and show a banner instead. Every row
  // records qq first, and only cancellation and failure add a second event.
  const std::vector<Case> cases = {
      {"cancelled", [](auto& s) { s.outcome = Outcome::Cancelled; }, {"qq", "qqCancle"}, "用户取消登录", ""},
      {"failed", [](auto& s) { s.outcome = Outcome::Failed; }, {"qq", "qqLoginError"}, "登录失败", ""},
      {"no network", [](auto& s) { s.outcome = Outcome::NoNetwork; }, {"qq"}, "无网络连接，请设置网络", ""},
      {"no token", [](auto& s) { s.accessToken.reset(); }, {"qq"}, "登录不成功 没有获取accesstoken", ""},
      {"user info error",
       [](auto& s) {
         s.userInfo.retCode = 100030;
         s.userInfo.errorMsg = "用户没有对该api进行授权";
       },
       {"qq"},
       "用户没有对该api进行授权",
       ""},
      {"no profile", [](auto&) {}, {"qq"}, "", "登录失败,请稍候再试"},
      {"no open id",
       [](auto& s) {
         s.openId.reset();
         s.userInfo.profile = qqProfile();
       },
       {"qq"},
       "",
       "登录失败,请稍候再试"},
      {"empty token",
       [](auto& s) {
         s.accessToken = "";
         s.userInfo.profile = qqProfile();
       },
       {"qq"},
       "",
       "登录失败,请稍候再试"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The script is reset before each row applies its change, so no row inherits another's
    // outcome.
    platform::QQLoginClient::resetScript();
    c.script(platform::QQLoginClient::script());
    platform::Analytics::shared().reset();
    platform::Banner::clearHistory();
    platform::ConsoleCapture console;
    auto page = openLogin();
    ASSERT_TRUE(page);
    tap("QQ登录");
    EXPECT_EQ(qqEventTypes(), c.events);
    if (!c.console.empty()) {
      EXPECT_TRUE(console.contains(c.console));
    }
    EXPECT_EQ(banners(), c.banner.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.banner});
    // In none of these rows does the login request go out, the overlay stay, a user get set or the
    // page leave.
    EXPECT_TRUE(sent("login").empty()) << "nothing is sent";
    EXPECT_TRUE(overlayLabels().empty());
    EXPECT_EQ(shell::appUserId, 0);
    EXPECT_EQ(nav->topViewController(), page);
  }
}

TEST_F(QQLoginTest, ARefusedOrFailedLoginShowsTheQQBannerWithTheOverlayAlreadyGone) {
  struct Case {
    std::string name;
    testpeers::PeerReply reply;
    bool errorLine;
  };
  // The refusal and the recordless ok write no error line; the reply that is not JSON and the
  // dropped connection do.
  const std::vector<Case> cases = {
      {"refused", testpeers::PeerReply::failure("封号"), false},
      {"ok without a record", testpeers::PeerReply::ok("{}"), false},
      {"not json", testpeers::PeerReply::raw("<html>"), true},
      {"no connection", testpeers::PeerReply::dropConnection(), true},
  };
  // The profile is set once for every row, and the script is never reset inside the loop.
  platform::QQLoginClient::script().userInfo.profile = qqProfile();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    platform::Banner::clearHistory();
    // scriptOnce applies this reply to the next login request only.
    peer.scriptOnce("login", c.reply);
    platform::ConsoleCapture console;
    auto page = openLogin();
    ASSERT_TRUE(page);
    std::vector<size_t> overlaysWhenShown;
    peer.holdNext("login");
    ASSERT_TRUE(Driver::tapText("QQ登录"));
    ASSERT_TRUE(peer.waitForHeld(1));
    EXPECT_EQ(overlayLabels(), std::vector<std::string>{"登录中"});
    peer.release();
    // The loop runs only until the first banner appears, so the overlay check sees the state at
    // that moment rather than after settle.
    ASSERT_TRUE(loop->runUntil([&] { return !platform::Banner::history().empty(); }));
    EXPECT_TRUE(overlayLabels().empty()) << "hidden before the banner";
    settle();
    EXPECT_EQ(banners(), std::vector<std::string>{"登录失败,请稍候再试"});
    EXPECT_EQ(console.contains("Error: "), c.errorLine);
    EXPECT_EQ(shell::appUserId, 0);
    // The listener is never cleared across rows, so this also checks that no earlier row told it.
    EXPECT_TRUE(listener->told.empty());
    EXPECT_TRUE(kit->connectTokens().empty());
    EXPECT_EQ(nav->topViewController(), page);
  }
}

}  // namespace
}  // namespace accounttest
