#include "shell/launch/mainHeaderViewController.h"

#include "platform/core/Console.h"
#include "shell/AppConstants.h"
#include "shell/launch/leftMenuViewController.h"

namespace shell {

namespace {

constexpr const char* kLoginRefreshLine = "登录成功,刷新界面,主界面";
constexpr const char* kNoCity = "未定位";

template <class V>
void setShown(const std::weak_ptr<V>& outlet, bool shown) {
  if (auto v = outlet.lock()) v->setHidden(!shown);
}

std::string levelTitle(int64_t level) { return "LV." + std::to_string(level); }

}  // namespace

void mainHeaderViewController::onLoginSuccessfull() {
  platform::consoleLog(kLoginRefreshLine);
  setShown(nickname, true);
  setShown(level, true);
  setShown(locationCity, true);
  setShown(bag, true);
  setShown(bagTitle, true);
  if (btnLogin) btnLogin->setHidden(true);
  if (auto ring = roundProgressView.lock()) {
    ring->setPercent(appUserProcess);
    ring->setImageUrl(appUserAvatar);
  }
  if (auto n = nickname.lock()) n->setText(appUserNickname);
  if (auto l = level.lock()) l->setTitle(levelTitle(appUserLevel));
  if (auto c = locationCity.lock()) c->setTitle(appUserAddress.empty() ? kNoCity : appUserAddress);
  // The menu may not exist (or not be the app's menu): then only the
  // header changes.
  if (auto menu = std::dynamic_pointer_cast<leftMenuViewController>(leftMenuController)) menu->showLoggedIn();
}

void mainHeaderViewController::setUserData(const platform::JsonValue& user) {
  if (auto ring = roundProgressView.lock()) {
    ring->setPercent(user.number("process") * 100.0);
    ring->setImageUrl(user.text("headImg"));
  }
  if (auto n = nickname.lock()) n->setText(user.text("nike"));
  if (auto l = level.lock()) l->setTitle("LV." + user.text("level"));
  if (auto menu = std::dynamic_pointer_cast<leftMenuViewController>(leftMenuController))
    menu->showUser(user.text("headImg"), user.text("nike"), "LV." + user.text("level"));
}

void mainHeaderViewController::observeSessionUser() {
  std::weak_ptr<mainHeaderViewController> weak =
      std::static_pointer_cast<mainHeaderViewController>(shared_from_this());
  sessionUserObserver_ = platform::NotificationCenter::defaultCenter().addObserver(
      kSessionUserChangedNotification, [weak](const platform::Notification& change) {
        if (auto header = weak.lock()) header->showChangedUser(change);
      });
}

void mainHeaderViewController::showChangedUser(const platform::Notification& change) {
  if (const auto* avatarUrl = change.info<std::string>("avatar"))
    if (auto ring = roundProgressView.lock()) ring->setImageUrl(*avatarUrl);
  if (const auto* name = change.info<std::string>("nickname"))
    if (auto n = nickname.lock()) n->setText(*name);
  if (const auto* city = change.info<std::string>("city"))
    if (auto c = locationCity.lock()) c->setTitle(city->empty() ? kNoCity : *city);
}

void mainHeaderViewController::showLoggedOut() {
  if (auto ring = roundProgressView.lock()) {
    ring->setImageUrl("1");
    ring->setPercent(0);
  }
  setShown(nickname, false);
  setShown(level, false);
  setShown(locationCity, false);
  setShown(bag, false);
  setShown(bagTitle, false);
  if (btnLogin) btnLogin->setHidden(false);
}

}  // namespace shell
