/*
 * Ties a table to a lists::PagedLoader and to a Host that decides what to ask for and how rows
 * look. The constructor builds the loader's request, which asks the host for its parameters only
 * when a page is sent. install must then run once, with the list already owned by a shared_ptr: it
 * creates the table, attaches the loader, and hooks the reply, failure and talk-replied callbacks.
 * The table callbacks read rows from the loader and ask the host for the list kind on every call.
 * The free functions below set the navigation bar and tab bar from the page's scroll offset.
 */
#include "mine/UserPageList.h"

#include "main/ListTable.h"
#include "main/TalkList.h"
#include "main/mainSubCell.h"
#include "mine/messageCell.h"
#include "platform/core/Console.h"
#include "platform/core/NotificationCenter.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/TabBarController.h"
#include "shell/AppConstants.h"
#include "shell/ZVUtils.h"

namespace mine {

namespace {

constexpr const char* kLoadFailed = "数据加载失败";
// The table is pulled up by this height so the header runs under the bars; it is also the span
// over which the bar fades in.
constexpr double kBarsHeight = 64;
constexpr double kBarChangePoint = 50;
constexpr double kBarFadeTime = 0.5;

using platform::Color;
using platform::Rect;

// Components are fractions of 1. The green stays the same and only its alpha varies.
Color barGreen(double alpha) { return Color::rgba(0.247, 0.812, 0.333, alpha); }

}  // namespace

UserPageList::UserPageList(std::weak_ptr<Host> host, std::string emptyText, bool logsPaging)
    : host_(std::move(host)), emptyText_(std::move(emptyText)) {
  lists::PagedLoader::Request request;
  // The host is captured weakly. When the host is gone, the request goes out with no parameters.
  request.params = [host = host_](int64_t page) {
    auto h = host.lock();
    return h ? h->centerParams(page) : platform::HttpParams{};
  };
  request.read = &shell::PagedList::fromUserPage;
  request.logsPaging = logsPaging;
  loader_ = std::make_shared<lists::PagedLoader>(std::move(request));
}

void UserPageList::install(const std::shared_ptr<platform::View>& pageView, double tableHeight,
                           const std::shared_ptr<platform::View>& header) {
  // shared_from_this throws std::bad_weak_ptr unless a shared_ptr already owns this list.
  auto self = shared_from_this();
  tableView = lists::makeListTable(Rect(0, -kBarsHeight, pageView->frame().width(), tableHeight),
                                   std::static_pointer_cast<platform::TableViewDataSource>(self),
                                   std::static_pointer_cast<platform::TableViewDelegate>(self), Color::white());
  tableView->setTableHeaderView(header);
  pageView->addSubview(tableView);
  loader_->attach(tableView);
  // loader_ is owned by the list and holds these callbacks. Capturing the list weakly keeps the
  // two from owning each other in a cycle.
  std::weak_ptr<UserPageList> weak = self;
  loader_->replied = [weak](const platform::JsonValue& reply) {
    if (auto list = weak.lock()) list->replyTaken(reply);
  };
  loader_->failed = [weak](const platform::HttpError& error, bool firstPage) {
    // The log line and the banner appear even when the list is gone; only the failure picture
    // needs the list.
    platform::consoleLog("Error: " + error.description);
    shell::ZVUtils::showNotification(kLoadFailed, 2);
    auto list = weak.lock();
    if (list && firstPage && list->datasource().empty())
      list->background_.showFailure(list->tableView, kLoadFailed);
  };
  // The observation is kept in repliedObserver_, so it lasts as long as the list holds that token.
  repliedObserver_ = lists::observeTalkReplied([weak](int64_t thread) {
    if (auto list = weak.lock()) list->talkReplied(thread);
  });
}

void UserPageList::talkReplied(int64_t threadId) {
  auto host = host_.lock();
  // Only the works' rows show reply counts; a list not loaded yet brings
  // the count with its first page.
  if (!host || host->listKind() != "work" || isFirstLoad()) return;
  // A thread that none of the loaded rows shows triggers no reload.
  if (lists::rowsHoldThread(datasource(), threadId)) loadNewData();
}

void UserPageList::loadWithOverlay(const std::shared_ptr<platform::View>& over) {
  loader_->hideFooter();
  hud = platform::ProgressHud::show(over, true);
  hud->labelText = shell::loadingText;
  // The overlay is handed to the loader, which ends it when this request is answered.
  loader_->loadFirstPage(hud);
}

void UserPageList::switchList(const std::shared_ptr<platform::View>& over) {
  // The failure picture and the rows go before the new load starts, so the new list's overlay
  // never covers the old list's rows or its failure.
  background_.clearFailure();
  loader_->clearRows();
  loadWithOverlay(over);
}

void UserPageList::loadNewData() { loader_->loadFirstPage(); }

void UserPageList::loadMoreData() { loader_->loadNextPage(); }

void UserPageList::replyTaken(const platform::JsonValue& reply) {
  shell::ResponseEnvelope envelope(reply);
  if (envelope.succeeded()) {
    // The user record changes only on success. Once set, hasUser_ stays true, even after later
    // failed replies.
    user_ = envelope.dataObject()["user"];
    hasUser_ = true;
  }
  // The host refills its header before the table reloads with the new rows.
  if (auto host = host_.lock()) host->listReplyHandled();
  background_.clearFailure();
  tableView->reloadData();
}

int UserPageList::numberOfRows(platform::TableView&, int) {
  // The count goes through background_, which shows the empty-list picture with emptyText_ when
  // there are no rows.
  return background_.rowCount(tableView, datasource().size(), emptyText_);
}

double UserPageList::heightForRow(platform::TableView&, platform::IndexPath) {
  auto host = host_.lock();
  // Any kind other than "work", or a host that is gone, gives the messageCell height, which
  // matches the cell cellForRow returns in those cases.
  return host && host->listKind() == "work" ? lists::mainSubCell::kRowHeight : messageCell::kRowHeight;
}

std::shared_ptr<platform::TableViewCell> UserPageList::cellForRow(platform::TableView& table,
                                                                  platform::IndexPath path) {
  auto host = host_.lock();
  // The loader returns a pointer, null when it has no row at that index; the cell is then returned
  // without an update.
  const platform::JsonValue* row = loader_->row(path.row);
  if (host && host->listKind() == "work") {
    auto cell = lists::mainSubCell::dequeue(table);
    if (row) cell->update(*row);
    return cell;
  }
  auto cell = messageCell::dequeue(table);
  // A message cell is updated only while the host exists, because its two kinds come from the
  // host.
  if (row && host) cell->update(*row, host->listKind(), host->messageKind());
  return cell;
}

std::string UserPageList::identityForRow(platform::TableView&, platform::IndexPath path) {
  auto host = host_.lock();
  if (!host || host->listKind() != "work") return {};
  return lists::rowIdentity("thread", loader_->row(path.row));
}

void UserPageList::didSelectRow(platform::TableView& table, platform::IndexPath path) {
  table.deselectRow(path, true);
  const platform::JsonValue* row = loader_->row(path.row);
  if (!row) return;
  // The copy lets the host get the row even if its handler replaces the rows that `row` points
  // into.
  const platform::JsonValue selected = *row;  // the handler may change the rows
  if (auto host = host_.lock()) host->rowSelected(selected);
}

void UserPageList::scrollViewDidScroll(platform::ScrollView& scrollView) {
  if (auto host = host_.lock()) host->listScrolled(scrollView.contentOffset().y);
}

// --- bars ---

void fadeNavigationBar(platform::ViewController& page, double offsetY, const std::string& title) {
  auto nav = page.navigationController();
  auto& item = page.navigationItem();
  if (offsetY > kBarChangePoint) {
    item.title = title;
    item.titleView.reset();
    // At offset 82, alpha is 1 - (50 + 64 - 82) / 64 = 0.5. Just above 50 it is near 0, and at 114
    // it reaches 1.
    const double alpha = 1 - (kBarChangePoint + kBarsHeight - offsetY) / kBarsHeight;
    if (nav) nav->navigationBar()->setOverlayColor(barGreen(alpha));
  } else {
    item.title.clear();
    // The empty label is created once and kept, so scrolling does not build a new title view each
    // time.
    if (!item.titleView) item.titleView = std::make_shared<platform::Label>();
    if (nav) nav->navigationBar()->setOverlayColor(barGreen(0));
  }
}

void nameUserPage(platform::ViewController& page, const UserPageList& list,
                  const std::string& unloaded) {
  // user() is read only after a loaded user exists. An empty nickname also falls back to
  // `unloaded`.
  const std::string loaded = list.hasUser() ? list.user().text("nike") : "";
  auto& item = page.navigationItem();
  // setTitle can change the navigation item's title. Saving it first and restoring it afterwards
  // keeps the bar title that fadeNavigationBar set.
  const std::string barTitle = item.title;
  page.setTitle(loaded.empty() ? unloaded : loaded);
  item.title = barTitle;
}

void restoreNavigationBar(platform::ViewController& page) {
  if (auto nav = page.navigationController())
    nav->navigationBar()->setOverlayColor(Color::hex(shell::themeColorHex));
}

void clearNavigationBarNearTop(platform::ViewController& page, std::optional<double> offsetY) {
  // No offset counts as near the top. An offset of 64 clears the bar; 65 returns here.
  if (offsetY && *offsetY > kBarsHeight) return;
  auto nav = page.navigationController();
  if (!nav) return;
  auto bar = nav->navigationBar();
  // The bar is captured by value, so the animation still holds it when it runs.
  platform::View::animate(kBarFadeTime, [bar] { bar->setOverlayColor(Color::hex(shell::themeColorHex, 0)); });
}

void setTabBarHidden(platform::ViewController& page, bool hidden) {
  if (auto tabs = page.tabBarController()) tabs->tabBar()->setHidden(hidden);
}

}  // namespace mine
