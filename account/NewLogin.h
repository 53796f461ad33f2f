// NewLogin: the login page (storyboard "NewLogin", scene "newLogin"), opened
// by every login gate through shell::NewLogin::showUserLoginView with the
// home header as its LoginProtocol delegate.
//
// The first form offers QQ login ("QQ登录", and its icon) and e-mail
// registration ("邮箱注册"); "账号登录" fades in the account form: "用户名",
// "密码" (secure) and "立即登录". The account login GETs "userName" and
// "passWord" as typed from userLoginUrl() (a no-store request); the QQ login
// (NewLoginQQ.cpp) authorises with the QQ login client, reads the QQ
// profile and POSTs it to loginUrl().
//
// The login completion, after an "ok" reply with a usable user record:
// the user is saved (session and saved login), the delegate is told, the
// chat kit connects with the messaging token when there is one (the chat
// tab's badge then shows the unread count while another tab shows), the
// friend list is loaded once the reply handler has returned, and the page
// goes back. A reply "ok" without a usable record is a refused login. The
// typed texts stay after every failure.
//
// Secrets: the reply goes to the console with every "token" masked; nothing
// typed into the password field and no QQ access token is written, shown
// or saved.
//
// While shown, the page moves its view above the keyboard (it observes the
// keyboard for itself, once per appearance) and hides the tab bar.
//
// Thread safety: main thread only (the QQ client and the HTTP client answer
// on the main loop).
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/core/JsonValue.h"
#include "platform/core/NotificationCenter.h"
#include "platform/services/QQLoginClient.h"
#include "platform/ui/Button.h"
#include "platform/ui/TextInput.h"
#include "shell/pages/AccountPages.h"

namespace account {

class NewLogin : public shell::NewLogin, public platform::TextFieldDelegate, public platform::QQLoginDelegate {
 public:
  static constexpr const char* kStoryboard = "NewLogin";
  static constexpr const char* kScene = "newLogin";

  std::shared_ptr<platform::QQLoginClient> tencentOAuth;
  const std::vector<std::string> permissionsArray{"get_user_info", "get_simple_userinfo"};
  std::weak_ptr<platform::TextField> userName;
  std::weak_ptr<platform::Button> register_img;
  std::weak_ptr<platform::Button> register_btn;
  std::weak_ptr<platform::View> hiddenView;
  std::weak_ptr<platform::TextField> passWord;
  std::weak_ptr<platform::Button> qqLogin_text;
  std::weak_ptr<platform::Button> qqIcon;

  void loadView() override;
  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;
  void viewDidAppear(bool animated) override;
  void viewWillDisappear(bool animated) override;

  // Actions.
  void changeLogin();
  void backToPage();
  void dismissKeyboard();
  void toRegister();
  void zanvikLoginFunction();
  void noQqLoginAction();
  void qqLoginAction();
  void keyboardDidShowLogin(const platform::Notification& notification);
  void keyboardDidHiddenLogin(const platform::Notification& notification);

  // QQ login client answers (NewLoginQQ.cpp).
  void qqDidLogin() override;
  void qqDidNotLogin(bool cancelled) override;
  void qqDidNotNetwork() override;
  void qqGetUserInfoResponse(const platform::QQUserInfoResponse& response) override;

  // Steps 1 to 4 of the login completion with the reply's "dataObject";
  // false, with nothing done, when it holds no usable user record.
  bool completeLogin(const platform::JsonValue& dataObject);

 private:
  std::shared_ptr<NewLogin> self() { return std::static_pointer_cast<NewLogin>(shared_from_this()); }
  void sendLoginRequest();
  platform::ObserverToken keyboardShown_;
  platform::ObserverToken keyboardHidden_;
};

// The reply as console text, with the value of every "token" member masked.
std::string maskedReplyText(const platform::JsonValue& reply);

}  // namespace account
