// LMConversationListBase: what the kit's two conversation lists (the
// conversation list and the group list) share: the table of 65-point rows
// over a store of conversations, the rows' configuration, the swipe-menu
// state with its touch-catching overlay, the menu actions, the empty-list
// picture, the network bar and the offline alert, and starting a discussion.
//
// Menu state: closed (isEditing false, no active row, no overlay,
// editingCellNum -1) or open (isEditing, the active row, the overlay over the
// whole screen, editingCellNum its row). While open, a touch outside the
// open row only closes the menu, and row taps open nothing. Every reload of
// the table first resets the state to closed, so a refresh while a menu is
// open (a message, the foreground, a clear) never leaves the overlay behind;
// a menu action for a row index the store no longer has does nothing. A
// row's pin and delete act on every conversation the row stands for
// (conversationsOfRow), so a row folding several never comes back in part.
//
// The network bar (tag 3000, 33 points) slides in above the table in 0.2 s
// and out again, and is removed once out of sight. It shows whenever the
// messaging service cannot be reached or refuses the user's login, and says
// which: "网络连接不可用，请设置网络。" while the network or the service is
// out of reach, "聊天登录被拒绝，请重新登录。" while the service refuses the
// login with a network there (a new login brings a token it takes), and
// "您的账号已在其他设备登录。" while the user is put off for his login on
// another device (until he connects again), whatever the network.
// Connection status 1 (no network), 8 (no connection to the server) and 9
// (the login rejected) show it; 0, 3, 4 and 5 hide it unless the network or
// the service is still known to be out of reach, the login refused or the
// user put off (showNetworkStatusAsKnown). 6 shows it and brings the
// offline alert (tag 2000), whose "确定" reconnects with the saved token:
// one alert at a time, whichever list shows it (every list hears the
// status). Statuses may be reported on any thread; the bar and alert are
// built on the main loop.
//
// Thread safety: main thread only, except responseConnectionStatus.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "imkit/core/LMBasicViewController.h"
#include "imkit/screen/LMChatViewController.h"
#include "imkit/facade/LMIMCallbacks.h"
#include "imkit/list/ConversationListItemCell.h"
#include "imlib/model/LMConversation.h"
#include "imlib/model/LMUserInfo.h"
#include "platform/ui/Alerts.h"
#include "platform/ui/Button.h"
#include "platform/ui/TableView.h"

