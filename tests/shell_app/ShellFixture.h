// A fixture for tests of the running shell: virtual clock and main loop, a
// 320x480 iPhone, fresh user defaults and data directory, tiny resource
// pictures, the hosted-service recorders emptied, the scriptable chat kit
// behind the facade and the settings pointed at a local community peer.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "tests/support/FakeLMIM.h"
#include "platform/core/Bundle.h"
#include "platform/core/Clock.h"
#include "platform/core/Device.h"
#include "platform/core/MainLoop.h"
#include "platform/core/UserDefaults.h"
#include "platform/image/ImageCodec.h"
#include "platform/image/ImageDownloader.h"
#include "platform/net/HttpClient.h"
#include "platform/services/Analytics.h"
#include "platform/services/PushClient.h"
#include "platform/services/QQLoginClient.h"
#include "platform/services/ShareKit.h"
#include "platform/ui/Animation.h"
#include "platform/ui/Application.h"
#include "platform/ui/Banner.h"
#include "platform/ui/Keyboard.h"
#include "platform/ui/Storyboard.h"
#include "platform/ui/ViewController.h"
#include "shell/AppConstants.h"
#include "shell/AppSettings.h"
#include "shell/friends/FriendList.h"
#include "shell/launch/ApplicationMain.h"
#include "testpeers/community/CommunityPeer.h"
#include "tests/support/ShellSession.h"
#include "tests/support/TempDir.h"

namespace shelltest {

inline void resetSession() {
  lmtest::resetShellSession();
}

struct SavedLogin {
  int64_t id = 1234;
  int64_t level = 5;
  double process = 0.35;
  std::string nickname = "方块侠";
  std::string avatar = "http://127.0.0.1:1/none.png";
  std::string city = "杭州";
  std::string imName = "u1234";
  std::string token = "im-token-1234";
};

class ShellTest : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::Clock::setShared(clock);
    platform::MainLoop::setShared(loop);
    platform::HttpClient::setShared(http);
    // A fresh store on every set-up (a test may set up again for its cases).
    ++setUps_;
    platform::setDataDirectory(dir.path() / ("data" + std::to_string(setUps_)));
    platform::UserDefaults::resetStandard(dir.path() / ("defaults" + std::to_string(setUps_)));
    platform::ImageDownloader::setShared(std::make_shared<platform::ImageDownloader>(http, dir.path() / "images"));
    writeResources();
    lmtest::resetScreenPlatform();
    platform::PushClient::shared().reset();
    platform::FeedbackKit::shared().reset();
    platform::ShareKit::shared().reset();
    platform::QQLoginClient::resetScript();
    shell::AppSettings settings;
    settings.useCommunityOrigin(peer.origin());
    shell::setAppSettings(settings);
    shell::FriendList::reset();
    resetSession();
    kit = imkit::FakeLMIM::install();
  }

  void TearDown() override {
    platform::Animations::cancelAll();
    platform::Transitions::clear();
    platform::Application::shared().reset();
    platform::Storyboard::unregisterAll();
    platform::Nib::unregisterAll();
    delegate.reset();
    imkit::LMIM::setFactory({});
    resetSession();
  }

  void writeResources() {
    lmtest::writeResourcePictures(dir.path() / "resources",
                                  {"appLaunchImg", "Avatar", "sidemenu_bg", "share_default", "guidepage1"});
  }

  void saveLogin(const SavedLogin& s = {}) {
    auto d = platform::UserDefaults::standard();
    d->setInteger(shell::userLoginIdKey, s.id);
    d->setInteger(shell::userLevelKey, s.level);
    d->setString(shell::userNickNameKey, s.nickname);
    d->setString(shell::userAvatarKey, s.avatar);
    d->setString(shell::userAddressKey, s.city);
    d->setString(shell::userLumoraIdKey, s.imName);
    d->setString(shell::userLumoraTokenKey, s.token);
    d->setDouble(shell::userProcessKey, s.process);
  }

  // Launches; the start-up task is queued, not yet run.
  void launch(const shell::LaunchOptions& options = std::nullopt) { delegate = shell::applicationMain(options); }
  // Launches, runs the start-up task and waits out the launch overlay.
  void launchAndSettle() {
    launch();
    loop->runUntilIdle();
    advance(4.0);
  }
  void advance(double seconds) {
    loop->advance(std::chrono::round<platform::Clock::Duration>(std::chrono::duration<double>(seconds)));
  }

  lmtest::TempDir dir;
  std::shared_ptr<platform::VirtualClock> clock = std::make_shared<platform::VirtualClock>();
  std::shared_ptr<platform::MainLoop> loop = std::make_shared<platform::MainLoop>(clock);
  testpeers::CommunityPeer peer{testpeers::CommunityPeer::Options{true, 0, clock}};
  std::shared_ptr<platform::HttpClient> http = std::make_shared<platform::HttpClient>(loop);
  std::shared_ptr<imkit::FakeLMIM> kit;
  std::shared_ptr<shell::AppDelegate> delegate;

 private:
  int setUps_ = 0;
};

// A page that notes the session it saw when its view loaded.
class SessionProbe : public platform::ViewController {
 public:
  std::string className() const override { return "SessionProbe"; }
  void viewDidLoad() override {
    loaded = true;
    userIdAtLoad = shell::appUserId;
    tokenAtLoad = shell::appUserToken;
  }
  bool loaded = false;
  int64_t userIdAtLoad = -1;
  std::string tokenAtLoad;
};

}  // namespace shelltest
