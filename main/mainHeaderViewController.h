// mainHeaderViewController: the home header (storyboard "home", scene
// "mainHeaderViewController"), the table header of the home tab: the
// logged-in user (avatar in the level ring, nickname, "LV." level badge,
// city, backpack) or the login button. It opens the login page, the user
// centre, the city list and the backpack on the home tab's navigation
// controller, and is the app's login listener (homeHeaderController): after
// a login it shows the session's user here and in the side menu.
//
// Filled from the home reply's "user" record (setUserData); refreshed from
// the session when it appears; a nickname, avatar or city saved on the
// settings pages shows at once (kSessionUserChangedNotification). A city
// chosen in the header's own city list shows at once; the list saves it
// (session and "UserAddress") once the service takes it, and after a
// refusal the header shows the city the service kept.
//
// Thread safety: main thread only.
#pragma once

#include <memory>
#include <string>

#include "main/cityListViewController.h"
#include "platform/core/JsonValue.h"
#include "platform/ui/NavigationController.h"
#include "shell/launch/mainHeaderViewController.h"
#include "shell/pages/UserPages.h"

namespace lists {

class mainHeaderViewController : public shell::mainHeaderViewController, public CityProtocol {
 public:
  static constexpr const char* kStoryboard = "home";
  static constexpr const char* kScene = "mainHeaderViewController";
  static constexpr double kHeight = 74;

  std::shared_ptr<cityListViewController> cityList;
  std::shared_ptr<shell::mineTableViewController> mineFrm;
  // The home tab's navigation controller, which owns the home page and so
  // this header: held weakly.
  std::weak_ptr<platform::NavigationController> nav;

  void loadView() override;
  void viewDidLoad() override;
  void viewDidAppear(bool animated) override;

  void setNavi(std::shared_ptr<platform::NavigationController> navigation) { nav = std::move(navigation); }
  // The home reply's "user" and "chat" records ("chat" is not read); a
  // null user gives the logged-out look.
  void setUserData(const platform::JsonValue& user, const platform::JsonValue& chat);
  void setUserData(const platform::JsonValue& user) override;
  void onSelectCity(const std::string& city) override;

  // Control actions.
  void userLogin();
  void openBackPacker();
  void openMineSB();
  void openCityList();

 private:
  std::shared_ptr<mainHeaderViewController> self() {
    return std::static_pointer_cast<mainHeaderViewController>(shared_from_this());
  }
  void openLogin();
};

}  // namespace lists
