/*
 * Builds another user's page from two request paths. setupViews puts the storyboard header above a
 * UserPageList table; the list calls back into this page as its Host for the "center" parameters,
 * reply handling, row taps and scrolling, and each handled reply hands the user record to the
 * header. The follow state runs on its own path: getAttentionStatus builds the bottom bar from its
 * first answer, and later answers and the followed-users notification only retitle that bar's
 * button. doAttention posts a change and broadcasts it only on an "ok" reply. The appearance
 * methods set the navigation and tab bars, and viewWillDisappear puts them back.
 */
#include "otherzone/otherViewController.h"

#include "imkit/facade/LMIM.h"
#include "platform/core/Console.h"
#include "platform/core/NotificationCenter.h"
#include "platform/net/HttpClient.h"
#include "platform/services/Analytics.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Storyboard.h"
#include "shell/AppConstants.h"
#include "shell/ZVUtils.h"
#include "shell/friends/FollowedUsers.h"
#include "shell/pages/AccountPages.h"
#include "shell/pages/PageProtocols.h"
#include "shell/pages/ThreadPages.h"

namespace otherzone {

namespace {

constexpr const char* kPageName = "otherView";
constexpr const char* kEventName = "OtherCenter";
constexpr const char* kNoRows = "这家伙太懒了,什么也没有";
constexpr const char* kUnfollow = "移出背包";
constexpr const char* kFollow = "加入背包";
constexpr const char* kChat = "和TA聊天";
constexpr const char* kNotYourself = "你不能添加自己为好友";
constexpr const char* kDone = "操作成功";
constexpr const char* kFailed = "操作失败,请重试";
// The follow button's tag decides the next operation: kFollowingTag means a tap unfollows, and any
// other tag means a tap follows (see doAttention).
constexpr int kFollowingTag = 1;
constexpr int kNotFollowingTag = 2;
// Points added to the root frame's height to get the list's height, and also the scroll offset
// beyond which viewDidAppear leaves the bars as they are.
constexpr double kBarsHeight = 64;
// Seconds the bottom bar takes to slide up from below the view.
constexpr double kPopTime = 0.8;

using platform::Rect;

}  // namespace

otherViewController::otherViewController(int64_t uId, bool bShowPop) : UserId(uId), showPop(bShowPop) {
  // Set before the push so that the push itself hides the bottom bar.
  hidesBottomBarWhenPushed = true;
}

void otherViewController::viewDidLoad() {
  hidesBottomBarWhenPushed = true;
  view()->setBackgroundColor(platform::Color::white());
  setupViews();
  // Also this page's own follows: its button changes here only.
  std::weak_ptr<otherViewController> weak = self();
  // The observer holds only a weak pointer to the page; the returned token is kept in
  // followsChanged_.
  followsChanged_ = platform::NotificationCenter::defaultCenter().addObserver(
      shell::kFollowedUsersChangedNotification, [weak](const platform::Notification& n) {
        const int64_t* user = n.info<int64_t>("userId");
        const bool* following = n.info<bool>("following");
        auto page = weak.lock();
        // The notification is ignored when either key is missing or it is about another user;
        // showFollowing then does nothing until the bar exists.
        if (page && user && following && *user == page->userId()) page->showFollowing(*following);
      });
  // Both go out together; each reply updates its own part of the page.
  getAttentionStatus();
  // Only a list that reports its first load gets the overlay load here; later pages and list
  // switches go through UserPageList.
  if (list->isFirstLoad()) list->loadWithOverlay(view());
}

void otherViewController::setupViews() {
  auto root = view();
  list = std::make_shared<mine::UserPageList>(selfAs<mine::UserPageList::Host>(), kNoRows, true);
  otherhead = platform::Storyboard::instantiateAs<otherHeadViewController>(otherHeadViewController::kStoryboard,
                                                                          otherHeadViewController::kScene);
  // If the storyboard gives no header, otherhead stays null: the list is installed without a
  // header view, and listReplyHandled skips the header update.
  if (otherhead) otherhead->Delegate = selfAs<OtherProtocol>();
  // Example: a root frame 600 high gives 600 + 64 − 50 = 614 points with showPop, and 664 points
  // without it.
  const double height = root->frame().height() + kBarsHeight - (showPop ? kBottomBarHeight : 0);
  list->install(root, height, otherhead ? otherhead->view() : nullptr);
  // Kept so that viewWillAppear can read the current scroll offset.
  tableView = list->tableView;
}

platform::HttpParams otherViewController::centerParams(int64_t page) const {
  // mineType is read on each request, so after onRefreshDataSource every page asks for the newly
  // chosen list.
  return {{"act", "center"}, {"id", userId()}, {"page", page}, {"type", mineType}};
}

void otherViewController::onRefreshDataSource(int64_t iType) {
  // Any value other than 1 picks works; the header's work tag 2, for example, gives "work".
  // switchList then reloads the list in this view.
  mineType = iType == 1 ? "dynamic" : "work";
  list->switchList(view());
}

void otherViewController::listReplyHandled() {
  // Without any "ok" reply there is no record: the header keeps its look.
  if (otherhead && list->hasUser()) otherhead->update(list->user(), shared_from_this());
  // The title is set again after every handled reply, including a reply that carries no record.
  mine::nameUserPage(*this, *list, title());
}

void otherViewController::rowSelected(const platform::JsonValue& row) {
  shell::TalkDetail::showTalkDetailPage(navigationController(), row.text("id"), row.text("talkTitle"));
}

void otherViewController::listScrolled(double offset) {
  // Stored so that viewDidAppear can decide from the last offset.
  offsetY = offset;
  // The nickname is read from the current record on every scroll, so the faded-in title follows
  // later replies.
  mine::fadeNavigationBar(*this, offset, list->user().text("nike"));
}

void otherViewController::viewWillAppear(bool animated) {
  platform::ViewController::viewWillAppear(animated);
  // Logged in meanwhile (its chat button asks for a login): his follow.
  if (attentionAskedFor_ != shell::appUserId) getAttentionStatus();
  // Replays the current offset so that the bars match the scroll position on every appearance, not
  // only after the user scrolls.
  listScrolled(tableView->contentOffset().y);
  platform::Analytics::shared().beginLogPageView(kPageName);
}

void otherViewController::viewDidAppear(bool animated) {
  platform::ViewController::viewDidAppear(animated);
  // Example: an offset of 100 (> 64) returns here; an offset of 30 clears the bar and hides the
  // tab bar.
  if (offsetY && *offsetY > kBarsHeight) return;
  mine::clearNavigationBarNearTop(*this, offsetY);
  mine::setTabBarHidden(*this, true);
}

void otherViewController::viewWillDisappear(bool animated) {
  platform::ViewController::viewWillDisappear(animated);
  mine::restoreNavigationBar(*this);
  mine::setTabBarHidden(*this, false);
  platform::Analytics::shared().endLogPageView(kPageName);
}

// --- following ---

void otherViewController::getAttentionStatus() {
  // Recorded before the request is sent, so another viewWillAppear under the same login does not
  // ask again while the reply is still pending.
  attentionAskedFor_ = shell::appUserId;
  // The closures hold the page strongly until the reply or the error arrives.
  auto keep = self();
  platform::HttpClient::shared()->get(
      shell::apiBaseUrl(), {{"act", "isAttention"}, {"ownerId", shell::appUserId}, {"otherId", userId()}},
      [keep](const platform::JsonValue& reply) {
        // Any state other than "ok", including a missing state, counts as not following.
        const bool following = reply.text("state") == "ok";
        // Asked again: the bar is there, its button follows the answer.
        if (keep->btnAttention) return keep->showFollowing(following);
        // First answer: the bar is built (only with showPop) with the label and tag for the
        // current state.
        if (following)
          keep->showPopWindow(kUnfollow, kFollowingTag);
        else
          keep->showPopWindow(kFollow, kNotFollowingTag);
      },
      [](const platform::HttpError& error) { platform::consoleLog("Error: " + error.description); });
}

void otherViewController::showPopWindow(const std::string& title, int btnTag) {
  // Without showPop no bar is built, btnAttention stays null, and showFollowing keeps doing
  // nothing.
  if (!showPop) return;
  auto root = view();
  const double w = root->bounds().width();
  const double h = root->bounds().height();
  // The bar starts just below the visible bounds, and the animation lifts it by its own height;
  // example: bounds 667 high move it from y 667 to y 617.
  popWindow = std::make_shared<platform::View>(Rect(0, h, w, kBottomBarHeight));
  popWindow->setBackgroundColor(platform::Color::black());
  btnAttention = platform::Button::make(platform::ButtonType::Custom, Rect(0, 0, w / 2, kBottomBarHeight));
  btnAttention->setImage(platform::Image::named("backpacker_add"));
  btnAttention->setTitle(title);
  btnAttention->setTag(btnTag);
  std::weak_ptr<otherViewController> weak = self();
  // Weak capture: the page owns this button, so a strong capture would keep the page alive through
  // its own button's action.
  btnAttention->addTarget(platform::kTouchUpInside, [weak](platform::Control& sender) {
    if (auto page = weak.lock()) page->btn1Click(static_cast<platform::Button&>(sender));
  });
  popWindow->addSubview(btnAttention);
  // The chat button fills the right half, beside the follow button on the left half.
  auto chat = platform::Button::make(platform::ButtonType::Custom, Rect(w / 2, 0, w / 2, kBottomBarHeight));
  chat->setImage(platform::Image::named("backpacker_chat"));
  chat->setTitle(kChat);
  chat->addAction(platform::kTouchUpInside, [weak] {
    if (auto page = weak.lock()) page->btn2Click();
  });
  popWindow->addSubview(chat);
  auto bar = popWindow;
  platform::View::animate(kPopTime, [root, bar, w, h] {
    root->addSubview(bar);
    bar->setFrame(Rect(0, h - kBottomBarHeight, w, kBottomBarHeight));
  });
}

void otherViewController::showFollowing(bool following) {
  if (!btnAttention) return;
  btnAttention->setTitle(following ? kUnfollow : kFollow);
  btnAttention->setTag(following ? kFollowingTag : kNotFollowingTag);
}

void otherViewController::btn1Click(platform::Button& sender) {
  platform::Analytics::shared().event(kEventName, {{"Type", "toBag"}});
  // The button's tag decides the operation, not its title.
  doAttention(sender.tag());
}

void otherViewController::doAttention(int tag) {
  // This is checked before any request, so nothing is sent from one's own page.
  if (shell::appUserId == userId()) {
    shell::ZVUtils::showNotification(kNotYourself, 2);
    return;
  }
  // The state after an "ok" reply follows the operation sent, not the
  // button's state when the reply arrives: two quick taps end right.
  const bool follow = tag != kFollowingTag;
  // The id is copied into the reply closure, which holds no page; the page may already be gone
  // when the reply arrives.
  const int64_t other = userId();
  platform::HttpClient::shared()->post(
      shell::apiBaseUrl(),
      {{"act", follow ? "attention" : "cancleAttention"}, {"ownerId", shell::appUserId}, {"otherId", other}},
      [other, follow](const platform::JsonValue& reply) {
        platform::consoleLog("背包:" + reply.serialize());
        if (reply.text("state") != "ok") {
          shell::ZVUtils::showNotification(kFailed, 2);
          return;
        }
        // Sets this page's button, and every other page of the user's.
        platform::NotificationCenter::defaultCenter().post(shell::kFollowedUsersChangedNotification,
                                                           {{"userId", other}, {"following", follow}});
        shell::ZVUtils::showNotification(kDone, 3);
      },
      [](const platform::HttpError& error) {
        platform::consoleLog("Error: " + error.description);
        shell::ZVUtils::showNotification(kFailed, 2);
      });
}

void otherViewController::btn2Click() {
  platform::Analytics::shared().event(kEventName, {{"Type", "toChat"}});
  auto nav = navigationController();
  if (!nav) nav = shell::pushNavigationController;
  // Logged out there is no account to chat from: the login page comes
  // first, as from the chat tab's add button.
  if (shell::appUserId == 0) {
    shell::NewLogin::showUserLoginView(
        nav, std::dynamic_pointer_cast<shell::LoginProtocol>(shell::homeHeaderController));
    return;
  }
  // Never a chat with an empty target.
  const std::string name = list->user().text("name");
  if (name.empty()) return;
  imkit::LMChatScreenOptions options;
  options.portraitStyle = 1;
  options.currentTarget = name;
  options.currentTargetName = list->user().text("nike");
  options.conversationType = 1;
  auto chat = imkit::LMIM::makeChatViewController(options);
  chat->hidesBottomBarWhenPushed = true;
  // With neither this page's navigation controller nor the shared one, the chat screen is built
  // but never shown.
  if (nav) nav->pushViewController(chat, true);
}

}  // namespace otherzone
