/*
 * Helpers that every list page uses to build its table, hook up pull-to-refresh and load-more, and
 * pick a row count while setting the empty or failure background. They also name or find rows by
 * their "id". ListBackground keeps one optional failure text between reloads, and rowCount checks
 * it each time the table asks, so the background is decided from that state on every reload rather
 * than set once.
 */
#include "main/ListTable.h"

#include <algorithm>
#include <utility>

#include "shell/AppConstants.h"
#include "shell/ZVUtils.h"

namespace lists {

std::shared_ptr<platform::TableView> makeListTable(const platform::Rect& frame,
                                                   std::weak_ptr<platform::TableViewDataSource> dataSource,
                                                   std::weak_ptr<platform::TableViewDelegate> delegate,
                                                   const platform::Color& background) {
  auto table = std::make_shared<platform::TableView>(frame, platform::TableViewStyle::Plain);
  table->setAutoresizingMask(platform::kFlexibleWidth | platform::kFlexibleTopMargin |
                             platform::kFlexibleBottomMargin);
  table->setDelegate(std::move(delegate));
  table->setDataSource(std::move(dataSource));
  table->setOpaque(false);
  table->setBackgroundColor(background);
  table->separatorStyle = platform::SeparatorStyle::None;
  // No background view at first: the row-count helpers later put the empty or failure picture
  // here.
  table->setBackgroundView(nullptr);
  table->scrollsToTop = false;
  return table;
}

void addListRefresh(platform::TableView& table, std::function<void()> refresh, std::function<void()> more) {
  table.setRefreshHeader(platform::RefreshHeader::make(std::move(refresh)));
  // Without a `more` action no footer is installed at all, so the table never shows load-more.
  if (!more) return;
  auto footer = platform::LoadMoreFooter::make(std::move(more));
  footer->setHidden(true);
  table.setLoadMoreFooter(footer);
}

int rowCountShowingEmpty(const std::shared_ptr<platform::TableView>& table, size_t rows, const std::string& emptyText) {
  if (rows == 0) {
    shell::ZVUtils::showEmptyTableBackground(table, shell::emptyListImage(), emptyText);
    return 0;
  }
  table->setBackgroundView(nullptr);
  return static_cast<int>(rows);
}

std::string rowIdentity(const char* kind, const platform::JsonValue* row) {
  // A null row and a row whose "id" text is empty both give "", so neither gets a named identity.
  const std::string id = row ? row->text("id") : "";
  return id.empty() ? std::string() : std::string(kind) + " " + id;
}

bool rowsHoldThread(const std::vector<platform::JsonValue>& rows, int64_t threadId) {
  // The ids are compared as integers; an empty `rows` gives false.
  return std::any_of(rows.begin(), rows.end(),
                     [&](const platform::JsonValue& row) { return row.integer("id") == threadId; });
}

void ListBackground::showFailure(const std::shared_ptr<platform::TableView>& table, std::string text) {
  failure_ = std::move(text);
  shell::ZVUtils::showLoadFailedBackground(table, *failure_);
}

int ListBackground::rowCount(const std::shared_ptr<platform::TableView>& table, size_t rows,
                             const std::string& emptyText) const {
  // With no failure stored, the ordinary rows-or-empty rule applies. With one stored, the failure
  // picture is set again and the rows still count, so rows already listed stay visible over it.
  if (!failure_) return rowCountShowingEmpty(table, rows, emptyText);
  shell::ZVUtils::showLoadFailedBackground(table, *failure_);
  return static_cast<int>(rows);
}

}  // namespace lists
