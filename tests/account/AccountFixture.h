// A fixture for the account pages: virtual clock and main loop, a 320x480
// iPhone, fresh user defaults and data directory, tiny resource pictures
// (the city resource as given), empty recorders, the scriptable chat kit, the
// account, list and placeholder scenes, and the settings pointed at a local
// community peer serving the standard sample community.
//
// Pages open on a navigation controller whose root is a plain page, inside
// a tab bar controller whose chat tab item is the app's chatTabBarItem.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "account/AccountScenes.h"
#include "tests/support/FakeLMIM.h"
#include "main/CityList.h"
#include "main/MainScenes.h"
#include "platform/core/Bundle.h"
#include "platform/core/Clock.h"
#include "platform/core/Console.h"
#include "platform/core/MainLoop.h"
#include "platform/core/UserDefaults.h"
#include "platform/image/ImageDownloader.h"
#include "platform/net/HttpClient.h"
#include "platform/services/Location.h"
#include "platform/services/QQLoginClient.h"
#include "platform/ui/Animation.h"
#include "platform/ui/Driver.h"
#include "platform/ui/Keyboard.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/PhotoPicker.h"
#include "platform/ui/ProgressHud.h"
#include "platform/ui/TabBarController.h"
#include "platform/ui/Window.h"
#include "shell/AppSettings.h"
#include "shell/friends/FriendList.h"
#include "shell/launch/ShellScenes.h"
#include "shell/pages/PageProtocols.h"
#include "testpeers/community/CommunityPeer.h"
#include "testpeers/community/SampleCommunity.h"
#include "testpeers/community/SampleData.h"
#include "tests/support/ShellSession.h"
#include "tests/support/TempDir.h"

