// Shared set-up of tests that show app screens: the shell's session back to
// its start-up state, a fresh 320x480 phone with empty screen registries and
// recorders, and tiny resource pictures under given names.
#pragma once

#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <string>

#include "platform/core/Device.h"
#include "platform/image/Image.h"
#include "platform/image/ImageCodec.h"
#include "platform/services/Analytics.h"
#include "platform/ui/Animation.h"
#include "platform/ui/Application.h"
#include "platform/ui/Banner.h"
#include "platform/ui/Storyboard.h"
#include "shell/AppConstants.h"

namespace lmtest {

inline void resetShellSession() {
  shell::appUserId = 0;
  shell::appUserLevel = 0;
  shell::appUserNickname.clear();
  shell::appUserAvatar.clear();
  shell::appUserAddress.clear();
  shell::appUserName.clear();
  shell::appUserToken.clear();
  shell::appUserProcess = 0;
  shell::mainTabBarController.reset();
  shell::chatTabBarItem.reset();
  shell::leftMenuController.reset();
  shell::homeHeaderController.reset();
  shell::pushNavigationController.reset();
}

// A 320x480 iPhone on system 8.4; no scenes, nibs, banners, animations,
// transitions, analytics or application state left from an earlier test.
inline void resetScreenPlatform() {
  platform::DeviceProfile d;
  d.model = "iPhone";
  d.screenWidth = 320;
  d.screenHeight = 480;
  d.systemVersion = "8.4";
  platform::Device::setCurrent(d);
  platform::Application::shared().reset();
  platform::Animations::clearLog();
  platform::Transitions::clear();
  platform::Storyboard::unregisterAll();
  platform::Nib::unregisterAll();
  platform::Banner::clearHistory();
  platform::Analytics::shared().reset();
}

// Writes a 4x4 white PNG per name into `folder` and makes it the folder of
// named images.
inline void writeResourcePictures(const std::filesystem::path& folder,
                                  std::initializer_list<const char*> names) {
  std::filesystem::create_directories(folder);
  auto png = platform::encodePng(*platform::Image::colorImage(platform::Color::white(), {4, 4}));
  for (const char* name : names) {
    std::ofstream(folder / (std::string(name) + ".png"), std::ios::binary)
        .write(reinterpret_cast<const char*>(png->data()), static_cast<std::streamsize>(png->size()));
  }
  platform::setImageResourceFolder(folder.string());
}

}  // namespace lmtest
