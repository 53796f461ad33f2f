// A fixture for screen tests: virtual clock and main loop, a 320x480 phone,
// a fresh application, empty storyboard and nib registries.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/core/Clock.h"
#include "platform/core/Device.h"
#include "platform/core/MainLoop.h"
#include "platform/ui/Animation.h"
#include "platform/ui/Application.h"
#include "platform/ui/BarItems.h"
#include "platform/ui/Banner.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Storyboard.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"

namespace platform::testing {

class UiTest : public ::testing::Test {
 protected:
  void SetUp() override {
    clock = std::make_shared<VirtualClock>();
    Clock::setShared(clock);
    loop = std::make_shared<MainLoop>(clock);
    MainLoop::setShared(loop);
    DeviceProfile d;
    d.model = "iPhone";
    d.screenWidth = 320;
    d.screenHeight = 480;
    d.scale = 2;
    d.systemVersion = "8.4";
    Device::setCurrent(d);
    Application::shared().reset();
    Animations::clearLog();
    Storyboard::unregisterAll();
    Nib::unregisterAll();
    NavigationBar::appearance() = {};
    BarButtonItem::appearance() = {};
  }
  void TearDown() override {
    Animations::cancelAll();
    Application::shared().reset();
    Storyboard::unregisterAll();
    Nib::unregisterAll();
  }
  // Moves virtual time forward, firing due timers in order.
  void advance(double seconds) {
    loop->advance(std::chrono::round<Clock::Duration>(std::chrono::duration<double>(seconds)));
  }
  std::shared_ptr<Window> showWindow(std::shared_ptr<ViewController> root) {
    auto w = Window::make();
    w->setRootViewController(std::move(root));
    w->makeKeyAndVisible();
    return w;
  }

  std::shared_ptr<VirtualClock> clock;
  std::shared_ptr<MainLoop> loop;
};

// One gesture of a table of cases: whether it was taken, and what the
// recognisers it reached wrote into `seen`.
struct GestureCase {
  const char* name;
  std::function<bool()> gesture;
  bool taken;
  std::vector<std::string> seen;
};

inline void checkGestures(std::vector<GestureCase> cases, std::vector<std::string>& seen) {
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    seen.clear();
    EXPECT_EQ(c.gesture(), c.taken);
    EXPECT_EQ(seen, c.seen);
  }
}

// A controller that writes its life cycle into a shared log as
// "<name>.<event>".
class Recorder : public ViewController {
 public:
  Recorder(std::string name, std::shared_ptr<std::vector<std::string>> log)
      : name_(std::move(name)), log_(std::move(log)) {}
  std::string className() const override { return "Recorder"; }
  void viewDidLoad() override { note("load"); }
  void viewWillAppear(bool) override { note("willAppear"); }
  void viewDidAppear(bool) override { note("didAppear"); }
  void viewWillDisappear(bool) override { note("willDisappear"); }
  void viewDidDisappear(bool) override { note("didDisappear"); }
  const std::string& name() const { return name_; }

 private:
  void note(const char* what) { log_->push_back(name_ + "." + what); }
  std::string name_;
  std::shared_ptr<std::vector<std::string>> log_;
};

}  // namespace platform::testing
