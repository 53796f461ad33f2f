/*
 * Shows the live tab's thread list. The chosen order and live type become request parameters. Each
 * reply, first page or next, passes through setJson, which records the paging and replaces or
 * extends the rows through setDatasource. All requests go through one ListRequests manager, and
 * loadMoreData asks nothing while a first page is pending. isFirstLoad stays true until a first
 * page succeeds or a next page is asked for; until then reply notifications are ignored.
 */
#include "main/ListSegments.h"
#include "main/ListTable.h"
#include "main/liveViewController.h"

#include "main/TalkList.h"
#include "main/mainTableViewCell.h"
#include "platform/core/Console.h"
#include "platform/core/Device.h"
#include "platform/services/Analytics.h"
#include "platform/ui/AlertController.h"
#include "shell/AppConstants.h"
#include "shell/ZVUtils.h"
#include "shell/pages/TabRoots.h"
#include "shell/pages/ThreadPages.h"

namespace lists {

namespace {

constexpr const char* kPageName = "liveView";
constexpr const char* kLoadFailed = "数据加载失败";
constexpr const char* kLoadProblem = "哇哦~,加载数据出问题了";
constexpr const char* kNoThreads = "没有帖子,快下拉刷新试试?";
constexpr const char* kChooserTitle = "直播类型";
constexpr const char* kChooserMessage = "选择你感兴趣的直播类型";
constexpr const char* kCancel = "取消";
constexpr const char* kAllShort = "全部";

using platform::Color;
using platform::Rect;


}  // namespace

// Segment index 0 maps to "new", 1 to "hot" and any other to "all" in segmentSelected.
const std::vector<std::string>& liveViewController::orderTitles() {
  static const std::vector<std::string> titles{"正在直播", "热门推荐", "全部"};
  return titles;
}

// Each entry holds the chooser text, the value sent as "type" and the button title; "全部直播" sends
// an empty type. The chooser lists them in this order, and alert indices are looked up in it.
const std::vector<liveViewController::LiveTypeEntry>& liveViewController::liveTypes() {
  static const std::vector<LiveTypeEntry> types{{"生存直播", "生存直播", "生存"},
                                                {"极限直播", "极限直播", "极限"},
                                                {"地图直播", "地图直播", "地图"},
                                                {"小说直播", "小说直播", "小说"},
                                                {"全部直播", "", "全部"}};
  return types;
}

std::shared_ptr<platform::NavigationController> liveViewController::initializationLive() {
  return shell::makeTabRoot(shell::kLiveTab);
}

void liveViewController::viewDidLoad() {
  setTitle("直播");
  initSegmentedControl();
  setNaviStyle();
  setupTableView();
  std::weak_ptr<liveViewController> weak = self();
  // The weak capture keeps the observer from holding the page; the token in repliedObserver_ ends
  // the observation with the page.
  repliedObserver_ = observeTalkReplied([weak](int64_t thread) {
    if (auto page = weak.lock()) page->talkReplied(thread);
  });
  if (isFirstLoad) loadDataWithOverlay();
}

void liveViewController::talkReplied(int64_t threadId) {
  // Not loaded yet, the first load brings the count.
  if (isFirstLoad) return;
  // Only a reply to a thread among the listed rows costs a reload.
  if (rowsHoldThread(datasource, threadId)) loadNewData();
}

void liveViewController::viewWillAppear(bool) {
  platform::Analytics::shared().beginLogPageView(kPageName);
  if (auto nav = navigationController()) nav->navigationBar()->setOverlayColor(Color::hex(shell::themeColorHex));
}

void liveViewController::viewWillDisappear(bool) { platform::Analytics::shared().endLogPageView(kPageName); }

void liveViewController::initSegmentedControl() {
  // The table below starts at y 99, the bottom of this 35-point strip placed at y 64.
  segmentedControl = makeListSegments(orderTitles(), Rect(0, 64, view()->bounds().width(), 35));
  std::weak_ptr<liveViewController> weak = self();
  segmentedControl->addTarget(platform::kValueChanged, [weak](platform::Control& sender) {
    if (auto page = weak.lock()) page->segmentSelected(static_cast<platform::SegmentedControl&>(sender));
  });
  view()->addSubview(segmentedControl);
}

void liveViewController::setNaviStyle() {
  std::weak_ptr<liveViewController> weak = self();
  auto item = platform::BarButtonItem::withTitle(kAllShort, platform::BarButtonItem::Style::Bordered, [weak] {
    if (auto page = weak.lock()) page->showLiveType();
  });
  item->tintColor = Color::white();
  navigationItem().setRightBarButtonItem(item);
  if (auto nav = navigationController()) nav->navigationBar()->titleTextAttributes.foregroundColor = Color::white();
}

void liveViewController::setupTableView() {
  Rect f = view()->frame();
  tableView = makeListTable(Rect(0, 99, f.width(), f.height() - 143), self(), self(), Color::clear());
  view()->addSubview(tableView);
  std::weak_ptr<liveViewController> weak = self();
  addListRefresh(
      *tableView, [weak] { if (auto page = weak.lock()) page->loadNewData(); },
      [weak] { if (auto page = weak.lock()) page->loadMoreData(); });
}

platform::HttpParams liveViewController::params(int64_t pageNumber) const {
  return {{"act", "live"}, {"page", pageNumber}, {"type", liveType}, {"orderField", liveOrder}};
}

void liveViewController::loadDataWithOverlay() {
  hud = platform::ProgressHud::show(view(), true);
  hud->labelText = shell::loadingText;
  loadNewData();
}

void liveViewController::endOverlays() {
  // Every overlay this page showed goes: a later load's overlay never
  // leaves an earlier one on screen.
  platform::ProgressHud::hideAll(view(), true);
}

void liveViewController::loadNewData() {
  auto keep = self();
  // Only replies to the latest first-page request reach these closures; the manager drops older
  // ones.
  manager.firstPage(
      ListRequests::Method::Post, shell::apiBaseUrl(), params(1),
      [keep](const platform::JsonValue& reply) {
        // Set only on success, so after a failed first page reply notifications are still ignored.
        keep->isFirstLoad = false;
        keep->setJson(reply);
        if (auto header = keep->tableView->refreshHeader()) header->endRefreshing();
        keep->endOverlays();
      },
      [keep](const platform::HttpError& error) {
        platform::consoleLog("Error: " + error.description);
        if (auto header = keep->tableView->refreshHeader()) header->endRefreshing();
        keep->endOverlays();
        // The failure background shows behind whatever rows are still listed; the rows are left as
        // they were.
        keep->background.showFailure(keep->tableView, kLoadProblem);
      });
}

void liveViewController::loadMoreData() {
  auto footer = tableView->loadMoreFooter();
  // Without a paging record, or while the rows are about to be replaced,
  // there is no next page to ask for.
  if (!page || manager.firstPagePending()) {
    if (footer) footer->endRefreshing();
    return;
  }
  // Example: a last reply with currentPage 2 asks for page 3.
  const int64_t next = page->currentPage + 1;
  platform::consoleLog("开始加载" + std::to_string(next) + "页");
  // Cleared before any reply, so reply notifications reload the list from now on even if this page
  // fails.
  isFirstLoad = false;
  auto keep = self();
  manager.nextPage(
      ListRequests::Method::Get, shell::apiBaseUrl(), params(next),
      [keep](const platform::JsonValue& reply) {
        keep->setJson(reply);
        if (auto f = keep->tableView->loadMoreFooter()) f->endRefreshing();
      },
      [keep](const platform::HttpError& error) {
        platform::consoleLog("Error: " + error.description);
        if (auto f = keep->tableView->loadMoreFooter()) f->endRefreshing();
        shell::ZVUtils::showNotification(kLoadFailed, 2);
      },
      [keep] {
        if (auto f = keep->tableView->loadMoreFooter(); f && f->isRefreshing()) f->endRefreshing();
      });
}

void liveViewController::setJson(const platform::JsonValue& reply) {
  // Kept whatever its state; a reply whose envelope did not succeed then changes neither paging
  // nor rows.
  json = reply;
  shell::ResponseEnvelope envelope(reply);
  if (!envelope.succeeded()) return;
  auto dataObject = envelope.dataObject();
  // The paging record is replaced before the rows are checked, so a reply without a "data" array
  // still moves currentPage.
  page = shell::PageInfo::from(dataObject);
  platform::consoleLog(std::to_string(page->currentPage));
  auto rows = dataObject.array("data");
  if (!rows) return;
  // Page 1 replaces the rows; any other page is appended. Example: 20 rows plus a page-2 reply of
  // 20 give 40.
  if (page->currentPage == 1) {
    platform::consoleLog("刷新数据");
    setDatasource(std::move(*rows));
  } else {
    platform::consoleLog("加载更多");
    auto all = datasource;
    all.insert(all.end(), rows->begin(), rows->end());
    setDatasource(std::move(all));
  }
}

void liveViewController::setDatasource(std::vector<platform::JsonValue> rows) {
  datasource = std::move(rows);
  const auto n = static_cast<int64_t>(datasource.size());
  auto footer = tableView->loadMoreFooter();
  const int64_t allCount = page ? page->allCount : 0;
  const int64_t pageSize = page ? page->pageSize : 0;
  // The footer shows only while at least one page and fewer than all rows are listed. Example with
  // allCount 45 and pageSize 20: 5 rows hide it, 20 or 40 show it, 45 hide it. Without a paging
  // record both limits are 0 and it hides.
  if (n < allCount) {
    const bool hidden = n < pageSize;
    if (footer) footer->setHidden(hidden);
    platform::consoleLog(std::string("没有达到最大值 ") + (hidden ? "true" : "false"));
  } else {
    platform::consoleLog("最大值了,noMoreData");
    if (footer) footer->setHidden(true);
  }
  // Any new rows, even an empty set, take down the failure of an earlier first page.
  background.clearFailure();
  tableView->reloadData();
}

int liveViewController::numberOfRows(platform::TableView&, int) {
  return background.rowCount(tableView, datasource.size(), kNoThreads);
}

std::shared_ptr<platform::TableViewCell> liveViewController::cellForRow(platform::TableView& table,
                                                                        platform::IndexPath path) {
  auto cell = mainTableViewCell::dequeue(table);
  if (path.row >= 0 && static_cast<size_t>(path.row) < datasource.size())
    cell->update(datasource[static_cast<size_t>(path.row)], 0);
  return cell;
}

std::string liveViewController::identityForRow(platform::TableView&, platform::IndexPath path) {
  const bool inRange = path.row >= 0 && static_cast<size_t>(path.row) < datasource.size();
  return lists::rowIdentity("thread", inRange ? &datasource[static_cast<size_t>(path.row)] : nullptr);
}

double liveViewController::heightForRow(platform::TableView&, platform::IndexPath) {
  return mainTableViewCell::kRowHeight;
}

void liveViewController::didSelectRow(platform::TableView& table, platform::IndexPath path) {
  // Deselected first, so the highlight is cleared even for a row index outside the list.
  table.deselectRow(path, true);
  if (path.row < 0 || static_cast<size_t>(path.row) >= datasource.size()) return;
  const auto& row = datasource[static_cast<size_t>(path.row)];
  shell::TalkDetail::showTalkDetailPage(navigationController(), row.text("id"), row.text("talkTitle"));
}

void liveViewController::segmentSelected(platform::SegmentedControl& sender) {
  const int index = sender.selectedSegmentIndex();
  liveOrder = index == 0 ? "new" : index == 1 ? "hot" : "all";
  loadDataWithOverlay();
}

void liveViewController::chooseType(const LiveTypeEntry& entry) {
  // Example: "极限直播" sends type "极限直播" and retitles the button "极限".
  liveType = entry.type;
  platform::consoleLog(liveType);
  if (auto item = navigationItem().rightBarButtonItem()) item->title = entry.short_;
  loadDataWithOverlay();
}

void liveViewController::showLiveType() {
  // Before iOS 8 a legacy alert lists the entries in liveTypes order with the cancel entry last;
  // alertViewClickedButtonAtIndex resolves the button index.
  if (!shell::isIOS8OrLater()) {
    std::vector<std::string> titles;
    for (const auto& t : liveTypes()) titles.push_back(t.entry);
    titles.push_back(kCancel);
    auto alert = platform::LegacyAlertView::make(
        kChooserTitle, kChooserMessage,
        std::static_pointer_cast<platform::LegacyAlertViewDelegate>(self()), std::nullopt, titles);
    alert->show();
    return;
  }
  auto sheet = platform::AlertController::make(kChooserTitle, kChooserMessage,
                                               platform::AlertController::Style::ActionSheet);
  // The cancel action is added first, but each type action carries its own index i, so the order
  // of actions does not matter.
  sheet->addAction({kCancel, platform::AlertAction::Style::Cancel, {}});
  std::weak_ptr<liveViewController> weak = self();
  for (size_t i = 0; i < liveTypes().size(); ++i)
    sheet->addAction({liveTypes()[i].entry, platform::AlertAction::Style::Default, [weak, i](const platform::AlertAction&) {
                        if (auto page = weak.lock()) page->chooseType(liveTypes()[i]);
                      }});
  // Only the iPhone model presents the sheet directly; other models anchor it as a popover at the
  // right bar button.
  if (platform::Device::current().model == "iPhone") {
    presentViewController(sheet, true);
  } else {
    auto popover = platform::Popover::make(sheet);
    popover->presentFromBarButtonItem(navigationItem().rightBarButtonItem(), 15, true);
  }
}

void liveViewController::alertViewClickedButtonAtIndex(platform::LegacyAlertView&, int index) {
  // An index outside the type list changes nothing.
  if (index < 0 || static_cast<size_t>(index) >= liveTypes().size()) return;
  chooseType(liveTypes()[static_cast<size_t>(index)]);
}

}  // namespace lists
