// The app's chat tab with the real kit over the messaging client, against
// the local messaging service: steve picks two friends in the member picker;
// the service then holds a discussion named after them with steve as its
// admin and the three of them as members, and the chat screen opens on it.
// Creeper, with a text waiting in each of his two groups, reads both from
// the group list, and the tab's network bar follows the service through a
// restart after the group list has come and gone.
// (One case per process: the messaging client is one per process.)
#include <atomic>

#include <gmock/gmock.h>

#include "chat/ChatScenes.h"
#include "chat/chatGroupListViewController.h"
#include "chat/chatViewController.h"
#include "chat/customChatViewController.h"
#include "imkit/core/LMKitDataCenter.h"
#include "imkit/core/LMKitNotifications.h"
#include "imkit/kit/LMIMKit.h"
#include "imkit/kit/LMKitFacadeClient.h"
#include "imkit/list/LMMessageBubbleTipView.h"
#include "imkit/screen/LMChatViewController.h"
#include "platform/core/Device.h"
#include "platform/core/NotificationCenter.h"
#include "platform/ui/Application.h"
#include "platform/ui/Driver.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/ScreenReader.h"
#include "platform/ui/TabBarController.h"
#include "platform/ui/Window.h"
#include "shell/AppConstants.h"
#include "tests/imkit/KitFixture.h"
#include "tests/imlib/FacadeFixture.h"

namespace chat {
namespace {

using platform::Driver;
using ::testing::ElementsAre;
using ::testing::Pair;
using ::testing::UnorderedElementsAre;

// Steve's friends as the app's friend list gives them.
class Friends : public imkit::LMIMFriendsFetcherDelegate {
 public:
  std::vector<imlib::LMUserInfo> getFriends() override {
    return {imlib::LMUserInfo("u10002", "红石工程师", ""), imlib::LMUserInfo("u10003", "苦力怕克星", "")};
  }
};

class ChatTabServiceTest : public facadetest::FacadeFixture {
 protected:
  void SetUp() override {
    FacadeFixture::SetUp();
    platform::DeviceProfile device;
    device.model = "iPhone";
    device.screenWidth = 375;
    device.screenHeight = 667;
    platform::Device::setCurrent(device);
    platform::Application::shared().reset();
    resources.emplace();
    imkit::testing::resetKitState();
    imkit::LMIM::setFactory(imkit::LMIMKit::factory(std::make_shared<imkit::LMKitFacadeClient>()));
    imkit::LMKitDataCenter::setFriendsProvider(friends);
    registerChatScenes();
    shell::appUserId = 10001;  // steve's community login, beside his messaging one
  }
  void TearDown() override {
    shell::appUserId = 0;
    window.reset();
    tabs.reset();
    root.reset();
    shell::chatTabBarItem.reset();
    platform::Application::shared().reset();
    FacadeFixture::TearDown();
    imkit::LMIM::setFactory({});
    imkit::LMIM::setChatScreenMaker({});
    imkit::testing::resetKitState();
    resources.reset();
  }

  // Runs the main loop, moving virtual time on in small steps (animations,
  // the client's worker), until pred() holds; false after about ten seconds
  // of real time.
  bool eventually(const std::function<bool()>& pred) {
    for (int i = 0; i < 500; ++i) {
      if (loop->runUntil(pred, std::chrono::milliseconds(20))) return true;
      loop->advance(std::chrono::milliseconds(50));
    }
    return pred();
  }

  // Connects the kit as `userId`, as the app does at launch.
  bool connectKitAs(const std::string& userId) {
    imkit::LMIM::initWithAppKey("test-app-key", std::nullopt);
    std::optional<std::string> connected;
    imkit::LMIM::connectWithToken(
        tokenOf(userId), [&](const std::string& id) { connected = id; },
        [&](int code) { ADD_FAILURE() << "connect error " << code; });
    return eventually([&] { return connected.has_value(); }) && connected == userId;
  }
  bool connectSteve() { return connectKitAs("u10001"); }

  // The chat tab in a tab bar, as the app shows it.
  void showChatTab() {
    root = chatViewController::mainRoot();
    shell::chatTabBarItem = root->topViewController()->tabBarItem();
    tabs = platform::TabBarController::make();
    tabs->setViewControllers({root});
    window = platform::Window::make();
    window->setRootViewController(tabs);
    window->makeKeyAndVisible();
    Driver::settle();
  }

