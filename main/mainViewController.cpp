/*
 * Runs the home tab: a list table under the home header, with a live section (0) and a thread
 * section (1) loaded by the "indexRec" request. viewDidLoad sets up the table and header and, on
 * first load, shows a progress HUD and fetches. Pull-to-refresh, or a reply to a shown thread,
 * fetches again. setJson stores the reply's "talk" and "live" arrays. It hands the "user" record
 * to the header only if the session is unchanged since the request went out. The data source reads
 * liveData for section 0 and datasource otherwise. It shows an empty background whenever
 * datasource is empty, even if live rows exist.
 */
#include "main/mainViewController.h"

#include "main/ListTable.h"
#include "main/TalkList.h"
#include "main/mainTableViewCell.h"
#include "platform/core/Console.h"
#include "platform/services/Analytics.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Storyboard.h"
#include "shell/AppConstants.h"
#include "shell/ResponseEnvelope.h"
#include "shell/ZVUtils.h"
#include "shell/pages/TabRoots.h"
#include "shell/pages/ThreadPages.h"

namespace lists {

namespace {

// Page name for the analytics page-view calls in viewWillAppear and viewWillDisappear.
constexpr const char* kPageName = "mainView";
constexpr const char* kNoThreads = "没有帖子,快下拉刷新试试?";
constexpr const char* kLoadProblem = "哇哦~,加载数据出问题了";
constexpr const char* kSearchTitle = "搜索";

using platform::Color;
using platform::Rect;

}  // namespace

std::shared_ptr<platform::NavigationController> mainViewController::initializationMain() {
  // The navigation root the shell builds for the home tab.
  return shell::makeTabRoot(shell::kHomeTab);
}

void mainViewController::viewDidLoad() {
  setTitle("首页");
  std::weak_ptr<mainViewController> weak = self();
  navigationItem().setRightBarButtonItem(
      platform::BarButtonItem::withTitle(kSearchTitle, platform::BarButtonItem::Style::Plain, [weak] {
        if (auto page = weak.lock()) page->rightBarButtonItemClicked();
      }));
  if (auto nav = navigationController()) nav->navigationBar()->titleTextAttributes.foregroundColor = Color::white();
  setupTableView();
  // Stores this tab's navigation controller in a shell global.
  shell::pushNavigationController = navigationController();
  // The observer token is kept in repliedObserver_, and the closure holds the page weakly.
  repliedObserver_ = observeTalkReplied([weak](int64_t thread) {
    if (auto page = weak.lock()) page->talkReplied(thread);
  });
  // isFirstLoad is cleared only by a successful reply, so after a failed first load it stays true.
  if (isFirstLoad) loadDataWithoutPullRefresh();
}

void mainViewController::talkReplied(int64_t threadId) {
  // Not loaded yet, the first load brings the count.
  if (isFirstLoad) return;
  // Refetches the whole first page only when the replied thread is in either section; a reply to
  // any other thread sends no request.
  if (rowsHoldThread(datasource, threadId) || rowsHoldThread(liveData, threadId)) loadNewData();
}

void mainViewController::viewWillAppear(bool) {
  platform::Analytics::shared().beginLogPageView(kPageName);
  if (auto nav = navigationController()) nav->navigationBar()->setOverlayColor(Color::hex(shell::themeColorHex));
}

void mainViewController::viewWillDisappear(bool) { platform::Analytics::shared().endLogPageView(kPageName); }

void mainViewController::setupTableView() {
  // Below the bars: this platform does not move a list's content out from
  // under the navigation and tab bars by itself, so the table starts under
  // the navigation bar on every system version.
  Rect f = view()->frame();
  // The table starts at y 64 and is 108 points shorter than the view; on a 568-point view it is
  // 460 tall and ends 44 points above the bottom.
  tableView = makeListTable(Rect(0, 64, f.width(), f.height() - 108), self(), self(), Color::clear());

  // The header comes from the storyboard scene when that can be made, else it is a bare instance.
  // Either way it becomes homeHeaderController, the listener the login page is given.
  head = platform::Storyboard::instantiateAs<mainHeaderViewController>(mainHeaderViewController::kStoryboard,
                                                                        mainHeaderViewController::kScene);
  if (!head) head = std::make_shared<mainHeaderViewController>();
  shell::homeHeaderController = head;
  head->view()->setFrame(Rect(0, 0, view()->bounds().width(), mainHeaderViewController::kHeight));
  head->setNavi(navigationController());
  tableView->setTableHeaderView(head->view());
  // Stays hidden until showsNoRows finds thread rows.
  head->view()->setHidden(true);
  view()->addSubview(tableView);
  std::weak_ptr<mainViewController> weak = self();
  addListRefresh(*tableView, [weak] { if (auto page = weak.lock()) page->loadNewData(); });
}

void mainViewController::loadDataWithoutPullRefresh() {
  // The HUD is shown only for the load without pull-to-refresh; both the success and failure paths
  // hide it through hideAll.
  hud = platform::ProgressHud::show(view(), true);
  hud->labelText = shell::loadingText;
  loadNewData();
}

void mainViewController::loadNewData() {
  // keep holds the page strongly until the request finishes, so both callbacks can use it even
  // after the page leaves the screen.
  auto keep = self();
  manager.firstPage(
      ListRequests::Method::Get, shell::apiBaseUrl(), {{"act", "indexRec"}, {"id", shell::appUserId}},
      [keep, asSent = shell::sessionUser()](const platform::JsonValue& reply) {
        keep->setJson(reply, asSent);
        keep->isFirstLoad = false;
        if (auto header = keep->tableView->refreshHeader()) header->endRefreshing();
        platform::ProgressHud::hideAll(keep->view(), true);
      },
      [keep](const platform::HttpError& error) {
        platform::consoleLog("Error: " + error.description);
        if (auto header = keep->tableView->refreshHeader()) header->endRefreshing();
        platform::ProgressHud::hideAll(keep->view(), true);
        // On failure the table gets the load-problem background and reachability monitoring
        // starts; the rows and isFirstLoad stay as they were.
        shell::ZVUtils::startReachabilityMonitor();
        shell::ZVUtils::showLoadFailedBackground(keep->tableView, kLoadProblem);
      });
}

void mainViewController::setJson(const platform::JsonValue& reply, const shell::SessionUser& asSent) {
  // json keeps the raw reply even when the envelope reports failure; the rows change only on
  // success.
  json = reply;
  shell::ResponseEnvelope envelope(reply);
  if (!envelope.succeeded()) return;
  auto dataObject = envelope.dataObject();
  // Each array replaces its rows only when it is present, so a reply without "live" keeps the old
  // live rows.
  if (auto talk = dataObject.array("talk")) {
    datasource = std::move(*talk);
    tableView->reloadData();
  }
  if (auto live = dataObject.array("live")) {
    liveData = std::move(*live);
    tableView->reloadData();
  }
  // The record speaks of the user as the session was when the request went
  // out: after a logout, another login or an edit meanwhile it is stale,
  // and neither the session nor the header takes it.
  if (shell::sessionUser() != asSent) return;
  const platform::JsonValue user = dataObject["user"];
  // His own record, changed elsewhere (another device of his), is the
  // session's and the saved login's before the header shows it.
  shell::ZVUtils::saveUserRecord(user);
  // head is null only before setupTableView has run; after that it is either the storyboard header
  // or the fallback.
  if (head) head->setUserData(user, dataObject["chat"]);
}

void mainViewController::rightBarButtonItemClicked() { shell::ZVUtils::presentSearchPage(navigationController()); }

// Called from both numberOfSections and numberOfRows, it also hides or shows the table header.
// With no thread rows both sections disappear, live rows included.
bool mainViewController::showsNoRows() {
  if (datasource.empty()) {
    if (auto header = tableView->tableHeaderView()) header->setHidden(true);
    shell::ZVUtils::showEmptyTableBackground(tableView, shell::emptyListImage(), kNoThreads);
    return true;
  }
  if (auto header = tableView->tableHeaderView()) header->setHidden(false);
  return false;
}

int mainViewController::numberOfSections(platform::TableView&) { return showsNoRows() ? 0 : 2; }

int mainViewController::numberOfRows(platform::TableView& table, int section) {
  if (showsNoRows()) return 0;
  // Clears the empty or failure background once there are rows.
  table.setBackgroundView(nullptr);
  return static_cast<int>(section == 0 ? liveData.size() : datasource.size());
}

// Section 0 reads liveData and any other section reads datasource; an index out of range gives
// nullptr, which callers skip.
const platform::JsonValue* mainViewController::rowAt(platform::IndexPath path) const {
  const auto& rows = path.section == 0 ? liveData : datasource;
  if (path.row < 0 || static_cast<size_t>(path.row) >= rows.size()) return nullptr;
  return &rows[static_cast<size_t>(path.row)];
}

std::shared_ptr<platform::TableViewCell> mainViewController::cellForRow(platform::TableView& table,
                                                                        platform::IndexPath path) {
  auto cell = mainTableViewCell::dequeue(table);
  // A null row leaves the dequeued cell unfilled.
  if (auto row = rowAt(path)) cell->update(*row, path.section);
  return cell;
}

std::string mainViewController::identityForRow(platform::TableView&, platform::IndexPath path) {
  // The prefix keeps a live row and a thread row with the same id apart.
  return lists::rowIdentity(path.section == 0 ? "live thread" : "thread", rowAt(path));
}

double mainViewController::heightForRow(platform::TableView&, platform::IndexPath) {
  return mainTableViewCell::kRowHeight;
}

// Builds a new section header on every call. The title image is centred: a 120-point image on a
// 320-point width sits at x 100, and a missing image gives a 0 x 0 frame.
std::shared_ptr<platform::View> mainViewController::viewForHeader(platform::TableView&, int section) {
  const double width = view()->bounds().width();
  auto header = std::make_shared<platform::View>(Rect(0, 0, width, kSectionHeaderHeight));
  auto background = std::make_shared<platform::ImageView>(platform::Image::named("section_bg"));
  background->setFrame(Rect(0, 0, width, kSectionHeaderHeight));
  header->addSubview(background);
  auto title = std::make_shared<platform::ImageView>(platform::Image::named(section == 0 ? "live_section" : "hot_section"));
  platform::Size size = title->image() ? title->image()->size() : platform::Size{0, 0};
  title->setFrame(Rect((width - size.width) * 0.5, 0, size.width, size.height));
  header->addSubview(title);
  return header;
}

void mainViewController::didSelectRow(platform::TableView& table, platform::IndexPath path) {
  table.deselectRow(path, true);
  // Opens the thread by its "id" and title text; a stale index path opens nothing.
  if (auto row = rowAt(path))
    shell::TalkDetail::showTalkDetailPage(navigationController(), row->text("id"), row->text("talkTitle"));
}

}  // namespace lists
