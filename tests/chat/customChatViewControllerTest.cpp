// The app's chat screen: pushed from a tab it hides the tab bar while shown,
// colours the navigation bar and reports one page view per appearance.
#include <gmock/gmock.h>

#include "chat/customChatViewController.h"
#include "platform/services/Analytics.h"
#include "platform/ui/TabBarController.h"
#include "tests/ui/UiFixture.h"

namespace chat {
namespace {

using ::testing::ElementsAre;

class ChatScreenTest : public platform::testing::UiTest {
 protected:
  void SetUp() override {
    UiTest::SetUp();
    platform::Analytics::shared().reset();
  }
  std::shared_ptr<customChatViewController> makeChat() {
    auto chat = std::make_shared<customChatViewController>();
    chat->portraitStyle = 1;
    chat->hidesBottomBarWhenPushed = true;
    chat->currentTarget = "u10002";
    chat->currentTargetName = "redstone";
    chat->conversationType = 1;
    return chat;
  }
};

TEST_F(ChatScreenTest, PushedFromATabItHidesTheTabBarOnlyWhileShown) {
  auto home = std::make_shared<platform::ViewController>();
  auto nav = platform::NavigationController::make(home);
  auto tabs = platform::TabBarController::make();
  tabs->setViewControllers({nav});
  auto window = showWindow(tabs);
  auto chat = makeChat();

  nav->pushViewController(chat, true);
  EXPECT_FALSE(tabs->tabBar()->isHidden());  // not before it has appeared
  EXPECT_THAT(platform::Analytics::shared().pageViews(), ElementsAre("begin:customChatView"));
  advance(1);
  EXPECT_TRUE(chat->isAppeared());
  EXPECT_TRUE(tabs->tabBar()->isHidden());
  EXPECT_EQ(nav->navigationBar()->overlayColor(), platform::Color::hex("#43D152"));
  EXPECT_EQ(chat->title(), "redstone");

  nav->popViewController(true);
  EXPECT_TRUE(tabs->tabBar()->isHidden());  // until it has disappeared
  advance(1);
  EXPECT_FALSE(tabs->tabBar()->isHidden());
  // The colour stays for the next screen to change.
  EXPECT_EQ(nav->navigationBar()->overlayColor(), platform::Color::hex("#43D152"));

  nav->pushViewController(chat, true);
  advance(1);
  nav->popViewController(true);
  advance(1);
  EXPECT_THAT(platform::Analytics::shared().pageViews(),
              ElementsAre("begin:customChatView", "end:customChatView", "begin:customChatView",
                          "end:customChatView"));
}

TEST_F(ChatScreenTest, OutsideANavigationControllerOnlyThePageViewIsReported) {
  auto chat = makeChat();
  auto window = showWindow(chat);
  advance(1);
  EXPECT_TRUE(chat->isAppeared());
  EXPECT_THAT(platform::Analytics::shared().pageViews(), ElementsAre("begin:customChatView"));
}

}  // namespace
}  // namespace chat
