// LMChatSettingViewController: the settings screen of one conversation,
// pushed by the chat screen's settings button with the chat's target and
// type. Every change goes to the service at once (LMSettingClient); there is
// no save button.
//
// Rows by conversation type (title "设置" unless said):
//   1 private, 3 group ("群消息设置"): 置顶聊天 (switch), 新消息通知 (switch),
//       清空聊天记录
//   5 customer service ("客服消息设置"): 新消息通知, 清空客服记录
//   2 discussion and any other type: 讨论组名称 (value label, opens the rename
//       screen), 置顶聊天, 新消息通知, 开放成员邀请 (switch; removed for good
//       once the first discussion answer shows the user is not its
//       creator), 清空聊天记录; a discussion also has the footer button
//       删除并退出.
// Private chats and discussions show the member grid as the table header
// (LMChatSettingMembers.cpp: portraits, add and, for the creator, delete;
// a user the grid no longer holds, removed from the discussion, has neither);
// the user's own tile shows him as the app describes him again when that
// description changes (LMSignedInUserChangedNotification: a nickname or
// avatar saved while the screen is open).
// Only discussions (2) load the discussion; only 1, 2, 3 and 5 ask the
// notification status (groups and customer service at once, private chats
// and discussions after each rebuild of the grid). A discussion notice of
// this discussion received while the screen is open (another member
// renamed it, added or removed members: LMDidReceiveMessageNotification)
// asks the service for the discussion again, so the name row and the grid
// follow; a removal takes the removed off the grid at once, the user too.
//
// Switches: the pin switch is set at once from the store (its result is not
// looked at); the notification and invitation switches flip back when the
// service refuses (or cannot be asked), and LMSettingChangeRefusedNotification
// tells the refusal, as it tells a refused leave. Clearing asks "清空聊天记录" 确定/取消 and, when the store
// cleared, posts KNotificationClearConversationMessage with the object
// {targetId, conversationType}. Leaving asks "删除并且退出讨论组" and, once the
// service let the user go, pops to the screen two below this one (normally
// the conversation list), or to the root of a shorter stack.
//
// Threads: main thread only. Client answers arrive on the client's thread
// and are posted to the main loop holding the screen weakly: an answer for a
// closed screen changes nothing, and no thread ever waits for the main loop.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "imkit/core/LMBasicViewController.h"
#include "imkit/facade/LMIMCallbacks.h"
#include "imkit/list/LMSelectPersonViewController.h"
#include "imkit/settings/LMHeadIconView.h"
#include "imkit/settings/LMRenameViewController.h"
#include "imlib/model/LMDiscussion.h"
#include "platform/ui/Alerts.h"
#include "platform/ui/Label.h"
#include "platform/ui/SimpleControls.h"
#include "platform/ui/TableView.h"

