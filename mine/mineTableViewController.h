// mineTableViewController: the logged-in user's own centre, made with its
// plain initialiser by the side menu and the home header (through
// shell::mineTableViewController::make) and pushed with the bottom bar
// hidden. Its callers open it only for a logged-in user: every request
// sends appUserId.
//
// Under its header (mineHeadViewController) the table lists one of the
// user's lists from "center" (GET: "act", "id", "page", "type",
// "messageType", in that order; UserPageList has the paging): messages
// ("message" with "reply" or "system"), dynamics ("dynamic") or works
// ("work"); "messageType" is empty for the last two. The first page loads
// with the overlay "正在加载" when the view loads and on every list switch.
// The header shows the user record of the last "ok" reply; before one it
// keeps its initial look.
//
// A tap on a "@你" row opens the quick-reply bar above the keyboard with the
// placeholder "回复 <userName>"; a "系统" row does nothing; a dynamic or
// work row opens its thread ("id"). The quick reply (mineTableViewControllerReply.cpp)
// posts "addReplyByCenter" ("loginId", "replyContent", "cont2"); the service
// counts an accepted one as a post of the row's thread ("id"), which is
// announced (lists::kTalkRepliedNotification) to the lists showing it. The bar
// follows the keyboard only while the page shows; leaving, the page ends its
// editing first, so the bar is down when the user comes back.
//
// A nickname, avatar or city the settings pages saved while the page is
// open (shell::kSessionUserChangedNotification) shows at once: the city in
// the header as the notice carries it, a nickname or avatar by loading the
// list's first page again, whose user record carries it (header and name).
//
// The navigation bar is clear and untitled near the top and fades in green,
// titled "个人中心", beyond 50 points of scrolling; leaving restores it. The
// page's title, which the bar never shows, names the page for the screen
// reader: the nickname of the record loaded last (after a rename, the new
// one), the session's while nothing loaded. The tab bar is hidden while the
// page shows.
//
// Thread safety: main thread only.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "mine/UserPageList.h"
#include "mine/mineHeadViewController.h"
#include "platform/core/NotificationCenter.h"
#include "platform/ui/Button.h"
#include "platform/ui/ProgressHud.h"
#include "platform/ui/TextInput.h"
#include "shell/pages/UserPages.h"

namespace mine {

class mineTableViewController : public shell::mineTableViewController,
                                public MineProtocol,
                                public UserPageList::Host,
                                public platform::TextViewDelegate {
 public:
  static constexpr double NAVBAR_CHANGE_POINT = 50;
  static constexpr const char* kBarTitle = "个人中心";

  std::shared_ptr<UserPageList> list;
  std::shared_ptr<platform::TableView> tableView;
  std::shared_ptr<mineHeadViewController> head;
  std::string mineType = "message";
  std::string mineMsgType = "reply";
  std::optional<double> offsetY;

  // The quick-reply bar (built by initReplyBar).
  std::shared_ptr<platform::View> containerView;
  std::shared_ptr<platform::Button> cancleButton;
  std::shared_ptr<platform::Button> sendButton;
  std::shared_ptr<platform::Button> viewButton;
  std::shared_ptr<platform::TextView> textView;
  // The row last selected.
  std::optional<platform::JsonValue> selectData;

  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;
  void viewDidAppear(bool animated) override;
  void viewWillDisappear(bool animated) override;

  void setupViews();
  void loadNewData() { list->loadNewData(); }
  void loadMoreData() { list->loadMoreData(); }
  void onRefreshDataSource(int64_t iType, int64_t iMsgType) override;

  // UserPageList::Host.
  platform::HttpParams centerParams(int64_t page) const override;
  std::string listKind() const override { return mineType; }
  std::string messageKind() const override { return mineMsgType; }
  void listReplyHandled() override;
  void rowSelected(const platform::JsonValue& row) override;
  void listScrolled(double offset) override;

  // The quick reply.
  void initReplyBar();
  void cancleReply();
  void showReply();
  void sendReply();
  void dismissKeyboard();
  void textViewDidChange(platform::TextView& view) override;
  void keyboardDidShow(const platform::Notification& note);
  void keyboardDidHidden(const platform::Notification& note);

 private:
  std::shared_ptr<mineTableViewController> self() {
    return std::static_pointer_cast<mineTableViewController>(shared_from_this());
  }
  // `talkId`: the thread the reply was made in (none: nobody is told).
  void takeReplyOutcome(const platform::JsonValue& reply, const std::shared_ptr<platform::ProgressHud>& overlay,
                        std::optional<int64_t> talkId);
  // From the view's load on: what the settings pages saved of the user.
  void observeSessionUser();

  platform::ObserverToken sessionUserObserver_;
  platform::ObserverToken keyboardShown_;
  platform::ObserverToken keyboardHidden_;
};

}  // namespace mine