namespace imkit {

inline constexpr int kLMEmptyViewTag = 1999;
inline constexpr int kLMOfflineAlertTag = 2000;
inline constexpr int kLMNetworkBarTag = 3000;
inline constexpr const char* kLMDraftMarker = "［草稿］";
inline constexpr const char* kLMNetworkBarText = "网络连接不可用，请设置网络。";
inline constexpr const char* kLMLoginRefusedBarText = "聊天登录被拒绝，请重新登录。";
inline constexpr const char* kLMPutOffBarText = "您的账号已在其他设备登录。";
inline constexpr const char* kLMPutOffAlertText = "您已下线，重新连接？";

class LMConversationListBase : public LMBasicViewController,
                               public platform::TableViewDataSource,
                               public platform::TableViewDelegate,
                               public menuActionDelegate,
                               public OverLayViewDelegate,
                               public platform::LegacyAlertViewDelegate,
                               public LMIMConnectionStatusDelegate {
 public:
  static constexpr double kRowHeight = 65;
  static constexpr double kBarHeight = 33;

  // Portrait style handed to new rows (0 rounded square, 1 circle).
  int64_t portraitStyle = 0;
  // Non-zero: an open menu lays the overlay over the screen and blocks every
  // row tap; 0: no overlay, only taps on the open row are ignored.
  int64_t isAllowScroll = 1;
  int64_t editingCellNum = 0;
  std::shared_ptr<ConversationListItemCell> activeCell;
  std::shared_ptr<OverLayView> overLayView;

  bool isEditing() const { return isEditing_; }
  void setIsEditing(bool editing);
  const std::shared_ptr<platform::TableView>& conversationListView() const { return table_; }
  const std::vector<std::shared_ptr<imlib::LMConversation>>& rows() const { return store_; }

  // The row's digest text.
  virtual std::string formatPhraseByRules(const imlib::LMConversation& conversation) = 0;
  // Opens a row's conversation.
  virtual void onSelectedTableRow(const std::shared_ptr<imlib::LMConversation>& conversation) = 0;
  // Rereads the store and reloads the table.
  virtual void refreshRows() = 0;

  // Closes the open menu (animated); the state closes when it has.
  void hideMenuActive(bool);
  // Empty-list picture ("no_message_img", 60 points above the centre).
  void showConversationStoreEmptyView();
  void dismissConversationStoreEmptyView();
  // A subclass that shows its own empty view returns true.
  virtual bool showCustomEmptyBackView() { return false; }
  void showNetworkStatus();
  void hideNetworkStatus();
  // Shows the bar while the network is unavailable, the messaging service
  // was last heard of as out of reach or refusing the login, or the user is
  // put off (LMKitUtility), else hides it.
  void showNetworkStatusAsKnown();
  void removeNetAlert();
  // Any thread.
  void responseConnectionStatus(int64_t status) override;
  // Creates a discussion of `persons` (named by their names joined with ",")
  // and opens it in the kit's chat screen; "创建讨论组失败" on a non-zero error.
  void startDiscussionChat(const std::vector<imlib::LMUserInfo>& persons);

  // --- table ---
  int numberOfRows(platform::TableView&, int) override { return static_cast<int>(store_.size()); }
  // A conversation by its type and target.
  std::string identityForRow(platform::TableView&, platform::IndexPath path) override;
  double heightForRow(platform::TableView&, platform::IndexPath) override { return kRowHeight; }
  bool shouldHighlightRow(platform::TableView& table, platform::IndexPath path) override;
  void didSelectRow(platform::TableView& table, platform::IndexPath path) override;

  // --- menus ---
  void tableMenuWillShowInCell(ConversationListItemCell& cell) override { menuOpened(cell); }
  void tableMenuDidShowInCell(ConversationListItemCell& cell) override { menuOpened(cell); }
  void tableMenuWillHideInCell(ConversationListItemCell&) override { menuClosed(); }
  void tableMenuDidHideInCell(ConversationListItemCell&) override { menuClosed(); }
  void deleteCell(ConversationListItemCell& cell) override;
  void menuChooseIndex(int64_t row, int64_t button) override;
  std::shared_ptr<platform::View> overLayViewDidHitPoint(OverLayView& overlay, platform::Point point) override;
  void alertViewClickedButtonAtIndex(platform::LegacyAlertView& alert, int index) override;

 protected:
  // The lists' back button: the kit's arrow and "返回" in white, running
  // `action` on a tap.
  static std::shared_ptr<platform::Button> backButton(std::function<void()> action);
  // Builds the table (plain, 65-point rows, no separators) filling the view.
  void buildTable();
  // Fills a row for `conversation` at `index` (menu titles, colours, title,
  // digest, time, badge).
  void configureRow(ConversationListItemCell& cell, const std::shared_ptr<imlib::LMConversation>& conversation,
                    int64_t index);
  // Closes the menu state at once, then reloads the table.
  void reloadTable();
  // Rows worded anew for what they already show (a name learned late):
  // reloadTable(), but while a row's menu is open only once it has closed,
  // so nothing the person did not do shuts the menu under the finger.
  void rewordRows();
  // The kit's chat screen for the conversation (from the open-screen cache,
  // else a new cached one), set up and pushed.
  void openKitChat(const std::string& targetId, unsigned type, const std::string& title);
  // The open-screen cache's kit chat screen for the target and type, else a
  // new one added to the cache.
  static std::shared_ptr<LMChatViewController> cachedOrNewChat(const std::string& targetId, unsigned type);
  // Pin (button 0): what each list does after telling the client.
  virtual void didTogglePin(size_t row, bool nowTop) = 0;
  // A conversation as the client names it (type and target): what a row's
  // menu acts on.
  struct RowConversation {
    uint64_t type = 0;
    std::string targetId;
  };
  // The conversations the row at `row` (a valid index of store_) stands
  // for, the row's own first: the row's conversation alone, unless a list
  // folds several into one row.
  virtual std::vector<RowConversation> conversationsOfRow(size_t row) const {
    return {{store_[row]->conversationType, store_[row]->targetId}};
  }

  std::vector<std::shared_ptr<imlib::LMConversation>> store_;
  std::shared_ptr<platform::TableView> table_;

 private:
  void menuOpened(ConversationListItemCell& cell);
  void menuClosed();
  bool isEditing_ = false;
  bool rewordWhenMenuCloses_ = false;  // rewordRows() waits for the menu
};

}  // namespace imkit
