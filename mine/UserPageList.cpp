#include "mine/UserPageList.h"

#include "main/mainSubCell.h"
#include "mine/messageCell.h"
#include "platform/core/Console.h"
#include "platform/ui/CellLoading.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/TabBarController.h"
#include "shell/AppConstants.h"
#include "shell/ZVUtils.h"

namespace mine {

namespace {

constexpr const char* kLoadFailed = "数据加载失败";
constexpr double kBarsHeight = 64;
constexpr double kBarChangePoint = 50;
constexpr double kBarFadeTime = 0.5;

using platform::Color;
using platform::Rect;

Color barGreen(double alpha) { return Color::rgba(0.247, 0.812, 0.333, alpha); }

}  // namespace

UserPageList::UserPageList(std::weak_ptr<Host> host, std::string emptyText, bool logsPaging)
    : host_(std::move(host)), emptyText_(std::move(emptyText)), logsPaging_(logsPaging) {}

void UserPageList::install(const std::shared_ptr<platform::View>& pageView, double tableHeight,
                           const std::shared_ptr<platform::View>& header) {
  tableView = std::make_shared<platform::TableView>(
      Rect(0, -kBarsHeight, pageView->frame().width(), tableHeight), platform::TableViewStyle::Plain);
  tableView->setAutoresizingMask(platform::kFlexibleWidth | platform::kFlexibleTopMargin |
                                 platform::kFlexibleBottomMargin);
  auto self = shared_from_this();
  tableView->setDelegate(std::static_pointer_cast<platform::TableViewDelegate>(self));
  tableView->setDataSource(std::static_pointer_cast<platform::TableViewDataSource>(self));
  tableView->setOpaque(false);
  tableView->setBackgroundColor(Color::white());
  tableView->separatorStyle = platform::SeparatorStyle::None;
  tableView->setBackgroundView(nullptr);
  tableView->scrollsToTop = false;
  tableView->setTableHeaderView(header);
  pageView->addSubview(tableView);
  std::weak_ptr<UserPageList> weak = self;
  tableView->setRefreshHeader(platform::RefreshHeader::make([weak] {
    if (auto list = weak.lock()) list->loadNewData();
  }));
  auto footer = platform::LoadMoreFooter::make([weak] {
    if (auto list = weak.lock()) list->loadMoreData();
  });
  footer->setHidden(true);
  tableView->setLoadMoreFooter(footer);
}

void UserPageList::loadWithOverlay(const std::shared_ptr<platform::View>& over) {
  // The rows on screen belong to the list left behind: no load-more for it.
  if (tableView)
    if (auto footer = tableView->loadMoreFooter()) footer->setHidden(true);
  hud = platform::ProgressHud::show(over, true);
  hud->labelText = shell::loadingText;
  sendFirstPage(hud);
}

void UserPageList::loadNewData() { sendFirstPage(nullptr); }

void UserPageList::sendFirstPage(std::shared_ptr<platform::ProgressHud> overlay) {
  auto host = host_.lock();
  if (!host) return;
  auto self = shared_from_this();
  // Each first page ends its own overlay, so an overlay of a request that a
  // switch made stale never stays on screen.
  auto end = [self, overlay] {
    if (auto header = self->tableView->refreshHeader()) header->endRefreshing();
    if (overlay) overlay->hide(true);
  };
  requests_.firstPage(
      lists::ListRequests::Method::Get, shell::apiBaseUrl(), host->centerParams(1),
      [self, end](const platform::JsonValue& reply) {
        self->isFirstLoad_ = false;
        self->takeReply(reply);
        end();
      },
      [self, end](const platform::HttpError& error) {
        platform::consoleLog("Error: " + error.description);
        end();
        shell::ZVUtils::showNotification(kLoadFailed, 2);
      },
      [self, overlay] {
        if (overlay) overlay->hide(true);
        if (!self->requests_.firstPagePending())
          if (auto header = self->tableView->refreshHeader()) header->endRefreshing();
      });
}

void UserPageList::loadMoreData() {
  auto footer = tableView ? tableView->loadMoreFooter() : nullptr;
  auto host = host_.lock();
  // Before the first "ok" reply there is no page to follow; while a first
  // page is out the rows are about to be replaced.
  if (!host || !page_ || requests_.firstPagePending()) {
    if (footer) footer->endRefreshing();
    return;
  }
  auto self = shared_from_this();
  requests_.nextPage(
      lists::ListRequests::Method::Get, shell::apiBaseUrl(), host->centerParams(page_->nextPage()),
      [self](const platform::JsonValue& reply) {
        self->takeReply(reply);
        if (auto f = self->tableView->loadMoreFooter()) f->endRefreshing();
      },
      [self](const platform::HttpError& error) {
        platform::consoleLog("Error: " + error.description);
        if (auto f = self->tableView->loadMoreFooter()) f->endRefreshing();
        shell::ZVUtils::showNotification(kLoadFailed, 2);
      },
      [self] {
        if (auto f = self->tableView->loadMoreFooter(); f && f->isRefreshing()) f->endRefreshing();
      });
}

void UserPageList::takeReply(const platform::JsonValue& reply) {
  json = reply;
  shell::ResponseEnvelope envelope(reply);
  if (envelope.succeeded()) {
    const auto dataObject = envelope.dataObject();
    auto list = shell::PagedList::fromUserPage(dataObject);
    page_ = list.page;
    if (list.data) {
      if (page_->currentPage == 1) {
        setDatasource(std::move(*list.data));
      } else {
        auto all = datasource_;
        all.insert(all.end(), list.data->begin(), list.data->end());
        setDatasource(std::move(all));
      }
    }
    user_ = dataObject["user"];
    hasUser_ = true;
  }
  if (auto host = host_.lock()) host->listReplyHandled();
  tableView->reloadData();
}

void UserPageList::setDatasource(std::vector<platform::JsonValue> rows) {
  datasource_ = std::move(rows);
  const auto n = static_cast<int64_t>(datasource_.size());
  const int64_t allCount = page_ ? page_->allCount : 0;
  const int64_t pageSize = page_ ? page_->pageSize : 0;
  bool hidden = true;
  if (n < allCount) {
    hidden = n < pageSize;
    if (logsPaging_) platform::consoleLog(std::string("没有达到最大值 ") + (hidden ? "true" : "false"));
  } else if (logsPaging_) {
    platform::consoleLog("最大值了,noMoreData");
  }
  if (auto footer = tableView->loadMoreFooter()) footer->setHidden(hidden);
  tableView->reloadData();
}

const platform::JsonValue* UserPageList::rowAt(platform::IndexPath path) const {
  if (path.row < 0 || static_cast<size_t>(path.row) >= datasource_.size()) return nullptr;
  return &datasource_[static_cast<size_t>(path.row)];
}

int UserPageList::numberOfRows(platform::TableView& table, int) {
  if (datasource_.empty()) {
    shell::ZVUtils::showEmptyTableBackground(tableView, shell::emptyListImage(), emptyText_);
    return 0;
  }
  table.setBackgroundView(nullptr);
  return static_cast<int>(datasource_.size());
}

double UserPageList::heightForRow(platform::TableView&, platform::IndexPath) {
  auto host = host_.lock();
  return host && host->listKind() == "work" ? lists::mainSubCell::kRowHeight : messageCell::kRowHeight;
}

std::shared_ptr<platform::TableViewCell> UserPageList::cellForRow(platform::TableView& table,
                                                                  platform::IndexPath path) {
  auto host = host_.lock();
  const platform::JsonValue* row = rowAt(path);
  if (host && host->listKind() == "work") {
    auto cell = platform::dequeueOrLoadCell<lists::mainSubCell>(table, lists::mainSubCell::kNibName,
                                                                lists::mainSubCell::kNibName);
    if (!cell) cell = std::make_shared<lists::mainSubCell>();
    if (row) cell->update(*row);
    return cell;
  }
  auto cell = messageCell::dequeue(table);
  if (row && host) cell->update(*row, host->listKind(), host->messageKind());
  return cell;
}

void UserPageList::didSelectRow(platform::TableView& table, platform::IndexPath path) {
  table.deselectRow(path, true);
  const platform::JsonValue* row = rowAt(path);
  if (!row) return;
  const platform::JsonValue selected = *row;  // the handler may change the rows
  if (auto host = host_.lock()) host->rowSelected(selected);
}

void UserPageList::scrollViewDidScroll(platform::ScrollView& scrollView) {
  if (auto host = host_.lock()) host->listScrolled(scrollView.contentOffset().y);
}

// --- bars ---

void fadeNavigationBar(platform::ViewController& page, double offsetY, const std::string& title) {
  auto nav = page.navigationController();
  if (offsetY > kBarChangePoint) {
    page.navigationItem().title = title;
    const double alpha = 1 - (kBarChangePoint + kBarsHeight - offsetY) / kBarsHeight;
    if (nav) nav->navigationBar()->setOverlayColor(barGreen(alpha));
  } else {
    page.navigationItem().title.clear();
    if (nav) nav->navigationBar()->setOverlayColor(barGreen(0));
  }
}

void restoreNavigationBar(platform::ViewController& page) {
  if (auto nav = page.navigationController())
    nav->navigationBar()->setOverlayColor(Color::hex(shell::themeColorHex));
}

void clearNavigationBarNearTop(platform::ViewController& page, std::optional<double> offsetY) {
  if (offsetY && *offsetY > kBarsHeight) return;
  auto nav = page.navigationController();
  if (!nav) return;
  auto bar = nav->navigationBar();
  platform::View::animate(kBarFadeTime, [bar] { bar->setOverlayColor(Color::hex(shell::themeColorHex, 0)); });
}

void setTabBarHidden(platform::ViewController& page, bool hidden) {
  if (auto tabs = page.tabBarController()) tabs->tabBar()->setHidden(hidden);
}

}  // namespace mine
