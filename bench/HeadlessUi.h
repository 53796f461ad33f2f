// The headless app that the benchmarks of pages run in: a virtual clock and
// its main loop (both made shared), a 320x480 phone, and the app's resources
// (the pictures and texts pages load) read from a folder. One per benchmark,
// made first in main(); main thread only.
#pragma once

#include <chrono>
#include <memory>
#include <string>

#include "platform/core/Bundle.h"
#include "platform/core/Clock.h"
#include "platform/core/Device.h"
#include "platform/core/MainLoop.h"
#include "platform/ui/Driver.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Screen.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"

namespace benchui {

struct Ui {
  std::shared_ptr<platform::VirtualClock> clock = std::make_shared<platform::VirtualClock>();
  std::shared_ptr<platform::MainLoop> loop = std::make_shared<platform::MainLoop>(clock);

  // `resourceDir`: the app's resources folder (app/resources).
  explicit Ui(const std::string& resourceDir) {
    platform::Clock::setShared(clock);
    platform::MainLoop::setShared(loop);
    platform::Device::setCurrent(platform::phoneProfile320x480());
    platform::Bundle bundle = platform::Bundle::main();
    bundle.resourcePath = resourceDir;
    platform::Bundle::setMain(bundle);
  }
  Ui(const Ui&) = delete;
  Ui& operator=(const Ui&) = delete;

  // Lets the app run `seconds` of virtual time: the timers due meanwhile
  // fire, in order.
  void advance(double seconds) {
    loop->advance(std::chrono::round<platform::Clock::Duration>(std::chrono::duration<double>(seconds)));
  }
};

// A new key window whose root is a navigation controller over an empty page,
// settled. The application holds the window.
inline std::shared_ptr<platform::NavigationController> showNavigation() {
  auto nav = platform::NavigationController::make(std::make_shared<platform::ViewController>());
  auto window = platform::Window::make();
  window->setRootViewController(nav);
  window->makeKeyAndVisible();
  platform::Driver::settle();
  return nav;
}

}  // namespace benchui
