#include "shell/launch/leftMenuViewController.h"

#include "imkit/facade/LMIM.h"
#include "platform/core/Console.h"
#include "platform/core/UserDefaults.h"
#include "platform/ui/Alerts.h"
#include "platform/ui/Application.h"
#include "platform/ui/GestureRecognizer.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/SideMenuController.h"
#include "platform/ui/TabBarController.h"
#include "platform/ui/WebImage.h"
#include "shell/AppConstants.h"
#include "shell/ZVUtils.h"
#include "shell/friends/FriendList.h"
#include "platform/services/Analytics.h"
#include "platform/services/PushClient.h"
#include "shell/helpers/ShareUtil.h"
#include "shell/launch/Logout.h"
#include "shell/launch/mainHeaderViewController.h"
#include "shell/pages/AccountPages.h"
#include "shell/pages/UserPages.h"

namespace shell {

namespace {

using platform::Color;
using platform::Rect;

constexpr const char* kPageName = "leftMenuView";
constexpr const char* kLoginTitle = "登录更精彩";
constexpr const char* kSearchTitle = "搜索";
constexpr const char* kShareText = "砖趣助手";
constexpr const char* kBagNeedsLogin = "亲,你要登录砖趣后才能打开背包,先去登录吧";
constexpr const char* kSettingsNeedLogin = "亲,你要登录砖趣后才能修改信息,先去登录吧";
constexpr const char* kLogoutNeedsLogin = "亲,你还没有登录,要登录后才可以注销哦";
constexpr const char* kShareSucceeded = "分享成功";
constexpr const char* kRatingTitle = "评价砖趣";
constexpr const char* kRatingMessage = "砖趣的发展离不开大家的支持,希望大家多多给砖趣好评";
constexpr const char* kRateButton = "给个好评";
constexpr const char* kFeedbackButton = "我要吐槽";
constexpr const char* kCancelButton = "取消";
constexpr const char* kLogoutTitle = "注销登录";
constexpr const char* kLogoutMessage = "注销后不能打开个人中心,回复,收藏帖子,确定要注销吗?";
constexpr const char* kLogoutConfirm = "确定注销";
constexpr const char* kLogoutCancel = "我点错了";
constexpr const char* kCellId = "Cell";

std::string levelTitle(int64_t level) { return "LV." + std::to_string(level); }

void event(const std::string& name, const platform::Analytics::Attributes& attributes) {
  platform::Analytics::shared().event(name, attributes);
}

// Opens the login page on the current navigation controller, telling the
// home header of the login.
void openLogin() {
  auto header = std::dynamic_pointer_cast<mainHeaderViewController>(homeHeaderController);
  NewLogin::showUserLoginView(pushNavigationController, header);
}

}  // namespace

const std::vector<std::string>& leftMenuViewController::titles() {
  static const std::vector<std::string> t{"我的背包", "分享给好友", "评价APP", "软件设置", "退出登录"};
  return t;
}

const std::vector<std::string>& leftMenuViewController::images() {
  static const std::vector<std::string> i{"backpacker", "share", "pingfen", "setting", "logout"};
  return i;
}

void leftMenuViewController::viewDidLoad() {
  ViewController::viewDidLoad();
  restoreSavedLogin();
  buildView();
  std::weak_ptr<leftMenuViewController> weak = std::static_pointer_cast<leftMenuViewController>(shared_from_this());
  sessionUserObserver_ = platform::NotificationCenter::defaultCenter().addObserver(
      kSessionUserChangedNotification, [weak](const platform::Notification& change) {
        if (auto menu = weak.lock()) menu->showChangedUser(change);
      });
}

void leftMenuViewController::viewWillAppear(bool animated) {
  ViewController::viewWillAppear(animated);
  platform::Analytics::shared().beginLogPageView(kPageName);
}

void leftMenuViewController::viewWillDisappear(bool animated) {
  ViewController::viewWillDisappear(animated);
  platform::Analytics::shared().endLogPageView(kPageName);
}

void leftMenuViewController::restoreSavedLogin() {
  auto defaults = platform::UserDefaults::standard();
  // A login is saved only under a usable account id.
  if (!hasSavedLogin()) return;
  appUserId = defaults->integer(userLoginIdKey);
  appUserAvatar = defaults->string(userAvatarKey).value_or("");
  appUserLevel = defaults->integer(userLevelKey);
  appUserProcess = static_cast<float>(defaults->doubleValue(userProcessKey) * 100.0);
  appUserNickname = defaults->string(userNickNameKey).value_or("");
  appUserAddress = defaults->string(userAddressKey).value_or("");
  appUserName = defaults->string(userLumoraIdKey).value_or("");
  appUserToken = defaults->string(userLumoraTokenKey).value_or("");
}

void leftMenuViewController::buildView() {
  auto self = std::static_pointer_cast<leftMenuViewController>(shared_from_this());
  std::weak_ptr<leftMenuViewController> weak = self;
  Rect frame = view()->frame();
  const double W = frame.width();
  const double H = frame.height();

  tableView = std::make_shared<platform::TableView>(
      Rect(0, (H - 6 * cellHeight - headerHeight) / 2, W, 7 * cellHeight + headerHeight),
      platform::TableViewStyle::Plain);
  tableView->setAutoresizingMask(platform::kFlexibleWidth | platform::kFlexibleTopMargin |
                                 platform::kFlexibleBottomMargin);
  tableView->setDelegate(self);
  tableView->setDataSource(self);
  tableView->setOpaque(false);
  tableView->setBackgroundColor(Color::clear());
  tableView->setBackgroundView(nullptr);
  tableView->separatorStyle = platform::SeparatorStyle::None;
  tableView->scrollsToTop = false;

  auto header = std::make_shared<platform::View>(Rect(0, 0, W, headerHeight));
  header->setBackgroundColor(Color::clear());

  Avatar = std::make_shared<platform::ImageView>(Rect(15, 5, 40, 40));
  platform::consoleLog(appUserAvatar);
  platform::setImageWithUrl(Avatar, appUserAvatar, platform::Image::named("Avatar"));
  Avatar->layer().borderWidth = 1;
  Avatar->layer().borderColor = Color::white();
  Avatar->layer().cornerRadius = 20;
  Avatar->setClipsToBounds(true);
  Avatar->setUserInteractionEnabled(true);
  Avatar->addGestureRecognizer(std::make_shared<platform::TapGestureRecognizer>([weak](platform::GestureRecognizer&) {
    if (auto menu = weak.lock()) menu->openUserCenter();
  }));

  username = std::make_shared<platform::Label>(Rect(70, 0, W - 60, 20));
  username->setText(appUserNickname);
  username->setTextColor(Color::white());
  username->setFont(platform::Font::named("HelveticaNeue", 16));
  username->setUserInteractionEnabled(true);
  username->addGestureRecognizer(std::make_shared<platform::TapGestureRecognizer>([weak](platform::GestureRecognizer&) {
    if (auto menu = weak.lock()) menu->openUserCenter();
  }));

  level = platform::Button::make(platform::ButtonType::Custom, Rect(70, 30, 45, 15));
  level->setTitle(levelTitle(appUserLevel));
  level->setTitleColor(Color::white());
  level->titleLabel()->setFont(platform::Font::named("HelveticaNeue", 12));
  level->setBackgroundColor(Color::hex("#000000", 0.3));
  level->layer().cornerRadius = 7;
  level->addAction(platform::kTouchUpInside, [weak] {
    if (auto menu = weak.lock()) menu->openUserCenter();
  });

  btnLogin = platform::Button::make(platform::ButtonType::Custom, Rect(70, 10, 100, 30));
  btnLogin->setTitle(kLoginTitle);
  btnLogin->titleLabel()->setFont(btnLogin->titleLabel()->font().withSize(14));
  btnLogin->setBackgroundColor(Color::hex("#30A243"));
  btnLogin->layer().cornerRadius = 8;
  btnLogin->addAction(platform::kTouchUpInside, [weak] {
    if (auto menu = weak.lock()) menu->userLogin();
  });

  btnSearch = platform::Button::make(platform::ButtonType::Custom, Rect(15, 55, 0.666 * W - 15, 30));
  btnSearch->setBackgroundColor(Color::black());
  btnSearch->layer().borderColor = Color::white();
  btnSearch->layer().borderWidth = 1;
  btnSearch->setAlpha(0.2);
  btnSearch->setTitle(kSearchTitle);
  btnSearch->titleLabel()->setFont(btnSearch->titleLabel()->font().withSize(14));
  btnSearch->titleLabel()->setTextAlignment(platform::TextAlignment::Left);
  btnSearch->addAction(platform::kTouchUpInside, [weak] {
    if (auto menu = weak.lock()) menu->showSearch();
  });

  header->addSubview(Avatar);
  header->addSubview(username);
  header->addSubview(level);
  header->addSubview(btnLogin);
  header->addSubview(btnSearch);
  tableView->setTableHeaderView(header);

  bool loggedIn = appUserId != 0;
  username->setHidden(!loggedIn);
  level->setHidden(!loggedIn);
  btnLogin->setHidden(loggedIn);

  // The container's blurred background shows around the table.
  view()->setBackgroundColor(Color::clear());
  view()->addSubview(tableView);
}

int leftMenuViewController::numberOfRows(platform::TableView&, int) {
  return static_cast<int>(titles().size());
}

std::shared_ptr<platform::TableViewCell> leftMenuViewController::cellForRow(platform::TableView& table,
                                                                            platform::IndexPath path) {
  auto cell = table.dequeueReusableCell(kCellId);
  if (!cell) {
    cell = std::make_shared<platform::TableViewCell>(platform::TableViewCell::Style::Default, kCellId);
    cell->setBackgroundColor(Color::clear());
    cell->textLabel()->setFont(platform::Font::named("HelveticaNeue", 16));
    cell->textLabel()->setTextColor(Color::white());
    cell->textLabel()->setHighlightedTextColor(Color::lightGray());
    cell->setSelectedBackgroundView(std::make_shared<platform::View>());
  }
  cell->textLabel()->setText(titles()[static_cast<size_t>(path.row)]);
  cell->imageView()->setImage(platform::Image::named(images()[static_cast<size_t>(path.row)]));
  return cell;
}

void leftMenuViewController::hideMenu() {
  if (auto container = sideMenuViewController()) container->hideMenuViewController();
}

void leftMenuViewController::openUserCenter() {
  if (appUserId != 0) {
    event(kPageName, {{"Type", "MineCenter"}});
    auto page = mineTableViewController::make();
    page->hidesBottomBarWhenPushed = true;
    if (pushNavigationController) pushNavigationController->pushViewController(page, true);
  } else {
    event(kPageName, {{"Type", "Login"}});
    openLogin();
  }
  hideMenu();
}

void leftMenuViewController::userLogin() {
  event(kPageName, {{"Type", "Login"}});
  openLogin();
  hideMenu();
}

void leftMenuViewController::showSearch() {
  event(kPageName, {{"Type", "Search"}});
  ZVUtils::presentSearchPage(pushNavigationController);
  hideMenu();
}

void leftMenuViewController::didSelectRow(platform::TableView& table, platform::IndexPath path) {
  table.deselectRow(path, true);
  bool loggedIn = appUserId != 0;
  switch (path.row) {
    case 0:
      event(kPageName, {{"Type", "MyBag"}});
      if (loggedIn)
        ZVUtils::pushBackpackPage(navigationController(), appUserId);
      else
        ZVUtils::showNotification(kBagNeedsLogin, 1);
      break;
    case 1: {
      event(kPageName, {{"Type", "Share"}});
      std::string link = webSiteUrl() + "/down.html";
      platform::consoleLog(link);
      event("Share", {{"Address", "侧边栏"}, {"Type", "start"}});
      auto self = std::static_pointer_cast<leftMenuViewController>(shared_from_this());
      ShareUtil::showShare(mainTabBarController, kShareText, defaultShareImage(), link, self);
      break;
    }
    case 2:
      showRatingDialog();
      break;
    case 3:
      event(kPageName, {{"Type", "Setting"}});
      if (loggedIn)
        UserInfo::showUserInfoPage(navigationController(),
                                   std::dynamic_pointer_cast<ExitProtocol>(leftMenuController));
      else
        ZVUtils::showNotification(kSettingsNeedLogin, 1);
      break;
    case 4:
      event(kPageName, {{"Type", "Logout"}});
      if (loggedIn)
        showLogoutDialog();
      else
        ZVUtils::showNotification(kLogoutNeedsLogin, 1);
      break;
    default:
      break;
  }
  hideMenu();
}

void leftMenuViewController::showRatingDialog() {
  auto alert = platform::AlertView::make();
  alert->addButton(kRateButton, [] {
    platform::Application::shared().openURL(appStoreUrl());
    event(kPageName, {{"Type", "toAppStore"}});
  });
  alert->addButton(kFeedbackButton, [] {
    event(kPageName, {{"Type", "toFeedBack"}});
    if (auto screen = platform::FeedbackKit::shared().feedbackViewController()) {
      screen->hidesBottomBarWhenPushed = true;
      if (pushNavigationController) pushNavigationController->pushViewController(screen, true);
    }
  });
  alert->show(platform::AlertView::Kind::Info, kRatingTitle, kRatingMessage, kCancelButton);
}

void leftMenuViewController::showLogoutDialog() {
  std::weak_ptr<leftMenuViewController> weak =
      std::static_pointer_cast<leftMenuViewController>(shared_from_this());
  auto alert = platform::AlertView::make();
  alert->addButton(kLogoutConfirm, [weak] {
    if (auto menu = weak.lock()) menu->userLogout();
  });
  alert->show(platform::AlertView::Kind::Info, kLogoutTitle, kLogoutMessage, kLogoutCancel);
}

void leftMenuViewController::didFinishShare(const platform::ShareResponse& response) {
  if (response.responseCode != 200) return;
  ZVUtils::showNotification(kShareSucceeded, 3);
  event("Share", {{"Address", "leftView"}, {"Type", "Success"}});
}

void leftMenuViewController::userExitProtocol() {
  platform::consoleLog("userExitProtocol");
  userLogout();
}

void leftMenuViewController::userLogout() { logOutCurrentUser(); }

void leftMenuViewController::showLoggedOut() {
  if (Avatar) {
    platform::cancelImageLoad(Avatar);
    Avatar->setImage(defaultAvatarImage());
  }
  if (username) username->setHidden(true);
  if (level) level->setHidden(true);
  if (btnLogin) btnLogin->setHidden(false);
}

void leftMenuViewController::showLoggedIn() {
  if (username) {
    username->setHidden(false);
    username->setText(appUserNickname);
  }
  if (level) {
    level->setHidden(false);
    level->setTitle(levelTitle(appUserLevel));
  }
  if (btnLogin) btnLogin->setHidden(true);
  if (Avatar) platform::setImageWithUrl(Avatar, appUserAvatar, defaultAvatarImage());
}

void leftMenuViewController::showUser(const std::string& avatarUrl, const std::string& name,
                                      const std::string& levelText) {
  if (Avatar) platform::setImageWithUrl(Avatar, avatarUrl, defaultAvatarImage());
  if (username) username->setText(name);
  if (level) level->setTitle(levelText);
}

void leftMenuViewController::showChangedUser(const platform::Notification& change) {
  if (const auto* avatarUrl = change.info<std::string>("avatar"); avatarUrl && Avatar)
    platform::setImageWithUrl(Avatar, *avatarUrl, defaultAvatarImage());
  if (const auto* name = change.info<std::string>("nickname"); name && username) username->setText(*name);
}

}  // namespace shell
