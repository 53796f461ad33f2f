#include "mine/mineTableViewController.h"

#include "platform/services/Analytics.h"
#include "platform/ui/Keyboard.h"
#include "platform/ui/Storyboard.h"
#include "shell/AppConstants.h"
#include "shell/pages/ThreadPages.h"

namespace mine {

namespace {

constexpr const char* kPageName = "mineTableView";
constexpr const char* kNoRows = "你还没有发布作品,快去社区发贴吧";
constexpr const char* kReplyPlaceholder = "回复 ";

}  // namespace

void mineTableViewController::viewDidLoad() {
  shell::mineTableViewController::viewDidLoad();
  setupViews();
  initReplyBar();
  observeSessionUser();
  if (list->isFirstLoad()) list->loadWithOverlay(view());
}

void mineTableViewController::observeSessionUser() {
  std::weak_ptr<mineTableViewController> weak = self();
  sessionUserObserver_ = platform::NotificationCenter::defaultCenter().addObserver(
      shell::kSessionUserChangedNotification, [weak](const platform::Notification& change) {
        auto page = weak.lock();
        if (!page) return;
        if (const auto* city = change.info<std::string>("city"); city && page->head) page->head->showCity(*city);
        // The header's nickname and avatar, and the page's name, are the
        // record's: the service that saved them hands them out anew.
        if (change.info<std::string>("nickname") || change.info<std::string>("avatar")) page->list->loadNewData();
      });
}

void mineTableViewController::setupViews() {
  auto root = view();
  list = std::make_shared<UserPageList>(selfAs<UserPageList::Host>(), kNoRows, false);
  head = platform::Storyboard::instantiateAs<mineHeadViewController>(mineHeadViewController::kStoryboard,
                                                                      mineHeadViewController::kScene);
  if (head) head->Delegate = selfAs<MineProtocol>();
  list->install(root, root->frame().height() + 64, head ? head->view() : nullptr);
  tableView = list->tableView;
}

platform::HttpParams mineTableViewController::centerParams(int64_t page) const {
  return {{"act", "center"}, {"id", shell::appUserId}, {"page", page}, {"type", mineType}, {"messageType", mineMsgType}};
}

void mineTableViewController::listReplyHandled() {
  // Without any "ok" reply there is no record: the header keeps its look.
  if (head && list->hasUser()) head->update(list->user(), shared_from_this());
  nameUserPage(*this, *list, shell::appUserNickname);
}

void mineTableViewController::rowSelected(const platform::JsonValue& row) {
  selectData = row;
  if (mineMsgType == "reply") {
    textView->placeholder = kReplyPlaceholder + row.text("userName");
    textView->becomeFirstResponder();
  } else if (mineMsgType != "system") {
    shell::TalkDetail::showTalkDetailPage(navigationController(), row.text("id"), row.text("talkTitle"));
  }
}

void mineTableViewController::onRefreshDataSource(int64_t iType, int64_t iMsgType) {
  mineType = iType == 1 ? "message" : iType == 2 ? "dynamic" : "work";
  mineMsgType = iMsgType == 0 ? "reply" : iMsgType == 1 ? "system" : "";
  // A row picked in the list left behind is no reply target of this one.
  selectData.reset();
  list->switchList(view());
}

void mineTableViewController::listScrolled(double offset) {
  offsetY = offset;
  fadeNavigationBar(*this, offset, kBarTitle);
}

void mineTableViewController::viewWillAppear(bool animated) {
  shell::mineTableViewController::viewWillAppear(animated);
  platform::Analytics::shared().beginLogPageView(kPageName);
  setTabBarHidden(*this, true);
  // Named for those who hear the screen by the nickname its header shows,
  // the session's while nothing loaded (a renamed user's session keeps the
  // old one until the next login); the bar never shows it.
  nameUserPage(*this, *list, shell::appUserNickname);
  listScrolled(tableView->contentOffset().y);
  std::weak_ptr<mineTableViewController> weak = self();
  auto& center = platform::NotificationCenter::defaultCenter();
  keyboardShown_ = center.addObserver(platform::kKeyboardWillShowNotification, [weak](const platform::Notification& n) {
    if (auto page = weak.lock()) page->keyboardDidShow(n);
  });
  keyboardHidden_ = center.addObserver(platform::kKeyboardWillHideNotification, [weak](const platform::Notification& n) {
    if (auto page = weak.lock()) page->keyboardDidHidden(n);
  });
}

void mineTableViewController::viewDidAppear(bool animated) {
  shell::mineTableViewController::viewDidAppear(animated);
  clearNavigationBarNearTop(*this, offsetY);
}

void mineTableViewController::viewWillDisappear(bool animated) {
  shell::mineTableViewController::viewWillDisappear(animated);
  platform::Analytics::shared().endLogPageView(kPageName);
  setTabBarHidden(*this, false);
  restoreNavigationBar(*this);
  // Editing ends while the page still listens, so the keyboard's hide takes
  // the quick-reply bar down with it before the observers go.
  view()->endEditing(true);
  keyboardShown_.reset();
  keyboardHidden_.reset();
}

}  // namespace mine
