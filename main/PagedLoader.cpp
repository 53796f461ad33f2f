/*
 * attach wires the table's header and footer to the two load calls through weak pointers. Each
 * load sends through ListRequests with handlers that hold the loader strongly. Every current reply
 * goes through take, which chooses replace or append from the reply's page number. setRows is the
 * one place where the footer's visibility is decided before a reload, and the three calls that
 * change rows (appendPage, removeRow, clearRows) pass through it or set the footer themselves. The
 * loader must already be owned by a shared_ptr before any load, because loads call
 * shared_from_this.
 */
#include "main/PagedLoader.h"

#include <algorithm>

#include "platform/core/Console.h"
#include "shell/AppConstants.h"

namespace lists {

PagedLoader::PagedLoader(Request request) : request_(std::move(request)) {}

void PagedLoader::attach(std::shared_ptr<platform::TableView> table) {
  table_ = std::move(table);
  // Weak captures: the table keeps these actions, and the loader keeps the table, so strong
  // captures would form a cycle.
  std::weak_ptr<PagedLoader> weak = weak_from_this();
  table_->setRefreshHeader(platform::RefreshHeader::make([weak] {
    if (auto loader = weak.lock()) loader->loadFirstPage();
  }));
  auto footer = platform::LoadMoreFooter::make([weak] {
    if (auto loader = weak.lock()) loader->loadNextPage();
  });
  footer->setHidden(true);
  table_->setLoadMoreFooter(footer);
}

void PagedLoader::endHeader() {
  if (table_)
    if (auto header = table_->refreshHeader()) header->endRefreshing();
}

void PagedLoader::endFooter() {
  if (table_)
    if (auto footer = table_->loadMoreFooter()) footer->endRefreshing();
}

void PagedLoader::hideFooter() { setFooterHidden(true); }

void PagedLoader::loadFirstPage(std::shared_ptr<platform::ProgressHud> overlay) {
  // Without a params function no request can be built, so nothing is sent.
  if (!request_.params) return;
  auto self = shared_from_this();
  // Each first page ends its own overlay, so the overlay of a request that
  // a later one made stale never stays on screen.
  auto end = [self, overlay] {
    self->endHeader();
    if (overlay) overlay->hide(true);
  };
  requests_.firstPage(
      request_.firstPageMethod, shell::apiBaseUrl(), request_.params(1),
      [self, end](const platform::JsonValue& reply) {
        // Only a current first-page reply clears this; a failure leaves it true.
        self->isFirstLoad_ = false;
        self->take(reply);
        end();
      },
      [self, end](const platform::HttpError& error) {
        end();
        if (self->failed) self->failed(error, true);
      },
      [self, overlay] {
        if (overlay) overlay->hide(true);
        // A stale first page leaves the spinner running while a newer first page is still out,
        // because that newer request will end it.
        if (!self->requests_.firstPagePending()) self->endHeader();
      });
}

void PagedLoader::loadNextPage() {
  if (!request_.params || !page_ || requests_.firstPagePending()) {
    endFooter();
    return;
  }
  auto self = shared_from_this();
  // After a removal the service's pages start one row earlier per removed
  // row: ask for the page that holds the first row not held.
  const int64_t held = static_cast<int64_t>(rows_.size());
  // For example, with pageSize 10, pages 1 to 3 held (30 rows) and one row removed, 29 rows
  // remain: 29/10+1 asks for page 3 again. Its rows now start one later, so its first 9 are
  // already held and dropped by rowKey.
  const int64_t next = removed_ > 0 && page_->pageSize > 0 ? held / page_->pageSize + 1 : page_->nextPage();
  requests_.nextPage(
      request_.nextPageMethod, shell::apiBaseUrl(), request_.params(next),
      [self](const platform::JsonValue& reply) {
        self->take(reply);
        self->endFooter();
      },
      [self](const platform::HttpError& error) {
        self->endFooter();
        if (self->failed) self->failed(error, false);
      },
      [self] {
        if (self->table_)
          if (auto f = self->table_->loadMoreFooter(); f && f->isRefreshing()) f->endRefreshing();
      });
}

void PagedLoader::take(const platform::JsonValue& reply) {
  json_ = reply;
  shell::ResponseEnvelope envelope(reply);
  if (envelope.succeeded()) {
    const auto dataObject = envelope.dataObject();
    // `read` lets a page find its list elsewhere in dataObject; the default parses dataObject
    // itself.
    auto list = request_.read ? request_.read(dataObject) : shell::PagedList::fromDataObject(dataObject);
    page_ = list.page;
    if (list.data) {
      // A fresh page 1 lines up with the service again, so the removal count restarts.
      if (page_->currentPage == 1) {
        removed_ = 0;
        setRows(std::move(*list.data));
      } else {
        appendPage(std::move(*list.data));
      }
    }
  }
  if (replied) replied(reply);
}

void PagedLoader::appendPage(std::vector<platform::JsonValue> data) {
  size_t added = 0;
  // This works on a copy that grows as rows are added, so the duplicate check also catches repeats
  // within this same page.
  auto all = rows_;
  for (auto& row : data) {
    if (request_.rowKey) {
      const std::string key = request_.rowKey(row);
      const bool held = std::any_of(all.begin(), all.end(),
                                    [&](const platform::JsonValue& r) { return request_.rowKey(r) == key; });
      if (held) continue;
    }
    all.push_back(std::move(row));
    ++added;
  }
  setRows(std::move(all));
  // A page past the end: asking again would only bring another empty one.
  if (added == 0) setFooterHidden(true);
}

void PagedLoader::removeRow(size_t index) {
  if (index >= rows_.size()) return;
  rows_.erase(rows_.begin() + static_cast<std::ptrdiff_t>(index));
  ++removed_;
  // An allCount of 0 or less is left alone, so it never goes negative.
  if (page_ && page_->allCount > 0) --page_->allCount;
  // The rows beyond those held are still at the service: the footer stays
  // as it was unless every row left is held.
  if (page_ && static_cast<int64_t>(rows_.size()) >= page_->allCount) setFooterHidden(true);
  if (table_) table_->reloadData();
}

void PagedLoader::clearRows() {
  page_.reset();
  removed_ = 0;
  setRows({});
}

void PagedLoader::setFooterHidden(bool hidden) {
  if (table_)
    if (auto footer = table_->loadMoreFooter()) footer->setHidden(hidden);
}

void PagedLoader::setRows(std::vector<platform::JsonValue> rows) {
  rows_ = std::move(rows);
  const auto n = static_cast<int64_t>(rows_.size());
  // With no paging record, allCount counts as 0, so the footer always hides.
  const int64_t allCount = page_ ? page_->allCount : 0;
  const int64_t pageSize = page_ ? page_->pageSize : 0;
  bool hidden = true;
  // For example, with allCount 25 and pageSize 10: 10 rows shows the footer, 7 rows hides it, and
  // 25 rows falls to the else branch, where it stays hidden.
  if (n < allCount) {
    hidden = n < pageSize;
    if (request_.logsPaging) platform::consoleLog(std::string("没有达到最大值 ") + (hidden ? "true" : "false"));
  } else if (request_.logsPaging) {
    platform::consoleLog("最大值了,noMoreData");
  }
  setFooterHidden(hidden);
  if (table_) table_->reloadData();
}

const platform::JsonValue* PagedLoader::row(int index) const {
  // Negative and past-the-end indexes both give null instead of reaching the vector.
  if (index < 0 || static_cast<size_t>(index) >= rows_.size()) return nullptr;
  return &rows_[static_cast<size_t>(index)];
}

}  // namespace lists
