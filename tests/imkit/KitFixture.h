// A fixture for chat-kit tests: the screen fixture (virtual clock, main
// loop, a phone), the app's resources as the main bundle (so the kit finds
// "Lumora.bundle"), and fresh kit singletons and platform recorders.
#pragma once

#include <chrono>
#include <optional>
#include <string>

#include "imkit/core/LMKitDataCenter.h"
#include "imkit/core/LMKitUtility.h"
#include "imkit/core/LMSoundPlayer.h"
#include "platform/core/Bundle.h"
#include "platform/core/DateText.h"
#include "platform/core/Device.h"
#include "platform/media/AudioSession.h"
#include "platform/media/SystemSounds.h"
#include "platform/services/Analytics.h"
#include "platform/system/ProximitySensor.h"
#include "tests/support/Resources.h"
#include "tests/ui/UiFixture.h"

namespace imkit::testing {

// Fresh kit singletons and platform recorders.
inline void resetKitState() {
  LMKitDataCenter::shareData().reset();
  LMSoundPlayer::defaultPlayer().reset();
  LMKitUtility::setVoipRunning(false);
  LMKitUtility::setMessagingReached(true);
  LMKitUtility::setMessagingLoginRefused(std::nullopt);
  LMKitUtility::setMessagingPutOff(false);
  setKitForegroundFlag(1);
  platform::SystemSounds::shared().reset();
  platform::AudioSession::shared().reset();
  platform::ProximitySensor::shared().reset();
  platform::Analytics::shared().reset();
}

// The app's resources as the main bundle while it lives, so the kit finds
// "Lumora.bundle".
class AppResources {
 public:
  AppResources() : saved_(platform::Bundle::main()) {
    platform::Bundle bundle = saved_;
    bundle.resourcePath = lmtest::AppResourceDir();
    platform::Bundle::setMain(bundle);
  }
  ~AppResources() { platform::Bundle::setMain(saved_); }
  AppResources(const AppResources&) = delete;
  AppResources& operator=(const AppResources&) = delete;

 private:
  platform::Bundle saved_;
};

class KitTest : public platform::testing::UiTest {
 protected:
  void SetUp() override {
    UiTest::SetUp();
    resources_.emplace();
    resetKit();
  }
  void TearDown() override {
    resetKit();
    resources_.reset();
    UiTest::TearDown();
  }
  static void resetKit() { resetKitState(); }
  // Puts the device in `zone` and the calendar clock at `local` there
  // ("yyyy-MM-dd HH:mm:ss.SSS").
  void setLocalNow(const std::string& zone, const std::string& local) {
    auto device = platform::Device::current();
    device.timeZone = zone;
    platform::Device::setCurrent(device);
    clock->setWall(*platform::parseDate(local));
  }

 private:
  std::optional<AppResources> resources_;
};

}  // namespace imkit::testing
