// favoriteViewController: the backpack's first list: the threads the
// logged-in user collected, from "collectTalk" (GET "act", "id" = appUserId,
// "page"; paging fields and rows directly in "dataObject"), a page at a time
// (lists::PagedLoader: the first page under the overlay "正在加载" when the
// view loads, pull to refresh, load-more footer), drawn by mainSubCell, 80
// points each. A failed load shows the banner "数据加载失败" (type 2); an
// empty list shows the empty-list picture. A reply the service accepted to
// a thread the loaded rows show (lists::kTalkRepliedNotification) loads
// the first page again, so its row shows the new count.
//
// A tap opens the thread ("id") on pushNavigationController: inside the
// backpack this page is not a child and has no navigation controller. A
// swipe removes the thread from the collection: "cancleCollect" (POST
// "act", "userId" = appUserId, "talkId"); the row stays until the reply.
// An "ok" is announced (shell::kTalkCollectedNotification), which every
// open page of the thread hears too; any other state shows its "msg" in a
// type-2 banner; a failure only writes "Error: <description>".
//
// On that notice, from a swipe or from a thread page's collect button, an
// uncollect takes away the first row whose "id" is that thread (none if a
// refresh or another removal took it already: rows may have moved since),
// and a collect loads the first page again without the overlay, so the
// thread stands where the service lists it. After a removal the list keeps paging
// on what the service holds: "allCount" counts one less, the footer stays
// while rows beyond those held remain, and the next load-more asks for the
// page holding the first row not held, adding only threads not yet listed
// (lists::PagedLoader::removeRow).
//
// Thread safety: main thread only.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "main/PagedLoader.h"
#include "platform/core/NotificationCenter.h"
#include "platform/ui/ProgressHud.h"
#include "platform/ui/TableView.h"
#include "platform/ui/ViewController.h"

namespace backpacker {

class favoriteViewController : public platform::ViewController,
                               public platform::TableViewDataSource,
                               public platform::TableViewDelegate {
 public:
  favoriteViewController();
  std::string className() const override { return "favoriteViewController"; }

  static constexpr const char* cellIdentifier = "mainSubCell";

  std::shared_ptr<platform::TableView> tableView;
  // The overlay of the first load.
  std::shared_ptr<platform::ProgressHud> hud;

  bool isFirstLoad() const { return loader_->isFirstLoad(); }
  const std::optional<shell::PageInfo>& page() const { return loader_->page(); }
  const platform::JsonValue& json() const { return loader_->json(); }
  const std::vector<platform::JsonValue>& datasource() const { return loader_->rows(); }

  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;
  void viewWillDisappear(bool animated) override;

  void setupTableView();
  void loadNewData() { loader_->loadFirstPage(); }
  void loadMoreData() { loader_->loadNextPage(); }
  // Asks the service to take thread `talkId` out of the collection.
  void cancleCollect(const std::string& talkId);

  // Table.
  int numberOfSections(platform::TableView&) override { return 1; }
  int numberOfRows(platform::TableView& table, int section) override;
  std::shared_ptr<platform::TableViewCell> cellForRow(platform::TableView& table, platform::IndexPath path) override;
  std::string identityForRow(platform::TableView&, platform::IndexPath path) override;
  double heightForRow(platform::TableView&, platform::IndexPath) override;
  void didSelectRow(platform::TableView& table, platform::IndexPath path) override;
  bool canEditRow(platform::TableView&, platform::IndexPath) override { return true; }
  void commitEditingStyle(platform::TableView& table, platform::EditingStyle style, platform::IndexPath path) override;

 private:
  // A collect or uncollect the service accepted anywhere.
  void collectChanged(const platform::Notification& change);
  void removeCollected(const std::string& talkId);

  std::shared_ptr<lists::PagedLoader> loader_;
  platform::ObserverToken collectsObserver_;
  platform::ObserverToken repliedObserver_;
};

}  // namespace backpacker
