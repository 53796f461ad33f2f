// mainViewController: the home tab ("首页"): under the home header, the live
// threads (section 0) and the recommended threads (section 1) from one
// "act=indexRec" request (GET, "id" = the logged-in user's id, 0 when logged
// out), whose reply also carries the user record for the header. No paging:
// a pull reloads everything; a row tap opens the thread page; the right bar
// button opens search. The first load shows a progress overlay.
//
// A reply to a request sent before the latest one is dropped (ListRequests).
// The reply's user record is the logged-in user's as the service has him
// now: when his nickname, avatar or city differ from the session's (he
// changed them on another device), they become the session's and the saved
// login's and every screen showing him follows (ZVUtils::saveUserRecord).
// A record whose request went out before a logout, another login or an edit
// on this device is stale: it fills neither the header nor the session.
// Once loaded, a reply accepted for a thread it shows
// (kTalkRepliedNotification) reloads it, so the row shows the new count.
//
// Thread safety: main thread only.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "main/ListRequests.h"
#include "main/mainHeaderViewController.h"
#include "platform/core/JsonValue.h"
#include "platform/core/NotificationCenter.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/ProgressHud.h"
#include "platform/ui/TableView.h"
#include "platform/ui/ViewController.h"
#include "shell/AppConstants.h"

namespace lists {

class mainViewController : public platform::ViewController,
                           public platform::TableViewDataSource,
                           public platform::TableViewDelegate {
 public:
  static constexpr const char* kStoryboard = "home";
  static constexpr const char* kScene = "mainViewController";
  static constexpr double kSectionHeaderHeight = 28;

  std::string className() const override { return "mainViewController"; }

  const std::string cellIdentifier = "mainTableViewCell";
  ListRequests manager;
  bool isFirstLoad = true;
  std::shared_ptr<platform::ProgressHud> hud;
  platform::JsonValue json;
  std::vector<platform::JsonValue> datasource;
  std::vector<platform::JsonValue> liveData;
  std::shared_ptr<platform::TableView> tableView;
  std::shared_ptr<mainHeaderViewController> head;

  // The tab's navigation controller with this page as root.
  static std::shared_ptr<platform::NavigationController> initializationMain();

  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;
  void viewWillDisappear(bool animated) override;

  void setupTableView();
  void loadDataWithoutPullRefresh();
  void loadNewData();
  void rightBarButtonItemClicked();

  // Table.
  int numberOfSections(platform::TableView& table) override;
  int numberOfRows(platform::TableView& table, int section) override;
  std::shared_ptr<platform::TableViewCell> cellForRow(platform::TableView& table, platform::IndexPath path) override;
  // A thread may be both live and recommended: two rows, one per section.
  std::string identityForRow(platform::TableView&, platform::IndexPath path) override;
  double heightForRow(platform::TableView&, platform::IndexPath) override;
  double heightForHeader(platform::TableView&, int) override { return kSectionHeaderHeight; }
  std::shared_ptr<platform::View> viewForHeader(platform::TableView& table, int section) override;
  void didSelectRow(platform::TableView& table, platform::IndexPath path) override;

 private:
  std::shared_ptr<mainViewController> self() {
    return std::static_pointer_cast<mainViewController>(shared_from_this());
  }
  // The reply of a request sent while the session was `asSent`.
  void setJson(const platform::JsonValue& reply, const shell::SessionUser& asSent);
  bool showsNoRows();
  const platform::JsonValue* rowAt(platform::IndexPath path) const;
  void talkReplied(int64_t threadId);

  platform::ObserverToken repliedObserver_;
};

}  // namespace lists
