/*
 * Runs the search page. viewDidLoad keeps the navigation controller, then builds the table, the
 * kind switch and the bar items, and subscribes to reply notifications. Typing only stores the
 * key. The keyboard's search key, or a switch while a key is typed, goes through onSearch, which
 * shows an overlay and calls search(). search() sends through ListRequests and applies only
 * replies still of the kind shown; setJson and setDatasource replace the rows and reload the
 * table, whose callbacks choose the cell class by searchType. The bar items hide when a row is
 * opened and come back in viewDidAppear.
 */
#include "mine/SearchViewController.h"

#include "main/ListSegments.h"
#include "main/ListTable.h"
#include "main/TalkList.h"
#include "main/mainSubCell.h"
#include "mine/SearchUserCell.h"
#include "platform/core/Console.h"
#include "platform/core/NotificationCenter.h"
#include "platform/services/Analytics.h"
#include "platform/ui/Label.h"
#include "shell/AppConstants.h"
#include "shell/ResponseEnvelope.h"
#include "shell/ZVUtils.h"
#include "shell/pages/ThreadPages.h"

namespace mine {

namespace {

constexpr const char* kPageName = "searchView";
constexpr const char* kEvent = "SearchView";
constexpr const char* kPlaceholder = "搜索帖子或砖友";
constexpr const char* kCancel = "取消";
constexpr const char* kNoKey = "小砖可以帮你找到你想看的帖子和砖友哦";
constexpr const char* kNothingFound = "没有找到你想要的信息,换个条件试试?";
constexpr const char* kSearchFailed = "获取数据出错";
constexpr const char* kThreads = "talk";
constexpr const char* kUsers = "people";
// The bars (status and navigation) and the switch under them.
constexpr double kBarsHeight = 64;
constexpr double kSwitchHeight = 35;

using platform::Rect;

}  // namespace

void SearchViewController::viewDidLoad() {
  platform::ViewController::viewDidLoad();
  // nav must be set before initSearchBar, which adds nothing without it.
  nav = navigationController();
  setupTableView();
  initSegmentedControl();
  initSearchBar();
  std::weak_ptr<SearchViewController> weak = self();
  // The page is captured weakly, so the subscription does not keep it alive.
  repliedObserver_ = lists::observeTalkReplied([weak](int64_t thread) {
    if (auto page = weak.lock()) page->talkReplied(thread);
  });
}

void SearchViewController::setupTableView() {
  const Rect b = view()->bounds();
  // On systems from 8 on the table is the page's first view under a
  // translucent bar and gets the bars' height as its top inset: its rows
  // start below the switch either way.
  const bool insetByBars = shell::isIOS8OrLater();
  // With the inset, the table starts at y 35 and its 64-point inset puts the first row at 99;
  // without it, the frame itself starts at 99 (64+35).
  const double top = insetByBars ? kSwitchHeight : kBarsHeight + kSwitchHeight;
  tableView = lists::makeListTable(Rect(0, top, b.width(), b.height() - top),
                                   selfAs<platform::TableViewDataSource>(), selfAs<platform::TableViewDelegate>(),
                                   platform::Color::white());
  if (insetByBars) {
    tableView->setContentInset({kBarsHeight, 0, 0, 0});
    // Offset -64 makes the first draw show the top row below the bars, not under them.
    tableView->setContentOffset({0, -kBarsHeight});
  }
  view()->addSubview(tableView);
}

void SearchViewController::initSegmentedControl() {
  segmentedControl =
      lists::makeListSegments({"帖子", "砖友"}, Rect(0, kBarsHeight, view()->frame().width(), kSwitchHeight));
  std::weak_ptr<SearchViewController> weak = self();
  segmentedControl->addTarget(platform::kValueChanged, [weak](platform::Control& sender) {
    if (auto page = weak.lock()) page->segmentSelected(static_cast<platform::SegmentedControl&>(sender));
  });
  view()->addSubview(segmentedControl);
}

void SearchViewController::initSearchBar() {
  auto navigation = nav.lock();
  // With no navigation controller there is no search field, so no search can start.
  if (!navigation) return;
  const double width = view()->frame().width();
  // On a 320-wide view the field spans x 5 to 260, and "取消" starts where the field ends and spans
  // 260 to 315.
  searchBar = platform::SearchBar::make(Rect(5, 5, width - 65, 35));
  searchBar->setDelegate(selfAs<platform::SearchBarDelegate>());
  searchBar->setPlaceholder(kPlaceholder);
  navigation->navigationBar()->addSubview(searchBar);
  cancelButton = platform::Button::make(platform::ButtonType::Custom,
                                        Rect(searchBar->frame().width() + 5, 5, 55, 35));
  cancelButton->setTitle(kCancel);
  std::weak_ptr<SearchViewController> weak = self();
  cancelButton->addAction(platform::kTouchUpInside, [weak] {
    if (auto page = weak.lock()) page->CancelBtnOnClick();
  });
  navigation->navigationBar()->addSubview(cancelButton);
}

void SearchViewController::setBarItemsHidden(bool hidden) {
  if (searchBar) searchBar->setHidden(hidden);
  if (cancelButton) cancelButton->setHidden(hidden);
}

void SearchViewController::CancelBtnOnClick() {
  if (auto navigation = nav.lock()) navigation->dismissViewController(true);
}

// Typing only stores the key; nothing is sent until the search key is pressed.
void SearchViewController::searchBarTextDidChange(platform::SearchBar&, const std::string& text) { searchKey = text; }

void SearchViewController::searchBarSearchButtonClicked(platform::SearchBar& bar) {
  onSearch();
  bar.resignFirstResponder();
}

void SearchViewController::segmentSelected(platform::SegmentedControl& sender) {
  const int index = sender.selectedSegmentIndex();
  platform::consoleLog("segment selected:" + std::to_string(index));
  const char* kind = index == 0 ? kThreads : kUsers;
  platform::Analytics::shared().event(kEvent, {{"Type", kind}});
  // The kind is set before clearing and searching, so the new request carries it, and wanted()
  // drops a pending reply of the old kind.
  searchType = kind;
  // Rows of the other kind would be drawn, and opened, as this kind.
  setDatasource({});
  // With an empty key the rows are only cleared, and numberOfRows then shows kNoKey.
  if (!searchKey.empty()) onSearch();
}

void SearchViewController::onSearch() {
  platform::Analytics::shared().event(kEvent, {{"Type", "onSearch"}});
  auto overlay = platform::ProgressHud::show(view(), true);
  overlay->labelText = shell::searchingText;
  // hud keeps the latest overlay; each earlier overlay is hidden by its own request's callbacks.
  hud = overlay;
  search(searchKey, overlay);
}

void SearchViewController::search(const std::string& key, const std::shared_ptr<platform::ProgressHud>& overlay) {
  // The key is recorded at sending time, so talkReplied repeats what was sent, not what the field
  // holds now.
  searchedKey_ = key;
  std::weak_ptr<SearchViewController> weak = self();
  const std::string kind = searchType;
  // Whether the outcome is still wanted: a later search makes it stale
  // (ListRequests), and so does a switch to the other kind.
  auto wanted = [weak, kind] {
    auto page = weak.lock();
    // The result is the page only while it is alive and still on the kind sent; otherwise it is
    // null, and callbacks leave the rows alone.
    return page && page->searchType == kind ? page : nullptr;
  };
  // The overlay is captured by value; a quiet repeat passes null, and hide then does nothing.
  auto hide = [overlay] {
    if (overlay) overlay->hide(true);
  };
  manager.firstPage(
      lists::ListRequests::Method::Post, shell::apiBaseUrl(), {{"act", "search"}, {"type", searchType}, {"key", key}},
      [wanted, hide](const platform::JsonValue& reply) {
        if (auto page = wanted()) page->setJson(reply);
        // hide runs after the rows reload, and it also runs when the page is gone or the kind has
        // changed.
        hide();
      },
      [wanted, hide](const platform::HttpError& error) {
        platform::consoleLog("Error: " + error.description);
        hide();
        if (auto page = wanted()) {
          page->setDatasource({});
          // The failure empties the rows first, so the table's background shows kSearchFailed.
          shell::ZVUtils::showLoadFailedBackground(page->tableView, kSearchFailed);
        }
      },
      hide);
}

void SearchViewController::talkReplied(int64_t threadId) {
  // The threads found show reply counts: the same search again, quietly.
  if (searchType != kThreads || !searchedKey_) return;
  if (lists::rowsHoldThread(datasource, threadId)) search(*searchedKey_, nullptr);
}

void SearchViewController::setJson(const platform::JsonValue& reply) {
  // json keeps the raw reply even when its state is not a success.
  json = reply;
  shell::ResponseEnvelope envelope(reply);
  if (!envelope.succeeded()) {
    setDatasource({});
    return;
  }
  // A successful reply without a "data" array leaves the previous rows as they are.
  if (auto rows = envelope.dataObject().array("data")) setDatasource(std::move(*rows));
}

void SearchViewController::setDatasource(std::vector<platform::JsonValue> rows) {
  datasource = std::move(rows);
  tableView->reloadData();
}

int SearchViewController::numberOfRows(platform::TableView&, int) {
  // The words follow the field's current text, not the key last sent, so editing the field can
  // change them at the next reload.
  const std::string empty = searchKey.empty() ? kNoKey : kNothingFound;
  const int rows = lists::rowCountShowingEmpty(tableView, datasource.size(), empty);
  if (rows == 0) showEmptyWords(empty);
  return rows;
}

void SearchViewController::showEmptyWords(const std::string& text) {
  // Under the empty list's picture, the page's own words: what to search
  // for, or that nothing was found.
  auto background = tableView->backgroundView();
  // With no background view, or one without subviews, there is nothing to place the words under.
  if (!background || background->subviews().empty()) return;
  constexpr double kGap = 8, kHeight = 20;
  // The last subview is taken as the picture: if its bottom is at 200, the words span y 208 to 228
  // across the full width.
  const Rect picture = background->subviews().back()->frame();
  auto words = std::make_shared<platform::Label>(
      Rect(0, picture.maxY() + kGap, background->frame().width(), kHeight));
  words->setText(text);
  words->setFont(platform::Font::system(14));
  words->setTextColor(platform::Color::gray());
  words->setTextAlignment(platform::TextAlignment::Center);
  background->addSubview(words);
}

double SearchViewController::heightForRow(platform::TableView&, platform::IndexPath) {
  // Both kinds of result take mainSubCell's row height.
  return lists::mainSubCell::kRowHeight;
}

std::shared_ptr<platform::TableViewCell> SearchViewController::cellForRow(platform::TableView& table,
                                                                          platform::IndexPath path) {
  // A row outside datasource gets an unfilled cell instead of an out-of-range read.
  const bool inRange = path.row >= 0 && static_cast<size_t>(path.row) < datasource.size();
  if (searchType == kThreads) {
    auto cell = lists::mainSubCell::dequeue(table);
    if (inRange) cell->update(datasource[static_cast<size_t>(path.row)]);
    return cell;
  }
  auto cell = SearchUserCell::dequeue(table);
  platform::consoleLog("index:" + std::to_string(path.row) + ", count:" + std::to_string(datasource.size()));
  if (inRange) cell->update(datasource[static_cast<size_t>(path.row)]);
  return cell;
}

std::string SearchViewController::identityForRow(platform::TableView&, platform::IndexPath path) {
  const bool inRange = path.row >= 0 && static_cast<size_t>(path.row) < datasource.size();
  // The kind prefix keeps a thread and a user with the same id from sharing an identity; a row
  // outside datasource passes null.
  return lists::rowIdentity(searchType == kThreads ? "thread" : "user",
                            inRange ? &datasource[static_cast<size_t>(path.row)] : nullptr);
}

std::optional<platform::IndexPath> SearchViewController::willSelectRow(platform::TableView&, platform::IndexPath path) {
  // The keyboard closes before the tap goes through, and returning the path keeps the selection.
  if (searchBar) searchBar->resignFirstResponder();
  return path;
}

void SearchViewController::didSelectRow(platform::TableView& table, platform::IndexPath path) {
  table.deselectRow(path, true);
  // The bar's search field and "取消" belong to the search itself: a result
  // pushed on this stack (and a chat opened from it) shows its own bar, where
  // "取消" would throw the whole stack away.
  setBarItemsHidden(true);
  // The bar items are already hidden here, even for an out-of-range tap; viewDidAppear shows them
  // again.
  if (path.row < 0 || static_cast<size_t>(path.row) >= datasource.size()) return;
  // The row is copied, so the page opened does not depend on datasource, which a later reply may
  // replace.
  const platform::JsonValue row = datasource[static_cast<size_t>(path.row)];
  if (searchType == kThreads)
    shell::TalkDetail::showTalkDetailPage(nav.lock(), row.text("id"), row.text("talkTitle"));
  else
    shell::ZVUtils::pushOtherUserPage(nav.lock(), row.integer("id"), true, row.text("nike"));
}

void SearchViewController::viewWillAppear(bool animated) {
  platform::ViewController::viewWillAppear(animated);
  platform::Analytics::shared().beginLogPageView(kPageName);
}

void SearchViewController::viewDidAppear(bool animated) {
  platform::ViewController::viewDidAppear(animated);
  // This pairs with the hiding in didSelectRow: the bar items return each time the page is back on
  // top.
  setBarItemsHidden(false);
  if (auto navigation = nav.lock())
    navigation->navigationBar()->setOverlayColor(platform::Color::hex(shell::themeColorHex));
}

void SearchViewController::viewWillDisappear(bool animated) {
  platform::ViewController::viewWillDisappear(animated);
  // Ends the page-view timing that viewWillAppear began.
  platform::Analytics::shared().endLogPageView(kPageName);
}

void SearchViewController::viewDidDisappear(bool animated) {
  platform::ViewController::viewDidDisappear(animated);
  // The keyboard is dismissed once the page is off screen.
  if (searchBar) searchBar->resignFirstResponder();
}

}  // namespace mine
