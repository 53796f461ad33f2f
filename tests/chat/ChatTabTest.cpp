// The app's chat tab over the kit's conversation list: its bar, rows and
// picked people opening the app's chat screen, the unread badges from
// received batches, and the portrait-tap rule.
#include <gtest/gtest.h>

#include <thread>

#include "chat/ChatScenes.h"
#include "chat/chatGroupListViewController.h"
#include "chat/chatViewController.h"
#include "chat/customChatViewController.h"
#include "imkit/list/LMMessageBubbleTipView.h"
#include "platform/ui/Banner.h"
#include "platform/ui/ScreenReader.h"
#include "platform/ui/SideMenuController.h"
#include "platform/ui/Storyboard.h"
#include "platform/ui/TabBarController.h"
#include "shell/AppConstants.h"
#include "shell/friends/FriendList.h"
#include "shell/helpers/PageOpeners.h"
#include "shell/pages/AccountPages.h"
#include "shell/pages/TabRoots.h"
#include "tests/imkit_list/ListFixture.h"

namespace chat {
namespace {

using platform::Driver;

// Builds the chat tab as the app shows it: the kit's list as the top of the chat root, inside a
// tab bar that has only that root, inside a side menu with an empty menu screen. Each user id that
// a portrait tap asks the friend-page opener for is collected in `opened`.
class ChatTabTest : public imkit::testing::ListTest {
 protected:
  // The chat scenes are registered and the kit is initialised before `mainRoot()` builds the root.
  // Every test relies on `tab`, the root's top controller, being a `chatViewController`.
  void SetUp() override {
    ListTest::SetUp();
    registerChatScenes();
    imkit::LMIM::initWithAppKey("app-key", std::nullopt);
    root = chatViewController::mainRoot();
    tab = std::dynamic_pointer_cast<chatViewController>(root->topViewController());
    // `badge()` and the unread handling read this shared bar item. `TearDown` resets it so that no
    // later test reaches this tab's item.
    shell::chatTabBarItem = tab->tabBarItem();
    tabs = platform::TabBarController::make();
    tabs->setViewControllers({root});
    menu = std::make_shared<platform::ViewController>();
    side = std::make_shared<platform::SideMenuController>(tabs, menu, nullptr);
    window = showWindow(side);
    // This lets the window's first appearance run. The banner history is cleared after that, so
    // anything shown while setting up never counts as a test's warning.
    advance(1);
    platform::Banner::clearHistory();
    // The opener records the id and returns an empty controller. A friend's page then still has a
    // screen to push, and no real page is built.
    shell::PageOpeners::setOtherUserPageMaker([this](int64_t id, bool) {
      opened.push_back(id);
      return std::make_shared<platform::ViewController>();
    });
  }
  // Every shared shell value that a test may set is put back before the base fixture ends. This
  // covers the tab item, the main tab bar, the friends, the user name and id, the login controller
  // and both screen makers, so each test starts from none of them.
  void TearDown() override {
    shell::chatTabBarItem.reset();
    shell::mainTabBarController.reset();
    shell::FriendList::reset();
    shell::appUserName.clear();
    shell::appUserId = 0;
    shell::loginController().reset();
    shell::PageOpeners::setOtherUserPageMaker({});
    imkit::LMIM::setChatScreenMaker({});
    ListTest::TearDown();
  }
  // Delivers one text from "u1" on a thread of its own and joins it, so the handler runs off the
  // main loop. `left` goes through unchanged; the tests pass 2, 1, 0 for a batch of three, ending
  // at 0.
  void receive(int left) {
    auto receiver = store->receiver().lock();
    // The store holds its receiver weakly. If the receiver is gone, this fails the test and
    // returns without delivering anything.
    ASSERT_TRUE(receiver);
    auto message = std::make_shared<imlib::LMMessage>();
    message->conversationType = 1;
    message->targetId = "u1";
    message->content = imkit::testing::text("hi");
    // The join makes `receive` return only after the handler has run. Work that the handler hands
    // to the main loop still waits for the next `advance`.
    std::thread([receiver, message, left] { receiver->responseOnReceived(message, left); }).join();
  }
  // An empty optional means the tab shows no badge.
  std::optional<std::string> badge() { return shell::chatTabBarItem->badgeValue; }
  // As the terminal's "tap navigator_btn_add" reaches it: by its picture.
  void tapAdd() {
    Driver::settle();
    auto reading = platform::ScreenReader::read();
    auto add = reading.find("navigator_btn_add");
    ASSERT_EQ(add.outcome, platform::ScreenChoice::Outcome::Found) << reading.compact();
    ASSERT_TRUE(Driver::tapElement(*add.element));
    // This lets the picker or the login page that the tap opens actually appear.
    advance(1);
  }

