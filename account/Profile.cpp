/*
 * Shows the compact profile page. loadView() builds the avatar, the name label and four stacked
 * buttons. viewDidLoad() and every viewDidAppear() fetch the user record, and setUser() stores it
 * in user_ and fills in the name and avatar. The nickname, password and avatar buttons act only
 * once user_ holds a record, and they pass values from it to the editors. The logout button opens
 * a confirmation alert whose answer comes back to alertViewClickedButtonAtIndex().
 */
#include "account/Profile.h"

#include "account/AccountPage.h"
#include "account/Avatar.h"
#include "account/Nickname.h"
#include "account/Profile_Password.h"
#include "platform/core/Console.h"
#include "platform/ui/Button.h"
#include "platform/ui/Storyboard.h"
#include "platform/ui/WebImage.h"
#include "shell/launch/Logout.h"

namespace account {

namespace {

constexpr const char* kTitle = "个人资料";
constexpr const char* kNickTitle = "修改昵称";
constexpr const char* kPassTitle = "修改密码";
constexpr const char* kAvatarTitle = "修改头像";
constexpr const char* kExitTitle = "注销登录";
constexpr const char* kAlertTitle = "提示";
constexpr const char* kQQNoPassword = "QQ用户不能修改密码";
constexpr const char* kAlertMessage = "你确定要注销吗？";
constexpr const char* kAlertCancel = "取消";
constexpr const char* kAlertConfirm = "确定";
constexpr const char* kLoggedOutLine = "用户已退出！";

using platform::Rect;

}  // namespace

void Profile::loadProfile(const std::shared_ptr<platform::NavigationController>& navigation) {
  auto page = platform::Storyboard::instantiateAs<Profile>(kStoryboard, kScene);
  if (page && navigation) navigation->pushViewController(page, true);
}

void Profile::loadView() {
  ViewController::loadView();
  setTitle(kTitle);
  auto root = view();
  const double W = root->bounds().width();
  // A 40-point avatar centred horizontally: on a 320-point-wide view its x is 140.
  auto picture = std::make_shared<platform::ImageView>(Rect(W / 2 - 20, 80, 40, 40));
  picture->setClipsToBounds(true);
  root->addSubview(picture);
  useravatar = picture;
  auto name = std::make_shared<platform::Label>(Rect(20, 128, W - 40, 20));
  name->setTextAlignment(platform::TextAlignment::Center);
  root->addSubview(name);
  username = name;
  // The buttons hold the page weakly. Through its own view and buttons the page would otherwise
  // keep itself alive, and a tap after it is gone does nothing.
  std::weak_ptr<Profile> weak = self();
  double y = 170;
  // The buttons are placed top to bottom in list order, 50 points apart: nickname at y 170,
  // password at 220, avatar at 270, logout at 320.
  for (auto [title, action] : {std::pair{kNickTitle, &Profile::toNick}, std::pair{kPassTitle, &Profile::toPass},
                               std::pair{kAvatarTitle, &Profile::toAvatar}, std::pair{kExitTitle, &Profile::exit}}) {
    auto button = platform::Button::make(platform::ButtonType::System, Rect(20, y, W - 40, 40));
    button->setTitle(title);
    // The init-capture copies the member-function pointer, because a structured binding cannot be
    // captured by name before C++20.
    button->addAction(platform::kTouchUpInside, [weak, action = action] {
      if (auto page = weak.lock()) ((*page).*action)();
    });
    root->addSubview(button);
    y += 50;
  }
}

void Profile::viewDidLoad() {
  // A radius of half the 40-point side turns the avatar into a circle.
  if (auto picture = useravatar.lock()) picture->layer().cornerRadius = 20.0;
  // viewDidAppear() also fetches, so the first showing asks twice. Each later return asks once,
  // which picks up changes made in the editors.
  loadData(true);
}

void Profile::viewDidAppear(bool animated) {
  ViewController::viewDidAppear(animated);
  loadData(false);
}

void Profile::loadData(bool) {
  auto keep = self();
  // The page is kept until the record arrives, and each arrival replaces user_.
  loadUserRecord([keep](const platform::JsonValue& record) { keep->setUser(record); });
}

void Profile::setUser(std::optional<platform::JsonValue> record) {
  user_ = std::move(record);
  // An empty record clears user_, which disables the editor buttons, but the name and avatar keep
  // their earlier contents.
  if (!user_) return;
  if (auto l = username.lock()) l->setText(user_->text("nike"));
  if (auto picture = useravatar.lock()) platform::setImageWithUrl(picture, user_->text("headImg"));
}

void Profile::toNick() {
  if (user_) Nickname::changeNickname(navigationController(), user_->text("nike"));
}

void Profile::toPass() {
  if (!user_) return;
  // Accounts whose "userType" is "qq" get an alert and no password editor.
  if (user_->text("userType") == "qq") {
    platform::LegacyAlertView::make(kAlertTitle, kQQNoPassword, {}, std::string(kAlertConfirm))->show();
    return;
  }
  Profile_Password::changePass(navigationController());
}

void Profile::toAvatar() {
  if (user_) Avatar::changeAvatar(navigationController(), user_->text("headImg"));
}

void Profile::exit() {
  // The page is the alert's delegate, so the user's choice arrives at
  // alertViewClickedButtonAtIndex().
  platform::LegacyAlertView::make(kAlertTitle, kAlertMessage, selfAs<platform::LegacyAlertViewDelegate>(),
                                  std::string(kAlertCancel), {kAlertConfirm})
      ->show();
}

void Profile::alertViewClickedButtonAtIndex(platform::LegacyAlertView&, int index) {
  // Only index 1, the "确定" button after the cancel button, logs out; any other answer does
  // nothing.
  if (index != 1) return;
  // The whole logout, as the settings page's: a logout that kept the saved
  // login would log the user in again at the next start.
  shell::logOutCurrentUser();
  platform::consoleLog(kLoggedOutLine);
  // The logout runs first, and then every page above the root is popped, with animation.
  if (auto nav = navigationController()) nav->popToRootViewController(true);
}

}  // namespace account
