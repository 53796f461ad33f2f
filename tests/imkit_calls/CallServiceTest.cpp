// Calls end to end: steve's real kit over the client facade, the local
// messaging service with its scripted users, navigation and the local call
// server; the call screens opened from a chat screen as a user does, the
// media engine in loopback mode. Each case is its own process (the facade
// is one per process).
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "imkit/core/LMChatViewController.h"
#include "imkit/kit/LMIMKit.h"
#include "imkit/kit/LMKitFacadeClient.h"
#include "imkit/voip/CallVoipViewController.h"
#include "imkit/voip/LMAVLibCaller.h"
#include "imkit/voip/LMVoipManager.h"
#include "imlib/model/LMNotificationMessages.h"
#include "platform/core/Device.h"
#include "platform/media/MediaEngine.h"
#include "platform/ui/Alerts.h"
#include "platform/ui/Application.h"
#include "platform/ui/Driver.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Window.h"
#include "tests/imkit/KitFixture.h"
#include "tests/imkit_voip/VoipFacadeFixture.h"

namespace imkit::testing {
namespace {

using Callee = lmpeer::MessagingService::Callee;
using Step = testpeers::CallServer::Step;

class NoUsers : public LMIMUserInfoFetcherDelegagte {
 public:
  void getUserInfoWithUserId(const std::string&, Completion completion) override { completion(std::nullopt); }
};

class CallServiceTest : public voiptest::VoipFacadeFixture {
 protected:
  void SetUp() override {
    callees = {{"u10002", Callee::Answers}, {"u10003", Callee::LetsRing}, {"u10004", Callee::Refuses}};
    VoipFacadeFixture::SetUp();
    resources.emplace();
    platform::DeviceProfile d;
    d.screenWidth = 320;
    d.screenHeight = 480;
    platform::Device::setCurrent(d);
    platform::Application::shared().reset();
    resetKitState();
    engine = std::make_shared<platform::MediaEngine>();
    engine->setLoopback(true);
    platform::MediaEngine::setShared(engine);
    LMIM::setFactory(LMIMKit::factory(std::make_shared<LMKitFacadeClient>()));
  }
  void TearDown() override {
    if (auto p = nav ? nav->presentedViewController() : nullptr) p->dismissViewController(false);
    window.reset();
    nav.reset();
    chat.reset();
    engine->fini();
    VoipFacadeFixture::TearDown();
    LMIM::setFactory({});
    platform::MediaEngine::setShared(nullptr);
    resetKitState();
    platform::Application::shared().reset();
    resources.reset();
  }

  void advance(double seconds) {
    loop->advance(std::chrono::round<platform::Clock::Duration>(std::chrono::duration<double>(seconds)));
  }

  // The kit set up as the app does, steve connected, his chat with `peer`
  // shown.
  void steveChatsWith(const std::string& peer) {
    LMIM::initWithAppKey("test-app-key", std::nullopt);
    LMIM::setUserInfoFetcherWithDelegate(users, false);
    std::optional<std::string> connected;
    LMIM::connectWithToken(
        tokenOf("u10001"), [&](const std::string& id) { connected = id; },
        [&](int code) { ADD_FAILURE() << "connect error " << code; });
    ASSERT_TRUE(eventually([&] { return connected.has_value(); }));
    chat = std::make_shared<LMChatViewController>();
    chat->currentTarget = peer;
    chat->conversationType = 1;
    nav = platform::NavigationController::make(std::make_shared<platform::ViewController>());
    window = platform::Window::make();
    window->setRootViewController(nav);
    window->makeKeyAndVisible();
    nav->pushViewController(chat, false);
    advance(1);
  }
  // The call item tapped: the outgoing screen shown.
  std::shared_ptr<CallVoipViewController> call() {
    chat->openVoipCall();
    advance(1);
    return std::dynamic_pointer_cast<CallVoipViewController>(shownCallScreen());
  }
  std::shared_ptr<VoipBaseViewController> shownCallScreen() {
    auto callNav = std::dynamic_pointer_cast<platform::NavigationController>(nav->presentedViewController());
    return callNav ? std::dynamic_pointer_cast<VoipBaseViewController>(callNav->topViewController()) : nullptr;
  }
  std::string describeCall() {
    auto s = shownCallScreen();
    std::string out = s ? s->className() + " [" + status(s) + "] label " + (s->timeConsumingLabel() ? "yes" : "no")
                        : std::string("no call screen");
    out += " received " + std::to_string(log.events().size()) + " engine " + std::to_string(engine->calls().size());
    return out;
  }
  static std::string status(const std::shared_ptr<VoipBaseViewController>& s) {
    return s && s->timeConsumingLabel() ? s->timeConsumingLabel()->text() : "";
  }
  std::string alertMessage() {
    for (auto& o : platform::Application::shared().overlays().shown())
      if (auto a = std::dynamic_pointer_cast<platform::LegacyAlertView>(o)) return a->message();
    return "";
  }
  // Call-server datagrams of `step`.
  std::vector<testpeers::CallServer::Datagram> datagrams(Step step) {
    std::vector<testpeers::CallServer::Datagram> out;
    for (auto& d : calls->datagrams())
      if (d.step == step) out.push_back(d);
    return out;
  }
  // Whether steve's client published a body holding every one of `parts`.
  bool published(const std::vector<std::string>& parts) {
    for (const auto& f : service->server().Frames()) {
      bool all = true;
      for (const auto& p : parts) all = all && f.body.find(p) != std::string::npos;
      if (all) return true;
    }
    return false;
  }
  bool closed() {
    advance(1);
    return eventually([&] { return nav->presentedViewController() == nullptr; });
  }

