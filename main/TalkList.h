// TalkList: the thread list of one forum, one page of the community tab's
// paged container per forum (storyboard "TalkList", scene "talkList").
//
// A segmented control chooses the order ("最新" newest, "精华" featured,
// "推荐" recommended, sent as "type" "lastChangeTime", "isJing", "isDing");
// rows come from "act=talkList" (GET, "page", "forumId", "type") a page at a
// time, drawn with mainSubCell; a tap opens the thread page. Pulling the
// table reloads the first page; the load-more footer fetches the next one.
//
// Loading contract with the community tab: a list whose `isReloadView` is
// set before its view loads starts its first page when the view loads; a
// list without it waits for its first `updateTableView` (the container's
// "page became current"); from its first first-page reply on it counts as
// loaded and `updateTableView` does nothing.
//
// Replies of requests sent before the latest first-page request are dropped
// (ListRequests): they change neither the rows nor `currentPage`.
//
// The user's own posts reach the lists without a pull. A thread the
// service accepted (kTalkPostedNotification, posted by the new-thread page)
// reloads the first page of its forum's list once that list counts as
// loaded; a list still waiting for its first load shows it anyway when it
// loads. An accepted reply (kTalkRepliedNotification, posted by the thread
// page's quick reply and the follow-up page) reloads the first page of
// every loaded list that shows the thread, so its row shows the new count
// where the service now orders it. A list reloaded for such a post shows
// its first rows when the reply comes, wherever it was scrolled.
//
// Thread safety: main thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "main/ListRequests.h"
#include "platform/core/JsonValue.h"
#include "platform/core/NotificationCenter.h"
#include "platform/ui/PagedTabContainer.h"
#include "platform/ui/SimpleControls.h"
#include "platform/ui/TableView.h"
#include "platform/ui/ViewController.h"

namespace lists {

// A new thread was accepted by the community service; user info "forumId"
// (int64_t) names its forum. Posted on the main thread.
inline constexpr const char* kTalkPostedNotification = "TalkPostedNotification";
// A reply (a quick reply or a follow-up) was accepted by the community
// service; user info "talkId" (int64_t) names the thread it went to. Posted
// on the main thread; every list showing reply counts that holds the
// thread reloads (the forum lists, the home page, the live tab).
inline constexpr const char* kTalkRepliedNotification = "TalkRepliedNotification";
// Posts kTalkRepliedNotification for the thread `threadId`.
void announceTalkReplied(int64_t threadId);
// Observes kTalkRepliedNotification: `replied` gets the thread's id, as long
// as the token lives.
[[nodiscard]] platform::ObserverToken observeTalkReplied(std::function<void(int64_t threadId)> replied);

class TalkList : public platform::ViewController,
                 public platform::TableViewDataSource,
                 public platform::TableViewDelegate,
                 public platform::PagedTabPage {
 public:
  static constexpr const char* kStoryboard = "TalkList";
  static constexpr const char* kScene = "talkList";

  std::string className() const override { return "TalkList"; }

  ListRequests manager;
  std::shared_ptr<platform::SegmentedControl> segmentedControl;
  const std::vector<std::string> kindsArray{"最新", "精华", "推荐"};
  std::optional<int64_t> forumId;
  std::optional<std::string> forumName;
  std::string type = "lastChangeTime";
  std::shared_ptr<platform::TableView> tableView;
  platform::JsonValue json;
  std::optional<std::vector<platform::JsonValue>> data;
  int64_t currentPage = 1;
  int64_t pageSize = 20;
  bool isReloadView = false;
  bool nibsRegistered = false;

  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;
  void viewWillDisappear(bool animated) override;

  void initSegmentControl();
  void initTableView();
  // The first page (the header's action) and the next page (the footer's).
  void loadNewData();
  void loadMoreData();
  // The container made this list the page shown.
  void updateTableView();
  void pageDidBecomeCurrent() override { updateTableView(); }
  void segmentSelected(platform::SegmentedControl& sender);

  // Table.
  int numberOfSections(platform::TableView&) override { return 1; }
  int numberOfRows(platform::TableView& table, int section) override;
  std::shared_ptr<platform::TableViewCell> cellForRow(platform::TableView& table, platform::IndexPath path) override;
  std::string identityForRow(platform::TableView&, platform::IndexPath path) override;
  double heightForRow(platform::TableView&, platform::IndexPath) override;
  void didSelectRow(platform::TableView& table, platform::IndexPath path) override;

 private:
  std::shared_ptr<TalkList> self() { return std::static_pointer_cast<TalkList>(shared_from_this()); }
  platform::HttpParams params(int64_t page) const;
  void takeFirstPage(const platform::JsonValue& reply);
  void takeNextPage(const platform::JsonValue& reply);
  void talkPosted(const platform::Notification& notification);
  void talkReplied(int64_t threadId);
  // Reloads the first page for the user's own post: its reply scrolls the
  // list to its first rows.
  void reloadForOwnPost();

  platform::ObserverToken postedObserver_;
  platform::ObserverToken repliedObserver_;
  // A reload for the user's own post is out; its reply shows the first rows.
  bool showFirstRows_ = false;
};

}  // namespace lists
