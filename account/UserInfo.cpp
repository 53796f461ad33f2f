/*
 * Runs the settings page for the logged-in user. loadView() builds four rows and a logout button,
 * viewDidLoad() attaches a tap handler to each row, and every appearance fetches the user record
 * again, which setUser() stores and display() draws. The city row goes through the city list,
 * which answers through onSelectCity() and onCityRefused(). pickedCity_ and cityRefused_ carry
 * that exchange into the next display() and loadData(). With no logged-in user, an appUserId of 0,
 * the page removes itself instead of fetching.
 */
#include "account/UserInfo.h"

#include <utility>

#include "account/AccountPage.h"
#include "account/Avatar.h"
#include "account/Nickname.h"
#include "account/Profile_Password.h"
#include "platform/core/MainLoop.h"
#include "platform/services/Analytics.h"
#include "platform/ui/GestureRecognizer.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/WebImage.h"
#include "shell/AppConstants.h"
#include "shell/ZVUtils.h"

namespace account {

namespace {

constexpr const char* kPageName = "userInfoSet";
constexpr const char* kEventName = "userSetPage";
constexpr const char* kTitle = "个人设置";
constexpr const char* kAvatarRow = "头像";
constexpr const char* kNicknameRow = "昵称";
constexpr const char* kPasswordRow = "修改密码";
constexpr const char* kCityRow = "所在城市";
constexpr const char* kLogoutTitle = "退出当前账号";
constexpr const char* kQQNoPassword = "QQ用户不能修改密码";
constexpr const char* kAlertTitle = "提示";
constexpr const char* kAlertMessage = "你确定要注销吗？";
constexpr const char* kAlertCancel = "取消";
constexpr const char* kAlertConfirm = "确定";
// The visible avatar is 80 points square, with its top at y 86 and 25 points from the right edge.
// On a 375-point-wide view its x is 270.
constexpr double kAvatarSide = 80;
constexpr double kAvatarTop = 86;
constexpr double kAvatarRightMargin = 25;

using platform::Rect;

// Sends one analytics event named kEventName with the tapped row or action as "type".
void event(const std::string& type) { platform::Analytics::shared().event(kEventName, {{"type", type}}); }

// A row of the page: a title on the left, an optional value label on the
// right (returned through `value`).
std::shared_ptr<platform::View> makeRow(const std::shared_ptr<platform::View>& page, Rect frame, const char* title,
                                        std::shared_ptr<platform::Label>* value) {
  // The title is centred vertically: in a 44-point row its y is 12. The value label runs from x
  // 120 to 25 points short of the right edge, so its width is frame width minus 145.
  auto row = std::make_shared<platform::View>(frame);
  row->setBackgroundColor(platform::Color::white());
  auto label = std::make_shared<platform::Label>(Rect(15, (frame.height() - 20) / 2, 100, 20));
  label->setText(title);
  row->addSubview(label);
  // A null `value` builds a row with a title only, as for the avatar and password rows.
  if (value) {
    *value = std::make_shared<platform::Label>(Rect(120, (frame.height() - 20) / 2, frame.width() - 145, 20));
    (*value)->setTextAlignment(platform::TextAlignment::Right);
    row->addSubview(*value);
  }
  page->addSubview(row);
  return row;
}

}  // namespace

void UserInfo::loadView() {
  shell::UserInfo::loadView();
  setTitle(kTitle);
  auto root = view();
  root->setBackgroundColor(platform::Color::hex("#F2F2F2"));
  const double W = root->bounds().width();
  // The avatar row spans y 76 to 176, and the 44-point rows start at 186, 231 and 276. The 10- and
  // 1-point gaps let the grey root show between the white rows.
  auto headRow = makeRow(root, Rect(0, 76, W, 100), kAvatarRow, nullptr);
  // This image inside the avatar row is hidden in viewDidLoad(). The avatar the user sees is
  // `image`, which display() adds.
  auto scenePicture = std::make_shared<platform::ImageView>(Rect(W - 105, 10, 80, 80));
  headRow->addSubview(scenePicture);
  std::shared_ptr<platform::Label> nameValue, cityValue;
  auto nameRow = makeRow(root, Rect(0, 186, W, 44), kNicknameRow, &nameValue);
  auto passRow = makeRow(root, Rect(0, 231, W, 44), kPasswordRow, nullptr);
  auto cityRow = makeRow(root, Rect(0, 276, W, 44), kCityRow, &cityValue);
  auto logout = platform::Button::make(platform::ButtonType::Custom, Rect(20, 345, W - 40, 40));
  logout->setTitle(kLogoutTitle);
  logout->setBackgroundColor(platform::Color::hex("#E2574C"));
  logout->layer().cornerRadius = 5;
  std::weak_ptr<UserInfo> weak = self();
  logout->addAction(platform::kTouchUpInside, [weak] {
    if (auto page = weak.lock()) page->exit();
  });
  root->addSubview(logout);
  // The view owns all these; the page keeps only weak handles.
  headImg_view = headRow;
  userName_view = nameRow;
  passWord_view = passRow;
  addr_view = cityRow;
  headImg = scenePicture;
  userName = nameValue;
  addr = cityValue;
}

void UserInfo::viewDidLoad() {
  shell::UserInfo::viewDidLoad();
  if (auto picture = headImg.lock()) picture->setHidden(true);
  loadData(true);
  std::weak_ptr<UserInfo> weak = self();
  // Each row gets its own recognizer calling one member function. The recognizer holds the page
  // weakly, so a tap on a dying page does nothing.
  auto onTap = [weak](void (UserInfo::*action)()) {
    return std::make_shared<platform::TapGestureRecognizer>([weak, action](platform::GestureRecognizer&) {
      if (auto page = weak.lock()) ((*page).*action)();
    });
  };
  if (auto v = headImg_view.lock()) v->addGestureRecognizer(onTap(&UserInfo::toHeadImgFunction));
  if (auto v = userName_view.lock()) v->addGestureRecognizer(onTap(&UserInfo::toUserNameFunction));
  if (auto v = passWord_view.lock()) v->addGestureRecognizer(onTap(&UserInfo::toPassWordFunction));
  if (auto v = addr_view.lock()) v->addGestureRecognizer(onTap(&UserInfo::toAddrFunction));
}

void UserInfo::viewWillAppear(bool animated) {
  shell::UserInfo::viewWillAppear(animated);
  setTabBarHidden(*this, true);
  // The page view begins here and ends in viewWillDisappear() under the same kPageName.
  platform::Analytics::shared().beginLogPageView(kPageName);
}

void UserInfo::viewDidAppear(bool animated) {
  shell::UserInfo::viewDidAppear(animated);
  if (auto nav = navigationController()) {
    auto bar = nav->navigationBar();
    // The navigation bar is shared with the pages pushed from here, and the editors set their own
    // colour on it. Each return therefore resets it to the theme colour.
    bar->resetOverlay();
    bar->setOverlayColor(platform::Color::hex(shell::themeColorHex));
  }
  // Every appearance, including the first after viewDidLoad(), fetches the record again, so edits
  // made in the editors show up.
  loadData(false);
}

void UserInfo::viewWillDisappear(bool animated) {
  shell::UserInfo::viewWillDisappear(animated);
  setTabBarHidden(*this, false);
  platform::Analytics::shared().endLogPageView(kPageName);
}

void UserInfo::loadData(bool) {
  if (shell::appUserId == 0) {
    // Nobody to show: leave, and ask the service for no one.
    std::weak_ptr<UserInfo> weak = self();
    // The pop is posted rather than done inside the view callback. It is skipped if another page
    // is on top or this one is already gone.
    platform::runOnMain([weak] {
      auto page = weak.lock();
      if (!page) return;
      if (auto nav = page->navigationController(); nav && nav->topViewController() == page)
        nav->popViewController(false);
    });
    return;
  }
  auto keep = self();
  // Back from the city list, the reload goes out beside the city's save and
  // fails with it when the service is away: the save's "保存信息失败" is what
  // the person waits to hear, and the reload's failure does not take its
  // place, whether the save was refused already or is still out (unless
  // the service takes the city meanwhile).
  const bool refused = std::exchange(cityRefused_, false);
  loadUserRecord([keep](const platform::JsonValue& record) { keep->setUser(record); },
                 [refused, saving = pickedCity_] {
                   // The city being saved is copied when the request is sent. With "Beijing"
                   // pending and appUserAddress still "Shanghai", a reload failure is not
                   // reported; once the service holds "Beijing" it is.
                   return !refused && (!saving || shell::appUserAddress == *saving);
                 });
}

void UserInfo::setUser(std::optional<platform::JsonValue> record) {
  user_ = std::move(record);
  display();
}

void UserInfo::display() {
  if (!user_) return;
  if (auto l = userName.lock()) l->setText(user_->text("nike"));
  const std::string recordCity = user_->text("addr");
  // A picked city shows over the record until the record catches up. With the record at "Shanghai"
  // and the pick "Beijing", the label reads "Beijing", and a record reading "Beijing" clears the
  // pick.
  if (pickedCity_ == recordCity) pickedCity_.reset();
  if (auto l = addr.lock()) l->setText(pickedCity_.value_or(recordCity));
  // One avatar, however often the record arrives.
  if (!image) {
    image = std::make_shared<platform::ImageView>();
    image->setClipsToBounds(true);
    view()->addSubview(image);
  }
  // The frame and the radius are set again on each display, placing the avatar on the page's root
  // view at its current width.
  image->setFrame(Rect(view()->frame().width() - kAvatarSide - kAvatarRightMargin, kAvatarTop, kAvatarSide, kAvatarSide));
  image->layer().cornerRadius = kAvatarSide / 2;
  platform::setImageWithUrl(image, user_->text("headImg"));
}

void UserInfo::toHeadImgFunction() {
  // The tap is reported even when no record has arrived and the tap does nothing else.
  event("headImg");
  if (!user_) return;
  Avatar::changeAvatar(navigationController(), user_->text("headImg"));
}

void UserInfo::toUserNameFunction() {
  event("userName");
  if (!user_) return;
  Nickname::changeNickname(navigationController(), user_->text("nike"));
}

void UserInfo::toPassWordFunction() {
  event("passWord");
  // Without a record the kind of account is unknown: a QQ account has no
  // password to change.
  if (!user_) return;
  if (user_->text("userType") == "qq") {
    // Here a QQ account gets a banner, where the compact profile page shows an alert.
    shell::ZVUtils::showNotification(kQQNoPassword, 1);
    return;
  }
  Profile_Password::changePass(navigationController());
}

void UserInfo::toAddrFunction() {
  event("addr");
  // Each tap builds a new list, kept in cityList, with this page as its delegate so the choice
  // returns to onSelectCity() or onCityRefused().
  cityList = lists::cityListViewController::make();
  cityList->hidesBottomBarWhenPushed = true;
  cityList->Delegate = std::static_pointer_cast<lists::CityProtocol>(self());
  if (auto nav = navigationController()) nav->pushViewController(cityList, true);
}

void UserInfo::onSelectCity(const std::string& city) {
  // Shown at once; the list saves it once the service takes it.
  pickedCity_ = city;
  if (auto l = addr.lock()) l->setText(city);
}

void UserInfo::onCityRefused(const std::string& kept) {
  // The service's own value: its record, else the city it last accepted.
  pickedCity_.reset();
  cityRefused_ = true;
  // With a record, display() redraws from its "addr". Without one, the label shows the value the
  // list passed back.
  if (user_)
    display();
  else if (auto l = addr.lock())
    l->setText(kept);
}

void UserInfo::exit() {
  event("exit");
  platform::LegacyAlertView::make(kAlertTitle, kAlertMessage, selfAs<platform::LegacyAlertViewDelegate>(),
                                  std::string(kAlertCancel), {kAlertConfirm})
      ->show();
}

void UserInfo::alertViewClickedButtonAtIndex(platform::LegacyAlertView&, int index) {
  // Only index 1, the "确定" button after the cancel button, logs out.
  if (index != 1) return;
  auto keep = self();
  // The page's delegate does the logout; without a delegate the page only returns to the root.
  if (auto d = delegate.lock()) d->userExitProtocol();
  if (auto nav = navigationController()) nav->popToRootViewController(true);
}

}  // namespace account
