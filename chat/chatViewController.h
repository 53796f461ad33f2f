// chatViewController: the app's "聊天" tab: the kit's conversation list in the
// app's colours (theme-coloured bar, the side-menu button on the left, the
// title "聊天"), opening rows and private chats in the app's chat screen
// (through LMIM::makeChatViewController, portrait style 1, bottom bar hidden;
// a discussion started from the picker opens in the kit's chat screen; the
// groups' row opens its one group's chat, or, standing for more than one
// group, the group list, chatGroupListViewController, whose rows open in the
// app's chat screen too),
// the member picker with round portraits in a theme-coloured bar (logged
// out, the "+" opens the login page instead), and the
// badges: the last message of a received batch sets the tab's badge to the
// total unread count while another tab shows, none while this tab is the
// one shown (shell::showUnreadBadgeForShownTab), and adds 1 to the app
// icon's badge; the tab's badge goes each time the screen is about to
// appear, and the friend directory loads again then
// (ZVUtils::loadFriendList: a followed user's new nickname or avatar
// reaches his rows when it is back).
//
// A tap on a portrait inside a chat screen opens that friend's user page
// over the chat screen that was tapped (on that screen's navigation stack,
// whichever tab it is on); the user's own portrait does nothing; anybody else (or a friend
// whose account id is not a whole decimal number) brings the warning banner
// "该用户还不在你的背包中,快把他加到背包中吧.".
//
// Built by the storyboard scene "chat"/"chatViewController" (ChatScenes.h);
// mainRoot() wraps it as the tab's navigation controller with the tab item.
// The portrait rule is installed when the chat scenes are registered (so it
// holds in chats opened before this tab ever shows) and again as the tab
// loads.
//
// Threads: didReceivedMessage runs on the messaging thread and only hands
// the badge work to the main loop; everything else is main thread only.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "imkit/facade/LMIMProviders.h"
#include "imkit/list/LMChatListViewController.h"
#include "platform/ui/NavigationController.h"

namespace chat {

inline constexpr const char* kChatTabPageName = "chatView";
inline constexpr const char* kNotAFriendText = "该用户还不在你的背包中,快把他加到背包中吧.";

class chatViewController : public imkit::LMChatListViewController, public imkit::LMIMReceiveMessageDelegate {
 public:
  std::string className() const override { return "chatViewController"; }

  // The tab: this screen from its storyboard scene in a new navigation
  // controller, with the item "聊天" ("third_normal", "third_selected").
  static std::shared_ptr<platform::NavigationController> mainRoot();

  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;
  void viewWillDisappear(bool animated) override;

  void leftBarButtonItemPressed() override;
  void rightBarButtonItemPressed() override;
  void startPrivateChat(const imlib::LMUserInfo& person) override;
  void onSelectedTableRow(const std::shared_ptr<imlib::LMConversation>& conversation) override;
  void didReceivedMessage(const std::shared_ptr<imlib::LMMessage>& message, int left) override;

  // The portrait-tap rule (the callback the kit holds): `screen` is the
  // chat (or chat settings) screen where the tap happened.
  static void portraitTapped(const std::shared_ptr<platform::ViewController>& screen,
                             const imlib::LMUserInfo& user);
  // Hands the kit the portrait-tap rule.
  static void setUserPortraitClick();
  // A whole decimal number with an optional sign, else none.
  static std::optional<int64_t> accountNumber(const std::string& text);
  // Pushes the app's chat screen for the conversation on `nav` (portrait
  // style 1, bottom bar hidden; `title` its heading); nothing without `nav`.
  static void openAppChat(const std::shared_ptr<platform::NavigationController>& nav, const std::string& targetId,
                          unsigned type, const std::string& title);

 private:
  void customNavBackButton();
};

}  // namespace chat
