#include "chat/chatViewController.h"

#include <charconv>

#include "chat/chatGroupListViewController.h"
#include "imkit/facade/LMIM.h"
#include "imkit/list/LMSelectPersonViewController.h"
#include "platform/core/Console.h"
#include "platform/core/MainLoop.h"
#include "platform/image/Color.h"
#include "platform/services/Analytics.h"
#include "platform/ui/Application.h"
#include "platform/ui/BarItems.h"
#include "platform/ui/SideMenuController.h"
#include "shell/AppConstants.h"
#include "shell/ZVUtils.h"
#include "shell/friends/FriendList.h"
#include "shell/launch/ChatBadge.h"
#include "shell/launch/IncomingCall.h"
#include "shell/pages/AccountPages.h"
#include "shell/pages/TabRoots.h"

namespace chat {

namespace {

constexpr int kWarningBanner = 1;

void paintBar(const std::shared_ptr<platform::NavigationController>& nav) {
  if (nav) nav->navigationBar()->setOverlayColor(platform::Color::hex(shell::themeColorHex));
}

}  // namespace

std::shared_ptr<platform::NavigationController> chatViewController::mainRoot() {
  return shell::makeTabRoot(shell::kChatTab);
}

std::optional<int64_t> chatViewController::accountNumber(const std::string& text) {
  const char* begin = text.data();
  const char* end = text.data() + text.size();
  if (begin != end && *begin == '+') ++begin;
  int64_t value = 0;
  auto [stop, error] = std::from_chars(begin, end, value);
  if (begin == end || error != std::errc() || stop != end) return std::nullopt;
  return value;
}

void chatViewController::viewDidLoad() {
  imkit::LMChatListViewController::viewDidLoad();
  imkit::LMIM::sharedLMIM()->setReceiveMessageDelegate(
      std::dynamic_pointer_cast<imkit::LMIMReceiveMessageDelegate>(shared_from_this()));
  customNavBackButton();
  setUserPortraitClick();
}

void chatViewController::customNavBackButton() {
  paintBar(navigationController());
  setNavigationTitle("聊天", platform::Color::white());
  std::weak_ptr<chatViewController> weak = std::static_pointer_cast<chatViewController>(shared_from_this());
  auto menu = platform::BarButtonItem::withImage(platform::Image::named("sidemenu"), platform::BarButtonItem::Style::Bordered,
                                                 [weak] {
                                                   if (auto self = weak.lock()) self->leftBarButtonItemPressed();
                                                 });
  menu->tintColor = platform::Color::white();
  navigationItem().setLeftBarButtonItem(menu);
}

void chatViewController::setUserPortraitClick() {
  imkit::LMIM::sharedLMIM()->setUserPortraitClickEvent(
      [](const imkit::LMIM::Screen& screen, const imlib::LMUserInfo& user) { portraitTapped(screen, user); });
}

void chatViewController::portraitTapped(const std::shared_ptr<platform::ViewController>& screen,
                                        const imlib::LMUserInfo& user) {
  if (!user.hasUserId()) return;
  const std::string id = user.userId();
  std::optional<int64_t> account;
  if (auto text = shell::FriendList::accountId(id)) account = accountNumber(*text);
  if (account) {
    // The friend's nickname as the directory knows it names the page until
    // the page's own load does.
    std::string name = user.hasName() ? user.name() : "";
    if (auto known = shell::FriendList::userInfo(id); known && known->hasName())
      name = known->name();
    if (auto nav = screen ? screen->navigationController() : nullptr)
      shell::ZVUtils::pushOtherUserPage(nav, *account, false, name);
    return;
  }
  // Nobody's page: the user's own portrait does nothing, anybody else's warns.
  if (id == shell::appUserName) return;
  shell::ZVUtils::showNotification(kNotAFriendText, kWarningBanner);
}

void chatViewController::viewWillAppear(bool animated) {
  imkit::LMChatListViewController::viewWillAppear(animated);
  // The followed users as the community names them now: a nickname or
  // avatar one of them changed since the last load reaches his rows once
  // the load is back (the friend directory tells the kit).
  shell::ZVUtils::loadFriendList();
  platform::Analytics::shared().beginLogPageView(kChatTabPageName);
  if (shell::chatTabBarItem) shell::chatTabBarItem->badgeValue.reset();
}

void chatViewController::viewWillDisappear(bool animated) {
  imkit::LMChatListViewController::viewWillDisappear(animated);
  platform::Analytics::shared().endLogPageView(kChatTabPageName);
}

void chatViewController::leftBarButtonItemPressed() {
  if (auto menu = sideMenuViewController()) menu->presentLeftMenuViewController();
}

void chatViewController::rightBarButtonItemPressed() {
  // Logged out there is nobody to pick from and no account to start a
  // discussion with: the login page comes first, as for the other actions
  // that need a user.
  if (shell::appUserId == 0) {
    shell::NewLogin::showUserLoginView(navigationController(),
                                       std::dynamic_pointer_cast<shell::LoginProtocol>(shell::homeHeaderController));
    return;
  }
  auto picker = std::make_shared<imkit::LMSelectPersonViewController>();
  picker->isMultiSelect = true;
  picker->portaitStyle = 1;
  // A user who follows nobody sees the app's empty list, as on its other
  // lists, not a blank page. The picture alone tells: no words go with it.
  picker->showEmptyList = [](const std::shared_ptr<platform::TableView>& table) {
    shell::ZVUtils::showEmptyTableBackground(table, shell::emptyListImage(), {});
  };
  auto nav = platform::NavigationController::make(picker);
  paintBar(nav);
  picker->delegate = std::dynamic_pointer_cast<imkit::LMSelectPersonViewControllerDelegate>(shared_from_this());
  presentViewController(nav, true);
}

void chatViewController::openAppChat(const std::shared_ptr<platform::NavigationController>& nav,
                                     const std::string& targetId, unsigned type, const std::string& title) {
  if (!nav) return;
  imkit::LMChatScreenOptions options;
  options.portraitStyle = 1;
  options.currentTarget = targetId;
  options.currentTargetName = title;
  options.conversationType = type;
  auto screen = imkit::LMIM::makeChatViewController(options);
  screen->hidesBottomBarWhenPushed = true;
  nav->pushViewController(screen, true);
}

void chatViewController::startPrivateChat(const imlib::LMUserInfo& person) {
  openAppChat(navigationController(), person.userId(), 1, person.name());
}

void chatViewController::onSelectedTableRow(const std::shared_ptr<imlib::LMConversation>& conversation) {
  // The groups' row opens one chat only when it stands for one group: the
  // texts of every other group would have no way to their reader.
  if (conversation->conversationType == imlib::ConversationType_GROUP && groupRowConversations() > 1) {
    auto nav = navigationController();
    if (!nav) return;
    currentGroupListView = chatGroupListViewController::make();
    nav->pushViewController(currentGroupListView, true);
    return;
  }
  openAppChat(navigationController(), conversation->targetId, static_cast<unsigned>(conversation->conversationType),
              conversation->conversationTitle);
}

void chatViewController::didReceivedMessage(const std::shared_ptr<imlib::LMMessage>& message, int left) {
  // The receive slot is this tab's now: invitations still open the call
  // screen wherever the user is.
  shell::showIncomingCall(message);
  platform::consoleLog("left = " + std::to_string(left));
  if (left != 0) return;
  platform::MainLoop::shared()->post([] {
    shell::showUnreadBadgeForShownTab();
    auto& app = platform::Application::shared();
    app.setIconBadgeNumber(app.iconBadgeNumber() + 1);
  });
}

}  // namespace chat