  std::optional<imkit::testing::AppResources> resources;
  std::shared_ptr<Friends> friends = std::make_shared<Friends>();
  std::shared_ptr<platform::NavigationController> root;
  std::shared_ptr<platform::TabBarController> tabs;
  std::shared_ptr<platform::Window> window;
};

TEST_F(ChatTabServiceTest, TwoPickedFriendsMakeADiscussionAtTheServiceAndItsChatOpens) {
  ASSERT_TRUE(connectSteve());
  showChatTab();

  auto reading = platform::ScreenReader::read();
  auto add = reading.find("navigator_btn_add");
  ASSERT_EQ(add.outcome, platform::ScreenChoice::Outcome::Found);
  ASSERT_TRUE(Driver::tapElement(*add.element));
  ASSERT_TRUE(eventually([] { return Driver::isShown("选择联系人"); }));
  ASSERT_TRUE(Driver::tapText("红石工程师"));
  ASSERT_TRUE(Driver::tapText("苦力怕克星"));
  ASSERT_TRUE(Driver::tapText("确定[2]"));

  std::shared_ptr<imkit::LMChatViewController> chat;
  ASSERT_TRUE(eventually([&] {
    chat = std::dynamic_pointer_cast<imkit::LMChatViewController>(root->topViewController());
    return chat != nullptr;
  })) << "no chat screen opened";
  EXPECT_EQ(chat->conversationType, 2u);
  EXPECT_EQ(chat->currentTargetName, "红石工程师,苦力怕克星");

  auto made = service->DiscussionById(chat->currentTarget);
  ASSERT_TRUE(made) << "the service holds no discussion " << chat->currentTarget;
  EXPECT_EQ(made->name, "红石工程师,苦力怕克星");
  EXPECT_EQ(made->admin, "u10001");
  EXPECT_THAT(made->members, ElementsAre("u10001", "u10002", "u10003"));
}

// Creeper (u10003), a member of both sample groups, finds a text waiting in
// each.
class CreeperChatTabTest : public ChatTabServiceTest {
 protected:
  void shapeService(lmpeer::MessagingService::Options& options) override { options.sampleMail = true; }

  // Connected, the chat tab shown, both texts stored.
  void openCreepersTab() {
    // The texts are stored before they are handed on, one by one, on the
    // client's thread: the tab is shown only once both were handed on, so no
    // late notice reloads it under a test's finger.
    std::atomic<int> handedOn = 0;
    auto counting = platform::NotificationCenter::defaultCenter().addObserver(
        imkit::LMDidReceiveMessageNotification, [&handedOn](const platform::Notification&) { ++handedOn; });
    ASSERT_TRUE(connectKitAs("u10003"));
    ASSERT_TRUE(eventually([&] { return imkit::LMIM::sharedLMIM()->getTotalUnreadCount() == 2 && handedOn == 2; }))
        << "the groups' texts never came";
    counting = {};
    showChatTab();
    tab = std::dynamic_pointer_cast<chatViewController>(root->topViewController());
    ASSERT_TRUE(tab);
    ASSERT_EQ(tab->conversationStore().size(), 1u) << "one groups' row";
  }
  // Taps the groups' row: the group list opens.
  std::shared_ptr<chatGroupListViewController> tapGroupsRow() {
    Driver::tapRow(tab->conversationListView(), {0, 0});
    std::shared_ptr<chatGroupListViewController> list;
    EXPECT_TRUE(eventually([&] {
      list = std::dynamic_pointer_cast<chatGroupListViewController>(root->topViewController());
      return list != nullptr;
    })) << "no group list";
    return list;
  }
  // Each row's target and unread badge ("" for none).
  static std::vector<std::pair<std::string, std::string>> badges(imkit::LMConversationListBase& list) {
    Driver::settle();
    std::vector<std::pair<std::string, std::string>> out;
    for (int i = 0; i < static_cast<int>(list.rows().size()); ++i) {
      auto cell = std::dynamic_pointer_cast<imkit::ConversationListItemCell>(
          list.conversationListView()->cellForRow({0, i}));
      std::string badge;
      if (cell && cell->bubbleTip) badge = cell->bubbleTip->bubbleTipText().value_or("");
      out.emplace_back(list.rows()[i]->targetId, badge);
    }
    return out;
  }
  // Back from the screen on top, until `shown` is.
  bool backTo(const std::shared_ptr<platform::ViewController>& shown) {
    root->popViewController(true);
    return eventually([&] { return root->topViewController() == shown && shown->isAppeared(); });
  }
  // Like eventually(), with virtual time moving a second at a time, for the
  // client's reconnections (about two minutes of it at most).
  bool eventuallyOverSeconds(const std::function<bool()>& pred) {
    for (int i = 0; i < 120; ++i) {
      if (loop->runUntil(pred, std::chrono::milliseconds(50))) return true;
      loop->advance(std::chrono::seconds(1));
    }
    return pred();
  }
  bool tabShowsTheBar() { return tab->view()->viewWithTag(imkit::kLMNetworkBarTag) != nullptr; }

