/*
 * Builds the home tab's header in code in loadView, then wires its taps and the hidden login
 * button in viewDidLoad. Each later setUserData call switches between the logged-in look and the
 * login button. Outlets are held weakly and locked before every use, so a view that is already
 * gone is skipped and never touched. Every control action records an analytics event under one
 * event name and then opens a page on the stored navigation controller. The user centre and the
 * backpack first check appUserId, where 0 counts as logged out. viewDidLoad relies on the views
 * loadView made; before loadView its locks find nothing.
 */
#include "main/mainHeaderViewController.h"

#include "platform/core/Console.h"
#include "platform/services/Analytics.h"
#include "platform/ui/GestureRecognizer.h"
#include "platform/ui/Screen.h"
#include "shell/AppConstants.h"
#include "shell/ZVUtils.h"
#include "shell/launch/SignedInUser.h"
#include "shell/launch/leftMenuViewController.h"
#include "shell/pages/AccountPages.h"

namespace lists {

namespace {

// Event name shared by every analytics call from event(); the action itself goes in the "Type"
// attribute.
constexpr const char* kEventName = "mainView";
constexpr const char* kNoCity = "未定位";
constexpr const char* kLoginTitle = "登录更精彩";
constexpr const char* kBagNeedsLogin = "亲,你要登录砖趣后才能打开背包,先去登录吧";
// The same green fills the level badge and the login button.
constexpr const char* kBadgeColor = "#30A243";
// Image address given to the ring for the logged-out look in setUserData.
constexpr const char* kLoggedOutImageUrl = "1";
// The level ring on the white header: a thin bright green arc on white.
constexpr double kRingLineWidth = 1.0;
constexpr const char* kRingColor = "#32FD2F";

using platform::Rect;

// Records one analytics event under kEventName with the action as "Type", for example
// event("MyBag") from openBackPacker.
void event(const std::string& type) { platform::Analytics::shared().event(kEventName, {{"Type", type}}); }

// Badge text from the level string: "3" gives "LV.3", and an empty level gives "LV.".
std::string levelTitle(const std::string& level) { return "LV." + level; }

}  // namespace

// Builds every header view at screen width and kHeight (74) points tall, keeping each one in a
// weak outlet.
void mainHeaderViewController::loadView() {
  setView(std::make_shared<platform::View>(Rect(0, 0, platform::Screen::bounds().width(), kHeight)));
  auto root = view();
  root->setBackgroundColor(platform::Color::white());
  // Avatar ring at the left, 60 x 60; the nickname, badge and city sit at x 80 or later, to its
  // right.
  auto ring = std::make_shared<shell::MFRoundProgressView>();
  ring->setFrame(Rect(10, 7, 60, 60));
  root->addSubview(ring);
  roundProgressView = ring;
  auto name = std::make_shared<platform::Label>(Rect(80, 12, 140, 20));
  name->setFont(platform::Font::system(15));
  root->addSubview(name);
  nickname = name;
  auto badge = platform::Button::make(platform::ButtonType::Custom, Rect(80, 40, 44, 16));
  badge->titleLabel()->setFont(platform::Font::system(11));
  badge->setTitleColor(platform::Color::white());
  root->addSubview(badge);
  level = badge;
  auto city = platform::Button::make(platform::ButtonType::Custom, Rect(130, 40, 100, 16));
  city->titleLabel()->setFont(platform::Font::system(12));
  city->setTitleColor(platform::Color::gray());
  root->addSubview(city);
  locationCity = city;
  // The bag button and its label are placed from the right edge (width - 60, width - 65). The
  // flexible left margin keeps that distance when the header widens.
  const double width = root->frame().width();
  auto bagButton = platform::Button::make(platform::ButtonType::Custom, Rect(width - 60, 8, 40, 40));
  bagButton->setImage(platform::Image::named("backpacker"));
  bagButton->setAutoresizingMask(platform::kFlexibleLeftMargin);
  root->addSubview(bagButton);
  bag = bagButton;
  auto bagLabel = std::make_shared<platform::Label>(Rect(width - 65, 50, 50, 16));
  bagLabel->setText("背包");
  bagLabel->setFont(platform::Font::system(12));
  bagLabel->setTextAlignment(platform::TextAlignment::Center);
  bagLabel->setAutoresizingMask(platform::kFlexibleLeftMargin);
  root->addSubview(bagLabel);
  bagTitle = bagLabel;
  // The scene starts with the user outlets hidden until it is filled.
  for (const auto& v : std::vector<std::shared_ptr<platform::View>>{name, badge, city, bagButton, bagLabel})
    v->setHidden(true);
  // self() uses shared_from_this, so the header must already be owned by a shared_ptr here. The
  // closure holds it weakly, so a tap after the header is gone does nothing.
  std::weak_ptr<mainHeaderViewController> weak = self();
  city->addAction(platform::kTouchUpInside, [weak] {
    if (auto header = weak.lock()) header->openCityList();
  });
}

// Styles the outlets from loadView, attaches the taps and adds the login button, and only then
// starts observing the session user.
void mainHeaderViewController::viewDidLoad() {
  std::weak_ptr<mainHeaderViewController> weak = self();
  // The title inset moves the city text up one point and right three.
  if (auto city = locationCity.lock()) city->setTitleEdgeInsets({-1, 3, 0, 0});
  if (auto l = level.lock()) {
    l->setBackgroundColor(platform::Color::hex(kBadgeColor));
    l->layer().cornerRadius = 7;
  }
  // Only the selected state is set here; the normal-state image was set in loadView.
  if (auto b = bag.lock()) b->setImage(platform::Image::named("backpacker_selected"), platform::kStateSelected);
  if (auto ring = roundProgressView.lock()) {
    ring->setProgressLineWidth(kRingLineWidth);
    ring->setProgressColor(platform::Color::hex(kRingColor));
    ring->setProgressBackgroundColor(platform::Color::white());
  }
  // The same handler goes to both tap recognizers, so tapping the nickname or the ring opens the
  // user centre.
  auto openMine = [weak](platform::GestureRecognizer&) {
    if (auto header = weak.lock()) header->openMineSB();
  };
  if (auto n = nickname.lock()) {
    // Touches are enabled on the label so that its tap recognizer receives them.
    n->setUserInteractionEnabled(true);
    n->addGestureRecognizer(std::make_shared<platform::TapGestureRecognizer>(openMine));
  }
  if (auto ring = roundProgressView.lock()) {
    ring->setUserInteractionEnabled(true);
    ring->addGestureRecognizer(std::make_shared<platform::TapGestureRecognizer>(openMine));
  }
  if (auto b = bag.lock())
    b->addAction(platform::kTouchUpInside, [weak] {
      if (auto header = weak.lock()) header->openBackPacker();
    });
  // The login button overlaps the nickname and badge area (x 75, y 30). setUserData keeps the two
  // looks exclusive, so only one of them shows.
  btnLogin = platform::Button::make(platform::ButtonType::Custom, Rect(75, 30, 100, 30));
  btnLogin->setTitle(kLoginTitle);
  btnLogin->titleLabel()->setFont(platform::Font::system(14));
  btnLogin->setBackgroundColor(platform::Color::hex(kBadgeColor));
  btnLogin->layer().cornerRadius = 8;
  btnLogin->addAction(platform::kTouchUpInside, [weak] {
    if (auto header = weak.lock()) header->userLogin();
  });
  view()->addSubview(btnLogin);
  // Stays hidden until setUserData receives a null user.
  btnLogin->setHidden(true);
  observeSessionUser();
}

// The chat record is ignored; this overload only forwards the user.
void mainHeaderViewController::setUserData(const platform::JsonValue& user, const platform::JsonValue&) {
  setUserData(user);
}

void mainHeaderViewController::setUserData(const platform::JsonValue& user) {
  // Null user gives the logged-out look: each live outlet is hidden and the login button is shown.
  // The side menu and the chat kit are left as they were.
  if (user.isNull()) {
    if (auto ring = roundProgressView.lock()) ring->setImageUrl(kLoggedOutImageUrl);
    for (auto v : {std::shared_ptr<platform::View>(nickname.lock()), std::shared_ptr<platform::View>(level.lock()),
                   std::shared_ptr<platform::View>(locationCity.lock()), std::shared_ptr<platform::View>(bag.lock()),
                   std::shared_ptr<platform::View>(bagTitle.lock())})
      if (v) v->setHidden(true);
    if (btnLogin) btnLogin->setHidden(false);
    return;
  }
  for (auto v : {std::shared_ptr<platform::View>(nickname.lock()), std::shared_ptr<platform::View>(level.lock()),
                 std::shared_ptr<platform::View>(locationCity.lock()), std::shared_ptr<platform::View>(bag.lock()),
                 std::shared_ptr<platform::View>(bagTitle.lock())})
    if (v) v->setHidden(false);
  if (btnLogin) btnLogin->setHidden(true);
  if (auto ring = roundProgressView.lock()) {
    // "process" is read as a fraction and scaled by 100; for example, 0.35 becomes 35 for
    // setPercent.
    ring->setPercent(static_cast<float>(user.number("process")) * 100.0f);
    ring->setImageUrl(user.text("headImg"));
  }
  if (auto n = nickname.lock()) n->setText(user.text("nike"));
  if (auto l = level.lock()) l->setTitle(levelTitle(user.text("level")));
  const std::string city = user.text("addr");
  // An empty "addr" shows kNoCity instead of a blank title.
  if (auto c = locationCity.lock()) c->setTitle(city.empty() ? kNoCity : city);
  // The side menu is updated only when the global left menu controller really is a
  // leftMenuViewController; otherwise the cast gives null and the update is skipped.
  if (auto menu = std::dynamic_pointer_cast<shell::leftMenuViewController>(shell::leftMenuController))
    menu->showUser(user.text("headImg"), user.text("nike"), levelTitle(user.text("level")));
  // The chats show him with the same picture.
  shell::tellChatKitTheSignedInUser(user.text("headImg"));
}

// Refills the outlets from the session globals each time the header appears, so edits made on
// other pages show on return. Unlike setUserData, it leaves alone which views are hidden.
void mainHeaderViewController::viewDidAppear(bool) {
  if (auto ring = roundProgressView.lock()) {
    ring->setPercent(shell::appUserProcess);
    ring->setImageUrl(shell::appUserAvatar);
  }
  if (auto n = nickname.lock()) n->setText(shell::appUserNickname);
  // appUserLevel is a number and is turned into text for the same "LV." badge that setUserData
  // builds.
  if (auto l = level.lock()) l->setTitle(levelTitle(std::to_string(shell::appUserLevel)));
  if (auto c = locationCity.lock()) c->setTitle(shell::appUserAddress);
}

void mainHeaderViewController::onSelectCity(const std::string& city) {
  // Shown at once; the list makes it the session's and the saved city once
  // the service takes it, so the next refresh shows the service's city.
  if (auto c = locationCity.lock()) c->setTitle(city.empty() ? kNoCity : city);
}

// The login page gets the app-wide homeHeaderController as its listener, cast to LoginProtocol; a
// null navigation controller or a failed cast is passed on as null.
void mainHeaderViewController::openLogin() {
  shell::NewLogin::showUserLoginView(nav.lock(), std::dynamic_pointer_cast<shell::LoginProtocol>(shell::homeHeaderController));
}

void mainHeaderViewController::userLogin() {
  event("Login");
  openLogin();
}

// appUserId 0 means no signed-in user, so a notice is shown instead of the backpack page.
void mainHeaderViewController::openBackPacker() {
  event("MyBag");
  if (shell::appUserId == 0)
    shell::ZVUtils::showNotification(kBagNeedsLogin, 1);
  else
    shell::ZVUtils::pushBackpackPage(nav.lock(), shell::appUserId);
}

// When logged out, a tap on the nickname or the ring records both "MineCenter" and "Login" and
// opens the login page instead.
void mainHeaderViewController::openMineSB() {
  platform::consoleLog("打开个人中心");
  event("MineCenter");
  if (shell::appUserId == 0) {
    event("Login");
    openLogin();
    return;
  }
  // Each open makes a fresh user-centre controller; mineFrm keeps it and replaces the previous
  // one.
  mineFrm = shell::mineTableViewController::make();
  mineFrm->hidesBottomBarWhenPushed = true;
  if (auto n = nav.lock()) n->pushViewController(mineFrm, true);
}

void mainHeaderViewController::openCityList() {
  platform::consoleLog("打开城市列表");
  event("CityList");
  // Each open makes a fresh city list with this header as its delegate, so the chosen city comes
  // back through onSelectCity; cityList keeps the list.
  cityList = cityListViewController::make();
  cityList->hidesBottomBarWhenPushed = true;
  cityList->Delegate = std::static_pointer_cast<CityProtocol>(self());
  if (auto n = nav.lock()) n->pushViewController(cityList, true);
}

}  // namespace lists
