// SearchViewController: the search page (scene "search" /
// "SearchViewController"), presented by ZVUtils::presentSearchPage in a
// navigation controller of its own from the side menu's "搜索" and the home
// page's search button.
//
// On its navigation controller's bar: a search bar (placeholder
// "搜索帖子或砖友") and "取消", which dismisses the whole presented stack.
// Below the bars a switch chooses the kind: "帖子" (threads, "talk") or
// "砖友" (users, "people"). The keyboard's search key sends "search" (POST
// "act", "type", "key" in that order; the key as typed, also when empty)
// under the overlay "搜索中..."; a switch empties the rows and, while the
// key is not empty, searches the new kind.
//
// Results: an "ok" reply with a "data" array replaces the rows (thread rows
// drawn by mainSubCell, user records by SearchUserCell, 80 points each); an
// "ok" reply without one changes nothing; any other state empties them. A
// failed search writes "Error: <description>", empties the rows and shows
// the "load_error" picture. Only the latest search, of the kind shown, is
// applied: an earlier one, or one of the kind switched away from, only ends
// its own overlay (so no overlay stays on screen when searches overlap).
// An empty list shows the empty-list picture. A reply the service accepted
// to a thread found (lists::kTalkRepliedNotification) sends the latest
// search again, without the overlay, so its row shows the new count.
//
// A thread row opens the thread ("id" as text), a user row that user's page
// ("id" as a number, with its bar for following and chat), both pushed on
// this page's navigation controller; the search bar hides meanwhile and
// shows again, with its text, rows and kind, when the page is back on top.
//
// Thread safety: main thread only.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "main/ListRequests.h"
#include "platform/core/JsonValue.h"
#include "platform/core/NotificationCenter.h"
#include "platform/ui/Button.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/ProgressHud.h"
#include "platform/ui/SearchBar.h"
#include "platform/ui/SimpleControls.h"
#include "platform/ui/TableView.h"
#include "platform/ui/ViewController.h"

namespace mine {

class SearchViewController : public platform::ViewController,
                             public platform::TableViewDataSource,
                             public platform::TableViewDelegate,
                             public platform::SearchBarDelegate {
 public:
  static constexpr const char* kStoryboard = "search";
  static constexpr const char* kScene = "SearchViewController";

  std::string className() const override { return "SearchViewController"; }

  std::shared_ptr<platform::SearchBar> searchBar;
  std::shared_ptr<platform::Button> cancelButton;
  std::shared_ptr<platform::TableView> tableView;
  std::shared_ptr<platform::SegmentedControl> segmentedControl;
  // This page's navigation controller (it owns the page: held weakly).
  std::weak_ptr<platform::NavigationController> nav;
  // Sends the searches; only the latest one's outcome counts.
  lists::ListRequests manager;
  // The overlay of the latest search.
  std::shared_ptr<platform::ProgressHud> hud;
  std::string searchType = "talk";
  std::string searchKey;
  platform::JsonValue json;
  std::vector<platform::JsonValue> datasource;

  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;
  void viewDidAppear(bool animated) override;
  void viewWillDisappear(bool animated) override;
  void viewDidDisappear(bool animated) override;

  void setupTableView();
  void initSegmentedControl();
  void initSearchBar();
  void onSearch();
  void segmentSelected(platform::SegmentedControl& sender);
  void CancelBtnOnClick();

  // Search bar.
  void searchBarTextDidChange(platform::SearchBar&, const std::string& text) override;
  void searchBarSearchButtonClicked(platform::SearchBar& bar) override;

  // Table.
  int numberOfSections(platform::TableView&) override { return 1; }
  int numberOfRows(platform::TableView& table, int section) override;
  std::shared_ptr<platform::TableViewCell> cellForRow(platform::TableView& table, platform::IndexPath path) override;
  std::string identityForRow(platform::TableView&, platform::IndexPath path) override;
  double heightForRow(platform::TableView&, platform::IndexPath) override;
  std::optional<platform::IndexPath> willSelectRow(platform::TableView&, platform::IndexPath path) override;
  void didSelectRow(platform::TableView& table, platform::IndexPath path) override;

 private:
  std::shared_ptr<SearchViewController> self() {
    return std::static_pointer_cast<SearchViewController>(shared_from_this());
  }
  // Hides or shows the search field and "取消" on the navigation bar.
  void setBarItemsHidden(bool hidden);
  void setJson(const platform::JsonValue& reply);
  // Adds `text` under the empty list's picture.
  void showEmptyWords(const std::string& text);
  void setDatasource(std::vector<platform::JsonValue> rows);
  // Sends "search" for `key` of the kind shown; `overlay` (if any) hides
  // when it ends.
  void search(const std::string& key, const std::shared_ptr<platform::ProgressHud>& overlay);
  void talkReplied(int64_t threadId);

  // The key of the latest search sent (none before one).
  std::optional<std::string> searchedKey_;
  platform::ObserverToken repliedObserver_;
};

}  // namespace mine
