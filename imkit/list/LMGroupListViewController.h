// LMGroupListViewController: the kit's "我的群组": one row per stored group
// conversation (type 3), in the order the kit returns them, each titled by
// the group provider's name. A tap opens the group's chat in the kit's chat
// screen; the swipe menu pins (the row moves to the top at once) or unpins
// (the list is read again) or deletes (the last delete shows the empty
// picture). Rows, menus, the network bar and the offline alert:
// LMConversationListBase.
//
// From its creation (make) the screen is the client's connection-status
// delegate (LMListClient::setConnectionStatusDelegate: the kit keeps hearing
// every status too, so the conversation list's bar stays right after this
// screen has come and gone); statuses may come on any thread and act on the
// main loop. The kit holds a relay to the screen, not the screen itself.
//
// An app that opens group chats in a chat screen of its own makes a subclass
// with make<Subclass>() and overrides onSelectedTableRow.
//
// Thread safety: main thread only, except responseConnectionStatus.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "imkit/list/LMConversationListBase.h"
#include "platform/core/NotificationCenter.h"

namespace imkit {

class LMGroupListViewController : public LMConversationListBase {
 public:
  // A new group list, already the client's connection-status delegate.
  static std::shared_ptr<LMGroupListViewController> make() { return make<LMGroupListViewController>(); }
  // The same for a subclass.
  template <class Screen>
  static std::shared_ptr<Screen> make() {
    auto screen = std::make_shared<Screen>();
    adopt(screen);
    return screen;
  }
  std::string className() const override { return "LMGroupListViewController"; }

  const std::vector<std::shared_ptr<imlib::LMConversation>>& groupStore() const { return store_; }

  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;
  void viewDidAppear(bool animated) override;
  void configureNavigationBar() override;

  void refreshGroupList();
  void refreshRows() override { refreshGroupList(); }
  // Appends the group conversations of `conversations`, in order.
  void fetchGroupListData(const std::vector<std::shared_ptr<imlib::LMConversation>>& conversations);
  std::string formatPhraseByRules(const imlib::LMConversation& conversation) override;
  void onSelectedTableRow(const std::shared_ptr<imlib::LMConversation>& conversation) override;
  void startGroupChat(const std::vector<imlib::LMUserInfo>& persons) { startDiscussionChat(persons); }
  std::shared_ptr<platform::TableViewCell> cellForRow(platform::TableView& table, platform::IndexPath path) override;

 protected:
  void didTogglePin(size_t row, bool nowTop) override;

 private:
  // Follows the foreground and takes the client's status delegate.
  static void adopt(const std::shared_ptr<LMGroupListViewController>& screen);
  platform::ObserverToken foreground_;
};

}  // namespace imkit
