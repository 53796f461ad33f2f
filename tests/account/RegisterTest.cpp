// Registration by e-mail: the fields' hints, the checks, the request and
// its outcomes.
#include "account/NewLogin.h"
#include "account/UserRegister.h"
#include "tests/account/AccountFixture.h"

namespace accounttest {
namespace {

using platform::Driver;
using Attributes = platform::Analytics::Attributes;

class RegisterTest : public AccountTest {
 protected:
  // Opens registration directly on nav, not through the login page.
  std::shared_ptr<account::UserRegister> openRegister() {
    showScreen();
    account::UserRegister::showUserRegisterView(nav);
    settle();
    return top<account::UserRegister>();
  }
  // Returns the result attribute of each registerPage event, in order.
  std::vector<std::string> results() {
    std::vector<std::string> out;
    for (const auto& e : platform::Analytics::shared().events("registerPage")) out.push_back(e.at("result"));
    return out;
  }
};

TEST_F(RegisterTest, HintsLeaveWhenAFieldIsEditedAndComeBackWhenItIsLeftEmpty) {
  auto page = openRegister();
  ASSERT_TRUE(page);
  auto mail = page->userName.lock();
  auto password = page->passWord.lock();
  auto nick = page->nickName.lock();
  // Each field starts with its hint as its text, and the password hint is shown in clear.
  EXPECT_EQ(mail->text(), "注册邮箱");
  EXPECT_EQ(password->text(), "密码");
  EXPECT_FALSE(password->secureTextEntry) << "the hint reads in clear";
  EXPECT_EQ(nick->text(), "用户昵称");

  ASSERT_TRUE(Driver::tapText("密码"));
  // Tapping a field that holds its hint empties it, and the password field switches to hidden
  // entry.
  EXPECT_EQ(password->text(), "");
  EXPECT_TRUE(password->secureTextEntry);
  ASSERT_TRUE(Driver::tapText("用户昵称"));  // the password field ends editing empty
  EXPECT_EQ(password->text(), "密码");
  EXPECT_FALSE(password->secureTextEntry);
  ASSERT_TRUE(Driver::typeText("  "));
  Driver::dismissKeyboard();
  // The two blanks typed into the nickname field count as content, so its hint does not come back.
  EXPECT_EQ(nick->text(), "  ") << "blanks are content";
  // A field recognises its own hint only.
  ASSERT_TRUE(Driver::tapText("注册邮箱"));
  ASSERT_TRUE(Driver::typeText("用户昵称"));
  Driver::dismissKeyboard();
  EXPECT_EQ(mail->text(), "用户昵称");
}

TEST_F(RegisterTest, FieldsNotFilledInAreRefusedBeforeAnythingIsSent) {
  struct Case {
    std::string name;
    std::function<void()> fill;
  };
  // Each row leaves at least one field empty or holding its hint; the last row empties the
  // password by focusing it and never leaves the field.
  const std::vector<Case> cases = {
      {"untouched", [] {}},
      {"password left in its hint",
       [&] {
         typeInto("注册邮箱", "a@b.cn");
         typeInto("用户昵称", "新人");
       }},
      {"nickname typed as its hint",
       [&] {
         typeInto("注册邮箱", "a@b.cn");
         typeInto("密码", "pw");
         typeInto("用户昵称", "用户昵称");
         Driver::dismissKeyboard();
       }},
      {"the field being edited is empty",
       [&] {
         typeInto("注册邮箱", "a@b.cn");
         typeInto("用户昵称", "新人");
         ASSERT_TRUE(Driver::tapText("密码"));  // focused, emptied, still being edited
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    platform::Analytics::shared().reset();
    platform::Banner::clearHistory();
    platform::ConsoleCapture console;
    auto page = openRegister();
    ASSERT_TRUE(page);
    c.fill();
    // registerUserInfo is called directly after filling, so a field still being edited is checked
    // in that state.
    page->registerUserInfo();
    settle();
    EXPECT_EQ(banners(), std::vector<std::string>{"输入的信息不能为空"});
    EXPECT_EQ(platform::Banner::history().back().kind, 1);
    // The 'all' result is recorded before the check, so a refused form still records one event,
    // and a successful one later adds success.
    EXPECT_EQ(results(), std::vector<std::string>{"all"});
    EXPECT_TRUE(console.contains("注册用户"));
    // Nothing reaches the register request when the check refuses the form.
    EXPECT_TRUE(sent("register").empty());
  }
}

TEST_F(RegisterTest, ANewAccountIsRegisteredThenLogsInAndAUsedAddressIsRefused) {
  platform::ConsoleCapture console;
  showScreen();
  shell::NewLogin::showUserLoginView(nav, nullptr);
  settle();
  auto login = top<account::NewLogin>();
  ASSERT_TRUE(login);
  // Registration is pushed from the login page, and on success it returns to that same page.
  tap("邮箱注册");
  ASSERT_TRUE(top<account::UserRegister>());
  typeInto("注册邮箱", "new@brick.cn");
  typeInto("密码", "pässwörd");
  typeInto("用户昵称", "新来的");
  peer.holdNext("register");
  ASSERT_TRUE(Driver::tapText("注册"));
  ASSERT_TRUE(peer.waitForHeld(1));
  EXPECT_EQ(overlayLabels(), std::vector<std::string>{"注册中"});
  peer.release();
  settle();

  auto request = sent("register").at(0);
  EXPECT_EQ(request.method, "POST");
  EXPECT_EQ(request.form,
            (platform::QueryItems{{"userName", "new@brick.cn"}, {"passWord", "pässwörd"}, {"nickName", "新来的"}}));
  EXPECT_EQ(banners(), std::vector<std::string>{"注册成功,请登录"});
  EXPECT_EQ(results(), (std::vector<std::string>{"all", "success"}));
  EXPECT_EQ(top<account::NewLogin>(), login) << "back on the login page";
  EXPECT_EQ(shell::appUserId, 0) << "registration logs nobody in";

  tap("账号登录");
  typeInto("用户名", "new@brick.cn");
  typeInto("密码", "pässwörd");
  tap("立即登录");
  // The new account logs in with an id greater than 10005, the QQ account's id, and with the
  // nickname it registered.
  EXPECT_GT(shell::appUserId, 10005);
  EXPECT_EQ(shell::appUserNickname, "新来的");
  // The registered password appears in no console line and not in the defaults file.
  for (const auto& line : console.lines()) EXPECT_EQ(line.find("pässwörd"), std::string::npos) << line;
  EXPECT_EQ(defaultsFileText().find("pässwörd"), std::string::npos);

  // The same address again: refused, the page stays with what was typed.
  platform::Banner::clearHistory();
  platform::Analytics::shared().reset();
  // A fresh registration page is opened for the address just used.
  auto page = openRegister();
  typeInto("注册邮箱", "new@brick.cn");
  typeInto("密码", "x");
  typeInto("用户昵称", "又一个");
  tap("注册");
  EXPECT_EQ(banners(), std::vector<std::string>{"注册失败,请使用QQ登录"});
  EXPECT_EQ(results(), (std::vector<std::string>{"all", "error"}));
  // On refusal the page stays on top and keeps the typed address.
  EXPECT_EQ(top<account::UserRegister>(), page);
  EXPECT_EQ(page->userName.lock()->text(), "new@brick.cn");

  // A failed request says the same and writes the error.
  platform::Banner::clearHistory();
  // Only the next register request is answered with status 503.
  peer.scriptOnce("register", testpeers::PeerReply::httpStatus(503));
  tap("注册");
  EXPECT_EQ(banners(), std::vector<std::string>{"注册失败,请使用QQ登录"});
  EXPECT_TRUE(console.contains("Error: "));
}

// A nickname another user holds is refused by the service: the page says
// the registration failed and keeps what was typed; no account is made.
TEST_F(RegisterTest, ANicknameAnotherUserHoldsIsRefusedAndThePageKeepsWhatWasTyped) {
  auto page = openRegister();
  ASSERT_TRUE(page);
  typeInto("注册邮箱", "other@brick.cn");
  typeInto("密码", "x");
  typeInto("用户昵称", "红石工程师");
  tap("注册");
  EXPECT_EQ(banners(), std::vector<std::string>{"注册失败,请使用QQ登录"});
  EXPECT_EQ(results(), (std::vector<std::string>{"all", "error"}));
  EXPECT_EQ(top<account::UserRegister>(), page);
  EXPECT_EQ(page->nickName.lock()->text(), "红石工程师");
  // The community still holds five users, so the refused registration added none.
  EXPECT_EQ(peer.community()->read([](const testpeers::SampleData& d) { return d.users.size(); }), 5u);
}

}  // namespace
}  // namespace accounttest
