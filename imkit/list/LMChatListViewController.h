// LMChatListViewController: the kit's conversation list ("会 话"): one row per
// stored conversation of types 1, 2, 3 and 6, in the order the kit returns
// them (pinned first), rebuilt each time the screen is about to show, the
// app returns to the foreground, a conversation is cleared, or the last
// message of a received batch ("left" 0) has been handled. Conversations
// whose latest message is of a kind the list does not show are left out
// (none at all is kept); every group conversation folds into one row
// "我的群组" carrying the sum of their unread counts, whose pin and delete act
// on every group it stands for. A row's digest is "［草稿］" while its
// conversation has a draft, one without messages too (the draft made its
// row), else its latest message's.
//
// A tap opens the conversation in the kit's chat screen (the group row: the
// group list); the add button opens the member picker, and one person picked
// opens a private chat, two or more a new discussion. A call invitation
// younger than 60 s (shared clock) opens the incoming-call screen instead of
// refreshing (LMIncomingCall: one screen per invitation).
//
// A discussion notice (a new name, members) rereads the rows once the client
// has fetched that discussion again (its title stored). When the connection
// returns (the kit's connection notification, status 0), each discussion
// whose fetch after a notice failed is fetched again (the rows reread once it
// is stored), and each shown discussion row that read "讨论组" because its
// lookup failed asks again. When the client names a user no provider named
// (LMUserNameKnownNotification), the rows are worded again.
//
// Rows, menus and the network bar: LMConversationListBase. The bar follows
// reachability each time the screen has appeared, and the kit's connection
// notification. The offline alert (status 6: the user was put off) shows from
// the time the screen exists, shown or not, when a storyboard made it (the
// app's chat tab); otherwise from its viewDidLoad.
//
// Threads: the received-message observer runs on the messaging thread and
// hands all screen work to the main loop (holding the screen weakly); the
// rest is main thread only.
#pragma once

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "imkit/list/LMConversationListBase.h"
#include "imkit/list/LMGroupListViewController.h"
#include "imkit/list/LMSelectPersonViewController.h"
#include "imlib/client/LMDelegates.h"
#include "platform/core/NotificationCenter.h"

namespace imkit {

inline constexpr const char* kLMChatListCellIdentifier = "com.lumora.imkit.chatlist.cell";

class LMChatListViewController : public LMConversationListBase,
                                 public LMSelectPersonViewControllerDelegate,
                                 public imlib::LMConnectDelegate {
 public:
  std::string className() const override { return "LMChatListViewController"; }

  // The group list while it is pushed from here.
  std::shared_ptr<LMGroupListViewController> currentGroupListView;
  const std::vector<std::shared_ptr<imlib::LMConversation>>& conversationStore() const { return store_; }
  // How many group conversations the groups' row stands for (0: no such
  // row), as of the last refresh.
  size_t groupRowConversations() const { return groupConversations_.size(); }

  // Made by a storyboard (the app's chat tab, built at launch): the
  // connection notification is heard from now on, so the offline alert shows
  // before the tab is first shown.
  void awakeFromNib() override;
  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;
  void viewDidAppear(bool animated) override;

  // As the delegate of a connect started elsewhere (the screen's own
  // reconnect passes none): any thread; on the main loop, with the screen
  // held weakly, success hides the connection bar and an error shows it.
  void responseConnectSuccess(const std::string& userId) override;
  void responseConnectError(int64_t code) override;

  void refreshMessageList();
  void refreshChatListView() { refreshMessageList(); }
  // Rebuilds the rows from the store (no reload).
  void getAllMessageFromServer();
  void refreshRows() override { refreshMessageList(); }
  std::string formatPhraseByRules(const imlib::LMConversation& conversation) override;
  void onSelectedTableRow(const std::shared_ptr<imlib::LMConversation>& conversation) override;

  virtual void leftBarButtonItemPressed();
  virtual void rightBarButtonItemPressed();
  virtual void startPrivateChat(const imlib::LMUserInfo& person);
  void didSelectedPersons(const std::vector<imlib::LMUserInfo>& persons,
                          LMSelectPersonViewController& picker) override;

  // The handler of the kit's received-message notification (any thread).
  void onReceivedMessageNotification(const platform::Notification& notification);
  void openVoipViewWithMessage(const std::shared_ptr<imlib::LMMessage>& message);

  std::shared_ptr<platform::TableViewCell> cellForRow(platform::TableView& table, platform::IndexPath path) override;
  // The groups' row stands for every group, whichever holds the latest
  // text: one identity for it; any other row by its conversation.
  std::string identityForRow(platform::TableView& table, platform::IndexPath path) override;

 protected:
  void initNavigationBar();
  void didTogglePin(size_t row, bool nowTop) override;
  // The groups' row: every group conversation it folds.
  std::vector<RowConversation> conversationsOfRow(size_t row) const override;
  // Each shown discussion row whose lookup failed asks again, and each
  // discussion whose fetch after a notice failed is fetched again.
  void askAgainForFailedTitles();

 private:
  // Kept kinds of latest message (exact classes), and the group fold.
  static bool isShownKind(const imlib::LMConversation& conversation);
  void refreshGroupListData();
  // Fetches the discussion again from the service; the rows are reread once
  // it is stored, and a failure keeps it among the stale ones.
  void refetchDiscussion(const std::string& discussionId, bool asTheNoticesFetch);
  // The group conversations the groups' row folds, in store order (the
  // row's own first), as of the last refresh: named only, so the folded
  // ones cost no conversation record each.
  std::vector<RowConversation> groupConversations_;
  // Observes the kit's connection notification, once (from awakeFromNib or
  // viewDidLoad, whichever comes first).
  void observeConnectionStatus();
  bool observingConnection_ = false;
  std::vector<platform::ObserverToken> observers_;
  // Discussions whose fetch after a notice failed (main thread).
  std::set<std::string> staleDiscussions_;
};

}  // namespace imkit
