// A fixture for the thread-list pages: virtual clock and main loop, a
// 320x480 iPhone, fresh user defaults, tiny resource pictures, empty
// recorders, the list scenes (and the shell's placeholders for the pages
// they open) and the settings pointed at a local community peer, which
// serves the standard sample community unless a test gives its own.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "main/MainScenes.h"
#include "main/communityViewController.h"
#include "platform/core/Bundle.h"
#include "platform/core/Clock.h"
#include "platform/core/Console.h"
#include "platform/core/Device.h"
#include "platform/core/MainLoop.h"
#include "platform/core/UserDefaults.h"
#include "platform/image/ImageCodec.h"
#include "platform/image/ImageDownloader.h"
#include "platform/net/HttpClient.h"
#include "platform/services/Analytics.h"
#include "platform/ui/Animation.h"
#include "platform/ui/Application.h"
#include "platform/ui/Banner.h"
#include "platform/ui/Driver.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/ProgressHud.h"
#include "platform/ui/Storyboard.h"
#include "platform/ui/Window.h"
#include "shell/AppConstants.h"
#include "shell/AppSettings.h"
#include "testpeers/community/SampleCommunity.h"
#include "shell/launch/ShellScenes.h"
#include "shell/pages/TabRoots.h"
#include "shell/pages/ThreadPages.h"
#include "testpeers/community/CommunityPeer.h"
#include "testpeers/community/SampleData.h"
#include "tests/support/ShellSession.h"
#include "tests/support/TempDir.h"

namespace liststest {

inline void resetSession() {
  lmtest::resetShellSession();
  lists::forumListData().reset();
  lists::jumpToForum().clear();
}

// The standard community with `extra` more threads in forum 1 and `extraLive`
// more running live threads of the type "生存直播".
inline testpeers::SampleData communityWith(int extra, int extraLive) {
  auto d = testpeers::SampleData::standard();
  for (int i = 0; i < extra; ++i) {
    testpeers::SampleTalk t;
    t.id = 1000 + i;
    t.forumId = 1;
    t.userId = 10001;
    t.talkTitle = "帖子" + std::to_string(i);
    t.replyTime = "2025-11-" + std::string(i < 9 ? "0" : "") + std::to_string(i % 28 + 1) + " 10:00:00.000";
    t.isJing = i % 2 == 0;
    d.talks.push_back(t);
  }
  for (int i = 0; i < extraLive; ++i) {
    testpeers::SampleTalk t;
    t.id = 2000 + i;
    t.forumId = 1;
    t.userId = 10002;
    t.talkTitle = "直播" + std::to_string(i);
    t.replyTime = "2025-10-01 10:00:00.000";
    t.isLive = true;
    t.liveNow = true;
    t.talkType = "生存直播";
    t.hot = i;
    d.talks.push_back(t);
  }
  return d;
}

class ListsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::Clock::setShared(clock);
    platform::MainLoop::setShared(loop);
    platform::HttpClient::setShared(http);
    platform::setDataDirectory(dir.path() / "data");
    platform::UserDefaults::resetStandard(dir.path() / "defaults");
    platform::ImageDownloader::setShared(std::make_shared<platform::ImageDownloader>(http, dir.path() / "images"));
    writeResources();
    lmtest::resetScreenPlatform();
    shell::AppSettings settings;
    settings.useCommunityOrigin(peer->origin());
    shell::setAppSettings(settings);
    resetSession();
    lists::registerMainScenes();
    shell::registerPlaceholderPages();
  }

  void TearDown() override {
    // A request still open holds the page that asked, which holds the client
    // through its requests: a cycle nothing would free. Closing the service
    // fails what it held back; running the answers ends every request.
    peer.reset();
    loop->runUntil([&] { return http->pendingCount() == 0; });
    loop->runUntilIdle();
    platform::Animations::cancelAll();
    platform::Transitions::clear();
    window.reset();
    platform::Application::shared().reset();
    platform::Storyboard::unregisterAll();
    platform::Nib::unregisterAll();
    resetSession();
  }

  // Serves `data` instead of the standard community.
  void useCommunity(const testpeers::SampleData& data) {
    peer = std::make_unique<testpeers::CommunityPeer>(testpeers::CommunityPeer::Options{false, 0, clock});
    testpeers::installSampleActs(*peer, std::make_shared<testpeers::SampleCommunity>(data));
    shell::AppSettings settings;
    settings.useCommunityOrigin(peer->origin());
    shell::setAppSettings(settings);
  }

  void writeResources() {
    lmtest::writeResourcePictures(dir.path() / "resources",
                                  {"Avatar", "SmallAvatar", "load_empty", "load_error", "loading", "replys",
                                   "jian", "jing", "sendTalk", "section_bg", "live_section", "hot_section"});
  }

  // Shows a tab as the root builds it: its navigation controller in a
  // window, the page's view loaded and appeared.
  std::shared_ptr<platform::NavigationController> showTab(const shell::TabScene& scene) {
    auto nav = shell::makeTabRoot(scene);
    window = platform::Window::make();
    window->setRootViewController(nav);
    window->makeKeyAndVisible();
    platform::Driver::settle();
    return nav;
  }

  // Runs the main loop until every request has been answered and handled.
  void drain() {
    EXPECT_TRUE(loop->runUntil([&] { return http->pendingCount() == 0; })) << "requests still out";
    platform::Driver::settle();
  }
  void waitUntil(const std::function<bool()>& pred) {
    EXPECT_TRUE(loop->runUntil(pred));
    platform::Driver::settle();
  }
  void advance(double seconds) {
    loop->advance(std::chrono::round<platform::Clock::Duration>(std::chrono::duration<double>(seconds)));
  }
  // What the peer received for `act`, oldest first.
  std::vector<testpeers::PeerRequest> sent(const std::string& act) { return peer->requestsFor(act); }

  lmtest::TempDir dir;
  std::shared_ptr<platform::VirtualClock> clock = std::make_shared<platform::VirtualClock>();
  std::shared_ptr<platform::MainLoop> loop = std::make_shared<platform::MainLoop>(clock);
  std::unique_ptr<testpeers::CommunityPeer> peer =
      std::make_unique<testpeers::CommunityPeer>(testpeers::CommunityPeer::Options{true, 0, clock});
  std::shared_ptr<platform::HttpClient> http = std::make_shared<platform::HttpClient>(loop);
  std::shared_ptr<platform::Window> window;
};

// The page a navigation controller shows on top, as `T`.
template <class T>
std::shared_ptr<T> topAs(const std::shared_ptr<platform::NavigationController>& nav) {
  return std::dynamic_pointer_cast<T>(nav->topViewController());
}

}  // namespace liststest
