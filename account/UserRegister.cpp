/*
 * Builds the e-mail registration page in code and sends its three fields to the registration
 * service. loadView makes three fields that start out holding their hint as their text, plus a
 * register button. viewDidLoad must run after it, because it attaches this page as the fields'
 * delegate and adds a tap that dismisses the keyboard. The delegate methods swap each hint out
 * when its field is edited and back in when the field is left empty. registerUserInfo checks the
 * fields, posts them, and on each reply hides the overlay, shows a notice and logs an analytics
 * result.
 */
#include "account/UserRegister.h"

#include "account/AccountPage.h"
#include "platform/core/Console.h"
#include "platform/net/HttpClient.h"
#include "platform/services/Analytics.h"
#include "platform/ui/Button.h"
#include "platform/ui/GestureRecognizer.h"
#include "platform/ui/Storyboard.h"
#include "shell/HttpUrl.h"
#include "shell/ResponseEnvelope.h"
#include "shell/ZVUtils.h"

namespace account {

namespace {

constexpr const char* kPageName = "userRegister";
constexpr const char* kEventName = "registerPage";
constexpr const char* kTitle = "邮箱注册";
constexpr const char* kMailHint = "注册邮箱";
constexpr const char* kPasswordHint = "密码";
constexpr const char* kNickHint = "用户昵称";
constexpr const char* kRegisterTitle = "注册";
constexpr const char* kRegisterLine = "注册用户";
constexpr const char* kEmptyField = "输入的信息不能为空";
constexpr const char* kRegistered = "注册成功,请登录";
constexpr const char* kRegisterFailed = "注册失败,请使用QQ登录";
constexpr const char* kRegistering = "注册中";

using platform::Rect;

// Each call logs one registerPage event with type "register"; registerUserInfo passes "all" on
// every press, then "success" or "error" once the reply comes.
void event(const std::string& result) {
  platform::Analytics::shared().event(kEventName, {{"type", "register"}, {"result", result}});
}

// The field is inset 20 points on each side and is 40 high; for a 320-wide view that is x 20,
// width 280. The hint is set as real text, not as a placeholder, so the text equals the hint until
// someone edits it.
std::shared_ptr<platform::TextField> hintField(double y, double width, int tag, const char* hint,
                                               platform::KeyboardType keyboard) {
  auto field = std::make_shared<platform::TextField>(Rect(20, y, width - 40, 40));
  field->setTag(tag);
  field->setText(hint);
  field->borderStyle = platform::TextBorderStyle::RoundedRect;
  field->keyboardType = keyboard;
  return field;
}

}  // namespace

void UserRegister::showUserRegisterView(const std::shared_ptr<platform::NavigationController>& navigation) {
  auto page = platform::Storyboard::instantiateAs<UserRegister>(kStoryboard, kScene);
  if (page && navigation) navigation->pushViewController(page, true);
}

void UserRegister::loadView() {
  ViewController::loadView();
  setTitle(kTitle);
  const double W = view()->bounds().width();
  auto mail = hintField(90, W, kMailTag, kMailHint, platform::KeyboardType::EmailAddress);
  auto password = hintField(140, W, kPasswordTag, kPasswordHint, platform::KeyboardType::AsciiCapable);
  auto nick = hintField(190, W, kNickTag, kNickHint, platform::KeyboardType::Default);
  for (const auto& f : {mail, password, nick}) view()->addSubview(f);
  // The fields are kept only as weak pointers, so each later use locks them and skips any that are
  // gone.
  userName = mail;
  passWord = password;
  nickName = nick;
  auto button = platform::Button::make(platform::ButtonType::Custom, Rect(20, 250, W - 40, 40));
  button->setTitle(kRegisterTitle);
  button->setBackgroundColor(platform::Color::hex("#43D152"));
  // The action holds the page only weakly, so a tap that arrives after the page is gone does
  // nothing.
  std::weak_ptr<UserRegister> weak = self();
  button->addAction(platform::kTouchUpInside, [weak] {
    if (auto page = weak.lock()) page->registerUserInfo();
  });
  view()->addSubview(button);
}

void UserRegister::viewDidLoad() {
  auto delegate = selfAs<platform::TextFieldDelegate>();
  // The fields were made in loadView, so they lock here; a field that is gone gets no delegate.
  for (const auto& field : {userName.lock(), passWord.lock(), nickName.lock()})
    if (field) field->setDelegate(delegate);
  std::weak_ptr<UserRegister> weak = self();
  // A tap anywhere on the page ends editing in all three fields.
  view()->addGestureRecognizer(std::make_shared<platform::TapGestureRecognizer>([weak](platform::GestureRecognizer&) {
    if (auto page = weak.lock()) page->dismissKeyboard();
  }));
}

void UserRegister::viewWillAppear(bool animated) {
  ViewController::viewWillAppear(animated);
  platform::Analytics::shared().beginLogPageView(kPageName);
  setTabBarHidden(*this, true);
}

void UserRegister::viewWillDisappear(bool animated) {
  ViewController::viewWillDisappear(animated);
  platform::Analytics::shared().endLogPageView(kPageName);
  setTabBarHidden(*this, false);
}

void UserRegister::dismissKeyboard() {
  for (const auto& field : {userName.lock(), passWord.lock(), nickName.lock()})
    if (field) field->resignFirstResponder();
}

void UserRegister::textFieldDidBeginEditing(platform::TextField& field) {
  const std::string& text = field.text();
  // The text must equal the hint and the tag must match. So if someone types "密码" into the
  // nickname field, that text is kept, not cleared.
  if (text == kMailHint && field.tag() == kMailTag) {
    field.setText("");
  } else if (text == kPasswordHint && field.tag() == kPasswordTag) {
    field.setText("");
    // Secure entry starts only once the hint is gone, so the hint itself stays readable.
    field.secureTextEntry = true;
  } else if (text == kNickHint && field.tag() == kNickTag) {
    field.setText("");
  }
}

void UserRegister::textFieldDidEndEditing(platform::TextField& field) {
  // A field left holding text keeps it. An empty field gets its hint back, and the password field
  // turns secure entry off so its hint shows as plain text.
  if (!field.text().empty()) return;
  if (field.tag() == kMailTag) {
    field.setText(kMailHint);
  } else if (field.tag() == kPasswordTag) {
    field.secureTextEntry = false;
    field.setText(kPasswordHint);
  } else if (field.tag() == kNickTag) {
    field.setText(kNickHint);
  }
}

void UserRegister::registerUserInfo() {
  platform::consoleLog(kRegisterLine);
  // "all" is logged before the checks below, so refused presses are counted as well.
  event("all");
  auto mail = userName.lock();
  auto password = passWord.lock();
  auto nick = nickName.lock();
  // A field left in its hint, or being edited and still empty, is not
  // filled in.
  if (!mail || !password || !nick || mail->text().empty() || password->text().empty() || nick->text().empty() ||
      mail->text() == kMailHint || password->text() == kPasswordHint || nick->text() == kNickHint) {
    shell::ZVUtils::showNotification(kEmptyField, 1);
    return;
  }
  // The overlay is shown before the request starts, and both callbacks hide it.
  auto hud = showOverlay(*this, kRegistering);
  // The success callback holds the page strongly until the reply, so popPage can still act on it.
  // The failure callback does not capture the page.
  auto keep = self();
  platform::HttpClient::shared()->post(
      shell::registerUrl(),
      {{"userName", mail->text()}, {"passWord", password->text()}, {"nickName", nick->text()}},
      [keep, hud](const platform::JsonValue& reply) {
        // Any reply the envelope does not mark as succeeded gets the same notice as a transport
        // error.
        if (shell::ResponseEnvelope(reply).succeeded()) {
          event("success");
          hud->hide(true);
          shell::ZVUtils::showNotification(kRegistered, 3);
          popPage(*keep);
        } else {
          hud->hide(true);
          shell::ZVUtils::showNotification(kRegisterFailed, 2);
          event("error");
        }
      },
      [hud](const platform::HttpError& error) {
        // Only the transport error's description goes to the console; a refused reply logs nothing
        // there.
        platform::consoleLog("Error: " + error.description);
        hud->hide(true);
        shell::ZVUtils::showNotification(kRegisterFailed, 2);
        event("error");
      },
      shell::credentialRequestOptions());
}

}  // namespace account
