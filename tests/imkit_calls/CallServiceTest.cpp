// Calls end to end: steve's real kit over the client facade, the local
// messaging service with its scripted users, navigation and the local call
// server; the call screens opened from a chat screen as a user does, the
// media engine in loopback mode. Each case is its own process (the facade
// is one per process).
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "imkit/core/LMKitUtility.h"
#include "imkit/kit/LMIMKit.h"
#include "imkit/kit/LMKitFacadeClient.h"
#include "imkit/screen/LMChatViewController.h"
#include "imkit/screen/LMConversionDataSource.h"
#include "imkit/voip/AcceptVoipViewController.h"
#include "imkit/voip/CallVoipViewController.h"
#include "imkit/voip/LMAVLibCaller.h"
#include "imkit/voip/LMVoipManager.h"
#include "imkit/voip/LMVoipMessages.h"
#include "imlib/model/LMNotificationMessages.h"
#include "imlib/model/LMTextMessage.h"
#include "platform/core/Device.h"
#include "platform/media/MediaEngine.h"
#include "platform/ui/Alerts.h"
#include "platform/ui/Application.h"
#include "platform/ui/Driver.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Window.h"
#include "protocol-stack/lmsdk/proto/messages.pb.h"
#include "tests/imkit/KitFixture.h"
#include "tests/imkit_voip/VoipFacadeFixture.h"
#include "tests/imlib/FacadePeer.h"
#include "tests/voip/VoipFixture.h"

