// mainHeaderViewController: the home page's header as the rest of the app
// reaches it through homeHeaderController: the user outlets that the side
// menu's logout hides, the refresh after a login and the refresh from the
// home page's user record, both of which also update the side menu, and
// (once observeSessionUser() ran) a nickname, avatar or city saved
// meanwhile.
//
// The home area derives its header from this class and connects the
// outlets when it builds its view; an outlet that is not connected is
// skipped. `btnLogin` is owned, the other outlets are held weakly (the view
// tree owns them).
//
// Thread safety: main thread only.
#pragma once

#include <memory>

#include "platform/core/JsonValue.h"
#include "platform/core/NotificationCenter.h"
#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "platform/ui/ViewController.h"
#include "shell/pages/MFRoundProgressView.h"
#include "shell/pages/PageProtocols.h"

namespace shell {

class mainHeaderViewController : public platform::ViewController, public LoginProtocol {
 public:
  std::string className() const override { return "mainHeaderViewController"; }

  std::weak_ptr<MFRoundProgressView> roundProgressView;
  std::weak_ptr<platform::Label> nickname;
  std::weak_ptr<platform::Button> level;
  std::weak_ptr<platform::Button> locationCity;
  std::weak_ptr<platform::Button> bag;
  std::weak_ptr<platform::Label> bagTitle;
  std::shared_ptr<platform::Button> btnLogin;

  // After a successful login: shows the session's user in the header and
  // switches the side menu's header to its logged-in look.
  void onLoginSuccessfull() override;
  // From the home page's "user" record: fills the header and the side
  // menu's avatar, name and level (without changing what the menu shows or
  // hides).
  virtual void setUserData(const platform::JsonValue& user);

  // Hides the user outlets and shows the login button (the logout's look):
  // the ring gets the unusable address "1" (so the default avatar) and 0 %.
  void showLoggedOut();

 protected:
  // From now on the header shows the nickname, avatar or city of every
  // kSessionUserChangedNotification (the side menu observes on its own).
  // The home area calls it when the header's view loads.
  void observeSessionUser();

 private:
  void showChangedUser(const platform::Notification& change);
  platform::ObserverToken sessionUserObserver_;
};

}  // namespace shell
