// PagedLoader: how a list page loads a paged list into its table, a page at
// a time. The lists that page share it (the user pages' lists, the
// collected threads).
//
// Requests: the first page (a load with an overlay, a pull, a new list) and
// the next page (the load-more footer), with the parameters the page gives
// for a page number. Replies to requests sent before the latest first-page
// request are stale (ListRequests): they change nothing and only end their
// own overlay, the pull's refreshing (when no first page is out any more)
// or the footer's. No next page is asked for before the first "ok" reply or
// while a first page is out: there is no page to follow, or the rows are
// about to be replaced.
//
// Replies: an "ok" reply replaces the paging record; when its page (where
// `read` finds it; "dataObject" itself by default) holds a "data" array,
// reply page 1 replaces the rows and any other page appends them (the
// reply's "page" decides, not the request), then the footer rule runs and
// the table reloads. A reply that is not "ok" changes nothing. Footer rule:
// hidden when the rows reach "allCount", else exactly when fewer than
// "pageSize" rows are held. The page hears every current reply (`replied`,
// after the rows changed) and every current failure (`failed`, after the
// header, footer and overlay ended); rows and paging stay on a failure, so
// the next load-more asks for the same page.
//
// Removals (removeRow, after the service took a row away): "allCount"
// counts one less and the footer keeps its state (hidden once the rows
// reach the new count), since the rows beyond the held ones are still
// there. The service's pages have moved up by one row per removal, so until
// the next reply of page 1 the next page is the one that holds the first row
// not held (rows held / "pageSize" + 1), and a next page's rows that are
// already held (same `rowKey`) are not added again. A next page that adds
// no row hides the footer: the service has nothing beyond what is held.
//
// Requests are never cancelled: a completion keeps the loader alive until
// it has run.
//
// Thread safety: main thread only; replies arrive there.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "main/ListRequests.h"
#include "platform/core/JsonValue.h"
#include "platform/net/HttpClient.h"
#include "platform/ui/ProgressHud.h"
#include "platform/ui/TableView.h"
#include "shell/ResponseEnvelope.h"

namespace lists {

class PagedLoader : public std::enable_shared_from_this<PagedLoader> {
 public:
  using Method = ListRequests::Method;

  struct Request {
    Method firstPageMethod = Method::Get;
    Method nextPageMethod = Method::Get;
    // The parameters, in order, for page `page` of the list as it is now.
    std::function<platform::HttpParams(int64_t page)> params;
    // Where an "ok" reply's "dataObject" holds its page; none: in itself.
    std::function<shell::PagedList(const platform::JsonValue& dataObject)> read;
    // Write "没有达到最大值 <hidden>" / "最大值了,noMoreData" after each
    // change of the rows.
    bool logsPaging = false;
    // What tells two rows of the list apart (a thread's "id"); none: rows
    // are never taken for one another. Needed by lists that remove rows.
    std::function<std::string(const platform::JsonValue& row)> rowKey;
  };

  explicit PagedLoader(Request request);

  // Heard after each reply to a current request has been taken (also one
  // that is not "ok"), and after each failure of one.
  std::function<void(const platform::JsonValue& reply)> replied;
  std::function<void(const platform::HttpError& error, bool firstPage)> failed;

  // The table the rows are shown in: reloaded on every change of the rows.
  // It gets a refresh header that loads the first page and a load-more
  // footer, hidden until a reply shows it, that loads the next; both end
  // with their requests.
  void attach(std::shared_ptr<platform::TableView> table);

  // The first page; `overlay` (if any) hides when this request ends.
  void loadFirstPage(std::shared_ptr<platform::ProgressHud> overlay = nullptr);
  // The next page (the footer's action).
  void loadNextPage();
  // No load-more until the next reply (the rows on screen belong to a list
  // left behind).
  void hideFooter();
  // Forgets the rows and the paging record of a list left behind: the
  // table shows none and asks for no next page until an "ok" reply.
  void clearRows();
  // The service took the row at `index` away: the row goes, the paging
  // record counts one less, the table reloads (see Removals above).
  void removeRow(size_t index);

  // True until the first reply to a current first-page request.
  bool isFirstLoad() const { return isFirstLoad_; }
  // The paging record of the last "ok" reply.
  const std::optional<shell::PageInfo>& page() const { return page_; }
  const std::vector<platform::JsonValue>& rows() const { return rows_; }
  // The row at `index`; none past the ends.
  const platform::JsonValue* row(int index) const;
  // The last reply taken.
  const platform::JsonValue& json() const { return json_; }

 private:
  void take(const platform::JsonValue& reply);
  void endHeader();
  void endFooter();
  // The footer rule, then a reload.
  void setRows(std::vector<platform::JsonValue> rows);
  void setFooterHidden(bool hidden);
  void appendPage(std::vector<platform::JsonValue> data);

  Request request_;
  ListRequests requests_;
  std::shared_ptr<platform::TableView> table_;
  bool isFirstLoad_ = true;
  std::optional<shell::PageInfo> page_;
  std::vector<platform::JsonValue> rows_;
  platform::JsonValue json_;
  // Rows removed since the last reply of page 1: the service's pages no
  // longer line up with the rows held.
  int64_t removed_ = 0;
};

}  // namespace lists