namespace imkit::testing {
namespace {

using Callee = lmpeer::MessagingService::Callee;
using Invitation = lmpeer::MessagingService::Invitation;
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
  void steveChatsWith(const std::string& peer) { chatsWith("u10001", peer); }
  // The same for `user`'s app.
  void chatsWith(const std::string& user, const std::string& peer) {
    LMIM::initWithAppKey("test-app-key", std::nullopt);
    LMIM::setUserInfoFetcherWithDelegate(users, false);
    std::optional<std::string> connected;
    LMIM::connectWithToken(
        tokenOf(user), [&](const std::string& id) { connected = id; },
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
  // The call item tapped: the outgoing screen presented and shown (it may
  // have closed again by then).
  std::shared_ptr<CallVoipViewController> call() {
    chat->openVoipCall();
    auto screen = std::dynamic_pointer_cast<CallVoipViewController>(shownCallScreen());
    advance(1);
    return screen;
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
  bool engineDid(const std::string& prefix) {
    for (const auto& c : engine->calls())
      if (c.rfind(prefix, 0) == 0) return true;
    return false;
  }
  // Runs the main loop until every call request and call message send has
  // its result. The clock stays: the call server's replies come in real time,
  // and moving the clock while one is on its way would run out the request's
  // 30 s before it arrives.
  bool settled() {
    return eventually([] { return LMVoipActivity::pending() == 0; });
  }
  // As settled(), when the call server leaves a request unanswered (a silent
  // knob) and nothing else waits for a reply: the request gets its 30 s on
  // the clock.
  bool settledUnanswered() {
    for (int i = 0; i < 3 && LMVoipActivity::pending() != 0; ++i) {
      advance(31);
      loop->runUntil([] { return LMVoipActivity::pending() == 0; }, std::chrono::milliseconds(300));
    }
    return eventually([] { return LMVoipActivity::pending() == 0; });
  }
  // Whether the call server ended `session`; the main loop runs meanwhile
  // (a late call result asks for the end from there).
  bool ended(const std::string& session) {
    return eventually([&] {
      auto s = calls->session(session);
      return s && s->ended;
    });
  }
  // As eventually(), moving the clock in steps of 10 ms: the client hands
  // on a pull's messages paced on the clock, and reads nothing meanwhile.
  bool eventuallyAdvancing(const std::function<bool()>& pred) {
    for (int i = 0; i < 1000; ++i) {
      if (loop->runUntil(pred, std::chrono::milliseconds(20))) return true;
      loop->advance(std::chrono::milliseconds(10));
    }
    return pred();
  }
  std::shared_ptr<imlib::LMMessageContent> lastChatContent() {
    const auto& shown = chat->conversionDataSource()->chatDataRepository;
    return shown.empty() ? nullptr : shown.back()->content;
  }

  // Pushes a private message of u10002 to steve, sent now, as it stands.
  void pushFromCaller(const std::string& objectName, const std::string& json) {
    com::lucloud::sdk::DownStreamMessage m;
    m.set_senderid(kCaller);
    m.set_type(com::lucloud::sdk::PERSON);
    m.set_objectname(objectName);
    m.set_content(json);
    m.set_sendtime(clock->wallMillis());
    m.set_flags(0);
    service->server().Push("s_msg", "u10001", m.SerializeAsString(), 1, service->ConnectionOf("u10001"));
  }
  // The JSON of an invitation from `from` to `to` naming the relay address
  // and ports given, as the caller's app writes it.
  static std::string invitationJson(const std::string& from, const std::string& to,
                                    const std::string& session, const std::string& ip, int port,
                                    int controlPort) {
    return "{\"sessionId\":\"" + session + "\",\"ip\":\"" + ip +
           "\",\"remoteTransferPort\":" + std::to_string(port) +
           ",\"remoteControlPort\":" + std::to_string(controlPort) + ",\"toId\":\"" + to +
           "\",\"toUserName\":\"\",\"fromId\":\"" + from + "\",\"fromUserName\":\"\"}";
  }
  // An invitation of u10002 naming the relay address and ports given.
  void pushInvitation(const std::string& session, const std::string& ip, int port, int controlPort) {
    pushFromCaller("LM:VoipCallMsg",
                   invitationJson(kCaller, "u10001", session, ip, port, controlPort));
  }
  // `caller`, in an app of his own (`from`, connected), calls `callee` as
  // his app does: the call request, then the invitation. The session id.
  std::string callFrom(facadetest::FacadePeer& from, const std::string& caller,
                       const std::string& callee) {
    auto started = std::make_shared<voiptest::Results>();
    otherPartysCall = makeCall();  // holds the call's media port towards the relay
    otherPartysCall->Start("test-app-key", tokenOf(caller), caller, callee,
                           voiptest::FreePortPair(), started);
    const auto result = started->first();
    EXPECT_TRUE(result.data) << result.code;
    const std::string session = result.text.substr(0, result.text.find('|'));
    EXPECT_TRUE(from.sendContent(
        callee, "LM:VoipCallMsg", 0,
        invitationJson(caller, callee, session, calls->host(), calls->relayPort(), calls->port())));
    return session;
  }
  // Whether the open chat shows `text` as its last message (the clock moves
  // meanwhile: a pull's messages are handed on paced on it).
  bool chatShows(const std::string& text) {
    return eventuallyAdvancing([&] {
      auto shown = std::dynamic_pointer_cast<imlib::LMTextMessage>(lastChatContent());
      return shown && shown->content == text;
    });
  }

  // The caller u10002 rings steve in the open chat with `invite`. A text of
  // the caller's follows the invitation on the same connection; once the
  // chat shows it, the chat has handled the invitation too. Then a
  // presentation may finish. The incoming screen shown, if any.
  std::shared_ptr<AcceptVoipViewController> ringedBy(const std::function<void()>& invite) {
    invite();
    const std::string fence = "fence " + std::to_string(++fences_);
    pushFromCaller("LM:TxtMsg", "{\"content\":\"" + fence + "\"}");
    if (!chatShows(fence)) ADD_FAILURE() << "the chat never showed the text after the invitation";
    advance(1);
    return std::dynamic_pointer_cast<AcceptVoipViewController>(shownCallScreen());
  }
  std::shared_ptr<AcceptVoipViewController> ringedBy(Invitation kind) {
    return ringedBy([this, kind] { service->PlaceCall(kCaller, "u10001", kind); });
  }

  int fences_ = 0;
  static constexpr const char* kCaller = "u10002";
  std::shared_ptr<lmvoip::VoipCall> otherPartysCall;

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

// The outgoing screen tells the callee first with an empty status signal:
// one publish of that kind to the callee, with no body.
TEST_F(CallServiceTest, OutgoingCallSendsTheCalleeOneEmptyStatus) {
  steveChatsWith("u10002");
  auto screen = call();
  ASSERT_TRUE(screen);
  ASSERT_TRUE(eventually([&] { return published({"LM:VoipCallMsg"}); })) << describeCall();
  std::vector<std::string> statuses;
  for (const auto& f : service->server().FramesOfType(lmnet::KMTP_PUBLISH)) {
    com::lucloud::sdk::UpStreamMessage m;
    if (m.ParseFromString(f.body) && m.objectname() == "LM:StatusMessage")
      statuses.push_back(f.targetId + " [" + m.content() + "]");
  }
  EXPECT_THAT(statuses, ::testing::ElementsAre("u10002 []"));
  ASSERT_TRUE(eventually([&] { return status(screen) == "00:00"; })) << describeCall();
  ASSERT_TRUE(platform::Driver::tapText("结束"));
  EXPECT_TRUE(closed());
  EXPECT_TRUE(settled());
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

// The empty status the screen sends first reaches the callee; a callee that
// refuses steve's messages refuses it (405), so the call ends at once. A
// session the call server made meanwhile (the call request may have left
// before the refusal came back) ends there too.
TEST_F(CallServiceTest, CalleeRefusingStevesMessagesCutsTheCallShort) {
  steveChatsWith("u10004");  // answers every message of steve's with 405
  auto screen = call();
  ASSERT_TRUE(screen);
  ASSERT_TRUE(eventually([&] {
    auto notice = std::dynamic_pointer_cast<imlib::LMInformationNotificationMessage>(lastChatContent());
    return notice && notice->message == "您的消息已发出，但是被对方拒收。";
  })) << describeCall();
  EXPECT_TRUE(closed());
  EXPECT_TRUE(screen->inBlackList);
  EXPECT_TRUE(settled());
  ASSERT_LE(calls->sessions().size(), 1u);
  for (const auto& s : calls->sessions()) EXPECT_TRUE(ended(s.id)) << "the refused call rings on at the server";
  EXPECT_EQ(engine->calls().back(), "fini");
  EXPECT_EQ(alertMessage(), "");
  EXPECT_EQ(datagrams(Step::Call).size(), calls->sessions().size());
  EXPECT_EQ(datagrams(Step::End).size(), calls->sessions().size());
}

TEST_F(CallServiceTest, HangingUpWhileTheCallRequestIsInFlight) {
  struct Case {
    const char* what;
    testpeers::CallServer::Knob knob;
    bool sessionMade;
  };
  testpeers::CallServer::Knob late;
  late.delay = std::chrono::seconds(5);
  testpeers::CallServer::Knob silent;
  silent.silent = true;
  const std::vector<Case> cases = {{"answered after the end", late, true}, {"never answered", silent, false}};
  steveChatsWith("u10003");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    calls->clearKnobs();
    calls->setKnob(Step::Call, c.knob);
    const size_t callsBefore = datagrams(Step::Call).size();
    const size_t endsBefore = datagrams(Step::End).size();
    const size_t sessionsBefore = calls->sessions().size();
    engine->clearCalls();
    auto screen = call();
    ASSERT_TRUE(screen);
    ASSERT_TRUE(calls->awaitDatagrams(callsBefore + 1, [](const auto& d) { return d.step == Step::Call; }));
    ASSERT_TRUE(platform::Driver::tapText("结束"));
    EXPECT_TRUE(eventually([&] { return published({"LM:VoipFinishMsg", "\"finish_state\":0"}); }));
    EXPECT_TRUE(closed());

    advance(6);  // a late answer leaves the call server now
    if (c.sessionMade) {
      ASSERT_EQ(calls->sessions().size(), sessionsBefore + 1);
      const auto session = calls->sessions().back().id;
      ASSERT_TRUE(ended(session)) << "the late session rings on at the server";
      EXPECT_TRUE(settled());
      EXPECT_EQ(datagrams(Step::End).size(), endsBefore + 1);
      EXPECT_EQ(datagrams(Step::End).back().strings.at(1), session);
    } else {
      EXPECT_TRUE(settledUnanswered());
      EXPECT_EQ(datagrams(Step::End).size(), endsBefore);
    }
    EXPECT_FALSE(published({"LM:VoipCallMsg"}));
    EXPECT_FALSE(engineDid("startTransport"));
    EXPECT_EQ(alertMessage(), "");
    EXPECT_FALSE(nav->presentedViewController());
  }
}

TEST_F(CallServiceTest, OneIncomingScreenPerFreshInvitation) {
  steveChatsWith(kCaller);
  EXPECT_FALSE(ringedBy(Invitation::Stale)) << "sent 61 s ago";
  EXPECT_FALSE(ringedBy(Invitation::OtherClass)) << "not an invitation's class";

  auto screen = ringedBy(Invitation::Valid);
  ASSERT_TRUE(screen);
  EXPECT_EQ(screen->targetId, kCaller);
  EXPECT_TRUE(eventually([&] { return status(screen) == "来电话了"; })) << describeCall();
  EXPECT_THAT(platform::AudioPlayer::playLog(), ::testing::Contains("play voip_call.mp3"));
  // A second invitation while the screen rings opens nothing more.
  EXPECT_EQ(ringedBy(Invitation::Valid), screen);
  EXPECT_EQ(status(screen), "来电话了");

  // Ending before answering: finish state 1, and no session to end yet.
  ASSERT_TRUE(platform::Driver::tapText("结束"));
  EXPECT_TRUE(eventually([&] { return published({"LM:VoipFinishMsg", "\"finish_state\":1"}); }));
  EXPECT_TRUE(closed());
  EXPECT_TRUE(settled());
  EXPECT_TRUE(datagrams(Step::End).empty());
  EXPECT_TRUE(datagrams(Step::Accept).empty());

  // The next fresh invitation rings again; the caller hanging up before
  // the answer closes it, with no end request of steve's.
  auto next = ringedBy(Invitation::Valid);
  ASSERT_TRUE(next);
  EXPECT_NE(next, screen);
  pushFromCaller("LM:VoipFinishMsg", R"({"toId":"u10001","finish_state":0})");
  EXPECT_TRUE(eventually([&] { return next->isClosing(); }));
  EXPECT_TRUE(closed());
  EXPECT_TRUE(settled());
  EXPECT_TRUE(datagrams(Step::End).empty());
}

TEST_F(CallServiceTest, AnsweringJoinsTheRelayAndTellsTheCaller) {
  steveChatsWith(kCaller);
  std::string session;
  auto screen = ringedBy([&] { session = service->PlaceCall(kCaller, "u10001", Invitation::Valid); });
  ASSERT_TRUE(screen);
  // The status line shows once the caller's name has come back ("userInf").
  ASSERT_TRUE(eventually([&] { return status(screen) == "来电话了"; })) << describeCall();
  const int port = LMAVLibCaller::sharedAVLibCaller().voipLocalPort();
  ASSERT_TRUE(platform::Driver::tapText("应答"));
  ASSERT_TRUE(calls->awaitDatagrams(1, [](const auto& d) { return d.step == Step::Accept; }));
  auto accept = datagrams(Step::Accept).at(0);
  EXPECT_EQ(accept.to, "relay");
  EXPECT_EQ(accept.fromPort, port);
  ASSERT_TRUE(eventually([&] { return published({"LM:VoipAcceptMsg", std::string("\"toId\":\"") + kCaller}); }));
  EXPECT_EQ(calls->session(session)->calleePort, port);
  EXPECT_TRUE(engineDid("startTransport 127.0.0.1:" + std::to_string(port) + " -> 127.0.0.1:" +
                        std::to_string(calls->relayPort())));
  EXPECT_EQ(status(screen), "00:00") << describeCall();
  // The media reaches the scripted caller, which sends it back.
  advance(2);
  EXPECT_TRUE(calls->awaitDatagrams(
      1, [port](const auto& d) { return d.to == "relay" && !d.step && d.fromPort == port; }));

  ASSERT_TRUE(platform::Driver::tapText("结束"));
  ASSERT_TRUE(calls->awaitDatagrams(1, [](const auto& d) { return d.step == Step::End; }));
  EXPECT_EQ(datagrams(Step::End).at(0).strings,
            (std::vector<std::string>{"end", session, std::to_string(calls->relayPort())}));
  EXPECT_TRUE(eventually([&] { return published({"LM:VoipFinishMsg", "\"finish_state\":0"}); }));
  EXPECT_EQ(engine->calls().back(), "fini");
  EXPECT_TRUE(closed());
  EXPECT_TRUE(settled());
}

TEST_F(CallServiceTest, AnswersThatCannotJoinEndInTheirAlert) {
  struct Case {
    const char* what;
    std::function<void()> invite;
    std::optional<uint32_t> acceptStatus;  // none: no accept request may leave
    const char* alert;
  };
  const std::vector<Case> cases = {
      {"accept refused", [&] { service->PlaceCall(kCaller, "u10001", Invitation::Valid); }, 403u,
       "SessionId验证不对!"},
      {"accept failed", [&] { service->PlaceCall(kCaller, "u10001", Invitation::Valid); }, 503u, "当前网络不可用"},
      {"no session id", [&] { service->PlaceCall(kCaller, "u10001", Invitation::Invalid); }, std::nullopt,
       "SessionId验证不对!"},
      {"relay not IPv4", [&] { pushInvitation("s77", "relay.example", calls->relayPort(), calls->port()); },
       std::nullopt, "当前网络不可用"},
      {"relay port 70000", [&] { pushInvitation("s78", "127.0.0.1", 70000, calls->port()); }, std::nullopt,
       "当前网络不可用"},
  };
  steveChatsWith(kCaller);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    calls->clearKnobs();
    testpeers::CallServer::Knob knob;
    knob.status = c.acceptStatus;
    calls->setKnob(Step::Accept, knob);
    engine->clearCalls();
    const size_t accepts = datagrams(Step::Accept).size();
    auto screen = ringedBy(c.invite);
    ASSERT_TRUE(screen);
    ASSERT_TRUE(eventually([&] { return status(screen) == "来电话了"; })) << describeCall();
    ASSERT_TRUE(platform::Driver::tapText("应答"));
    ASSERT_TRUE(eventually([&] { return alertMessage() == c.alert; })) << alertMessage();
    EXPECT_EQ(datagrams(Step::Accept).size(), accepts + (c.acceptStatus ? 1 : 0));
    EXPECT_FALSE(engineDid("startTransport"));
    EXPECT_FALSE(published({"LM:VoipAcceptMsg"}));
    if (!c.acceptStatus) {
      // Not answered at all: no call time runs.
      advance(2);
      EXPECT_EQ(status(screen), "来电话了");
    }
    ASSERT_TRUE(platform::Driver::tapText("确定"));
    EXPECT_TRUE(closed());
    EXPECT_TRUE(settled());
  }
  EXPECT_EQ(datagrams(Step::End).size(), 2u) << "the two answered sessions end; the others had none";
}

// Logging out ends the account's calls as their end buttons would, before
// the client leaves the service: a call ringing out and one ringing in each
// tell the other party and end at the call server, and their screens close.
// (One case per process: the facade's client is one per process.)
class LogoutCallTest : public CallServiceTest {
 protected:
  void logOutWhileRinging(bool incoming) {
    std::string session;
    std::shared_ptr<VoipBaseViewController> screen;
    if (incoming) {
      steveChatsWith(kCaller);
      screen = ringedBy([&] { session = service->PlaceCall(kCaller, "u10001", Invitation::Valid); });
    } else {
      steveChatsWith("u10003");  // he lets it ring
      screen = call();
      ASSERT_TRUE(eventually([&] { return published({"LM:VoipCallMsg"}); })) << describeCall();
      ASSERT_EQ(calls->sessions().size(), 1u);
      session = calls->sessions().at(0).id;
    }
    ASSERT_TRUE(screen);
    ASSERT_TRUE(eventually([&] { return status(screen) == (incoming ? "来电话了" : "正在呼叫中…"); }))
        << describeCall();

    LMIM::sharedLMIM()->logout();
    EXPECT_TRUE(screen->isClosing());
    EXPECT_TRUE(eventually([&] {
      return published({"LM:VoipFinishMsg", incoming ? "\"finish_state\":1" : "\"finish_state\":0"});
    })) << "the other party was not told";
    EXPECT_TRUE(ended(session)) << "the call rings on at the call server";
    EXPECT_TRUE(closed());
    EXPECT_FALSE(platform::Driver::tapText("应答"));
    EXPECT_TRUE(datagrams(Step::Accept).empty());
    EXPECT_FALSE(LMKitUtility::getIsVoipRunningOrNot());
  }
};

TEST_F(LogoutCallTest, LoggingOutEndsACallRingingOutAsItsEndButtonWould) { logOutWhileRinging(false); }

TEST_F(LogoutCallTest, LoggingOutEndsACallRingingInAsItsEndButtonWould) { logOutWhileRinging(true); }

// Put off for his login on another device, steve's app ends its calls as a
// logout does, ringing or running: the call screen closes, the media stops
// and no call is left running, so nothing of it stands between him and the
// alert. No finish message of his reaches the service (nothing he sends
// goes out any more); the service ends the session and tells the other
// party.
class PutOffCallTest : public CallServiceTest {
 protected:
  void putOffDuring(bool running) {
    steveChatsWith(running ? "u10002" : "u10003");  // he answers; he lets it ring
    auto screen = call();
    ASSERT_TRUE(screen);
    ASSERT_TRUE(eventually([&] { return status(screen) == (running ? "00:00" : "正在呼叫中…"); }))
        << describeCall();
    ASSERT_TRUE(eventually([&] { return published({"LM:VoipCallMsg"}); }));
    const auto session = calls->sessions().at(0).id;

    facadetest::FacadePeer otherDevice;
    ASSERT_TRUE(otherDevice.connect(documents, tokenOf("u10001")));
    EXPECT_TRUE(eventually([&] { return screen->isClosing(); })) << describeCall();
    EXPECT_TRUE(closed());
    EXPECT_TRUE(settled());
    EXPECT_TRUE(ended(session));
    EXPECT_FALSE(published({"LM:VoipFinishMsg"}));
    if (running) { EXPECT_EQ(engine->calls().back(), "fini"); }
    EXPECT_FALSE(LMKitUtility::getIsVoipRunningOrNot());
    EXPECT_TRUE(LMKitUtility::messagingPutOff());
  }
};

TEST_F(PutOffCallTest, PutOffEndsARunningCall) { putOffDuring(true); }

TEST_F(PutOffCallTest, PutOffEndsACallRingingOut) { putOffDuring(false); }

// The other party's app hears the end of a call whose caller's device was
// replaced by his act on another one, that device connected (put off) or
// away (its connection gone first): here creeper's, whom the service runs as
// a scripted callee (he lets calls ring), as the app runs it. His call
// screen closes, ringing or answered, as when steve's end button ends it,
// and leaves nothing to tap.
class ReplacedCallerTest : public PutOffCallTest {
 protected:
  void replacedDuring(bool answered, bool away) {
    chatsWith("u10003", "u10001");
    facadetest::FacadePeer phone;
    ASSERT_TRUE(phone.connect(documents, tokenOf("u10001"), "phone"));
    const std::string session = callFrom(phone, "u10001", "u10003");
    ASSERT_TRUE(phone.sendTexts("u10003", {"接电话"}));
    ASSERT_TRUE(chatShows("接电话"));
    advance(1);
    auto screen = std::dynamic_pointer_cast<AcceptVoipViewController>(shownCallScreen());
    ASSERT_TRUE(screen) << describeCall();
    ASSERT_TRUE(eventually([&] { return status(screen) == "来电话了"; })) << describeCall();
    if (answered) {
      ASSERT_TRUE(platform::Driver::tapText("应答"));
      ASSERT_TRUE(eventually([&] { return published({"LM:VoipAcceptMsg"}); })) << describeCall();
      ASSERT_EQ(status(screen), "00:00");
    }
    if (away) {
      phone.disconnect();
      ASSERT_TRUE(eventually([&] { return service->ConnectionOf("u10001") == 0; }));
    }

    facadetest::FacadePeer tablet;
    ASSERT_TRUE(tablet.connect(documents, tokenOf("u10001"), "tablet"));
    EXPECT_TRUE(eventually([&] { return screen->isClosing(); })) << describeCall();
    EXPECT_TRUE(closed());
    EXPECT_TRUE(settled());
    EXPECT_TRUE(ended(session));
    EXPECT_EQ(alertMessage(), "");
    EXPECT_FALSE(platform::Driver::tapText("应答"));
    if (answered) { EXPECT_EQ(engine->calls().back(), "fini"); }
    EXPECT_FALSE(LMKitUtility::getIsVoipRunningOrNot());
  }
};

TEST_F(ReplacedCallerTest, ARingingCallEndsWhenTheCallersDeviceIsPutOff) {
  replacedDuring(false, false);
}

TEST_F(ReplacedCallerTest, AnAnsweredCallEndsWhenTheCallersDeviceIsReplacedWhileAway) {
  replacedDuring(true, true);
}

// Steve's app, put off by his tablet, takes the account back (its 确定)
// while creeper's call rings on the tablet: the tablet is put off and the
// call ends, and steve's app, pulling what came meanwhile, rings for no call
// that ended with it.
TEST_F(PutOffCallTest, TakingTheAccountBackRingsForNoCallThatEndedThen) {
  steveChatsWith("u10003");
  facadetest::FacadePeer tablet, creeper;
  ASSERT_TRUE(tablet.connect(documents, tokenOf("u10001"), "tablet"));
  ASSERT_TRUE(eventually([] { return LMKitUtility::messagingPutOff(); }));
  ASSERT_TRUE(creeper.connect(documents, tokenOf("u10003"), "creeper"));
  const std::string session = callFrom(creeper, "u10003", "u10001");

  // As the put-off alert's 确定 does: the class form, with no delegate.
  imlib::LMIMClient::reconnect(std::shared_ptr<imlib::LMConnectDelegate>());
  ASSERT_TRUE(eventually([] { return !LMKitUtility::messagingPutOff(); }));
  EXPECT_TRUE(ended(session));
  // Creeper's text comes after the invitation: once the chat shows it, the
  // invitation would have been handed on.
  ASSERT_TRUE(creeper.sendTexts("u10001", {"刚才打给你了"}));
  ASSERT_TRUE(chatShows("刚才打给你了"));
  advance(1);
  EXPECT_FALSE(shownCallScreen()) << describeCall();
  EXPECT_FALSE(LMKitUtility::getIsVoipRunningOrNot());
}

// An invitation the kit handed on just before a logout (its screen not yet
// opened on the main loop) rings for nobody after it.
TEST_F(CallServiceTest, AnInvitationHandedOnBeforeALogoutOpensNoScreenAfterIt) {
  steveChatsWith(kCaller);
  auto invitation = std::make_shared<LMVoipCallMessage>();
  invitation->sessionId = "s90";
  invitation->ip = "127.0.0.1";
  invitation->port = calls->relayPort();
  invitation->controlPort = calls->port();
  invitation->toId = "u10001";
  invitation->fromId = kCaller;
  auto message = std::make_shared<imlib::LMMessage>(1, kCaller, imlib::MessageDirection_RECEIVE, 0, invitation);
  message->senderUserId = kCaller;
  message->sentTime = clock->wallMillis();
  auto kit = std::dynamic_pointer_cast<LMIMKit>(LMIM::sharedLMIM());
  ASSERT_TRUE(kit);
  // Handed on as the client's thread does: the open chat's screen opening
  // waits on the main loop.
  std::thread([&] { kit->responseOnReceived(message, 0); }).join();
  LMIM::sharedLMIM()->logout();
  advance(1);
  EXPECT_FALSE(shownCallScreen()) << describeCall();
  EXPECT_FALSE(LMKitUtility::getIsVoipRunningOrNot());
}

}  // namespace
}  // namespace imkit::testing