namespace imkit {

// Tags of rows, switches, the footer button and the action sheets.
inline constexpr int kLMSettingTopTag = 1000;
inline constexpr int kLMSettingClearTag = 1001;
inline constexpr int kLMSettingQuitTag = 1002;
inline constexpr int kLMSettingNameTag = 1003;
inline constexpr int kLMSettingNotifyTag = 1004;
inline constexpr int kLMSettingInviteTag = 1005;
// Tags of the grid's buttons.
inline constexpr int kLMSettingAddButtonTag = 100;
inline constexpr int kLMSettingDeleteButtonTag = 101;

class LMChatSettingViewController : public LMBasicViewController,
                                    public platform::TableViewDataSource,
                                    public platform::TableViewDelegate,
                                    public platform::ActionSheetDelegate,
                                    public LMHeadIconViewDelegate,
                                    public RenameViewControllerDelegate,
                                    public LMSelectPersonViewControllerDelegate {
 public:
  std::string className() const override { return "LMChatSettingViewController"; }

  // Set by the opener before the view loads.
  std::string targetId;
  uint64_t conversationType = 0;
  int64_t portraitStyle = 0;

  const std::optional<imlib::LMDiscussion>& discussionInfo() const { return discussionInfo_; }
  const std::shared_ptr<platform::TableView>& tableView() const { return tableView_; }
  const std::vector<std::shared_ptr<platform::TableViewCell>>& cellArray() const { return cellArray_; }
  const std::shared_ptr<platform::Switch>& topControl() const { return topControl_; }
  const std::shared_ptr<platform::Switch>& messageControl() const { return messageControl_; }
  const std::shared_ptr<platform::Switch>& inviteControl() const { return inviteControl_; }
  std::shared_ptr<platform::Label> discussionNameLabel() const { return discussionNameLabel_.lock(); }
  const std::vector<std::shared_ptr<LMHeadIconView>>& iconArray() const { return iconArray_; }
  const std::shared_ptr<platform::View>& headsPadView() const { return headsPadView_; }
  const std::shared_ptr<platform::View>& outerHeadPadView() const { return outerHeadPadView_; }
  // The data centre's current user id, read anew each time.
  std::string getCurrentUserId() const;

  void viewDidLoad() override;
  void configureNavigationBar() override;
  void leftBarButtonItemPressed();

  // --- table ---
  int numberOfRows(platform::TableView&, int) override { return static_cast<int>(cellArray_.size()); }
  std::shared_ptr<platform::TableViewCell> cellForRow(platform::TableView&, platform::IndexPath path) override;
  void didSelectRow(platform::TableView& table, platform::IndexPath path) override;

  // --- controls and sheets ---
  void switchAction(platform::Switch& control);
  void buttonAction(platform::Button& button);
  void actionSheetClickedButtonAtIndex(platform::ActionSheet& sheet, int index) override;

  // --- rename ---
  void renameDiscussionName(uint64_t type, const std::string& target, const std::string& oldName);
  void didRenameDiscussonName(const std::string& name) override;

  // Applies a discussion (after an invitation or removal): grid, name,
  // invitation switch and target id; never removes the invitation row.
  void needUpdateDiscussionInfo(const imlib::LMDiscussion& discussion);
  // Takes the members a removal notice names off the grid (the user himself
  // too: the service answers no fetch of a discussion to a member it
  // removed).
  void dropMembers(const std::vector<std::string>& userIds);

  // --- member grid (LMChatSettingMembers.cpp) ---
  // Rebuilds the grid from `userIds` and asks the notification status again.
  void initViewData(const std::vector<std::string>& userIds);
  void headIconClicked(LMHeadIconView& icon) override;
  void onAddButtonClicked(uint64_t type);
  void didSelectedPersons(const std::vector<imlib::LMUserInfo>& persons,
                          LMSelectPersonViewController& picker) override;
  // What the user-info provider answers inside the call, or none.
  std::optional<imlib::LMUserInfo> getUserInfoWithUserId(const std::string& userId);
  // Closes this screen back to the conversation list (or a subclass of it,
  // such as the app's chat tab): the lowest one in the stack.
  void didCreateDiscussion(const imlib::LMDiscussion& discussion);

 private:
  std::shared_ptr<LMChatSettingViewController> self();
  // Hands `work` to the main loop, where it runs while the screen lives.
  // Any thread (client answers call it; they hold the screen weakly).
  static void onMain(const std::weak_ptr<LMChatSettingViewController>& screen,
                     std::function<void(LMChatSettingViewController&)> work);
  // A client answer that applies the discussion it carries on the main
  // loop (needUpdateDiscussionInfo); an answer without one does nothing.
  LMDiscussionCallback applyOnMain();
  void createCellArray();
  std::shared_ptr<platform::TableViewCell> makeRow(const std::string& title, int tag);
  std::shared_ptr<platform::Switch> addSwitch(platform::TableViewCell& cell, int tag);
  void getSettingInfo();
  // The discussion as the service has it now (after a notice of it).
  void refetchDiscussion();
  void applyLoadedDiscussion(const imlib::LMDiscussion& discussion);
  void setInviteSwitchFrom(const imlib::LMDiscussion& discussion);
  void requestNotificationStatus();
  void clearHistory();
  void quitDiscussion();
  void popAfterLeaving();
  // Presents `screen` modally in a navigation controller of its own whose
  // bar takes this screen's bar background.
  void presentWrapped(const std::shared_ptr<platform::ViewController>& screen);
  void layoutGrid();
  std::shared_ptr<LMHeadIconView> makeButtonIcon(const char* image, int tag);

  std::optional<imlib::LMDiscussion> discussionInfo_;
  std::shared_ptr<platform::TableView> tableView_;
  std::vector<std::shared_ptr<platform::TableViewCell>> cellArray_;
  std::shared_ptr<platform::Switch> topControl_;
  std::shared_ptr<platform::Switch> messageControl_;
  std::shared_ptr<platform::Switch> inviteControl_;
  std::weak_ptr<platform::Label> discussionNameLabel_;
  std::vector<std::shared_ptr<LMHeadIconView>> iconArray_;
  std::shared_ptr<platform::View> headsPadView_;
  std::shared_ptr<platform::View> outerHeadPadView_;
  // LMSignedInUserChangedNotification: the user's own tile shows him anew.
  platform::ObserverToken signedInUserToken_;
  // LMUserNameKnownNotification: a member named anew, his tile asks again.
  platform::ObserverToken userNamedToken_;
  // LMDidReceiveMessageNotification: a notice of this discussion loads it
  // again.
  platform::ObserverToken discussionNoticeToken_;
};

}  // namespace imkit
