// The app's chat tab with the real kit over the messaging client, against
// the local messaging service: steve picks two friends in the member picker;
// the service then holds a discussion named after them with steve as its
// admin and the three of them as members, and the chat screen opens on it.
// (One case per process: the messaging client is one per process.)
#include <gmock/gmock.h>

#include "chat/ChatScenes.h"
#include "chat/chatViewController.h"
#include "imkit/core/LMKitDataCenter.h"
#include "imkit/kit/LMIMKit.h"
#include "imkit/kit/LMKitFacadeClient.h"
#include "imkit/screen/LMChatViewController.h"
#include "platform/core/Device.h"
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

  bool connectSteve() {
    imkit::LMIM::initWithAppKey("test-app-key", std::nullopt);
    std::optional<std::string> connected;
    imkit::LMIM::connectWithToken(
        tokenOf("u10001"), [&](const std::string& id) { connected = id; },
        [&](int code) { ADD_FAILURE() << "connect error " << code; });
    return eventually([&] { return connected.has_value(); }) && connected == "u10001";
  }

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

}  // namespace
}  // namespace chat
