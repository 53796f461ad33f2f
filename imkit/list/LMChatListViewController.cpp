/*
 * Builds the conversation list screen: it reads conversations of types 1, 2, 3 and 6, keeps only
 * those whose latest message is of a listed kind, and folds every type-3 conversation into one row
 * that carries their summed unread count. Notices (foreground, clear, received message, connection
 * change, user named) may arrive off the main thread, so they hop to the main loop through onMain
 * before touching store_, groupConversations_ or staleDiscussions_. Selecting a row opens a chat
 * or the group list, the add button opens a person picker, and a fresh call invitation presents
 * the call view. Discussion fetches that fail are remembered and asked again, together with the
 * visible rows' failed titles, when the connection returns.
 */
#include "imkit/list/LMChatListViewController.h"

#include <set>

#include "imkit/core/LMKitNotifications.h"
#include "imkit/core/LMKitUtility.h"
#include "imkit/core/LMMessageUtility.h"
#include "imkit/facade/LMIM.h"
#include "imkit/list/LMIncomingCall.h"
#include "imkit/list/LMListClient.h"
#include "imlib/model/LMNotificationMessages.h"
#include "platform/core/MainLoop.h"
#include "platform/ui/Application.h"
#include "platform/ui/BarItems.h"
#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"

namespace imkit {

namespace {

// Hands `work` to the main loop, holding `screen` weakly.
void onMain(const std::weak_ptr<LMChatListViewController>& screen,
            std::function<void(LMChatListViewController&)> work) {
  // The screen is held weakly, so work posted for a screen that has since been released is dropped
  // without running.
  platform::MainLoop::shared()->post([screen, work = std::move(work)] {
    if (auto s = screen.lock()) work(*s);
  });
}

}  // namespace

bool LMChatListViewController::isShownKind(const imlib::LMConversation& conversation) {
  // A conversation with no latest message is kept. Otherwise its content must pass isExactly for
  // its own content type and its class name must be in this set. For example, a latest
  // "LMVoiceMessage" keeps the row, while a class name not listed here drops it.
  static const std::set<std::string> kept = {
      "LMTextMessage",        "LMImageMessage",          "LMVoiceMessage",
      "LMRichContentMessage", "LMLocationMessage",       "LMDiscussionNotification",
      "LMInformationNotificationMessage", "LMVoipCallMessage", "LMVoipAcceptMessage",
      "LMVoipFinishMessage"};
  const auto& content = conversation.lastestMessage;
  if (!content) return true;
  return content->isExactly(content->contentType()) && kept.count(content->contentType().className) > 0;
}

void LMChatListViewController::viewDidLoad() {
  LMConversationListBase::viewDidLoad();
  setIsEditing(false);
  isAllowScroll = 1;
  initNavigationBar();
  buildTable();
  store_.clear();

  // The observer closures hold the screen weakly, so the notification center does not keep the
  // screen alive.
  std::weak_ptr<LMChatListViewController> weak = std::static_pointer_cast<LMChatListViewController>(shared_from_this());
  auto& center = platform::NotificationCenter::defaultCenter();
  auto refresh = [weak](const platform::Notification&) {
    // The clear notice comes on the caller's thread.
    onMain(weak, [](LMChatListViewController& s) { s.refreshMessageList(); });
  };
  observers_.push_back(center.addObserver(platform::kApplicationWillEnterForegroundNotification, refresh));
  observers_.push_back(center.addObserver(ConverationDidClearNotification, refresh));
  observeConnectionStatus();
  // A row's digest (a discussion notice) names a user the client has only
  // now named: the rows are worded again (main loop).
  observers_.push_back(center.addObserver(LMUserNameKnownNotification, [weak](const platform::Notification&) {
    if (auto s = weak.lock()) s->rewordRows();
  }));
  observers_.push_back(center.addObserver(LMDidReceiveMessageNotification, [weak](const platform::Notification& n) {
    if (auto s = weak.lock()) s->onReceivedMessageNotification(n);
  }));
  setNavigationTitle("会 话", platform::Color::white());
}

void LMChatListViewController::awakeFromNib() {
  LMConversationListBase::awakeFromNib();
  observeConnectionStatus();
}

void LMChatListViewController::observeConnectionStatus() {
  // Both viewDidLoad and awakeFromNib call this; the flag makes sure the connection observer is
  // registered only once.
  if (observingConnection_) return;
  observingConnection_ = true;
  std::weak_ptr<LMChatListViewController> weak = std::static_pointer_cast<LMChatListViewController>(shared_from_this());
  observers_.push_back(platform::NotificationCenter::defaultCenter().addObserver(
      KConnectionStateChangeNotification, [weak](const platform::Notification& n) {
        // The pointer form of any_cast yields null when the notice's object is not an int, and
        // such a notice is ignored.
        const int* status = std::any_cast<int>(&n.object);
        auto s = weak.lock();
        if (!s || !status) return;
        // Put off, the user hears it on whatever screen he is, this one shown
        // yet or not; the bar and the rows wait for the view (the bar is set
        // as known once it appears).
        const bool putOff = *status == imlib::ConnectionStatus_KICKED_OFFLINE_BY_OTHER_CLIENT;
        // Example: a Connected notice before the view loads is dropped, but being kicked offline
        // by another client is still answered.
        if (!putOff && !s->isViewLoaded()) return;
        s->responseConnectionStatus(*status);
        // On Connected, the discussions whose fetch failed and the visible rows whose title lookup
        // failed are asked again, on the main loop.
        if (*status == imlib::ConnectionStatus_Connected)
          onMain(weak, [](LMChatListViewController& s) { s.askAgainForFailedTitles(); });
      }));
}

void LMChatListViewController::initNavigationBar() {
  std::weak_ptr<LMChatListViewController> weak = std::static_pointer_cast<LMChatListViewController>(shared_from_this());
  auto back = backButton([weak] {
    if (auto s = weak.lock()) s->leftBarButtonItemPressed();
  });
  navigationItem().setLeftBarButtonItem(platform::BarButtonItem::withCustomView(back));

  auto add = platform::Button::make(platform::ButtonType::Custom, platform::Rect(0, 6, 23, 23));
  add->setImage(LMKitUtility::imageNamed("navigator_btn_add", kLMKitBundleName));
  add->addAction(platform::kTouchUpInside, [weak] {
    if (auto s = weak.lock()) s->rightBarButtonItemPressed();
  });
  navigationItem().setRightBarButtonItem(platform::BarButtonItem::withCustomView(add));
}

void LMChatListViewController::viewWillAppear(bool animated) {
  LMConversationListBase::viewWillAppear(animated);
  if (auto nav = navigationController()) nav->setNavigationBarHidden(false, false);
  // The list is read again on every appearance. The group list is let go so that received messages
  // no longer refresh a screen that has been left.
  refreshMessageList();
  currentGroupListView.reset();
}

void LMChatListViewController::viewDidAppear(bool animated) {
  LMConversationListBase::viewDidAppear(animated);
  showNetworkStatusAsKnown();
}

void LMChatListViewController::responseConnectSuccess(const std::string&) {
  std::weak_ptr<LMChatListViewController> weak = selfAs<LMChatListViewController>();
  platform::MainLoop::shared()->post([weak] {
    if (auto self = weak.lock()) self->hideNetworkStatus();
  });
}

void LMChatListViewController::responseConnectError(int64_t) {
  std::weak_ptr<LMChatListViewController> weak = selfAs<LMChatListViewController>();
  platform::MainLoop::shared()->post([weak] {
    if (auto self = weak.lock()) self->showNetworkStatus();
  });
}

void LMChatListViewController::refreshMessageList() {
  // Before the view loads this does nothing, so notices that arrive early cost no read.
  if (!isViewLoaded()) return;
  getAllMessageFromServer();
  reloadTable();
}

void LMChatListViewController::getAllMessageFromServer() {
  // The old list goes before the new one is read: two lists of a hundred
  // thousand conversations at once would be the screen's peak of memory.
  store_.clear();
  store_ = LMIM::sharedLMIM()->getConversationList({1, 2, 3, 6});
  // One pass each (lists of thousands of conversations).
  std::erase_if(store_, [](const auto& c) { return !c || !isShownKind(*c); });
  // Folding runs after filtering, so only shown group conversations add to the summed unread
  // count.
  refreshGroupListData();
  if (store_.empty())
    showConversationStoreEmptyView();
  else
    dismissConversationStoreEmptyView();
}

// The first type-3 conversation in store order stays, and every later one is removed, but all of
// them are recorded in groupConversations_. The kept conversation's own unreadMessageCount is
// overwritten with the sum; for example, groups with 2, 0 and 5 unread leave one row showing 7.
void LMChatListViewController::refreshGroupListData() {
  std::shared_ptr<imlib::LMConversation> first;
  int64_t unread = 0;
  groupConversations_.clear();
  std::erase_if(store_, [&](const std::shared_ptr<imlib::LMConversation>& c) {
    if (c->conversationType != 3) return false;
    unread += c->unreadMessageCount;
    groupConversations_.push_back({c->conversationType, c->targetId});
    // The first group seen is kept (false); each later one is erased (true).
    if (first) return true;
    first = c;
    return false;
  });
  if (first) first->unreadMessageCount = unread;
}

std::vector<LMConversationListBase::RowConversation> LMChatListViewController::conversationsOfRow(size_t row) const {
  // The row index must be in range, because store_ is indexed here without a check.
  const auto& shown = *store_[row];
  // Only the folded group row, recognised by matching the first recorded group, stands for all
  // group conversations; any other row defers to the base class.
  if (shown.conversationType == 3 && !groupConversations_.empty() && groupConversations_.front().targetId == shown.targetId)
    return groupConversations_;
  return LMConversationListBase::conversationsOfRow(row);
}

std::string LMChatListViewController::formatPhraseByRules(const imlib::LMConversation& conversation) {
  // A draft shows also on a conversation that holds nothing else: its row
  // was made by the draft.
  if (!conversation.draft.empty()) return kLMDraftMarker;
  // A draft outranks the latest message. A message with no localized description yields an empty
  // digest.
  if (!conversation.lastestMessage) return "";
  return LMMessageUtility::localizedDescription(conversation.lastestMessage).value_or("");
}

std::shared_ptr<platform::TableViewCell> LMChatListViewController::cellForRow(platform::TableView& table,
                                                                              platform::IndexPath path) {
  // A reused cell has its content subviews stripped before configuring, because the row builds its
  // views afresh. Only new cells get the delegate and portrait style; a reused cell keeps what it
  // was given.
  auto cell = std::dynamic_pointer_cast<ConversationListItemCell>(table.dequeueReusableCell(kLMChatListCellIdentifier));
  if (cell) {
    auto content = cell->contentView();
    while (!content->subviews().empty()) content->subviews().back()->removeFromSuperview();
  } else {
    cell = std::make_shared<ConversationListItemCell>(platform::TableViewCell::Style::Subtitle,
                                                      kLMChatListCellIdentifier);
    cell->menuDelegate = selfAs<menuActionDelegate>();
    cell->setPortraitStyle(portraitStyle);
  }
  configureRow(*cell, store_[path.row], path.row);
  return cell;
}

std::string LMChatListViewController::identityForRow(platform::TableView& table, platform::IndexPath path) {
  // The folded group row gets one fixed identity. Unlike conversationsOfRow, this index is
  // bounds-checked first.
  if (path.row >= 0 && static_cast<size_t>(path.row) < store_.size() && store_[path.row]->conversationType == 3)
    return "the groups' row";
  return LMConversationListBase::identityForRow(table, path);
}

// Pinning or unpinning rereads and reloads the whole list rather than moving one row.
void LMChatListViewController::didTogglePin(size_t, bool) { refreshMessageList(); }

void LMChatListViewController::askAgainForFailedTitles() {
  // The set is emptied before refetching. A fetch that fails again puts its id back through the
  // failed callback for the next reconnect, instead of being retried within this pass.
  for (const auto& id : std::exchange(staleDiscussions_, {})) refetchDiscussion(id, false);
  if (!table_) return;
  // Only visible rows are asked again; an off-screen row starts its lookups afresh when it is next
  // configured.
  for (const auto& cell : table_->visibleCells())
    if (auto row = std::dynamic_pointer_cast<ConversationListItemCell>(cell)) row->askAgainIfTitleFailed();
}

// --- opening ---

void LMChatListViewController::onSelectedTableRow(const std::shared_ptr<imlib::LMConversation>& conversation) {
  // The group row opens the group list, which is kept so that received messages can refresh it
  // while it is shown.
  if (conversation->conversationType == 3) {
    currentGroupListView = LMGroupListViewController::make();
    if (auto nav = navigationController()) nav->pushViewController(currentGroupListView, true);
    return;
  }
  openKitChat(conversation->targetId, static_cast<unsigned>(conversation->conversationType),
              conversation->conversationTitle);
}

void LMChatListViewController::leftBarButtonItemPressed() {
  if (auto nav = navigationController()) nav->popViewController(true);
}

void LMChatListViewController::rightBarButtonItemPressed() {
  auto picker = std::make_shared<LMSelectPersonViewController>();
  picker->isMultiSelect = true;
  auto nav = platform::NavigationController::make(picker);
  // The picker's bar takes the overlay colour of this screen's own bar, when there is one.
  if (auto own = navigationController()) nav->navigationBar()->setOverlayColor(own->navigationBar()->overlayColor());
  picker->delegate = selfAs<LMSelectPersonViewControllerDelegate>();
  presentViewController(nav, true);
}

void LMChatListViewController::didSelectedPersons(const std::vector<imlib::LMUserInfo>& persons,
                                                  LMSelectPersonViewController&) {
  // An empty selection does nothing, one person opens a type-1 private chat, and more than one
  // person starts a discussion.
  if (persons.empty()) return;
  if (persons.size() == 1)
    startPrivateChat(persons.front());
  else
    startDiscussionChat(persons);
}

void LMChatListViewController::startPrivateChat(const imlib::LMUserInfo& person) {
  openKitChat(person.userId(), 1, person.name());
}

// --- received messages ---

void LMChatListViewController::onReceivedMessageNotification(const platform::Notification& notification) {
  // The pointer is null when the object is not a message, and a missing left value counts as 0.
  const auto* message = std::any_cast<std::shared_ptr<imlib::LMMessage>>(&notification.object);
  const int* leftValue = notification.info<int>(kLMKeyLeft);
  const int left = leftValue ? *leftValue : 0;
  std::weak_ptr<LMChatListViewController> weak = std::static_pointer_cast<LMChatListViewController>(shared_from_this());
  // An invitation that arrives while no call is running is consumed here: it is presented only
  // when younger than 60 by ageOf, and it never refreshes the list. While a call is running, the
  // invitation falls through to normal handling.
  if (message && *message && LMIncomingCall::isInvitation(**message) && !LMKitUtility::getIsVoipRunningOrNot()) {
    if (LMIncomingCall::ageOf(**message) < 60) {
      auto invitation = *message;
      onMain(weak, [invitation](LMChatListViewController& s) { s.openVoipViewWithMessage(invitation); });
    }
    return;
  }
  // A discussion changed (a new name, members): once the client has the
  // discussion again from the service, and its title stored, the rows are
  // read again. Asked here, on the thread that tells the notice, the fetch
  // is the one the notice flagged.
  if (message && *message && (*message)->conversationType == imlib::ConversationType_DISCUSSION &&
      imlib::exactContent<imlib::LMDiscussionNotification>((*message)->content))
    refetchDiscussion((*message)->targetId, true);
  // A notice with a nonzero left value skips the refresh; only one with left 0, or with no left
  // value, rereads the list.
  if (left != 0) return;
  onMain(weak, [](LMChatListViewController& s) {
    s.refreshMessageList();
    if (s.currentGroupListView) s.currentGroupListView->refreshGroupList();
  });
}

void LMChatListViewController::refetchDiscussion(const std::string& discussionId, bool asTheNoticesFetch) {
  std::weak_ptr<LMChatListViewController> weak = selfAs<LMChatListViewController>();
  // The fetched discussion itself is not read here; success only rereads the list on the main
  // loop, where the stored title is picked up.
  auto stored = [weak](const std::optional<imlib::LMDiscussion>&) {
    onMain(weak, [](LMChatListViewController& s) { s.refreshMessageList(); });
  };
  // A fetch that failed (the service gone, the connection lost) is asked
  // again when the connection returns: the discussion may have changed in
  // more than the notice tells (members), and nothing else would ask.
  auto failed = [weak, discussionId](int) {
    // The id is inserted on the main loop, the same place askAgainForFailedTitles empties the set;
    // the set also collapses repeated failures for one discussion.
    onMain(weak, [discussionId](LMChatListViewController& s) { s.staleDiscussions_.insert(discussionId); });
  };
  // A flagged fetch goes through getDiscussionAfterNotice; a retry after reconnecting goes through
  // refetchDiscussion.
  if (asTheNoticesFetch)
    LMListClient::shared()->getDiscussionAfterNotice(discussionId, std::move(stored), std::move(failed));
  else
    LMListClient::shared()->refetchDiscussion(discussionId, std::move(stored), std::move(failed));
}

void LMChatListViewController::openVoipViewWithMessage(const std::shared_ptr<imlib::LMMessage>& message) {
  // The call view is presented from the navigation controller when there is one, and from this
  // screen otherwise.
  std::shared_ptr<platform::ViewController> presenter = navigationController();
  if (!presenter) presenter = shared_from_this();
  LMIncomingCall::present(presenter, message);
}

}  // namespace imkit
