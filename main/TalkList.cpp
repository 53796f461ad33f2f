/*
 * Drives the forum thread list: a segment bar picks the order, a table shows the threads, and a
 * ListRequests manager's first-page and next-page requests fill `data`. The table's data-source
 * and delegate calls read `data`, `currentPage` and `pageSize`, which only the two reply handlers
 * change. Once loaded, the list reloads page 1 and scrolls to the top when this forum gets a post
 * or one of its listed threads gets a reply. Observers and table actions capture the list weakly,
 * and request handlers hold it strongly until they run.
 */
#include "main/ListSegments.h"
#include "main/ListTable.h"
#include "main/TalkList.h"

#include "main/mainSubCell.h"
#include "platform/core/Console.h"
#include "platform/services/Analytics.h"
#include "platform/ui/Screen.h"
#include "shell/AppConstants.h"
#include "shell/HttpUrl.h"
#include "shell/ResponseEnvelope.h"
#include "shell/ZVUtils.h"
#include "shell/pages/ThreadPages.h"

namespace lists {

namespace {

// Key for the analytics page view and for the order-change event.
constexpr const char* kPageName = "talkList";
constexpr const char* kLoadFailed = "数据加载失败";
constexpr const char* kNoThreads = "没有帖子,快下拉刷新试试?";
// Values of the request's "type" parameter, one per segment index.
constexpr const char* kOrderNewest = "lastChangeTime";
constexpr const char* kOrderFeatured = "isJing";
constexpr const char* kOrderRecommended = "isDing";

using platform::Color;
using platform::Rect;


}  // namespace

void TalkList::viewDidLoad() {
  view()->setBackgroundColor(Color::rgba(0.937, 0.941, 0.949));
  initSegmentControl();
  initTableView();
  // Weak capture: the observer tokens are kept by the list, so a strong capture would keep it
  // alive forever.
  std::weak_ptr<TalkList> weak = self();
  postedObserver_ = platform::NotificationCenter::defaultCenter().addObserver(
      kTalkPostedNotification, [weak](const platform::Notification& n) {
        if (auto list = weak.lock()) list->talkPosted(n);
      });
  repliedObserver_ = observeTalkReplied([weak](int64_t thread) {
    if (auto list = weak.lock()) list->talkReplied(thread);
  });
  // The view loads at once only when isReloadView is already set; otherwise updateTableView starts
  // the first load.
  if (isReloadView) loadNewData();
}

void TalkList::talkPosted(const platform::Notification& notification) {
  // A notification without a "forumId" of this type is ignored.
  const int64_t* posted = notification.info<int64_t>("forumId");
  // A list not loaded yet shows the thread with its first load.
  if (!posted || !forumId || *posted != *forumId || !isReloadView) return;
  reloadForOwnPost();
}

void TalkList::talkReplied(int64_t threadId) {
  // Only a loaded list that has the thread among its rows reloads; replies to threads it does not
  // show change nothing.
  if (isReloadView && data && rowsHoldThread(*data, threadId)) reloadForOwnPost();
}

void announceTalkReplied(int64_t threadId) {
  // The id goes under "talkId", the key that observeTalkReplied reads back.
  platform::NotificationCenter::defaultCenter().post(kTalkRepliedNotification, {{"talkId", threadId}});
}

platform::ObserverToken observeTalkReplied(std::function<void(int64_t threadId)> replied) {
  return platform::NotificationCenter::defaultCenter().addObserver(
      kTalkRepliedNotification, [replied = std::move(replied)](const platform::Notification& n) {
        if (const int64_t* thread = n.info<int64_t>("talkId")) replied(*thread);
      });
}

void TalkList::reloadForOwnPost() {
  // This flag makes takeFirstPage scroll to the top once, so the new or replied thread comes into
  // view; a failed load clears it.
  showFirstRows_ = true;
  loadNewData();
}

void TalkList::viewWillAppear(bool) { platform::Analytics::shared().beginLogPageView(kPageName); }
void TalkList::viewWillDisappear(bool) { platform::Analytics::shared().endLogPageView(kPageName); }

void TalkList::initSegmentControl() {
  // The bar is full screen width and 40 points high; the table container below starts at 45.
  segmentedControl = makeListSegments(kindsArray, Rect(0, 0, platform::Screen::bounds().width(), 40));
  std::weak_ptr<TalkList> weak = self();
  segmentedControl->addTarget(platform::kValueChanged, [weak](platform::Control& sender) {
    if (auto list = weak.lock()) list->segmentSelected(static_cast<platform::SegmentedControl&>(sender));
  });
  view()->addSubview(segmentedControl);
}

void TalkList::initTableView() {
  Rect bounds = view()->bounds();
  // The container starts 5 points below the bar and is 205 points shorter than the view; the table
  // fills it.
  auto container = std::make_shared<platform::View>(Rect(0, 45, bounds.width(), bounds.height() - 205));
  container->setBackgroundColor(std::nullopt);
  // The list is both data source and delegate; makeListTable keeps them weakly, so the table does
  // not keep the list alive.
  tableView = makeListTable(Rect(0, 0, bounds.width(), bounds.height() - 205), self(), self(), Color::clear());
  container->addSubview(tableView);
  view()->addSubview(container);
  std::weak_ptr<TalkList> weak = self();
  addListRefresh(
      *tableView, [weak] { if (auto list = weak.lock()) list->loadNewData(); },
      [weak] { if (auto list = weak.lock()) list->loadMoreData(); });
}

platform::HttpParams TalkList::params(int64_t page) const {
  // With no forum this would send 0, but both load calls return before building params when
  // forumId is absent.
  return {{"page", std::to_string(page)}, {"forumId", std::to_string(forumId.value_or(0))}, {"type", type}};
}

void TalkList::loadNewData() {
  if (!forumId) return;  // no forum: no request can be built
  // The strong capture keeps the list until the reply comes. No stale handler is given, so a
  // superseded first page is dropped and does not end the header; the newer request ends it.
  auto keep = self();
  manager.firstPage(
      ListRequests::Method::Get, shell::talkListUrl(), params(1),
      [keep](const platform::JsonValue& reply) { keep->takeFirstPage(reply); },
      [keep](const platform::HttpError& error) {
        platform::consoleLog("Error: " + error.description);
        // A failure drops the pending scroll, so a later load does not jump to the top unasked.
        keep->showFirstRows_ = false;
        if (auto header = keep->tableView->refreshHeader()) header->endRefreshing();
        shell::ZVUtils::showNotification(kLoadFailed, 2);
      });
}

void TalkList::takeFirstPage(const platform::JsonValue& reply) {
  json = reply;
  shell::ResponseEnvelope envelope(reply);
  if (envelope.succeeded()) {
    auto dataObject = envelope.dataObject();
    // An "ok" reply without a "data" array leaves `data` empty, and the table then shows the empty
    // picture. A reply that is not "ok" keeps the old rows but still ends the header and marks the
    // list loaded.
    data = dataObject.array("data");
    currentPage = dataObject.integer("page");
    pageSize = dataObject.integer("pageSize");
  }
  if (auto header = tableView->refreshHeader()) header->endRefreshing();
  tableView->reloadData();
  if (showFirstRows_) {
    showFirstRows_ = false;
    // Scrolls to the very top, including the area above the content inset.
    tableView->setContentOffset({0, -tableView->contentInset().top});
  }
  isReloadView = true;
  // Clears any no-more-data state left by the previous list, so load-more can run again.
  if (auto footer = tableView->loadMoreFooter()) footer->resetNoMoreData();
}

void TalkList::loadMoreData() {
  auto footer = tableView->loadMoreFooter();
  // Rows about to be replaced give no next page to ask for.
  if (!forumId || manager.firstPagePending()) {
    if (footer) footer->endRefreshing();
    return;
  }
  auto keep = self();
  manager.nextPage(
      ListRequests::Method::Get, shell::talkListUrl(), params(currentPage + 1),
      [keep](const platform::JsonValue& reply) { keep->takeNextPage(reply); },
      [keep](const platform::HttpError&) {
        if (auto f = keep->tableView->loadMoreFooter()) f->endRefreshing();
      },
      [keep] {
        // The list was reset meanwhile: only the footer's load ends.
        if (auto f = keep->tableView->loadMoreFooter(); f && f->isRefreshing()) f->endRefreshing();
      });
}

void TalkList::takeNextPage(const platform::JsonValue& reply) {
  shell::ResponseEnvelope envelope(reply);
  std::optional<size_t> taken;
  if (envelope.succeeded()) {
    if (auto rows = envelope.dataObject().array("data")) {
      taken = rows->size();
      if (data) {
        data->insert(data->end(), rows->begin(), rows->end());
        // The page number advances only when rows were appended. If `data` was empty, the page
        // becomes the whole list and currentPage stays where it was.
        ++currentPage;
      } else {
        data = std::move(*rows);
      }
    }
  }
  tableView->reloadData();
  auto footer = tableView->loadMoreFooter();
  if (!footer) return;
  footer->endRefreshing();
  // For example, with pageSize 20, a page of 12 rows ends load-more with no more data, while a
  // page of 20 leaves it on. A reply without "data" only stops the refreshing.
  if (taken && static_cast<int64_t>(*taken) < pageSize) footer->endRefreshingWithNoMoreData();
}

void TalkList::updateTableView() {
  // Only a list that has never been loaded starts a load here; a loaded one keeps its rows.
  if (isReloadView) return;
  loadNewData();
}

void TalkList::segmentSelected(platform::SegmentedControl& sender) {
  int index = sender.selectedSegmentIndex();
  // Index 0 picks kOrderNewest, 1 picks kOrderFeatured, and any other index picks
  // kOrderRecommended.
  type = index == 0 ? kOrderNewest : index == 1 ? kOrderFeatured : kOrderRecommended;
  platform::Analytics::shared().event(kPageName, {{"type", type}});
  // The header's spinner shows the reload, and the reply or failure of loadNewData ends it.
  if (auto header = tableView->refreshHeader()) header->beginRefreshing();
  loadNewData();
}

int TalkList::numberOfRows(platform::TableView& table, int) {
  // Only a missing `data` shows the empty picture. An empty array takes the branch below: the
  // background is cleared and 0 rows are counted.
  if (!data) {
    shell::ZVUtils::showEmptyTableBackground(tableView, shell::emptyListImage(), kNoThreads);
    return 0;
  }
  table.setBackgroundView(nullptr);
  // The footer is shown once a full page is held. It is never hidden here; takeNextPage's
  // no-more-data state controls that.
  if (static_cast<int64_t>(data->size()) >= pageSize)
    if (auto footer = table.loadMoreFooter()) footer->setHidden(false);
  return static_cast<int>(data->size());
}

std::shared_ptr<platform::TableViewCell> TalkList::cellForRow(platform::TableView& table, platform::IndexPath path) {
  // The nib is registered lazily on the first cell request, once per list.
  if (!nibsRegistered) {
    table.registerNib(mainSubCell::kNibName, mainSubCell::kNibName);
    nibsRegistered = true;
  }
  auto cell = std::dynamic_pointer_cast<mainSubCell>(table.dequeueReusableCell(mainSubCell::kNibName));
  // When nothing of this type is dequeued, a fresh cell is made instead.
  if (!cell) cell = std::make_shared<mainSubCell>();
  // A row outside `data` gets the cell back unfilled instead of being indexed.
  if (data && path.row >= 0 && static_cast<size_t>(path.row) < data->size())
    cell->update((*data)[static_cast<size_t>(path.row)]);
  return cell;
}

std::string TalkList::identityForRow(platform::TableView&, platform::IndexPath path) {
  const bool inRange = data && path.row >= 0 && static_cast<size_t>(path.row) < data->size();
  return rowIdentity("thread", inRange ? &(*data)[static_cast<size_t>(path.row)] : nullptr);
}

double TalkList::heightForRow(platform::TableView&, platform::IndexPath) { return mainSubCell::kRowHeight; }

void TalkList::didSelectRow(platform::TableView& table, platform::IndexPath path) {
  // The row is deselected before the bounds check, so tapping a row no longer in `data` still
  // clears the highlight.
  table.deselectRow(path, true);
  if (!data || path.row < 0 || static_cast<size_t>(path.row) >= data->size()) return;
  const auto& row = (*data)[static_cast<size_t>(path.row)];
  // The detail page gets the thread's "id" as decimal text, along with its "talkTitle".
  shell::TalkDetail::showTalkDetailPage(navigationController(), std::to_string(row.integer("id")),
                                        row.text("talkTitle"));
}

}  // namespace lists
