// The call screens over a scripted signalling and a scripted chat client,
// on the virtual clock: the outgoing screen opened from the chat screen's
// call item, the incoming screen opened for an invitation; what each sends,
// what the media engine is told, what the screen shows, and how each closes.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "imkit/core/LMKitUtility.h"
#include "imkit/core/LMSoundPlayer.h"
#include "imkit/list/LMIncomingCall.h"
#include "imkit/voip/AcceptVoipViewController.h"
#include "imkit/voip/CallVoipViewController.h"
#include "imkit/voip/LMAVLibCaller.h"
#include "imkit/voip/LMVoipClient.h"
#include "imkit/voip/LMVoipMessages.h"
#include "imkit/voip/LMVoipScreens.h"
#include "imlib/model/LMNotificationMessages.h"
#include "platform/core/Random.h"
#include "platform/media/AudioPlayer.h"
#include "platform/media/MediaEngine.h"
#include "platform/system/IdleTimer.h"
#include "platform/system/NetworkInterfaces.h"
#include "tests/imkit_calls/CallsFixture.h"
#include "tests/imkit_screen/ChatFixture.h"

namespace imkit {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// The other party as the client knows them; registrations recorded.
class ScriptedVoipClient : public LMVoipClient {
 public:
  // Records each class name in order, so a test can check what the screens registered.
  void registerMessageType(const imlib::LMContentType& type) override { registered.push_back(type.className); }
  void getUserInfo(const std::string& userId, std::function<void(const imlib::LMUserInfo&)> completion,
                   std::function<void(int)>) override {
    // While holding, each lookup is queued unanswered until releaseUserInfo runs. This is how a
    // test makes the caller's name arrive late.
    if (holdUserInfo) {
      held.push_back([completion, userId] { completion(imlib::LMUserInfo(userId, "鲍勃", "")); });
      return;
    }
    // The name is always 鲍勃, whatever user is asked for, and the answer comes from another thread,
    // as the real client's would.
    testing::fromAnotherThread([&] { completion(imlib::LMUserInfo(userId, "鲍勃", "")); });
  }
  // Answers the held look-ups now, from another thread.
  void releaseUserInfo() {
    // Takes the queue out first, so a lookup that is started while these answers run is queued for
    // the next release rather than added to the list being walked.
    for (auto& answer : std::exchange(held, {})) testing::fromAnotherThread(answer);
  }
  std::vector<std::string> registered;
  bool holdUserInfo = false;
  std::vector<std::function<void()>> held;
};

// Knows nobody: the screens ask the messaging client for names.
class NoUsers : public LMIMUserInfoFetcherDelegagte {
 public:
  // Always answers synchronously with no user, so the name the screens show has to come from the
  // voip client's lookup.
  void getUserInfoWithUserId(const std::string&, Completion completion) override { completion(std::nullopt); }
};

class CallScreensTest : public testing::ChatTest {
 protected:
  // Installs the shared engine, voip client, user provider and signalling, and fixes the random
  // source, before the screens are registered, so every screen built in a test uses these scripted
  // parts.
  void SetUp() override {
    ChatTest::SetUp();
    engine = std::make_shared<platform::MediaEngine>();
    platform::MediaEngine::setShared(engine);
    voipClient = std::make_shared<ScriptedVoipClient>();
    LMVoipClient::setShared(voipClient);
    LMKitDataCenter::setUserInfoProvider(users);
    auto& manager = LMVoipManager::sharedVoipManager();
    manager.setSignalling(signalling.make());
    manager.setCurrentAppKey("key");
    manager.setConnectToken("tok");
    manager.setCurrentUserId("me");
    platform::setRandomSource([] { return 4321u; });  // media port 14321
    platform::AudioPlayer::resetPlayLog();
    LMSoundPlayer::defaultPlayer().setNeedsPlay(true);
    LMKitUtility::setVoipRunning(false);
    registerVoipScreens();
  }
  // The screens are released before the chat fixture is torn down. The shared singletons are then
  // restored, so the next test starts from defaults.
  void TearDown() override {
    call.reset();
    incoming.reset();
    ChatTest::TearDown();
    LMIncomingCall::setMaker({});
    LMVoipManager::sharedVoipManager().setSignalling({});
    LMVoipManager::sharedVoipManager().setCurrentUserId("");
    LMVoipClient::setShared(nullptr);
    platform::setRandomSource({});
    platform::MediaEngine::setShared(nullptr);
    platform::NetworkInterfaces::shared().reset();
    platform::IdleTimer::setDisabled(false);
    LMKitUtility::setVoipRunning(false);
  }

