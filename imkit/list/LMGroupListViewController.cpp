/*
 * Runs the group list screen. refreshGroupList empties store_, refills it from the kit's
 * conversation list, hides the empty view when anything is found and reloads the table. It runs on
 * each viewWillAppear, on return to the foreground once the view has loaded, and after an unpin.
 * cellForRow reads store_ by row index, so store_ and the table must change together. adopt
 * installs the foreground observer and the status relay through weak pointers, so neither one
 * keeps the screen alive.
 */
#include "imkit/list/LMGroupListViewController.h"

#include "imkit/core/LMKitUtility.h"
#include "imkit/core/LMMessageUtility.h"
#include "imkit/facade/LMIM.h"
#include "imkit/list/LMListClient.h"
#include "platform/core/MainLoop.h"
#include "platform/ui/Application.h"
#include "platform/ui/BarItems.h"
#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"

namespace imkit {

namespace {

// Passes the client's statuses on to the screen while it lives.
class GroupListStatusRelay : public LMIMConnectionStatusDelegate {
 public:
  // The screen is held weakly, so the client's delegate slot never keeps a closed screen alive.
  // Statuses that arrive after the screen is gone are dropped.
  explicit GroupListStatusRelay(std::weak_ptr<LMGroupListViewController> screen) : screen_(std::move(screen)) {}
  void responseConnectionStatus(int64_t status) override {
    if (auto s = screen_.lock()) s->responseConnectionStatus(status);
  }

 private:
  std::weak_ptr<LMGroupListViewController> screen_;
};

}  // namespace

void LMGroupListViewController::adopt(const std::shared_ptr<LMGroupListViewController>& screen) {
  std::weak_ptr<LMGroupListViewController> weak = screen;
  screen->foreground_ = platform::NotificationCenter::defaultCenter().addObserver(
      platform::kApplicationWillEnterForegroundNotification, [weak](const platform::Notification&) {
        if (auto s = weak.lock(); s && s->isViewLoaded()) s->refreshGroupList();
      });
  LMListClient::shared()->setConnectionStatusDelegate(std::make_shared<GroupListStatusRelay>(weak));
}

void LMGroupListViewController::configureNavigationBar() {
  // The capture is weak because the button lives in this screen's own navigation item; a strong
  // capture would make an ownership cycle.
  std::weak_ptr<LMGroupListViewController> weak = std::static_pointer_cast<LMGroupListViewController>(shared_from_this());
  navigationItem().setLeftBarButtonItem(platform::BarButtonItem::withCustomView(backButton([weak] {
    if (auto s = weak.lock()) s->returnBack();
  })));
}

void LMGroupListViewController::viewDidLoad() {
  LMBasicViewController::viewDidLoad();
  buildTable();
  setNavigationTitle("我的群组", platform::Color::white());
}

void LMGroupListViewController::viewWillAppear(bool animated) {
  LMBasicViewController::viewWillAppear(animated);
  // The bar is un-hidden without animation on every appearance, before the rows are read again.
  if (auto nav = navigationController()) nav->setNavigationBarHidden(false, false);
  refreshGroupList();
}

void LMGroupListViewController::viewDidAppear(bool animated) {
  LMBasicViewController::viewDidAppear(animated);
  showNetworkStatusAsKnown();
}

void LMGroupListViewController::refreshGroupList() {
  // Before the view loads there is no table to fill, so nothing is read.
  if (!isViewLoaded()) return;
  store_.clear();
  // The kit is asked for several conversation types, and fetchGroupListData keeps only type 3
  // among them.
  fetchGroupListData(LMIM::sharedLMIM()->getConversationList({1, 2, 3, 6}));
  // The empty view is only dismissed here and never shown, so an empty result leaves whatever is
  // already on screen.
  if (!store_.empty()) dismissConversationStoreEmptyView();
  reloadTable();
}

void LMGroupListViewController::fetchGroupListData(
    const std::vector<std::shared_ptr<imlib::LMConversation>>& conversations) {
  // Null entries are skipped, and the kit's order is kept.
  for (const auto& c : conversations)
    if (c && c->conversationType == 3) store_.push_back(c);
}

std::string LMGroupListViewController::formatPhraseByRules(const imlib::LMConversation& conversation) {
  // A saved draft wins over the latest message. A message without a localized description gives an
  // empty line.
  if (!conversation.draft.empty()) return kLMDraftMarker;
  return LMMessageUtility::localizedDescription(conversation.lastestMessage).value_or("");
}

std::shared_ptr<platform::TableViewCell> LMGroupListViewController::cellForRow(platform::TableView&,
                                                                               platform::IndexPath path) {
  // A new row each time (no reuse).
  auto cell = std::make_shared<ConversationListItemCell>(platform::TableViewCell::Style::Subtitle, "");
  cell->menuDelegate = selfAs<menuActionDelegate>();
  cell->setPortraitStyle(portraitStyle);
  cell->isShowGroupName = true;
  // path.row indexes store_ unchecked, so the table's row count must come from this same store_.
  configureRow(*cell, store_[path.row], path.row);
  return cell;
}

void LMGroupListViewController::onSelectedTableRow(const std::shared_ptr<imlib::LMConversation>& conversation) {
  openKitChat(conversation->targetId, static_cast<unsigned>(conversation->conversationType),
              conversation->conversationTitle);
}

// Pinning moves the row to the front in place, without a reread. Example: [A,B,C] with row 2
// pinned becomes [C,A,B]. Unpinning rereads the list, so the row goes back to the kit's order.
void LMGroupListViewController::didTogglePin(size_t row, bool nowTop) {
  if (!nowTop) {
    refreshGroupList();
    return;
  }
  auto conversation = store_[row];
  store_.erase(store_.begin() + static_cast<std::ptrdiff_t>(row));
  store_.insert(store_.begin(), conversation);
  reloadTable();
}

}  // namespace imkit