namespace accounttest {

// The home header's part in a login: notes what the session held when told.
class LoginListener : public shell::LoginProtocol {
 public:
  void onLoginSuccessfull() override {
    told.push_back(shell::appUserId);
    if (onTold) onTold();
  }
  std::vector<int64_t> told;
  std::function<void()> onTold;
};

class AccountTest : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::Clock::setShared(clock);
    platform::MainLoop::setShared(loop);
    platform::HttpClient::setShared(http);
    platform::setDataDirectory(dir.path() / "data");
    platform::UserDefaults::resetStandard(dir.path() / "defaults");
    platform::ImageDownloader::setShared(std::make_shared<platform::ImageDownloader>(http, dir.path() / "images"));
    lmtest::writeResourcePictures(dir.path() / "resources", {"Avatar", "nav_back", "addImage", "qqIcon", "register"});
    platform::Bundle bundle = platform::Bundle::main();
    bundle.resourcePath = dir.path() / "resources";
    platform::Bundle::setMain(bundle);
    writeCityList({{"S", {"上海", "深圳"}}, {"B", {"北京"}}, {"H", {"杭州"}}, {"G", {"广州"}}});
    lmtest::resetScreenPlatform();
    platform::Keyboard::reset();
    platform::QQLoginClient::resetScript();
    platform::LocationWorld::shared().reset();
    platform::PhotoLibrary::shared().reset();
    shell::AppSettings settings;
    settings.useCommunityOrigin(peer.origin());
    shell::setAppSettings(settings);
    shell::FriendList::reset();
    lmtest::resetShellSession();
    kit = imkit::FakeLMIM::install();
    lists::registerMainScenes();
    account::registerAccountScenes();
    shell::registerPlaceholderPages();
  }

  void TearDown() override {
    platform::Animations::cancelAll();
    platform::Transitions::clear();
    window.reset();
    platform::Application::shared().reset();
    platform::Storyboard::unregisterAll();
    platform::Nib::unregisterAll();
    imkit::LMIM::setFactory({});
    lmtest::resetShellSession();
  }

  // The city resource of the bundle: sections as given, in the file's order.
  void writeCityList(const std::vector<std::pair<std::string, std::vector<std::string>>>& sections) {
    std::ofstream out(dir.path() / "resources" / "citydict.plist");
    out << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n<dict>\n";
    for (const auto& [title, names] : sections) {
      out << "<key>" << title << "</key>\n<array>\n";
      for (const auto& n : names) out << "<string>" << n << "</string>\n";
      out << "</array>\n";
    }
    out << "</dict>\n</plist>\n";
  }

  // A fresh screen: a tab bar controller whose first tab is a navigation
  // controller with a plain root page; the chat tab's item is published.
  std::shared_ptr<platform::NavigationController> showScreen() {
    root = std::make_shared<platform::ViewController>();
    nav = platform::NavigationController::make(root);
    auto chat = std::make_shared<platform::ViewController>();
    chat->setTitle("聊天");
    tabs = platform::TabBarController::make();
    tabs->setViewControllers({nav, chat});
    shell::chatTabBarItem = chat->tabBarItem();
    shell::pushNavigationController = nav;
    window = platform::Window::make();
    window->setRootViewController(tabs);
    window->makeKeyAndVisible();
    platform::Driver::settle();
    return nav;
  }

  // Logs the session in as a sample user without the login page.
  void logInAs(int64_t id) {
    auto user = peer.community()->read([&](const testpeers::SampleData& d) { return *d.user(id); });
    shell::appUserId = user.id;
    shell::appUserNickname = user.nike;
    shell::appUserAddress = user.addr;
    platform::UserDefaults::standard()->setInteger(shell::userLoginIdKey, user.id);
  }
  testpeers::SampleUser sampleUser(int64_t id) {
    return peer.community()->read([&](const testpeers::SampleData& d) { return *d.user(id); });
  }

  // Runs the main loop until every request has been answered and handled.
  void drain() {
    // Handlers may queue work that sends more (the friend list after a
    // login): drain until the screen settles with nothing out.
    for (int round = 0; round < 5; ++round) {
      EXPECT_TRUE(loop->runUntil([&] { return http->pendingCount() == 0; })) << "requests still out";
      platform::Driver::settle();
      if (http->pendingCount() == 0) return;
    }
  }
  void advance(double seconds) {
    loop->advance(std::chrono::round<platform::Clock::Duration>(std::chrono::duration<double>(seconds)));
  }
  // Waits out transitions, animations and requests, and what their
  // handlers start in turn.
  void settle() {
    for (int round = 0; round < 2; ++round) {
      advance(1.0);
      drain();
    }
    advance(1.0);
  }
  void tap(const std::string& text) {
    ASSERT_TRUE(platform::Driver::tapText(text)) << "nothing to tap: " << text;
    settle();
  }
  // Taps the field showing `text` (or its placeholder) and types into it.
  void typeInto(const std::string& text, const std::string& typed) {
    ASSERT_TRUE(platform::Driver::tapText(text)) << "no field: " << text;
    ASSERT_TRUE(platform::Driver::typeText(typed));
  }
  std::vector<testpeers::PeerRequest> sent(const std::string& act) { return peer.requestsFor(act); }
  std::vector<std::string> banners() {
    std::vector<std::string> out;
    for (const auto& b : platform::Banner::history()) out.push_back(b.subtitle);
    return out;
  }
  std::vector<std::string> overlayLabels() {
    std::vector<std::string> out;
    for (const auto& h : platform::ProgressHud::visibleHuds()) out.push_back(h->labelText);
    return out;
  }
  std::string defaultsFileText() {
    std::ifstream in(platform::UserDefaults::standard()->filePath());
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  template <class T>
  std::shared_ptr<T> top() {
    return std::dynamic_pointer_cast<T>(nav->topViewController());
  }

  lmtest::TempDir dir;
  std::shared_ptr<platform::VirtualClock> clock = std::make_shared<platform::VirtualClock>();
  std::shared_ptr<platform::MainLoop> loop = std::make_shared<platform::MainLoop>(clock);
  testpeers::CommunityPeer peer{testpeers::CommunityPeer::Options{true, 0, clock}};
  std::shared_ptr<platform::HttpClient> http = std::make_shared<platform::HttpClient>(loop);
  std::shared_ptr<imkit::FakeLMIM> kit;
  std::shared_ptr<platform::ViewController> root;
  std::shared_ptr<platform::NavigationController> nav;
  std::shared_ptr<platform::TabBarController> tabs;
  std::shared_ptr<platform::Window> window;
};

}  // namespace accounttest
