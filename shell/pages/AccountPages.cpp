/*
 * Opens the account pages: each opener instantiates its scene as the expected class, and gives up
 * when the scene is missing or its controller is of another class. Otherwise it hands the page its
 * delegate and pushes it animated. The login opener also keeps the page in loginController(), so
 * the last login page made stays reachable until the next one replaces it.
 */
#include "shell/pages/AccountPages.h"

#include "platform/ui/Storyboard.h"
#include "shell/AppConstants.h"

namespace shell {

std::shared_ptr<NewLogin>& loginController() {
  // One function-local static shared by every call, holding a strong reference.
  static std::shared_ptr<NewLogin> page;
  return page;
}

void NewLogin::showUserLoginView(const std::shared_ptr<platform::NavigationController>& navigation,
                                 const std::shared_ptr<LoginProtocol>& delegate) {
  auto page = platform::Storyboard::instantiateAs<NewLogin>("NewLogin", "newLogin");
  if (!page) return;
  // Stored before the push, so the page is kept even when no navigation controller is given.
  loginController() = page;
  page->presentNavigator = navigation;
  page->Delegate = delegate;
  if (navigation) navigation->pushViewController(page, true);
}

void UserInfo::showUserInfoPage(const std::shared_ptr<platform::NavigationController>& navigation,
                                const std::shared_ptr<ExitProtocol>& delegate) {
  auto page = platform::Storyboard::instantiateAs<UserInfo>("UserInfo", "userInfo");
  if (!page) return;
  page->delegate = delegate;
  auto target = navigation ? navigation : pushNavigationController;
  if (target) target->pushViewController(page, true);
}

}  // namespace shell
