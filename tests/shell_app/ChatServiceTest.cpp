// The shell with the real chat kit over the messaging facade, against the
// local messaging service: steve's saved login connects at launch and the
// chat tab counts his unread mailbox; logging out from the side menu leaves
// the service. (Each case is its own process: the facade is one per
// process.)
#include <gmock/gmock.h>

#include <filesystem>
#include <fstream>

#include "imkit/kit/LMIMKit.h"
#include "imkit/kit/LMKitFacadeClient.h"
#include "imlib/LMUtilities.h"
#include "imlib/client/LMIMClient.h"
#include "platform/ui/Driver.h"
#include "platform/ui/TabBarController.h"
#include "protocol-stack/Sockets/connection/Channel.h"
#include "tests/connection/ChannelTeardown.h"
#include "shell/launch/rootViewController.h"
#include "testpeers/messaging/navi/NaviServer.h"
#include "testpeers/messaging/service/MessagingService.h"
#include "tests/shell_app/ShellFixture.h"

namespace shelltest {
namespace {

using platform::Driver;

class ChatServiceTest : public ShellTest {
 protected:
  void SetUp() override {
    ShellTest::SetUp();
    const std::string documents = imlib::LMUtilities::applicationDocumentsDirectory();
    std::filesystem::create_directories(documents);
    lmpeer::MessagingService::Options options;
    options.clock = clock;
    options.sampleMailbox = true;
    service = std::make_unique<lmpeer::MessagingService>(options);
    navi.setNavi("127.0.0.1:" + std::to_string(service->port()));
    std::ofstream(documents + "/setting") << "[url]\nnav=" << navi.url() << "\n";
    imkit::LMIM::setFactory(imkit::LMIMKit::factory(std::make_shared<imkit::LMKitFacadeClient>()));
  }
  void TearDown() override {
    imlib::LMIMClient::sharedLMIMClient().disconnect(false);
    EXPECT_TRUE(conntest::EndChannelThreads(*clock));
    service.reset();
    ShellTest::TearDown();
  }

  // Runs the main loop until pred() holds, while the client's threads work;
  // false after about ten seconds of real time.
  bool eventually(const std::function<bool()>& pred) {
    for (int i = 0; i < 500; ++i)
      if (loop->runUntil(pred, std::chrono::milliseconds(20))) return true;
    return pred();
  }

  std::shared_ptr<shell::rootViewController> root() {
    return std::dynamic_pointer_cast<shell::rootViewController>(
        delegate->window->rootViewController());
  }

  testpeers::NaviServer navi;
  std::unique_ptr<lmpeer::MessagingService> service;
};

TEST_F(ChatServiceTest, ASavedLoginConnectsCountsTheMailboxAndLogoutLeavesTheService) {
  SavedLogin steve;
  steve.id = 10001;
  steve.imName = "u10001";
  steve.token = "sample-token-10001";
  saveLogin(steve);
  launchAndSettle();
  ASSERT_TRUE(eventually([&] { return service->ConnectionOf("u10001") != 0; }))
      << "no connection at launch";

  // The mailbox's three texts land in the store; a tab switch shows them.
  ASSERT_TRUE(eventually([] { return imkit::LMIM::sharedLMIM()->getTotalUnreadCount() == 3; }));
  ASSERT_TRUE(Driver::tapText("直播"));
  advance(1.0);
  ASSERT_TRUE(shell::chatTabBarItem);
  EXPECT_EQ(shell::chatTabBarItem->badgeValue, "3");

  root()->presentLeftMenuViewController();
  advance(1.0);
  ASSERT_TRUE(Driver::tapText("退出登录"));
  advance(1.0);
  ASSERT_TRUE(Driver::tapText("确定注销"));
  EXPECT_TRUE(eventually([&] { return service->ConnectionOf("u10001") == 0; }))
      << "the service still holds steve's connection";
}

}  // namespace
}  // namespace shelltest
