#include "backpacker/favoriteViewController.h"

#include <algorithm>

#include "main/ListTable.h"
#include "main/TalkList.h"
#include "main/mainSubCell.h"
#include "platform/core/Console.h"
#include "platform/core/NotificationCenter.h"
#include "platform/net/HttpClient.h"
#include "platform/services/Analytics.h"
#include "shell/AppConstants.h"
#include "shell/ResponseEnvelope.h"
#include "shell/ZVUtils.h"
#include "shell/pages/ThreadPages.h"

namespace backpacker {

namespace {

constexpr const char* kPageName = "favoriteView";
constexpr const char* kLoadFailed = "数据加载失败";
constexpr const char* kNoRows = "什么也没有,下拉刷新试试?";
// The switch above the list in the backpack: 64 points of bars and 35 of
// switch.
constexpr double kTop = 99;

using platform::Rect;

}  // namespace

favoriteViewController::favoriteViewController() {
  lists::PagedLoader::Request request;
  request.params = [](int64_t page) {
    return platform::HttpParams{{"act", "collectTalk"}, {"id", shell::appUserId}, {"page", page}};
  };
  request.rowKey = [](const platform::JsonValue& row) { return row.text("id"); };
  loader_ = std::make_shared<lists::PagedLoader>(std::move(request));
  loader_->failed = [](const platform::HttpError&, bool) { shell::ZVUtils::showNotification(kLoadFailed, 2); };
}

void favoriteViewController::viewDidLoad() {
  platform::ViewController::viewDidLoad();
  hidesBottomBarWhenPushed = true;
  setupTableView();
  std::weak_ptr<favoriteViewController> weak = std::static_pointer_cast<favoriteViewController>(shared_from_this());
  collectsObserver_ = platform::NotificationCenter::defaultCenter().addObserver(
      shell::kTalkCollectedNotification, [weak](const platform::Notification& change) {
        if (auto page = weak.lock()) page->collectChanged(change);
      });
  repliedObserver_ = lists::observeTalkReplied([weak](int64_t thread) {
    auto page = weak.lock();
    // A list not loaded yet brings the count with its first page.
    if (page && !page->isFirstLoad() && lists::rowsHoldThread(page->datasource(), thread)) page->loadNewData();
  });
  if (isFirstLoad()) {
    hud = platform::ProgressHud::show(view(), true);
    hud->labelText = shell::loadingText;
    loader_->loadFirstPage(hud);
  }
}

void favoriteViewController::setupTableView() {
  Rect b = view()->bounds();
  // Inside the backpack the page's view gets 99 points less height: the
  // flexible top margin takes it, so the table starts at the view's top.
  tableView = lists::makeListTable(Rect(0, kTop, b.width(), b.height() - kTop),
                                   selfAs<platform::TableViewDataSource>(), selfAs<platform::TableViewDelegate>(),
                                   platform::Color::clear());
  view()->addSubview(tableView);
  loader_->attach(tableView);
}

void favoriteViewController::viewWillAppear(bool animated) {
  platform::ViewController::viewWillAppear(animated);
  platform::Analytics::shared().beginLogPageView(kPageName);
}

void favoriteViewController::viewWillDisappear(bool animated) {
  platform::ViewController::viewWillDisappear(animated);
  platform::Analytics::shared().endLogPageView(kPageName);
}

int favoriteViewController::numberOfRows(platform::TableView&, int) {
  return lists::rowCountShowingEmpty(tableView, datasource().size(), kNoRows);
}

double favoriteViewController::heightForRow(platform::TableView&, platform::IndexPath) {
  return lists::mainSubCell::kRowHeight;
}

std::shared_ptr<platform::TableViewCell> favoriteViewController::cellForRow(platform::TableView& table,
                                                                            platform::IndexPath path) {
  auto cell = lists::mainSubCell::dequeue(table);
  if (auto row = loader_->row(path.row)) cell->update(*row);
  return cell;
}

std::string favoriteViewController::identityForRow(platform::TableView&, platform::IndexPath path) {
  return lists::rowIdentity("thread", loader_->row(path.row));
}

void favoriteViewController::didSelectRow(platform::TableView& table, platform::IndexPath path) {
  table.deselectRow(path, true);
  auto row = loader_->row(path.row);
  if (!row) return;
  shell::TalkDetail::showTalkDetailPage(shell::pushNavigationController, row->text("id"), row->text("talkTitle"));
}

void favoriteViewController::commitEditingStyle(platform::TableView&, platform::EditingStyle style,
                                                platform::IndexPath path) {
  if (style != platform::EditingStyle::Delete) return;
  if (auto row = loader_->row(path.row)) cancleCollect(row->text("id"));
}

void favoriteViewController::cancleCollect(const std::string& talkId) {
  std::weak_ptr<favoriteViewController> weak =
      std::static_pointer_cast<favoriteViewController>(shared_from_this());
  const int64_t userId = shell::appUserId;
  platform::HttpClient::shared()->post(
      shell::apiBaseUrl(), {{"act", "cancleCollect"}, {"userId", userId}, {"talkId", talkId}},
      [weak, userId, talkId](const platform::JsonValue& reply) {
        shell::ResponseEnvelope envelope(reply);
        platform::consoleLog(envelope.msg());
        if (envelope.succeeded()) {
          // This list drops the row on the notice, as every open page of
          // the thread sets its button.
          shell::announceTalkCollected(userId, talkId, false);
          return;
        }
        if (weak.lock()) shell::ZVUtils::showNotification(envelope.msg(), 2);
      },
      [](const platform::HttpError& error) { platform::consoleLog("Error: " + error.description); });
}

void favoriteViewController::collectChanged(const platform::Notification& change) {
  const int64_t* thread = change.info<int64_t>("talkId");
  const bool* collected = change.info<bool>("collected");
  if (!thread || !collected) return;
  if (*collected) {
    // Where the new thread stands is the service's: the first page again,
    // without the overlay (a first load still out gives way to it).
    loadNewData();
    return;
  }
  removeCollected(std::to_string(*thread));
}

void favoriteViewController::removeCollected(const std::string& talkId) {
  // Looked up by id when the reply comes: a refresh, a load-more or another
  // removal may have moved the rows since the swipe.
  const auto& rows = datasource();
  auto it = std::find_if(rows.begin(), rows.end(), [&](const platform::JsonValue& r) { return r.text("id") == talkId; });
  if (it == rows.end()) return;
  loader_->removeRow(static_cast<size_t>(it - rows.begin()));
  tableView->reloadData();
}

}  // namespace backpacker
