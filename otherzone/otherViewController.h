// otherViewController: another user's page, made in code by
// initWithUId(userId, showPop) (ZVUtils::pushOtherUserPage through
// PageOpeners) and pushed with the bottom bar hidden.
//
// Under its header (otherHeadViewController) the table lists the user's
// dynamics ("dynamic", first) or works ("work") from "center" (GET: "act",
// "id", "page", "type", in that order; UserPageList has the paging); the
// first page loads with the overlay "正在加载" when the view loads and on
// every list switch. Every row opens its thread ("id"). The header shows
// the user record of the last "ok" reply; before one it keeps its look.
//
// When the view loads it also asks "isAttention" ("ownerId" appUserId,
// "otherId" the user): with showPop, the reply builds a black bottom bar
// with the follow button ("移出背包" while following, tag 1, else "加入背包",
// tag 2) and "和TA聊天". A page that shows again for another user than it
// asked for (a login through its chat button) asks again, and the answer
// sets the follow button. Following posts "attention" (from "加入背包") or
// "cancleAttention" (from "移出背包"); only an "ok" reply flips the button,
// to the state the operation sent asks for, with "操作成功", and tells
// every list of followed users (shell::kFollowedUsersChangedNotification,
// which also flips the button of every other page of the same user left
// open under this one); any other outcome shows "操作失败,请重试" and keeps
// it. One's own page refuses with
// "你不能添加自己为好友" and sends nothing. The chat button opens the chat
// kit's private chat (round portraits, target "name", title "nike") on the
// page's own navigation controller, else on pushNavigationController, once
// the user record has a "name"; logged out it opens the login page there
// instead (for the home header, as the chat tab's add button does).
//
// The navigation bar is clear and untitled near the top and fades in green,
// titled with the user's "nike", beyond 50 points of scrolling; leaving
// restores it and shows the tab bar again. The page's title, which the bar
// never shows, names it for the screen reader: the loaded record's "nike";
// before that (and when the load fails) the title its opener gave it, the
// nickname the opener knows (ZVUtils::pushOtherUserPage).
//
// Thread safety: main thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "mine/UserPageList.h"
#include "otherzone/otherHeadViewController.h"
#include "platform/core/NotificationCenter.h"
#include "platform/ui/Button.h"

namespace otherzone {

class otherViewController : public platform::ViewController, public OtherProtocol, public mine::UserPageList::Host {
 public:
  static constexpr double NAVBAR_CHANGE_POINT = 50;
  static constexpr double kBottomBarHeight = 50;

  otherViewController(int64_t uId, bool bShowPop);
  static std::shared_ptr<otherViewController> initWithUId(int64_t uId, bool bShowPop) {
    return std::make_shared<otherViewController>(uId, bShowPop);
  }
  std::string className() const override { return "otherViewController"; }

  std::optional<int64_t> UserId;
  bool showPop = false;
  std::optional<double> offsetY;
  std::string mineType = "dynamic";
  std::shared_ptr<mine::UserPageList> list;
  std::shared_ptr<platform::TableView> tableView;
  std::shared_ptr<otherHeadViewController> otherhead;
  // The bottom bar and its follow button (built by showPopWindow).
  std::shared_ptr<platform::View> popWindow;
  std::shared_ptr<platform::Button> btnAttention;

  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;
  void viewDidAppear(bool animated) override;
  void viewWillDisappear(bool animated) override;

  void setupViews();
  void loadNewData() { list->loadNewData(); }
  void loadMoreData() { list->loadMoreData(); }
  void onRefreshDataSource(int64_t iType) override;

  void getAttentionStatus();
  void showPopWindow(const std::string& title, int btnTag);
  // The follow button as it reads while following or not (no bar: nothing).
  void showFollowing(bool following);
  void btn1Click(platform::Button& sender);
  void doAttention(int tag);
  void btn2Click();

  // mine::UserPageList::Host.
  platform::HttpParams centerParams(int64_t page) const override;
  std::string listKind() const override { return mineType; }
  std::string messageKind() const override { return ""; }
  void listReplyHandled() override;
  void rowSelected(const platform::JsonValue& row) override;
  void listScrolled(double offset) override;

 private:
  std::shared_ptr<otherViewController> self() {
    return std::static_pointer_cast<otherViewController>(shared_from_this());
  }
  int64_t userId() const { return UserId.value_or(0); }

  // The logged-in user "isAttention" was last asked for (0: nobody).
  int64_t attentionAskedFor_ = 0;
  platform::ObserverToken followsChanged_;
};

}  // namespace otherzone