  // The chat with bob, its call item tapped: the outgoing screen shown.
  void callBob() {
    // The one-second advance lets the presentation finish before the screen stack is inspected.
    open("bob");
    screen->openVoipCall();
    advance(1);
    auto callNav = std::dynamic_pointer_cast<platform::NavigationController>(nav->presentedViewController());
    ASSERT_TRUE(callNav);
    call = std::dynamic_pointer_cast<CallVoipViewController>(callNav->topViewController());
    ASSERT_TRUE(call);
  }
  // A message from `from` arrives, as the kit's fan-out posts it.
  void receive(const std::string& from, std::shared_ptr<imlib::LMMessageContent> content, int64_t sentMs = 0) {
    auto m = std::make_shared<imlib::LMMessage>();
    m->conversationType = 1;
    m->targetId = from;
    m->senderUserId = from;
    m->messageDirection = imlib::MessageDirection_RECEIVE;
    m->sentTime = sentMs ? sentMs : testing::ScriptedChatClient::nowMs();
    m->content = std::move(content);
    // The notification is posted from another thread, as the kit's fan-out does. runUntilIdle then
    // drains the main loop, so observers have run before receive returns.
    testing::fromAnotherThread([&] {
      platform::Notification n;
      n.name = LMDidReceiveMessageNotification;
      n.object = m;
      n.userInfo["left"] = 0;
      platform::NotificationCenter::defaultCenter().post(n);
    });
    loop->runUntilIdle();
  }
  std::shared_ptr<LMVoipCallMessage> invitation(const std::string& session = "s9", const std::string& ip = "127.0.0.1",
                                                int32_t port = 5000, int32_t control = 7000) {
    auto c = std::make_shared<LMVoipCallMessage>();
    c->sessionId = session;
    c->ip = ip;
    c->port = port;
    c->controlPort = control;
    c->toId = "me";
    c->fromId = "bob";
    c->toUserName = c->fromUserName = "";
    return c;
  }
  // bob's invitation opens the incoming screen over the chat list's root.
  void invitedBy(std::shared_ptr<imlib::LMMessageContent> content) {
    // Opens carol's chat first, so the invitation arrives while another conversation is on screen.
    open("carol");
    auto m = std::make_shared<imlib::LMMessage>();
    m->targetId = "bob";
    m->sentTime = testing::ScriptedChatClient::nowMs();
    m->content = std::move(content);
    // The message carries only its target, time and content, with no conversation type or
    // direction.
    ASSERT_TRUE(LMIncomingCall::present(nav, m));
    advance(1);
    auto callNav = std::dynamic_pointer_cast<platform::NavigationController>(nav->presentedViewController());
    ASSERT_TRUE(callNav);
    incoming = std::dynamic_pointer_cast<AcceptVoipViewController>(callNav->topViewController());
    ASSERT_TRUE(incoming);
  }
  // What the screens sent, as "<class> to <target>".
  std::vector<std::string> sends() {
    std::vector<std::string> out;
    // Lists sends in order, for example "LMVoipCallMessage to bob".
    for (auto& m : client->sent) out.push_back(m->content->contentType().className + " to " + m->targetId);
    return out;
  }
  // Any presented controller counts as a call being shown.
  bool callShown() { return nav->presentedViewController() != nullptr; }
  std::string statusText(VoipBaseViewController& s) {
    // Returns "" while the label does not exist yet, which happens before the caller's name has
    // arrived.
    return s.timeConsumingLabel() ? s.timeConsumingLabel()->text() : "";
  }
  std::string alertMessage() {
    const auto& overlays = platform::Application::shared().overlays().shown();
    // Returns the message of the first legacy alert among the overlays, or "" when none is shown.
    for (auto& o : overlays)
      if (auto a = std::dynamic_pointer_cast<platform::LegacyAlertView>(o)) return a->message();
    return "";
  }