  std::optional<AppResources> resources;
  std::shared_ptr<NoUsers> users = std::make_shared<NoUsers>();
  std::shared_ptr<platform::MediaEngine> engine;
  std::shared_ptr<LMChatViewController> chat;
  std::shared_ptr<platform::NavigationController> nav;
  std::shared_ptr<platform::Window> window;
};

TEST_F(CallServiceTest, CallerIsAnsweredTalksAndHangsUp) {
  steveChatsWith("u10002");
  auto screen = call();
  ASSERT_TRUE(screen);
  ASSERT_TRUE(eventually([&] { return status(screen) == "00:00"; })) << describeCall();
  const int port = LMAVLibCaller::sharedAVLibCaller().voipLocalPort();
  const auto transport = "startTransport 127.0.0.1:" + std::to_string(port) + " -> 127.0.0.1:" +
                         std::to_string(calls->relayPort());
  auto engineCalls = engine->calls();
  ASSERT_NE(std::find(engineCalls.begin(), engineCalls.end(), transport), engineCalls.end());
  EXPECT_EQ(engineCalls.back(), "loudspeaker 0");  // the acceptance turned the loudspeaker off
  ASSERT_EQ(datagrams(Step::Call).size(), 1u);
  EXPECT_EQ(datagrams(Step::Call)[0].fromPort, port);
  EXPECT_TRUE(published({"LM:VoipCallMsg", "127.0.0.1"}));
  // The media leaves from the call's port towards the relay.
  EXPECT_TRUE(calls->awaitDatagrams(
      1, [port](const auto& d) { return d.to == "relay" && !d.step && d.fromPort == port; }));

  const auto session = calls->sessions().at(0).id;
  ASSERT_TRUE(platform::Driver::tapText("结束"));
  ASSERT_TRUE(calls->awaitDatagrams(1, [](const auto& d) { return d.step == Step::End; }));
  auto end = datagrams(Step::End).at(0);
  EXPECT_EQ(end.fromPort, port + 10);
  EXPECT_EQ(end.strings, (std::vector<std::string>{"end", session, std::to_string(calls->relayPort())}));
  EXPECT_TRUE(eventually([&] { return published({"LM:VoipFinishMsg", "\"finish_state\":0"}); }));
  EXPECT_EQ(engine->calls().back(), "fini");
  EXPECT_TRUE(closed());
  EXPECT_TRUE(eventually([] { return LMVoipActivity::pending() == 0; }));
}

TEST_F(CallServiceTest, CallFailuresEndInTheirAlert) {
  struct Case {
    const char* callee;
    std::optional<uint32_t> status;
    bool silent;
    const char* alert;
  };
  const std::vector<Case> cases = {
      {"u10006", std::nullopt, false, "对方不在线!"},  // not connected: 401
      {"u10003", 404u, false, "对方正在通话!"},
      {"u10003", 503u, false, "网络繁忙，稍后再试！"},
      {"u10003", std::nullopt, true, "当前网络不可用"},  // no reply in 30 s: -5
  };
  steveChatsWith("u10003");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.alert);
    chat->currentTarget = c.callee;
    calls->clearKnobs();
    testpeers::CallServer::Knob knob;
    knob.status = c.status;
    knob.silent = c.silent;
    calls->setKnob(Step::Call, knob);
    const size_t before = datagrams(Step::Call).size();
    auto screen = call();
    ASSERT_TRUE(screen);
    ASSERT_TRUE(calls->awaitDatagrams(before + 1, [](const auto& d) { return d.step == Step::Call; }));
    // Without a reply the wait of 30 s runs out; the request's thread may
    // start its wait a little after the datagram left.
    for (int i = 0; c.silent && i < 3 && alertMessage() != c.alert; ++i) {
      advance(31);
      loop->runUntil([&] { return alertMessage() == c.alert; }, std::chrono::milliseconds(300));
    }
    ASSERT_TRUE(eventually([&] { return alertMessage() == c.alert; })) << alertMessage();
    ASSERT_TRUE(platform::Driver::tapText("确定"));
    EXPECT_TRUE(closed());
    EXPECT_EQ(engine->calls().back(), "fini");
  }
}

}  // namespace
}  // namespace imkit::testing
