// The account area's pages as other pages open them: the login page
// (`NewLogin`, storyboard "NewLogin", scene "newLogin") and the user settings
// page (`UserInfo`, storyboard "UserInfo", scene "userInfo").
//
// The account area registers scenes whose controllers derive from these
// classes; until then the placeholder scenes stand in. A scene whose
// controller is not of the expected class opens nothing.
//
// Thread safety: main thread only.
#pragma once

#include <memory>

#include "platform/ui/NavigationController.h"
#include "shell/pages/PageProtocols.h"

namespace shell {

class NewLogin : public platform::ViewController {
 public:
  std::string className() const override { return "NewLogin"; }

  // The navigation controller the page was pushed on, and whom to tell of a
  // successful login.
  std::weak_ptr<platform::NavigationController> presentNavigator;
  std::weak_ptr<LoginProtocol> Delegate;

  // Makes the page, keeps it in loginController(), hands it `navigation` and
  // `delegate` and pushes it (animated) on `navigation`; without a
  // navigation controller nothing is pushed.
  static void showUserLoginView(const std::shared_ptr<platform::NavigationController>& navigation,
                                const std::shared_ptr<LoginProtocol>& delegate);
};

// The login page made last (none before the first).
std::shared_ptr<NewLogin>& loginController();

class UserInfo : public platform::ViewController {
 public:
  std::string className() const override { return "UserInfo"; }

  // Told when the user confirms the page's own logout dialog.
  std::weak_ptr<ExitProtocol> delegate;

  // Makes the page with `delegate` and pushes it (animated) on `navigation`,
  // else on pushNavigationController when that is set; else nothing.
  static void showUserInfoPage(const std::shared_ptr<platform::NavigationController>& navigation,
                               const std::shared_ptr<ExitProtocol>& delegate);
};

}  // namespace shell
