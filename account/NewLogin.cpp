/*
 * Login page: a first form with QQ and registration buttons, and a hidden account form that
 * changeLogin fades in. The account login GETs the typed name and password; a successful reply
 * goes through completeLogin, which saves the user, notifies the delegate, connects the chat kit
 * when a token exists, and defers the friend-list load. The page then pops itself. While visible,
 * the page observes keyboard notifications to slide its whole view up by the keyboard height. It
 * hides the tab bar and fades the navigation bar's overlay, restoring both when it disappears.
 * Replies are logged only after token masking.
 */
#include "account/NewLogin.h"

#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include "account/AccountPage.h"
#include "account/UserRegister.h"
#include "imkit/facade/LMIM.h"
#include "platform/core/Console.h"
#include "platform/core/MainLoop.h"
#include "platform/net/HttpClient.h"
#include "platform/services/Analytics.h"
#include "platform/ui/GestureRecognizer.h"
#include "platform/ui/Keyboard.h"
#include "platform/ui/NavigationController.h"
#include "shell/AppConstants.h"
#include "shell/HttpUrl.h"
#include "shell/ResponseEnvelope.h"
#include "shell/ZVUtils.h"
#include "shell/launch/ChatBadge.h"
#include "shell/launch/SignedInUser.h"

namespace account {

namespace {

constexpr const char* kPageName = "userLogin";
constexpr const char* kEventName = "qqLoginPage";
constexpr const char* kTitle = "登录";
constexpr const char* kQQTitle = "QQ登录";
constexpr const char* kAccountFormTitle = "账号登录";
constexpr const char* kRegisterTitle = "邮箱注册";
constexpr const char* kUserNamePlaceholder = "用户名";
constexpr const char* kPasswordPlaceholder = "密码";
constexpr const char* kLoginTitle = "立即登录";
constexpr const char* kLoggingIn = "登录中";
constexpr const char* kEmptyFields = "登录信息不能为空";
constexpr const char* kRefused = "用户名或密码错误,请检查后再试";
constexpr const char* kFailed = "登录失败,请重试";
constexpr const char* kConnectedLine = "Lumora Login Successrull:";
constexpr const char* kConnectFailedLine = "Lumora Login Faild. ";
constexpr const char* kMaskedToken = "******";
constexpr double kFormFade = 1.0;
constexpr double kKeyboardHideDuration = 0.25;
constexpr double kBarFade = 0.5;

using platform::Rect;

void event(const std::string& type) { platform::Analytics::shared().event(kEventName, {{"type", type}}); }

// Recurses through objects and arrays, replacing the value of every member named exactly "token"
// at any depth, whatever its type. For example, {"data":{"token":"abc","id":1}} logs as
// {"data":{"token":"******","id":1}}.
void maskTokens(rapidjson::Value& value, rapidjson::Document::AllocatorType& allocator) {
  if (value.IsObject()) {
    for (auto& member : value.GetObject()) {
      if (member.name.IsString() && std::string_view(member.name.GetString(), member.name.GetStringLength()) == "token")
        member.value.SetString(kMaskedToken, allocator);
      else
        maskTokens(member.value, allocator);
    }
  } else if (value.IsArray()) {
    for (auto& item : value.GetArray()) maskTokens(item, allocator);
  }
}

}  // namespace

std::string maskedReplyText(const platform::JsonValue& reply) {
  // A reply with no underlying document falls back to its own serialization.
  if (!reply.raw()) return reply.serialize();
  rapidjson::Document copy;
  // Masking works on a deep copy, so the reply passed to later handlers keeps its real token.
  copy.CopyFrom(*reply.raw(), copy.GetAllocator());
  maskTokens(copy, copy.GetAllocator());
  rapidjson::StringBuffer buffer;
  rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
  copy.Accept(writer);
  return std::string(buffer.GetString(), buffer.GetSize());
}

void NewLogin::loadView() {
  shell::NewLogin::loadView();
  setTitle(kTitle);
  auto root = view();
  const double W = root->bounds().width();
  std::weak_ptr<NewLogin> weak = self();
  // Every button calls its member action through a weak pointer, so buttons never keep the page
  // alive.
  auto button = [&](Rect frame, const char* title, void (NewLogin::*action)()) {
    auto b = platform::Button::make(platform::ButtonType::Custom, frame);
    if (title) b->setTitle(title);
    b->addAction(platform::kTouchUpInside, [weak, action] {
      if (auto page = weak.lock()) ((*page).*action)();
    });
    return b;
  };
  // The icon and its text share one action, as do the registration image and its text.
  auto icon = button(Rect(W / 2 - 30, 90, 60, 60), nullptr, &NewLogin::qqLoginAction);
  icon->setImage(platform::Image::named("qqIcon"));
  auto qqText = button(Rect(W / 2 - 60, 155, 120, 30), kQQTitle, &NewLogin::qqLoginAction);
  auto accountForm = button(Rect(W / 2 - 60, 195, 120, 30), kAccountFormTitle, &NewLogin::changeLogin);
  auto registerImage = button(Rect(W / 2 - 95, 240, 30, 30), nullptr, &NewLogin::toRegister);
  registerImage->setImage(platform::Image::named("register"));
  auto registerText = button(Rect(W / 2 - 60, 240, 120, 30), kRegisterTitle, &NewLogin::toRegister);
  for (const auto& b : {icon, qqText, accountForm, registerImage, registerText}) root->addSubview(b);

  // The account form sits at y 285 and stacks the name field, the password field and the login
  // button at 0, 50 and 100.
  auto form = std::make_shared<platform::View>(Rect(0, 285, W, 150));
  auto name = std::make_shared<platform::TextField>(Rect(20, 0, W - 40, 40));
  name->setPlaceholder(kUserNamePlaceholder);
  name->borderStyle = platform::TextBorderStyle::RoundedRect;
  name->keyboardType = platform::KeyboardType::AsciiCapable;
  auto password = std::make_shared<platform::TextField>(Rect(20, 50, W - 40, 40));
  password->setPlaceholder(kPasswordPlaceholder);
  password->borderStyle = platform::TextBorderStyle::RoundedRect;
  password->secureTextEntry = true;
  auto login = button(Rect(20, 100, W - 40, 40), kLoginTitle, &NewLogin::noQqLoginAction);
  login->setBackgroundColor(platform::Color::hex(shell::themeColorHex));
  for (const auto& v : std::vector<std::shared_ptr<platform::View>>{name, password, login}) form->addSubview(v);
  root->addSubview(form);

  // Stored weakly; the view hierarchy owns these controls.
  qqIcon = icon;
  qqLogin_text = qqText;
  register_img = registerImage;
  register_btn = registerText;
  hiddenView = form;
  userName = name;
  passWord = password;
}

void NewLogin::viewDidLoad() {
  shell::NewLogin::viewDidLoad();
  hidesBottomBarWhenPushed = true;
  // The account form stays hidden until changeLogin reveals it.
  if (auto form = hiddenView.lock()) form->setHidden(true);
  tencentOAuth = platform::QQLoginClient::make(shell::qqAppId(), selfAs<platform::QQLoginDelegate>());
  auto delegate = selfAs<platform::TextFieldDelegate>();
  if (auto f = userName.lock()) f->setDelegate(delegate);
  if (auto f = passWord.lock()) f->setDelegate(delegate);
  std::weak_ptr<NewLogin> weak = self();
  // A tap anywhere on the view resigns both fields.
  view()->addGestureRecognizer(std::make_shared<platform::TapGestureRecognizer>([weak](platform::GestureRecognizer&) {
    if (auto page = weak.lock()) page->dismissKeyboard();
  }));
  if (auto qq = qqLogin_text.lock()) {
    qq->titleLabel()->setAdjustsFontSizeToFitWidth(true);
    qq->titleLabel()->setNumberOfLines(1);
  }
}

void NewLogin::viewWillAppear(bool animated) {
  shell::NewLogin::viewWillAppear(animated);
  // This page observes for itself (not whichever page loginController()
  // holds), and a new appearance replaces the registrations of the last.
  std::weak_ptr<NewLogin> weak = self();
  auto& center = platform::NotificationCenter::defaultCenter();
  keyboardShown_ = center.addObserver(platform::kKeyboardWillShowNotification, [weak](const platform::Notification& n) {
    if (auto page = weak.lock()) page->keyboardDidShowLogin(n);
  });
  keyboardHidden_ = center.addObserver(platform::kKeyboardWillHideNotification, [weak](const platform::Notification& n) {
    if (auto page = weak.lock()) page->keyboardDidHiddenLogin(n);
  });
  // The tab bar is hidden both before and after the appearance, and shown again in
  // viewWillDisappear.
  setTabBarHidden(*this, true);
  platform::Analytics::shared().beginLogPageView(kPageName);
}

void NewLogin::viewDidAppear(bool animated) {
  shell::NewLogin::viewDidAppear(animated);
  if (auto nav = navigationController()) {
    auto bar = nav->navigationBar();
    // Fades the bar's overlay to fully transparent over half a second; viewWillDisappear restores
    // it opaque without animation.
    platform::View::animate(kBarFade, [&] { bar->setOverlayColor(platform::Color::hex(shell::themeColorHex, 0)); });
  }
  setTabBarHidden(*this, true);
}

void NewLogin::viewWillDisappear(bool animated) {
  shell::NewLogin::viewWillDisappear(animated);
  // Releases the tokens taken in viewWillAppear, so the next appearance starts with fresh ones.
  keyboardShown_.reset();
  keyboardHidden_.reset();
  if (auto nav = navigationController()) nav->navigationBar()->setOverlayColor(platform::Color::hex(shell::themeColorHex));
  setTabBarHidden(*this, false);
  platform::Analytics::shared().endLogPageView(kPageName);
}

// Reveals the form, hides both registration buttons, and fades the form's alpha from 0 to 1 over
// one second.
void NewLogin::changeLogin() {
  auto form = hiddenView.lock();
  if (!form) return;
  form->setHidden(false);
  if (auto b = register_btn.lock()) b->setHidden(true);
  if (auto b = register_img.lock()) b->setHidden(true);
  form->setAlpha(0);
  platform::View::animate(kFormFade, [&] { form->setAlpha(1); });
}

void NewLogin::dismissKeyboard() {
  if (auto f = userName.lock()) f->resignFirstResponder();
  if (auto f = passWord.lock()) f->resignFirstResponder();
}

// Shifts the whole view up by the keyboard's height; a 260-point keyboard puts the view's origin
// at y −260. Without an end frame nothing moves, and a missing duration falls back to the
// keyboard's default.
void NewLogin::keyboardDidShowLogin(const platform::Notification& notification) {
  const Rect* end = notification.info<Rect>(platform::kKeyboardFrameEndKey);
  const double* duration = notification.info<double>(platform::kKeyboardAnimationDurationKey);
  if (!end) return;
  auto root = view();
  const Rect f = root->frame();
  const double height = end->height();
  platform::View::animate(duration ? *duration : platform::Keyboard::kAnimationDuration, 0,
                          platform::View::Curve::EaseInOut,
                          [&] { root->setFrame(Rect(0, -height, f.width(), f.height())); });
}

// Returns the view to y 0 over a quarter second, whatever the notification holds.
void NewLogin::keyboardDidHiddenLogin(const platform::Notification&) {
  auto root = view();
  const Rect f = root->frame();
  platform::View::animate(kKeyboardHideDuration, [&] { root->setFrame(Rect(0, 0, f.width(), f.height())); });
}

void NewLogin::noQqLoginAction() {
  event("noQQ");
  auto name = userName.lock();
  auto password = passWord.lock();
  // A field that is gone or empty stops the login before any request is sent.
  if (!name || !password || name->text().empty() || password->text().empty()) {
    shell::ZVUtils::showNotification(kEmptyFields, 2);
    return;
  }
  dismissKeyboard();
  sendLoginRequest();
}

// Sends the current field texts without the emptiness check in noQqLoginAction.
void NewLogin::zanvikLoginFunction() { sendLoginRequest(); }

void NewLogin::sendLoginRequest() {
  auto hud = showOverlay(*this, kLoggingIn);
  auto name = userName.lock();
  auto password = passWord.lock();
  // Texts are sent exactly as typed; a field that is gone sends an empty string.
  platform::HttpParams params{{"userName", name ? name->text() : ""}, {"passWord", password ? password->text() : ""}};
  // The strong reference keeps the page alive until the reply arrives.
  auto keep = self();
  platform::HttpClient::shared()->get(
      shell::userLoginUrl(), params,
      [keep, hud](const platform::JsonValue& reply) {
        platform::consoleLog(maskedReplyText(reply));
        shell::ResponseEnvelope envelope(reply);
        // A refusal covers both an envelope that reports failure and a successful one whose record
        // completeLogin rejects; the fields keep their texts in both cases.
        if (!envelope.succeeded() || !keep->completeLogin(envelope.dataObject())) {
          hud->hide(true);
          shell::ZVUtils::showNotification(kRefused, 2);
          return;
        }
        hud->hide(true);
        keep->backToPage();
      },
      [hud](const platform::HttpError& error) {
        platform::consoleLog("Error: " + error.description);
        hud->hide(true);
        shell::ZVUtils::showNotification(kFailed, 2);
      },
      shell::credentialRequestOptions());
}

bool NewLogin::completeLogin(const platform::JsonValue& dataObject) {
  // A reply without a usable account id logs nobody in.
  if (!shell::ZVUtils::saveUserInfo(dataObject)) return false;
  shell::tellChatKitTheSignedInUser();
  // His store is open now: its unread count shows before any connection.
  shell::showUnreadBadgeForShownTab();
  // A delegate that no longer exists is skipped.
  if (auto d = Delegate.lock()) d->onLoginSuccessfull();
  if (!shell::appUserToken.empty()) {
    imkit::LMIM::connectWithToken(
        shell::appUserToken,
        [](const std::string& userId) {
          shell::showUnreadBadgeForShownTab();
          platform::consoleLog(kConnectedLine + userId);
        },
        [](int status) { platform::consoleLog(kConnectFailedLine + std::to_string(status)); });
  }
  // Deferred to the main loop, so the friend list loads after the reply handler returns.
  platform::runOnMain([] { shell::ZVUtils::loadFriendList(); });
  return true;
}

void NewLogin::backToPage() {
  dismissKeyboard();
  std::weak_ptr<NewLogin> weak = self();
  // The pop is deferred as well, and is skipped if the page has been released by then.
  platform::runOnMain([weak] {
    if (auto page = weak.lock()) popPage(*page);
  });
}

void NewLogin::toRegister() {
  event("toRegister");
  dismissKeyboard();
  UserRegister::showUserRegisterView(presentNavigator.lock());
}

void NewLogin::qqLoginAction() {
  event("qq");
  // Without a client from viewDidLoad, the tap only logs the event.
  if (tencentOAuth) tencentOAuth->authorize(permissionsArray, false);
}

}  // namespace account
