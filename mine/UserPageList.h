// UserPageList: the paged list under a user page's header, shared by the
// user centre and another user's page: a plain table laid 64 points above
// the page's view (so the header runs under the bars) with the header as its
// table header, pull-to-refresh and a load-more footer, fed by the act
// "center" (GET, the parameters its host gives).
//
// Paging: an "ok" reply replaces the paging record and the user record;
// when its "dataObject"."list"."data" is an array, reply page 1 replaces the
// rows and any other page appends them, then the footer is hidden when the
// rows reach "allCount", else exactly when fewer than "pageSize" rows are
// held. A reply that is not "ok" changes none of these. Every reply to a
// current request tells the host (which refills its header) and reloads.
//
// Lists switch (switchList after the host changed what it asks for): the
// rows and the paging record of the list left behind go at once, so that
// none of them is shown, tapped or answered as a row of the new list; the
// footer hides until the new list's first "ok" reply, and replies of
// requests sent before the switch (or before a pull) are stale: they change
// no rows, paging or user, and only end their own overlay (the loading is
// lists::PagedLoader's). Failures write "Error: <description>" and show the
// banner "数据加载失败" (type 2); a first page that leaves the list without
// rows then shows the failed-load picture with "数据加载失败" until a reply
// or another list comes (lists::ListBackground). Otherwise rows and paging
// stay, so the next load-more asks for the same page.
//
// Rows: message items drawn by messageCell (100 points) for the "message"
// and "dynamic" lists, thread rows drawn by mainSubCell (80 points) for
// "work"; the cell kind follows the host's list kind when the table asks.
// An empty list shows the empty-list picture. A reply the service accepted
// to a thread the loaded works show (lists::kTalkRepliedNotification)
// loads the first page again, so its row shows the new count.
//
// Thread safety: main thread only; replies arrive there.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "main/ListTable.h"
#include "main/PagedLoader.h"
#include "platform/core/JsonValue.h"
#include "platform/core/NotificationCenter.h"
#include "platform/net/HttpClient.h"
#include "platform/ui/ProgressHud.h"
#include "platform/ui/TableView.h"
#include "platform/ui/ViewController.h"
#include "shell/ResponseEnvelope.h"

namespace mine {

class UserPageList : public platform::TableViewDataSource,
                     public platform::TableViewDelegate,
                     public std::enable_shared_from_this<UserPageList> {
 public:
  // What the page showing the list decides.
  class Host {
   public:
    virtual ~Host() = default;
    // The "center" parameters, in order, for page `page` of the list asked
    // for now.
    virtual platform::HttpParams centerParams(int64_t page) const = 0;
    // How rows are drawn now: the list kind ("message", "dynamic", "work")
    // and the message kind handed to messageCell.
    virtual std::string listKind() const = 0;
    virtual std::string messageKind() const = 0;
    // After every reply to a current request (also one that is not "ok").
    virtual void listReplyHandled() = 0;
    virtual void rowSelected(const platform::JsonValue& row) = 0;
    virtual void listScrolled(double offsetY) = 0;
  };

  // `logsPaging`: write "没有达到最大值 <hidden>" / "最大值了,noMoreData"
  // after each change of the rows.
  UserPageList(std::weak_ptr<Host> host, std::string emptyText, bool logsPaging);

  // Builds the table into `pageView` (`tableHeight` high, from y = -64)
  // with `header` as its table header.
  void install(const std::shared_ptr<platform::View>& pageView, double tableHeight,
               const std::shared_ptr<platform::View>& header);

  // A first page with an overlay "正在加载" over `over` (the rows held stay
  // until a reply replaces them).
  void loadWithOverlay(const std::shared_ptr<platform::View>& over);
  // Another list: the rows held go, then its first page with the overlay.
  void switchList(const std::shared_ptr<platform::View>& over);
  // The first page without overlay (the pull's action).
  void loadNewData();
  // The next page (the footer's action).
  void loadMoreData();

  std::shared_ptr<platform::TableView> tableView;
  // The overlay of the last load with overlay.
  std::shared_ptr<platform::ProgressHud> hud;
  // The last reply handled.
  const platform::JsonValue& json() const { return loader_->json(); }

  bool isFirstLoad() const { return loader_->isFirstLoad(); }
  const std::optional<shell::PageInfo>& page() const { return loader_->page(); }
  const std::vector<platform::JsonValue>& datasource() const { return loader_->rows(); }
  // The user record of the last "ok" reply; null before.
  const platform::JsonValue& user() const { return user_; }
  bool hasUser() const { return hasUser_; }

  // Table.
  int numberOfRows(platform::TableView& table, int section) override;
  std::shared_ptr<platform::TableViewCell> cellForRow(platform::TableView& table, platform::IndexPath path) override;
  // A thread of the "work" list by its id; a message item names nothing
  // (its "id" is its thread's, which several items share).
  std::string identityForRow(platform::TableView&, platform::IndexPath path) override;
  double heightForRow(platform::TableView& table, platform::IndexPath path) override;
  void didSelectRow(platform::TableView& table, platform::IndexPath path) override;
  void scrollViewDidScroll(platform::ScrollView& scrollView) override;

 private:
  void replyTaken(const platform::JsonValue& reply);
  void talkReplied(int64_t threadId);

  std::weak_ptr<Host> host_;
  std::string emptyText_;
  std::shared_ptr<lists::PagedLoader> loader_;
  lists::ListBackground background_;
  platform::JsonValue user_;
  bool hasUser_ = false;
  platform::ObserverToken repliedObserver_;
};

// The bars of a user page whose header runs under them: the navigation bar
// is clear and untitled while the table's offset is at most 50 points, and
// fades in beyond in red 0.247, green 0.812, blue 0.333 with alpha
// (offset - 50) / 64, titled `title`. Untitled, an empty title view stands
// where the title would: the page's own title (if any) names it for the
// screen reader and shows nowhere.
void fadeNavigationBar(platform::ViewController& page, double offsetY, const std::string& title);
// Names a user page for the screen reader by its controller's title, which
// the bar never shows near the top: the nickname ("nike") of the record
// `list` loaded last, else `unloaded` (what was known of the user before any
// load answered). The bar's own title stays as fadeNavigationBar left it.
void nameUserPage(platform::ViewController& page, const UserPageList& list,
                  const std::string& unloaded);
// The opaque theme colour again (leaving a user page).
void restoreNavigationBar(platform::ViewController& page);
// Near the top of the list (no offset seen, or 64 points or less): the bar
// turns clear theme green over 0.5 s.
void clearNavigationBarNearTop(platform::ViewController& page, std::optional<double> offsetY);
// Hides or shows the enclosing tab bar, if any.
void setTabBarHidden(platform::ViewController& page, bool hidden);

}  // namespace mine
