// A fixture for chat-kit tests: the screen fixture (virtual clock, main
// loop, a phone), the app's resources as the main bundle (so the kit finds
// "Lumora.bundle"), and fresh kit singletons and platform recorders.
#pragma once

#include <chrono>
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
#include "tests/ui/UiFixture.h"

namespace imkit::testing {

class KitTest : public platform::testing::UiTest {
 protected:
  void SetUp() override {
    UiTest::SetUp();
    savedBundle_ = platform::Bundle::main();
    platform::Bundle bundle = savedBundle_;
    bundle.resourcePath = LM_APP_RESOURCE_DIR;
    platform::Bundle::setMain(bundle);
    resetKit();
  }
  void TearDown() override {
    resetKit();
    platform::Bundle::setMain(savedBundle_);
    UiTest::TearDown();
  }
  static void resetKit() {
    LMKitDataCenter::shareData().reset();
    LMSoundPlayer::defaultPlayer().reset();
    LMKitUtility::setVoipRunning(false);
    setKitForegroundFlag(1);
    platform::SystemSounds::shared().reset();
    platform::AudioSession::shared().reset();
    platform::ProximitySensor::shared().reset();
    platform::Analytics::shared().reset();
  }
  // Puts the device in `zone` and the calendar clock at `local` there
  // ("yyyy-MM-dd HH:mm:ss.SSS").
  void setLocalNow(const std::string& zone, const std::string& local) {
    auto device = platform::Device::current();
    device.timeZone = zone;
    platform::Device::setCurrent(device);
    clock->setWall(*platform::parseDate(local));
  }

 private:
  platform::Bundle savedBundle_;
};

}  // namespace imkit::testing