  std::shared_ptr<platform::NavigationController> root;
  std::shared_ptr<chatViewController> tab;
  std::shared_ptr<platform::TabBarController> tabs;
  std::shared_ptr<platform::ViewController> menu;
  std::shared_ptr<platform::SideMenuController> side;
  std::shared_ptr<platform::Window> window;
  // The ids in the order they were asked for. Tests clear it between cases.
  std::vector<int64_t> opened;
};

TEST_F(ChatTabTest, TheTabIsTheKitListInTheAppsBarWithTheSideMenuButton) {
  EXPECT_EQ(tab->tabBarItem()->title, "聊天");
  EXPECT_EQ(root->navigationBar()->overlayColor(), platform::Color::hex("#43D152"));
  EXPECT_TRUE(Driver::isShown("聊天"));
  EXPECT_TRUE(tab->view()->viewWithTag(imkit::kLMEmptyViewTag));  // nothing stored
  // The bar's left button is expected to open the side menu built in `SetUp`.
  ASSERT_TRUE(Driver::tapBarButton(tab->navigationItem().leftBarButtonItem()));
  advance(1);
  EXPECT_TRUE(side->isLeftMenuVisible());
}

TEST_F(ChatTabTest, ABatchFromTheMessagingThreadSetsTheTabBadgeOnceAndRaisesTheIconByOne) {
  // The unread total that a finished batch is expected to put on the tab.
  store->totalUnread = 12;
  // The icon number is application-wide and is not reset by `SetUp`, so the test checks the
  // increase from this starting value.
  const auto icon = platform::Application::shared().iconBadgeNumber();
  receive(2);
  receive(1);
  receive(0);
  EXPECT_FALSE(badge());  // only on the main loop
  advance(0);
  // Three deliveries made one batch: the badge is the store's total, 12, and the icon rose by 1,
  // not 3.
  EXPECT_EQ(badge().value_or(""), "12");
  EXPECT_EQ(platform::Application::shared().iconBadgeNumber(), icon + 1);

  // With nothing unread, the batch leaves no badge, yet the icon still rises. The icon counts
  // batches here, not unread messages.
  store->totalUnread = 0;
  receive(0);
  advance(0);
  EXPECT_FALSE(badge());
  EXPECT_EQ(platform::Application::shared().iconBadgeNumber(), icon + 2);

  // Appearing clears it, unread conversations or not.
  store->totalUnread = 3;
  receive(0);
  advance(0);
  EXPECT_EQ(badge().value_or(""), "3");
  // Appearing clears a badge of 3 even though the store still reports 3 unread.
  tab->viewWillAppear(false);
  EXPECT_FALSE(badge());
}

// A batch that ends while the chat tab shows puts no count on it (its list
// shows them); while another tab shows, the tab counts the unread total.
TEST_F(ChatTabTest, ABatchCountsOnTheTabOnlyWhileAnotherTabShows) {
  auto home = platform::NavigationController::make(std::make_shared<platform::ViewController>());
  auto live = platform::NavigationController::make(std::make_shared<platform::ViewController>());
  tabs->setViewControllers({home, live, root});  // the chat tab is the third, as in the app
  shell::mainTabBarController = tabs;
  store->totalUnread = 2;
  struct Case {
    const char* what;
    size_t tab;
    std::optional<std::string> badge;
  };
  // Each case selects its tab, clears the badge and sends a one-message batch, so the badge comes
  // only from that batch.
  for (const auto& c : std::vector<Case>{{"the chat tab", 2, std::nullopt}, {"home", 0, "2"}}) {
    SCOPED_TRACE(c.what);
    tabs->setSelectedIndex(c.tab);
    advance(1);
    shell::chatTabBarItem->badgeValue.reset();
    receive(0);
    advance(0);
    EXPECT_EQ(badge(), c.badge);
  }
}

// A chat read from a page of another tab no longer counts on the chat tab
// once it has closed; closed under the chat tab it leaves no badge (the
// tab's list shows the counts).
TEST_F(ChatTabTest, AChatClosingLeavesTheTabBadgeAtTheUnreadTotalWhileAnotherTabShows) {
  auto home = platform::NavigationController::make(std::make_shared<platform::ViewController>());
  auto live = platform::NavigationController::make(std::make_shared<platform::ViewController>());
  tabs->setViewControllers({home, live, root});  // the chat tab is the third, as in the app
  shell::mainTabBarController = tabs;
  struct Case {
    const char* what;
    size_t tab;
    std::optional<std::string> badge;
  };
  for (const auto& c : std::vector<Case>{{"home", 0, "2"}, {"the chat tab", 2, std::nullopt}}) {
    SCOPED_TRACE(c.what);
    tabs->setSelectedIndex(c.tab);
    advance(1);
    // The chat goes onto the stack of the selected tab, whichever tab that is.
    auto nav = std::dynamic_pointer_cast<platform::NavigationController>(tabs->viewControllers()[c.tab]);
    chatViewController::openAppChat(nav, "u1", 1, "方块侠");
    advance(1);
    ASSERT_TRUE(std::dynamic_pointer_cast<customChatViewController>(nav->topViewController()));
    // A badge of "4" set before the pop shows that closing the chat puts the store's total of 2 in
    // its place, rather than keeping the old value.
    shell::chatTabBarItem->badgeValue = "4";
    store->totalUnread = 2;  // two of the four read meanwhile
    nav->popViewController(true);
    advance(1);
    EXPECT_EQ(badge(), c.badge);
  }
}

// The groups' row opens its one group's chat directly; standing for more
// than one group it opens the group list, one row per group with its unread
// count and stored title, each opening its chat in the app's chat screen.
TEST_F(ChatTabTest, TheGroupsRowOfSeveralGroupsOpensTheGroupListWhoseRowsOpenTheAppsChat) {
  auto named = imkit::testing::conversation(3, "g1", imkit::testing::text("红石"), 2);
  named.conversationTitle = "红石学院";
  store->add(named);
  // The last argument is the row's unread count, as the group list's badges of "2" and "3" show
  // later.
  store->add(imkit::testing::conversation(3, "g2", imkit::testing::text("建筑"), 3));
  tab->refreshMessageList();
  // Both groups fold into one row of the tab's list, and that row stands for the 2 of them.
  ASSERT_EQ(tab->conversationStore().size(), 1u);
  EXPECT_EQ(tab->groupRowConversations(), 2u);
  Driver::tapRow(tab->conversationListView(), {0, 0});
  advance(1);
  auto list = std::dynamic_pointer_cast<chatGroupListViewController>(root->topViewController());
  ASSERT_TRUE(list) << "no group list";
  EXPECT_EQ(tab->currentGroupListView, list);
  EXPECT_TRUE(Driver::isShown("我的群组"));
  ASSERT_EQ(list->groupStore().size(), 2u);
  struct Row {
    std::string title;
    std::string badge;
  };
  // `g2` has no stored title, so its row's name label is expected to be empty.
  const Row rows[] = {{"红石学院", "2"}, {"", "3"}};
  for (int i = 0; i < 2; ++i) {
    // Settling lays out the rows, so that `cellForRow` returns real cells.
    Driver::settle();
    auto cell = std::dynamic_pointer_cast<imkit::ConversationListItemCell>(
        list->conversationListView()->cellForRow({0, i}));
    ASSERT_TRUE(cell);
    EXPECT_EQ(cell->userNameLabel()->text(), rows[i].title) << i;
    ASSERT_TRUE(cell->bubbleTip) << i;
    EXPECT_EQ(cell->bubbleTip->bubbleTipText().value_or(""), rows[i].badge) << i;
  }

  Driver::tapRow(list->conversationListView(), {0, 0});
  advance(1);
  auto chat = std::dynamic_pointer_cast<customChatViewController>(root->topViewController());
  ASSERT_TRUE(chat) << "not the app's chat screen";
  EXPECT_EQ(chat->currentTarget, "g1");
  EXPECT_EQ(chat->conversationType, 3u);
  EXPECT_EQ(chat->currentTargetName, "红石学院");
  EXPECT_EQ(chat->portraitStyle, 1);
  EXPECT_TRUE(chat->hidesBottomBarWhenPushed);
  EXPECT_EQ(platform::ScreenReader::read().title(), "红石学院");
  // Closing the chat goes back to the group list, which is still on the root's stack.
  root->popViewController(false);
  advance(1);
  EXPECT_EQ(root->topViewController(), list);
}

TEST_F(ChatTabTest, PortraitTapsOpenFriendsPagesAndWarnAboutEveryoneElse) {
  shell::appUserName = "steve";
  // The users, and a map from user id to account text. "10002" and "+7" are read as accounts 10002
  // and 7, while "10x" is not read as one.
  shell::FriendList::replace({imlib::LMUserInfo("redstone", "红石工程师", ""), imlib::LMUserInfo("odd", "怪", "")},
                             {{"redstone", "10002"}, {"odd", "10x"}, {"plus", "+7"}});
  // The portrait rule is the kit's shared portrait-click block, installed by the chat scenes.
  auto tap = imkit::LMKitDataCenter::shareData().userPortraitclickBlock();
  ASSERT_TRUE(tap);
  struct Case {
    const char* who;
    std::vector<int64_t> opened;
    bool warned;
  };
  // "steve" is the signed-in user and gets neither a page nor a warning. "stranger" has no entry
  // and "odd" has no readable account, so both get one warning banner.
  for (const auto& c : std::vector<Case>{{"redstone", {10002}, false},
                                         {"plus", {7}, false},
                                         {"steve", {}, false},
                                         {"stranger", {}, true},
                                         {"odd", {}, true}}) {
    SCOPED_TRACE(c.who);
    opened.clear();
    platform::Banner::clearHistory();
    tap(tab, imlib::LMUserInfo(c.who, "", ""));
    advance(1);
    EXPECT_EQ(opened, c.opened);
    ASSERT_EQ(platform::Banner::history().size(), c.warned ? 1u : 0u);
    if (c.warned) {
      EXPECT_EQ(platform::Banner::history()[0].title, "砖趣提示");
      EXPECT_EQ(platform::Banner::history()[0].subtitle, kNotAFriendText);
    }
  }
  // `accountNumber` accepts a sign and refuses an empty text or trailing characters: "-12" gives
  // -12, while "" and "12 " give nothing.
  EXPECT_EQ(chatViewController::accountNumber("-12"), -12);
  EXPECT_FALSE(chatViewController::accountNumber(""));
  EXPECT_FALSE(chatViewController::accountNumber("12 "));
}

TEST_F(ChatTabTest, AFriendsPageOpensOverTheChatTappedWhicheverStackItIsOn) {
  shell::FriendList::replace({imlib::LMUserInfo("redstone", "红石工程师", "")}, {{"redstone", "10002"}});
  // The rule is in place once the chat scenes are registered, before the
  // tab ever shows.
  imkit::LMKitDataCenter::shareData().setUserPortraitclickBlock({});
  registerChatScenes();
  auto tap = imkit::LMKitDataCenter::shareData().userPortraitclickBlock();
  ASSERT_TRUE(tap);
  // A chat opened from a user's page, on another stack than the chat tab's.
  auto elsewhere = platform::NavigationController::make(std::make_shared<platform::ViewController>());
  auto chat = std::make_shared<platform::ViewController>();
  elsewhere->pushViewController(chat, false);
  tap(chat, imlib::LMUserInfo("redstone", "", ""));
  advance(1);
  EXPECT_EQ(opened, std::vector<int64_t>{10002});
  // The stack holds its root, the chat and the friend's page. The page goes onto the tapped
  // screen's own stack.
  EXPECT_EQ(elsewhere->viewControllers().size(), 3u);
  EXPECT_NE(elsewhere->topViewController(), chat);
  EXPECT_EQ(elsewhere->topViewController()->title(), "红石工程师")
      << "named as the directory knows the friend";
  // The chat tab's stack is left as it was.
  EXPECT_EQ(root->viewControllers().size(), 1u);
  // A screen outside any stack opens nothing.
  opened.clear();
  // The tapped screen has no stack, so no page is asked for.
  tap(std::make_shared<platform::ViewController>(), imlib::LMUserInfo("redstone", "", ""));
  advance(1);
  EXPECT_TRUE(opened.empty());
}

TEST_F(ChatTabTest, RowsAndOnePickedPersonOpenTheAppsChatScreenAndTwoADiscussion) {
  auto group = imkit::testing::conversation(3, "g1", imkit::testing::text("群聊"));
  group.conversationTitle = "红石学院";
  store->add(group);
  tab->refreshMessageList();
  Driver::tapRow(tab->conversationListView(), {0, 0});
  advance(1);
  auto chat = std::dynamic_pointer_cast<customChatViewController>(root->topViewController());
  ASSERT_TRUE(chat);  // a group row opens its chat directly
  EXPECT_EQ(chat->conversationType, 3u);
  EXPECT_EQ(chat->currentTargetName, "红石学院");
  // While the group chat shows, the tab bar is hidden.
  EXPECT_TRUE(tabs->tabBar()->isHidden());
  root->popViewController(false);
  advance(1);

  imkit::LMSelectPersonViewController picker;
  // One picked person opens the app's chat screen with that person.
  tab->didSelectedPersons({imlib::LMUserInfo("redstone", "红石工程师", "")}, picker);
  advance(1);
  chat = std::dynamic_pointer_cast<customChatViewController>(root->topViewController());
  ASSERT_TRUE(chat);
  EXPECT_EQ(chat->currentTarget, "redstone");
  EXPECT_EQ(chat->currentTargetName, "红石工程师");
  EXPECT_EQ(chat->portraitStyle, 1);
  EXPECT_TRUE(chat->hidesBottomBarWhenPushed);
  root->popViewController(false);
  advance(1);

  // This is the discussion that the store's creation returns for the next request.
  store->created = imlib::LMDiscussion{"d7", "红石工程师,苦力怕", "steve", 2, {}, 0, 0};
  // Two picked people create a discussion named by their names joined with commas, and open the
  // kit's chat screen on its id.
  tab->didSelectedPersons({{"redstone", "红石工程师", ""}, {"creeper", "苦力怕", ""}}, picker);
  advance(1);
  auto discussion = std::dynamic_pointer_cast<imkit::LMChatViewController>(root->topViewController());
  ASSERT_TRUE(discussion);
  EXPECT_FALSE(std::dynamic_pointer_cast<customChatViewController>(discussion));
  EXPECT_EQ(discussion->currentTarget, "d7");
  EXPECT_EQ(store->creations.at(0).first, "红石工程师,苦力怕");
  // Like any chat it covers the tab bar: its input bar is in reach.
  EXPECT_TRUE(discussion->hidesBottomBarWhenPushed);
  EXPECT_FALSE(tabs->isTabBarShown());
}

TEST_F(ChatTabTest, TheAddButtonOpensThePickerWithRoundPortraitsInTheThemeBar) {
  imkit::testing::AppResources resources;
  // A nonzero user id counts as signed in. The logged-out test leaves it at 0 and gets the login
  // page instead.
  shell::appUserId = 10001;
  tapAdd();
  // The picker may be presented by the side menu or by the tab, and either one is accepted.
  auto nav = std::dynamic_pointer_cast<platform::NavigationController>(side->presentedViewController()
                                                                           ? side->presentedViewController()
                                                                           : tab->presentedViewController());
  ASSERT_TRUE(nav);
  auto picker = std::dynamic_pointer_cast<imkit::LMSelectPersonViewController>(nav->topViewController());
  ASSERT_TRUE(picker);
  EXPECT_TRUE(picker->isMultiSelect);
  EXPECT_EQ(picker->portaitStyle, 1);
  EXPECT_EQ(nav->navigationBar()->overlayColor(), platform::Color::hex("#43D152"));
  EXPECT_TRUE(Driver::isShown("选择联系人"));
  // A user who follows nobody sees the app's empty-list picture, not a
  // blank page.
  auto reading = platform::ScreenReader::read();
  EXPECT_FALSE(reading.showing("load_empty").empty()) << reading.compact();
}

TEST_F(ChatTabTest, LoggedOutTheAddButtonOpensTheLoginPageInsteadOfAnEmptyPicker) {
  // This registers the login scene so that the add button's login page can be built from the
  // storyboard.
  platform::Storyboard::registerScene("NewLogin", "newLogin", [] { return std::make_shared<shell::NewLogin>(); });
  tapAdd();
  EXPECT_FALSE(side->presentedViewController());
  EXPECT_FALSE(tab->presentedViewController());
  ASSERT_TRUE(shell::loginController());
  // The login page is pushed onto the chat root instead of being presented, and it keeps a weak
  // link back to that root.
  EXPECT_EQ(root->topViewController(), shell::loginController());
  EXPECT_EQ(shell::loginController()->presentNavigator.lock(), root);
}

}  // namespace
}  // namespace chat
