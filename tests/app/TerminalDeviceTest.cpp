// The terminal device as a person at a terminal uses it: commands come in on
// the input, the screen and the repeated commands go out. What is typed into
// a password field never reaches the terminal in clear.
#include "app/TerminalDevice.h"

#include <gtest/gtest.h>

#include <chrono>
#include <sstream>
#include <thread>

#include "platform/core/Clock.h"
#include "platform/core/Device.h"
#include "platform/core/MainLoop.h"
#include "platform/net/HttpClient.h"
#include "platform/ui/Application.h"
#include "platform/ui/Driver.h"
#include "platform/ui/TextInput.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"

namespace {

class TerminalDeviceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::Clock::setShared(clock);
    platform::MainLoop::setShared(loop);
    platform::HttpClient::setShared(http);
    platform::DeviceProfile d;
    d.model = "iPhone";
    d.screenWidth = 320;
    d.screenHeight = 480;
    platform::Device::setCurrent(d);
    platform::Application::shared().reset();
  }
  void TearDown() override { platform::Application::shared().reset(); }

  // A screen with one focused field.
  std::shared_ptr<platform::TextField> showFocusedField(bool secure) {
    auto root = std::make_shared<platform::ViewController>();
    window = platform::Window::make();
    window->setRootViewController(root);
    window->makeKeyAndVisible();
    auto field = std::make_shared<platform::TextField>(platform::Rect(10, 100, 200, 30));
    field->secureTextEntry = secure;
    root->view()->addSubview(field);
    EXPECT_TRUE(platform::Driver::tap(field));
    return field;
  }

  // Runs a session with `input` on the terminal until the device says bye;
  // returns what it wrote.
  std::string runSession(const std::string& input) {
    std::istringstream in(input);
    std::ostringstream out;
    app::TerminalDevice device(loop, in, out, {});
    device.start();
    // The device takes commands from its reader thread; move time on until
    // the input was read and run to its end.
    for (int i = 0; i < 1000000 && out.str().find("bye") == std::string::npos; ++i) {
      loop->advance(std::chrono::milliseconds(100));
      std::this_thread::yield();
    }
    EXPECT_NE(out.str().find("bye"), std::string::npos);
    return out.str();
  }

  std::shared_ptr<platform::VirtualClock> clock = std::make_shared<platform::VirtualClock>();
  std::shared_ptr<platform::MainLoop> loop = std::make_shared<platform::MainLoop>(clock);
  std::shared_ptr<platform::HttpClient> http = std::make_shared<platform::HttpClient>(loop);
  std::shared_ptr<platform::Window> window;
};

TEST_F(TerminalDeviceTest, TypedTextIsRepeatedOnlyWhenTheFieldShowsIt) {
  struct Case {
    bool secure;
    const char* echo;
  };
  for (const Case& c : {Case{true, "> type ••••••"}, Case{false, "> type pw砖趣12"}}) {
    SCOPED_TRACE(c.secure ? "password field" : "plain field");
    auto field = showFocusedField(c.secure);
    std::string out = runSession("type pw砖趣12\n");
    EXPECT_EQ(field->text(), "pw砖趣12");  // the field got the real text
    EXPECT_NE(out.find(std::string(c.echo) + "\n"), std::string::npos) << out;
    if (c.secure) {
      EXPECT_EQ(out.find("pw砖趣12"), std::string::npos) << out;
    }
  }
}

TEST_F(TerminalDeviceTest, EnterPressesTheFocusedFieldsReturnKey) {
  auto field = showFocusedField(false);
  int returns = 0;
  field->addAction(platform::kEditingDidEndOnExit, [&] {
    ++returns;
    field->resignFirstResponder();
  });
  std::string out = runSession("help\nenter\nenter\n");
  EXPECT_EQ(returns, 1);
  EXPECT_NE(out.find("| enter |"), std::string::npos) << out;
  EXPECT_NE(out.find("nothing reacted to: enter"), std::string::npos) << "no field has the focus any more";
}

}  // namespace
