// The table of a list page and its empty look, as every list page has them:
// a plain, see-through table without separators or background view that
// keeps its height and its distance to the bottom when the page's view
// changes size (flexible width and top and bottom margins), and, while it
// has no rows, the empty-list picture as its background (after a failed
// load, the failure's: ListBackground).
//
// Thread safety: main thread only.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/core/JsonValue.h"
#include "platform/image/Color.h"
#include "platform/ui/TableView.h"

namespace lists {

// A list table with `frame`, fed by `dataSource` and `delegate` (held
// weakly), on `background`; the caller adds it to its view.
std::shared_ptr<platform::TableView> makeListTable(const platform::Rect& frame,
                                                   std::weak_ptr<platform::TableViewDataSource> dataSource,
                                                   std::weak_ptr<platform::TableViewDelegate> delegate,
                                                   const platform::Color& background);

// Pull-to-refresh on `table` runs `refresh`; with `more`, a load-more footer
// runs it, hidden until the page has a full page of rows to show it for.
void addListRefresh(platform::TableView& table, std::function<void()> refresh,
                    std::function<void()> more = nullptr);

// The row count to give `table` for `rows` rows: with none, the empty-list
// picture becomes its background (`emptyText` goes to the helper, which
// does not show it); with some, it has no background.
int rowCountShowingEmpty(const std::shared_ptr<platform::TableView>& table, size_t rows, const std::string& emptyText);

// What a row of a list that the community service fills stands for, for
// its data source to name it by (TableViewDataSource::identityForRow):
// `kind` ("thread", "user") and the row's "id" ("thread 12"); "" for no
// row or a row without an id.
std::string rowIdentity(const char* kind, const platform::JsonValue* row);

// Whether one of `rows` (records of a list reply) stands for thread
// `threadId` by its "id": a list showing it reloads for a reply to it
// (kTalkRepliedNotification, main/TalkList.h).
bool rowsHoldThread(const std::vector<platform::JsonValue>& rows, int64_t threadId);

// The background of a list page's table, as the list's latest load left
// it. The table asks for the row count again on its own (its first layout,
// a change of its size), so the background follows from what the list
// knows rather than from which of its handlers ran last: after a failed
// first page it is the failure background (the load-error picture with the
// failure's words), behind the rows still listed too, until a reply changes
// the rows or the list is left for another; otherwise as
// rowCountShowingEmpty() gives it.
class ListBackground {
 public:
  // The latest first-page load failed: `table` shows the failure with
  // `text`, now and on every reload until clearFailure().
  void showFailure(const std::shared_ptr<platform::TableView>& table, std::string text);
  // A reply changed the rows, or the rows went with the list they belonged
  // to: the next reload shows the rows or the empty-list picture.
  void clearFailure() { failure_.reset(); }

  // For the data source's row count: `rows`, with the background set
  // (`emptyText` as rowCountShowingEmpty() takes it).
  int rowCount(const std::shared_ptr<platform::TableView>& table, size_t rows,
               const std::string& emptyText) const;

 private:
  std::optional<std::string> failure_;
};

}  // namespace lists
