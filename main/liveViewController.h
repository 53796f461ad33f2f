// liveViewController: the live tab ("直播"): the community's live threads
// from "act=live", a page at a time, in one of three orders chosen by
// segments ("正在直播" new, "热门推荐" hot, "全部" all) and of one live type
// chosen from the right bar button ("生存直播", "极限直播", "地图直播",
// "小说直播", or "全部直播" for any). Rows are mainTableViewCell live rows; a
// tap opens the thread page. The first page goes by POST, later pages by GET
// with "page" = the last reply's page + 1. Pulling reloads the first page;
// the load-more footer shows while at least a page of rows and fewer than
// all rows are listed.
//
// A first-page load started with the overlay (view load, order, type) shows
// a progress overlay; every overlay of the page is gone once the latest
// first-page request has ended. Replies of requests sent before the latest
// first-page request are dropped (ListRequests). A failed first page
// shows the failure background ("哇哦~,加载数据出问题了" under the
// load-error picture), behind the rows still listed too, until a reply
// changes the rows (ListBackground).
//
// A reply the service accepted to a thread the loaded rows show
// (kTalkRepliedNotification, main/TalkList.h) reloads the first page, so
// its row shows the new count.
//
// Thread safety: main thread only.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "main/ListRequests.h"
#include "main/ListTable.h"
#include "platform/core/JsonValue.h"
#include "platform/core/NotificationCenter.h"
#include "platform/ui/Alerts.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/ProgressHud.h"
#include "platform/ui/SimpleControls.h"
#include "platform/ui/TableView.h"
#include "platform/ui/ViewController.h"
#include "shell/ResponseEnvelope.h"

namespace lists {

class liveViewController : public platform::ViewController,
                           public platform::TableViewDataSource,
                           public platform::TableViewDelegate,
                           public platform::LegacyAlertViewDelegate {
 public:
  static constexpr const char* kStoryboard = "live";
  static constexpr const char* kScene = "liveViewController";

  std::string className() const override { return "liveViewController"; }

  // The order segments and the live types with their short titles.
  static const std::vector<std::string>& orderTitles();
  struct LiveTypeEntry {
    std::string entry;   // the chooser's entry
    std::string type;    // sent as "type"
    std::string short_;  // the right bar button's title
  };
  static const std::vector<LiveTypeEntry>& liveTypes();

  std::shared_ptr<platform::TableView> tableView;
  std::shared_ptr<platform::SegmentedControl> segmentedControl;
  const std::string cellIdentifier = "mainTableViewCell";
  std::string liveType;
  std::string liveOrder = "new";
  bool isFirstLoad = true;
  ListRequests manager;
  std::optional<shell::PageInfo> page;
  std::shared_ptr<platform::ProgressHud> hud;
  platform::JsonValue json;
  std::vector<platform::JsonValue> datasource;
  // Empty, or the failure of the latest first page until a reply changes
  // the rows.
  ListBackground background;

  // The tab's navigation controller with this page as root.
  static std::shared_ptr<platform::NavigationController> initializationLive();

  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;
  void viewWillDisappear(bool animated) override;

  void initSegmentedControl();
  void setNaviStyle();
  void setupTableView();
  void segmentSelected(platform::SegmentedControl& sender);
  void showLiveType();
  void alertViewClickedButtonAtIndex(platform::LegacyAlertView& alert, int index) override;
  void loadDataWithOverlay();
  void loadNewData();
  void loadMoreData();

  // Table.
  int numberOfSections(platform::TableView&) override { return 1; }
  int numberOfRows(platform::TableView& table, int section) override;
  std::shared_ptr<platform::TableViewCell> cellForRow(platform::TableView& table, platform::IndexPath path) override;
  std::string identityForRow(platform::TableView&, platform::IndexPath path) override;
  double heightForRow(platform::TableView&, platform::IndexPath) override;
  void didSelectRow(platform::TableView& table, platform::IndexPath path) override;

 private:
  std::shared_ptr<liveViewController> self() {
    return std::static_pointer_cast<liveViewController>(shared_from_this());
  }
  platform::HttpParams params(int64_t pageNumber) const;
  void chooseType(const LiveTypeEntry& entry);
  // Reply handling and list refresh (run on every new reply / new rows).
  void setJson(const platform::JsonValue& reply);
  void setDatasource(std::vector<platform::JsonValue> rows);
  void endOverlays();
  void talkReplied(int64_t threadId);

  platform::ObserverToken repliedObserver_;
};

}  // namespace lists
