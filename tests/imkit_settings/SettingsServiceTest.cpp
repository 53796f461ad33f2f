// The settings screen over the real client facade against the local
// messaging service, as steve (u10001) in his weekend team (d2001, which he
// created with u10002 and u10003): renaming, adding a member, the
// notification switch written and read back, and leaving.
#include <gmock/gmock.h>

#include <atomic>
#include <mutex>
#include <variant>

#include "imkit/core/LMKitDataCenter.h"
#include "imkit/settings/LMChatSettingViewController.h"
#include "imkit/settings/LMSettingClient.h"
#include "platform/core/Device.h"
#include "platform/ui/Application.h"
#include "platform/ui/Driver.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Screen.h"
#include "platform/ui/Window.h"
#include "tests/imkit/KitFixture.h"
#include "tests/imlib/FacadeFixture.h"

namespace imkit::testing {
namespace {

using ::testing::ElementsAre;
using platform::Driver;

class SettingsServiceTest : public facadetest::FacadeFixture {
 protected:
  void SetUp() override {
    FacadeFixture::SetUp();
    resources.emplace();
    platform::Device::setCurrent(platform::phoneProfile320x480());
    platform::Application::shared().reset();
    resetKitState();
    LMSettingClient::setShared(nullptr);
    connectAs("u10001");
    LMKitDataCenter::shareData().setCurrentUserId("u10001");
  }
  void TearDown() override {
    window.reset();
    nav.reset();
    settings.reset();
    loop->runUntilIdle();
    FacadeFixture::TearDown();
    resetKitState();
    platform::Application::shared().reset();
    resources.reset();
  }

  // The settings of the weekend team over a list and its chat, loaded.
  void openWeekendTeam() {
    list = std::make_shared<platform::ViewController>();
    nav = platform::NavigationController::make(list);
    nav->pushViewController(std::make_shared<platform::ViewController>(), false);
    settings = std::make_shared<LMChatSettingViewController>();
    settings->targetId = "d2001";
    settings->conversationType = 2;
    nav->pushViewController(settings, false);
    window = platform::Window::make();
    window->setRootViewController(nav);
    window->makeKeyAndVisible();
    ASSERT_TRUE(eventually([&] { return settings->discussionInfo().has_value(); }));
  }
  std::vector<std::string> members() const {
    return settings->discussionInfo() ? settings->discussionInfo()->memberIdList : std::vector<std::string>{};
  }
  // The discussion as the service has it now, or the error code.
  std::variant<imlib::LMDiscussion, int> fetched() {
    std::optional<std::variant<imlib::LMDiscussion, int>> out;
    std::mutex m;
    client().refetchDiscussion(
        "d2001",
        [&](const std::optional<imlib::LMDiscussion>& d) {
          std::lock_guard lock(m);
          out = d ? std::variant<imlib::LMDiscussion, int>(*d) : std::variant<imlib::LMDiscussion, int>(-1);
        },
        [&](int code) {
          std::lock_guard lock(m);
          out = code;
        });
    eventually([&] {
      std::lock_guard lock(m);
      return out.has_value();
    });
    std::lock_guard lock(m);
    return out.value_or(-2);
  }
  std::optional<int> notificationStatus() {
    std::atomic<int> status{-1};
    client().getConversationNotificationStatus(2, "d2001", [&](int s) { status = s; }, [&](int) { status = -2; });
    eventually([&] { return status != -1; });
    return status.load();
  }

  std::optional<AppResources> resources;
  std::shared_ptr<platform::ViewController> list;
  std::shared_ptr<platform::NavigationController> nav;
  std::shared_ptr<LMChatSettingViewController> settings;
  std::shared_ptr<platform::Window> window;
};

TEST_F(SettingsServiceTest, RenameAddAMemberAndLeaveReachTheService) {
  ASSERT_NO_FATAL_FAILURE(openWeekendTeam());
  EXPECT_EQ(settings->discussionNameLabel()->text(), "周末建筑队");
  EXPECT_THAT(members(), ElementsAre("u10001", "u10002", "u10003"));

  // Rename through the rename screen.
  settings->renameDiscussionName(2, "d2001", settings->discussionNameLabel()->text());
  Driver::settle();
  auto wrapper = std::dynamic_pointer_cast<platform::NavigationController>(nav->presentedViewController());
  ASSERT_TRUE(wrapper);
  auto rename = std::dynamic_pointer_cast<LMRenameViewController>(wrapper->topViewController());
  ASSERT_TRUE(rename);
  Driver::typeText("二队");
  rename->rightBarButtonItemPressed();
  ASSERT_TRUE(eventually([&] { return settings->discussionNameLabel()->text() == "周末建筑队二队"; }));
  auto after = fetched();
  ASSERT_TRUE(std::holds_alternative<imlib::LMDiscussion>(after));
  EXPECT_EQ(std::get<imlib::LMDiscussion>(after).discussionName, "周末建筑队二队");

  // Add 像素画家 (u10004): the grid is rebuilt from the service's answer.
  settings->onAddButtonClicked(2);
  Driver::settle();
  auto picker = std::dynamic_pointer_cast<LMSelectPersonViewController>(
      std::dynamic_pointer_cast<platform::NavigationController>(nav->presentedViewController())
          ->topViewController());
  ASSERT_TRUE(picker);
  settings->didSelectedPersons({imlib::LMUserInfo("u10004", "像素画家", "")}, *picker);
  ASSERT_TRUE(eventually([&] { return members().size() == 4; }));
  EXPECT_THAT(members(), ElementsAre("u10001", "u10002", "u10003", "u10004"));
  EXPECT_EQ(settings->iconArray().size(), 6u);  // four members, add and delete

  // Leave: back to the list, and the service no longer counts steve in.
  nav->dismissViewController(false);  // the picker, which a person's pick closes
  Driver::scrollToEnd(settings->tableView());
  ASSERT_TRUE(Driver::tapText("删除并退出"));
  ASSERT_TRUE(Driver::tapText("确定"));
  ASSERT_TRUE(eventually([&] { return nav->topViewController() == list; }));
  auto left = fetched();
  ASSERT_TRUE(std::holds_alternative<int>(left));
  EXPECT_EQ(std::get<int>(left), 21406);
}

TEST_F(SettingsServiceTest, TheNotificationSwitchIsWrittenAndReadBack) {
  ASSERT_NO_FATAL_FAILURE(openWeekendTeam());
  auto control = settings->messageControl();
  ASSERT_TRUE(eventually([&] { return control->isOn(); })) << "the service notifies by default";

  ASSERT_TRUE(Driver::tap(control));
  EXPECT_FALSE(control->isOn());
  ASSERT_TRUE(eventually([&] { return notificationStatus() == 0; }));

  // Switched on again here, a new screen reads it from the service.
  ASSERT_TRUE(Driver::tap(control));
  ASSERT_TRUE(eventually([&] { return notificationStatus() == 1; }));
  nav->popViewController(false);
  ASSERT_NO_FATAL_FAILURE(openWeekendTeam());
  EXPECT_TRUE(eventually([&] { return settings->messageControl()->isOn(); }));
}

}  // namespace
}  // namespace imkit::testing