  std::shared_ptr<platform::MediaEngine> engine;
  std::shared_ptr<ScriptedVoipClient> voipClient;
  std::shared_ptr<NoUsers> users = std::make_shared<NoUsers>();
  testing::ScriptedSignalling signalling;
  std::shared_ptr<CallVoipViewController> call;
  std::shared_ptr<AcceptVoipViewController> incoming;
};

TEST_F(CallScreensTest, CallerRingsTalksAndHangsUp) {
  callBob();
  // The start request carries the app key, token, own id, callee and local media port, in that
  // order.
  EXPECT_THAT(signalling.requests, ElementsAre("start key tok me bob 14321"));
  EXPECT_EQ(LMAVLibCaller::sharedAVLibCaller().voipLocalPort(), 14321);
  EXPECT_TRUE(LMKitUtility::getIsVoipRunningOrNot());
  EXPECT_EQ(statusText(*call), "正在呼叫中…");
  EXPECT_TRUE(platform::Driver::isShown("鲍勃"));

  // Reply format is session|relay ip|relay port|control port, as the field checks on the sent
  // invitation below show.
  signalling.answerData("s1|127.0.0.1|5000|7000");
  loop->runUntilIdle();
  EXPECT_THAT(engine->calls(), ElementsAre("init", "createLocalAudio 1", "selectSendCodec 1 22", "loudspeaker 0",
                                           "startTransport 127.0.0.1:14321 -> 127.0.0.1:5000", "createRemoteAudio 1",
                                           "startReceiving 1", "startSending 1"));
  // A status message goes first, then the invitation carrying the session that the signalling
  // server returned.
  EXPECT_THAT(sends(), ElementsAre("LMStatusMessage to bob", "LMVoipCallMessage to bob"));
  auto sent = std::dynamic_pointer_cast<LMVoipCallMessage>(client->sent.back()->content);
  EXPECT_EQ(sent->sessionId, "s1");
  EXPECT_EQ(sent->ip, "127.0.0.1");
  EXPECT_EQ(sent->port, 5000);
  EXPECT_EQ(sent->controlPort, 7000);
  EXPECT_EQ(sent->fromId, "me");
  EXPECT_EQ(sent->toId, "bob");
  EXPECT_THAT(voipClient->registered, ElementsAre("LMStatusMessage", "LMVoipCallMessage"));
  // The ringback starts once the server answers. Its needs-play flag is cleared while it plays and
  // set again when it stops.
  EXPECT_THAT(platform::AudioPlayer::playLog(), ElementsAre("play voip_calling_ring.mp3"));
  EXPECT_FALSE(LMSoundPlayer::defaultPlayer().isNeedsPlay());

  // A text from bob stops the ringback; the countdown goes on.
  receive("bob", imlib::LMTextMessage::messageWithContent("等一下"));
  EXPECT_THAT(platform::AudioPlayer::playLog(), ElementsAre("play voip_calling_ring.mp3", "stop voip_calling_ring.mp3"));
  EXPECT_TRUE(LMSoundPlayer::defaultPlayer().isNeedsPlay());

  engine->clearCalls();
  // Acceptance starts the call clock at 00:00 and only turns the loudspeaker off; the media is
  // already running.
  receive("bob", std::make_shared<LMVoipAcceptMessage>());
  EXPECT_EQ(statusText(*call), "00:00");
  EXPECT_THAT(engine->calls(), ElementsAre("loudspeaker 0"));
  EXPECT_EQ(platform::AudioSession::shared().category(), platform::AudioCategory::PlayAndRecord);
  advance(65);
  EXPECT_EQ(statusText(*call), "01:05");  // the countdown no longer closes it
  EXPECT_TRUE(callShown());

  engine->clearCalls();
  // The caller's hang-up sends finish state 0 and ends the session at the server. The media is
  // then torn down in the same order as UnInitAVSDK.
  ASSERT_TRUE(platform::Driver::tapText("结束"));
  advance(1);
  auto finish = std::dynamic_pointer_cast<LMVoipFinishMessage>(client->sent.back()->content);
  ASSERT_TRUE(finish);
  EXPECT_EQ(finish->finishState, 0u);
  EXPECT_EQ(finish->toId, "bob");
  EXPECT_EQ(signalling.requests.back(), "end key s1 bob");
  EXPECT_THAT(engine->calls(), ElementsAre("stopSending 1", "deleteLocalAudio 1", "stopReceiving 1",
                                           "deleteRemoteAudio 1", "fini"));
  EXPECT_FALSE(callShown());
  EXPECT_FALSE(LMKitUtility::getIsVoipRunningOrNot());
  EXPECT_FALSE(platform::IdleTimer::isDisabled());
  EXPECT_FALSE(call->isTimerRunning());
  advance(5);
  EXPECT_EQ(statusText(*call), "01:05");  // no timer fires after the close
}

TEST_F(CallScreensTest, CallTimeTexts) {
  // Below an hour the text is mm:ss, and from 3600 it is hh:mm:ss. Hours stop at 99 while minutes
  // and seconds go on: 363725 seconds is 100 hours plus 3725, so it shows 99:02:05.
  const std::vector<std::pair<int64_t, std::string>> cases = {
      {0, "00:00"},       {65, "01:05"},         {3599, "59:59"},     {3600, "01:00:00"},
      {3725, "01:02:05"}, {359999, "99:59:59"}, {360000, "99:00:00"}, {363725, "99:02:05"}};
  for (const auto& [seconds, text] : cases) EXPECT_EQ(VoipBaseViewController::callTimeText(seconds), text) << seconds;
}

TEST_F(CallScreensTest, LocalMediaPortLiesBetween10000And19998) {
  // The port is 10000 + r % 9999. So r = 0 gives 10000, 9998 gives 19998, 9999 wraps to 10000, and
  // 4294967295 gives 10000 + 6834 = 16834.
  for (uint32_t r : {0u, 9998u, 9999u, 4294967295u}) {
    platform::setRandomSource([r] { return r; });
    auto s = std::make_shared<CallVoipViewController>();
    s->targetId = "bob";
    s->view();
    EXPECT_EQ(LMAVLibCaller::sharedAVLibCaller().voipLocalPort(), 10000 + static_cast<int32_t>(r % 9999)) << r;
  }
  // A screen with no target still picks its port as soon as its view loads.
  platform::setRandomSource([] { return 9998u; });
  auto s = std::make_shared<CallVoipViewController>();
  s->view();
  EXPECT_EQ(LMAVLibCaller::sharedAVLibCaller().voipLocalPort(), 19998);
}

TEST_F(CallScreensTest, UnansweredCallClosesAfter61SecondsWithoutAFinishMessage) {
  callBob();
  signalling.answerData("s1|127.0.0.1|5000|7000");
  // One second after opening plus 59 more: still ringing. Two seconds later the screen has closed
  // on its own, sending no finish message but still ending the session at the server.
  advance(59);
  EXPECT_TRUE(callShown());
  advance(2);
  EXPECT_FALSE(callShown());
  EXPECT_THAT(sends(), ElementsAre("LMStatusMessage to bob", "LMVoipCallMessage to bob"));
  EXPECT_EQ(signalling.requests.back(), "end key s1 bob");
  EXPECT_FALSE(engine->isInitialised());
}

TEST_F(CallScreensTest, CallFailuresShowTheirAlertAndItsButtonCloses) {
  // 401, 404 and 503 have their own texts. Any other code, negative ones included, says the
  // network is unavailable.
  const std::vector<std::pair<int, std::string>> cases = {
      {401, "对方不在线!"}, {404, "对方正在通话!"}, {503, "网络繁忙，稍后再试！"},
      {-5, "当前网络不可用"}, {-1, "当前网络不可用"}, {403, "当前网络不可用"}};
  for (const auto& [code, text] : cases) {
    SCOPED_TRACE(code);
    signalling.requests.clear();
    engine->clearCalls();
    callBob();
    signalling.answerError(code, "fail");
    loop->runUntilIdle();
    EXPECT_EQ(alertMessage(), text);
    EXPECT_TRUE(callShown());
    ASSERT_TRUE(platform::Driver::tapText("确定"));
    advance(1);
    EXPECT_FALSE(callShown());
    // The alert stays up until its button is tapped, and closing then finalises the engine.
    EXPECT_EQ(engine->calls().back(), "fini");  // the media is finalised
    EXPECT_THAT(signalling.requests, ElementsAre(::testing::StartsWith("start")));  // no session: no end
    // Closes the chat, so the next case opens it afresh.
    close();
  }
}

TEST_F(CallScreensTest, StartBeforeConnectSaysTheNetworkIsUnavailable) {
  // With no current user id, no start request is sent at all.
  LMVoipManager::sharedVoipManager().setCurrentUserId("");
  callBob();
  loop->runUntilIdle();
  EXPECT_THAT(signalling.requests, IsEmpty());
  EXPECT_EQ(alertMessage(), "当前网络不可用");
}

TEST_F(CallScreensTest, RefusalBeforeAppearingCutsTheCallShort) {
  open("bob");
  screen->openVoipCall();
  loop->runUntilIdle();  // loaded, not yet shown
  ASSERT_EQ(client->sent.size(), 1u);
  // The status message is refused with code 405 before the screen appears. No start request
  // follows, an information notice is sent to bob instead, and the screen closes.
  client->finish(client->sent[0]->messageId, 405);
  advance(1);
  EXPECT_THAT(signalling.requests, IsEmpty());
  EXPECT_THAT(sends(), ElementsAre("LMStatusMessage to bob", "LMInformationNotificationMessage to bob"));
  auto notice = std::dynamic_pointer_cast<imlib::LMInformationNotificationMessage>(client->sent[1]->content);
  EXPECT_EQ(notice->message, "您的消息已发出，但是被对方拒收。");
  EXPECT_FALSE(callShown());
  advance(1);  // the notice joined the chat's rows
  EXPECT_EQ(rows().chatDataRepository.back()->content, client->sent[1]->content);
}

TEST_F(CallScreensTest, HangingUpWhileTheCallRequestIsInFlight) {
  callBob();
  // Hangs up before the signalling server has answered the start request.
  ASSERT_TRUE(platform::Driver::tapText("结束"));
  advance(1);
  EXPECT_FALSE(callShown());
  EXPECT_THAT(signalling.requests, ElementsAre(::testing::StartsWith("start")));
  // A second call adds no request; the hang-up runs only once.
  call->endVoipAndExit();  // runs once
  EXPECT_EQ(signalling.requests.size(), 1u);

  // The late result starts no media and sends no invitation, but ends its
  // session at the server.
  engine->clearCalls();
  signalling.answerData("s1|127.0.0.1|5000|7000");
  loop->runUntilIdle();
  EXPECT_THAT(engine->calls(), IsEmpty());
  EXPECT_THAT(sends(), ElementsAre("LMStatusMessage to bob", "LMVoipFinishMessage to bob"));
  EXPECT_EQ(signalling.requests.back(), "end key s1 bob");
  EXPECT_THAT(platform::AudioPlayer::playLog(), IsEmpty());
}

TEST_F(CallScreensTest, SpeakerTwiceAndMute) {
  callBob();
  signalling.answerData("s1|127.0.0.1|5000|7000");
  loop->runUntilIdle();
  engine->clearCalls();
  // Each tap toggles the loudspeaker and leaves the audio category at PlayAndRecord. Muting stops
  // sending and then mutes.
  platform::Driver::tap(call->speakerButton());
  EXPECT_EQ(platform::AudioSession::shared().category(), platform::AudioCategory::PlayAndRecord);
  EXPECT_TRUE(engine->isLoudspeakerOn());
  platform::Driver::tap(call->speakerButton());
  EXPECT_EQ(platform::AudioSession::shared().category(), platform::AudioCategory::PlayAndRecord);
  EXPECT_FALSE(engine->isLoudspeakerOn());
  EXPECT_FALSE(call->speakerButton()->isSelected());
  platform::Driver::tap(call->muteButton());
  EXPECT_TRUE(call->muteButton()->isSelected());
  EXPECT_THAT(engine->calls(), ElementsAre("loudspeaker 1", "loudspeaker 0", "stopSending 1", "mute 1"));
  // The session passed through the Playback category at some point while the screen was in use.
  EXPECT_THAT(platform::AudioSession::shared().log(), ::testing::Contains("category Playback"));
}

TEST_F(CallScreensTest, CalleesFinishMessageClosesTheCallerAtOnce) {
  callBob();
  signalling.answerData("s1|127.0.0.1|5000|7000");
  loop->runUntilIdle();
  auto finish = std::make_shared<LMVoipFinishMessage>();
  finish->finishState = 1;
  // A finish message from another conversation is ignored.
  receive("carol", finish);  // another conversation's: nothing
  EXPECT_TRUE(callShown());
  // Bob's finish closes the screen within a second and ends the session at the server, with no
  // finish message sent back.
  receive("bob", finish);
  advance(1);
  EXPECT_FALSE(callShown());
  EXPECT_EQ(signalling.requests.back(), "end key s1 bob");
  EXPECT_THAT(sends(), ElementsAre("LMStatusMessage to bob", "LMVoipCallMessage to bob"));
}

TEST_F(CallScreensTest, CalleeRingsAnswersAndTheAcceptanceFollowsTheRelaysYes) {
  invitedBy(invitation());
  EXPECT_EQ(incoming->targetId, "bob");
  EXPECT_EQ(statusText(*incoming), "来电话了");
  EXPECT_TRUE(platform::Driver::isShown("应答"));
  EXPECT_TRUE(incoming->muteButton()->isHidden());
  // The incoming ringtone plays and clears the needs-play flag.
  EXPECT_THAT(platform::AudioPlayer::playLog(), ElementsAre("play voip_call.mp3"));
  EXPECT_FALSE(LMSoundPlayer::defaultPlayer().isNeedsPlay());
  // One incoming screen per call.
  EXPECT_TRUE(LMKitUtility::getIsVoipRunningOrNot());
  auto shownNav = nav->presentedViewController();
  // A second invitation while a call is running opens no second screen.
  receive("carol", invitation());
  advance(1);
  EXPECT_EQ(nav->presentedViewController(), shownNav);

  ASSERT_TRUE(platform::Driver::tapText("应答"));
  // The accept request carries the key, session, caller, relay ip, relay port, local port and
  // control port, in that order.
  EXPECT_THAT(signalling.requests, ElementsAre("accept key s9 bob 127.0.0.1 5000 14321 7000"));
  EXPECT_EQ(statusText(*incoming), "00:00");
  EXPECT_FALSE(incoming->muteButton()->isHidden());
  EXPECT_FALSE(platform::Driver::isShown("应答"));
  EXPECT_THAT(platform::AudioPlayer::playLog(), ElementsAre("play voip_call.mp3", "stop voip_call.mp3"));
  // No media starts until the signalling server answers the accept.
  EXPECT_THAT(engine->calls(), IsEmpty());

  // A 200 code counts as a yes: the media starts with the same set-up order as the caller's, and
  // the acceptance is sent only then.
  signalling.answerError(200, "status code");
  loop->runUntilIdle();
  EXPECT_EQ(engine->calls().at(4), "startTransport 127.0.0.1:14321 -> 127.0.0.1:5000");
  EXPECT_THAT(sends(), ElementsAre("LMVoipAcceptMessage to bob"));
  EXPECT_EQ(incoming->finishState, 0u);

  receive("bob", std::make_shared<LMVoipFinishMessage>());
  advance(1);
  EXPECT_FALSE(callShown());
  EXPECT_EQ(signalling.requests.back(), "end key s9 bob");
  EXPECT_FALSE(LMKitUtility::getIsVoipRunningOrNot());
}

// The status line exists once the caller's name is known, which may be
// after the screen appeared or after the answer: it then shows the status
// of that moment.
TEST_F(CallScreensTest, LateUserInfoShowsTheCurrentStatus) {
  // The caller's name is held back, so the status label does not exist until it is released.
  voipClient->holdUserInfo = true;
  invitedBy(invitation());
  EXPECT_FALSE(incoming->timeConsumingLabel());
  voipClient->releaseUserInfo();
  loop->runUntilIdle();
  EXPECT_EQ(statusText(*incoming), "来电话了");
  ASSERT_TRUE(platform::Driver::tapText("结束"));
  advance(1);
  close();
  incoming.reset();

  invitedBy(invitation());
  ASSERT_TRUE(platform::Driver::tapText("应答"));
  // Answered two seconds before the name arrives, so the label appears showing the clock at 00:02.
  advance(2);
  voipClient->releaseUserInfo();
  loop->runUntilIdle();
  EXPECT_EQ(statusText(*incoming), "00:02");
}

TEST_F(CallScreensTest, CalleeEndsBeforeAnsweringWithFinishState1AndNoEndRequest) {
  invitedBy(invitation());
  // Declining before answering sends finish state 1, stops the ringtone and makes no end request,
  // because no session was accepted.
  ASSERT_TRUE(platform::Driver::tapText("结束"));
  advance(1);
  EXPECT_FALSE(callShown());
  auto finish = std::dynamic_pointer_cast<LMVoipFinishMessage>(client->sent.back()->content);
  ASSERT_TRUE(finish);
  EXPECT_EQ(finish->finishState, 1u);
  EXPECT_THAT(signalling.requests, IsEmpty());
  EXPECT_THAT(platform::AudioPlayer::playLog(), ElementsAre("play voip_call.mp3", "stop voip_call.mp3"));
}

TEST_F(CallScreensTest, AcceptRefusedWith403) {
  invitedBy(invitation());
  ASSERT_TRUE(platform::Driver::tapText("应答"));
  // A 403 on accept shows the session alert, starts no media and sends no acceptance.
  signalling.answerError(403, "status code");
  loop->runUntilIdle();
  EXPECT_EQ(alertMessage(), "SessionId验证不对!");
  EXPECT_THAT(engine->calls(), IsEmpty());
  EXPECT_THAT(sends(), IsEmpty());
  ASSERT_TRUE(platform::Driver::tapText("确定"));
  advance(1);
  EXPECT_FALSE(callShown());
}

TEST_F(CallScreensTest, InvalidInvitationsAreNotAnswered) {
  struct Case {
    const char* what;
    std::shared_ptr<LMVoipCallMessage> invitation;
    const char* alert;
  };
  // Each invitation is checked before any request is made. An empty session gets the session
  // alert, while a relay that is not IPv4, a relay port outside 1 to 65535, or a negative control
  // port gets the network alert.
  const std::vector<Case> cases = {
      {"no session id", invitation(""), "SessionId验证不对!"},
      {"relay not IPv4", invitation("s9", "relay.example"), "当前网络不可用"},
      {"relay port 0", invitation("s9", "127.0.0.1", 0), "当前网络不可用"},
      {"relay port 70000", invitation("s9", "127.0.0.1", 70000), "当前网络不可用"},
      {"control port -1", invitation("s9", "127.0.0.1", 5000, -1), "当前网络不可用"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    engine->clearCalls();
    invitedBy(c.invitation);
    ASSERT_TRUE(platform::Driver::tapText("应答"));
    loop->runUntilIdle();
    EXPECT_EQ(alertMessage(), c.alert);
    EXPECT_THAT(signalling.requests, IsEmpty());
    EXPECT_EQ(statusText(*incoming), "来电话了");  // no call timer
    EXPECT_THAT(engine->calls(), IsEmpty());
    ASSERT_TRUE(platform::Driver::tapText("确定"));
    advance(1);
    EXPECT_FALSE(callShown());
    EXPECT_THAT(signalling.requests, IsEmpty());  // nothing to end
    close();
    incoming.reset();
  }
}

TEST_F(CallScreensTest, InvitationOfAnotherClassIsRebuiltFromItsRawJson) {
  auto plain = std::make_shared<imlib::LMMessageContent>();
  // Content of a plain class is decoded from its JSON. remoteTransferPort and remoteControlPort
  // become the relay port and control port, as the accept request shows with 5001 and 7001.
  const std::string json =
      R"({"sessionId":"s7","ip":"127.0.0.1","remoteTransferPort":5001,"remoteControlPort":7001,"toId":"me",)"
      R"("toUserName":"","fromId":"bob","fromUserName":""})";
  plain->rawJSONData = imlib::Bytes(json.begin(), json.end());
  invitedBy(plain);
  EXPECT_EQ(incoming->targetId, "bob");
  ASSERT_TRUE(platform::Driver::tapText("应答"));
  EXPECT_THAT(signalling.requests, ElementsAre("accept key s7 bob 127.0.0.1 5001 14321 7001"));
}

}  // namespace
}  // namespace imkit