  std::shared_ptr<chatViewController> tab;
};

TEST_F(CreeperChatTabTest, BothGroupsAreReadFromTheGroupListAndTheirCountsGo) {
  openCreepersTab();
  if (HasFatalFailure()) return;
  EXPECT_THAT(badges(*tab), ElementsAre(Pair(::testing::_, "2")));
  auto list = tapGroupsRow();
  ASSERT_TRUE(list);
  EXPECT_THAT(badges(*list), UnorderedElementsAre(Pair("g1001", "1"), Pair("g1002", "1")));

  struct Group {
    const char* id;
    const char* text;
  };
  for (const Group& g : {Group{"g1001", "建筑群今晚八点开服，记得上线"}, Group{"g1002", "红石研究所本周研究活塞门"}}) {
    SCOPED_TRACE(g.id);
    ASSERT_TRUE(Driver::tapText(g.text));
    std::shared_ptr<customChatViewController> chat;
    ASSERT_TRUE(eventually([&] {
      chat = std::dynamic_pointer_cast<customChatViewController>(root->topViewController());
      return chat && chat->isAppeared();
    })) << "no chat of the app's opened";
    EXPECT_EQ(chat->currentTarget, g.id);
    EXPECT_EQ(chat->conversationType, 3u);
    EXPECT_TRUE(Driver::isShown(g.text));
    ASSERT_TRUE(backTo(list));
  }
  EXPECT_THAT(badges(*list), UnorderedElementsAre(Pair("g1001", ""), Pair("g1002", "")));
  ASSERT_TRUE(backTo(tab));
  EXPECT_THAT(badges(*tab), ElementsAre(Pair(::testing::_, "")));
  EXPECT_EQ(imkit::LMIM::sharedLMIM()->getTotalUnreadCount(), 0);
}

// Deleted from the groups' row, both groups leave the store with their
// unread texts: the row does not come back on the next reading, and the
// count the tab's badge shows is 0 with it.
TEST_F(CreeperChatTabTest, DeletingTheGroupsRowDeletesBothGroupsAndTheirCount) {
  openCreepersTab();
  if (HasFatalFailure()) return;
  auto row = std::dynamic_pointer_cast<imkit::ConversationListItemCell>(tab->conversationListView()->cellForRow({0, 0}));
  ASSERT_TRUE(row);
  ASSERT_TRUE(Driver::swipeAcross(row->lastMsgLabel(), platform::kSwipeLeft));
  ASSERT_TRUE(eventually([&] { return tab->isEditing(); }));
  ASSERT_TRUE(Driver::tapText("删除"));
  Driver::settle();
  EXPECT_TRUE(imkit::LMIM::sharedLMIM()->getConversationList({3}).empty());
  EXPECT_EQ(imkit::LMIM::sharedLMIM()->getTotalUnreadCount(), 0);
  tab->refreshMessageList();
  EXPECT_TRUE(tab->conversationStore().empty());
  EXPECT_TRUE(tab->view()->viewWithTag(imkit::kLMEmptyViewTag));
}

// The group list takes the client's connection-status delegate when it is
// made; once it has gone, the tab's bar still comes when the service goes
// away and goes when it is back.
TEST_F(CreeperChatTabTest, TheTabsNetworkBarFollowsAServiceRestartAfterTheGroupListWasShown) {
  openCreepersTab();
  if (HasFatalFailure()) return;
  std::weak_ptr<chatGroupListViewController> shown = tapGroupsRow();
  ASSERT_TRUE(shown.lock());
  ASSERT_TRUE(backTo(tab));
  EXPECT_TRUE(eventually([&] { return shown.expired(); })) << "the group list outlived its showing";
  EXPECT_FALSE(tabShowsTheBar());

  const auto port = static_cast<uint16_t>(service->port());
  service.reset();
  ASSERT_TRUE(eventuallyOverSeconds([&] { return tabShowsTheBar(); })) << "no bar without the service";
  startService(port);
  EXPECT_TRUE(eventuallyOverSeconds([&] { return !tabShowsTheBar(); })) << "the bar stayed with the service back";
}

}  // namespace
}  // namespace chat
