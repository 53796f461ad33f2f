// customChatViewController: the app's chat screen, the kit's chat screen in
// the app's colours. Opened by another user's page (a private chat) and by
// the chat tab, always pushed on a navigation controller:
//
//   auto chat = std::make_shared<chat::customChatViewController>();
//   chat->portraitStyle = 1;
//   chat->hidesBottomBarWhenPushed = true;
//   chat->currentTarget = userId; chat->currentTargetName = name;
//   chat->conversationType = 1;
//   nav->pushViewController(chat, true);
//
// While it is shown the navigation bar carries the theme colour ("#43D152")
// and the tab bar is hidden (from when it has appeared until it has
// disappeared); each appearance reports one page view "customChatView" to
// analytics, begun when it is about to appear and ended when it is about to
// disappear. The bar colour stays after the screen goes; the next screen
// sets its own. Once it has disappeared the chat tab's badge follows the
// unread total again (shell::showUnreadBadgeForShownTab), so a chat read
// from a page of another tab no longer counts there.
//
// Thread safety: main thread only.
#pragma once

#include <string>

#include "imkit/screen/LMChatViewController.h"

namespace chat {

inline constexpr const char* kCustomChatPageName = "customChatView";

class customChatViewController : public imkit::LMChatViewController {
 public:
  std::string className() const override { return "customChatViewController"; }

  void viewWillAppear(bool animated) override;
  void viewDidAppear(bool animated) override;
  void viewWillDisappear(bool animated) override;
  void viewDidDisappear(bool animated) override;

 private:
  void paintNavigationBar();
};

}  // namespace chat
