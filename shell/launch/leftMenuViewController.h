// leftMenuViewController: the side menu: a header with the user (circular
// avatar, nickname, level badge) or a login button, and a search button;
// five rows: backpack, share the app, rating, settings, logout.
//
// When its view loads it first restores the saved login from the user
// defaults into the session (the only place that does), then builds the
// header in the logged-in or logged-out look. Other pages switch that look
// through showLoggedIn() / showUser(), and a nickname or avatar saved on the
// settings pages shows at once (kSessionUserChangedNotification); the logout
// (the menu's own row behind a dialog, or userExitProtocol from the settings
// page) forgets the saved login, resets the session and both headers, and
// disconnects the chat kit so the logged-out user receives no more chats.
//
// Every action hides the menu once its work has started; a menu outside a
// side-menu container just skips that.
//
// Thread safety: main thread only.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/core/NotificationCenter.h"
#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/TableView.h"
#include "platform/ui/ViewController.h"
#include "platform/services/ShareKit.h"
#include "shell/pages/PageProtocols.h"

namespace shell {

class leftMenuViewController : public platform::ViewController,
                               public platform::TableViewDataSource,
                               public platform::TableViewDelegate,
                               public ExitProtocol,
                               public platform::ShareDelegate {
 public:
  static constexpr double cellHeight = 50.0;
  static constexpr double headerHeight = 85.0;
  static const std::vector<std::string>& titles();
  static const std::vector<std::string>& images();

  std::string className() const override { return "leftMenuViewController"; }

  std::shared_ptr<platform::TableView> tableView;
  std::shared_ptr<platform::ImageView> Avatar;
  std::shared_ptr<platform::Label> username;
  std::shared_ptr<platform::Button> level;
  std::shared_ptr<platform::Button> btnLogin;
  std::shared_ptr<platform::Button> btnSearch;

  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;
  void viewWillDisappear(bool animated) override;

  // Header actions.
  void openUserCenter();
  void userLogin();
  void showSearch();

  // The logout steps (the dialog's "确定注销"): logOutCurrentUser().
  void userLogout();
  void userExitProtocol() override;
  // The end of the share started by the share row.
  void didFinishShare(const platform::ShareResponse& response) override;

  // The logged-in look from the session (after a login).
  void showLoggedIn();
  // The logged-out look: default avatar, login button, no name or level.
  void showLoggedOut();
  // The user's avatar, name and level title, without changing the look.
  void showUser(const std::string& avatarUrl, const std::string& name, const std::string& levelTitle);
  // The nickname or avatar of a kSessionUserChangedNotification, whichever
  // it carries (observed from the view's load on).
  void showChangedUser(const platform::Notification& change);

  // Table.
  int numberOfSections(platform::TableView&) override { return 1; }
  int numberOfRows(platform::TableView&, int section) override;
  std::shared_ptr<platform::TableViewCell> cellForRow(platform::TableView&, platform::IndexPath path) override;
  double heightForRow(platform::TableView&, platform::IndexPath) override { return cellHeight; }
  void didSelectRow(platform::TableView&, platform::IndexPath path) override;

 private:
  void restoreSavedLogin();
  void buildView();
  void hideMenu();
  void showRatingDialog();
  void showLogoutDialog();

  platform::ObserverToken sessionUserObserver_;
};

}  // namespace shell
