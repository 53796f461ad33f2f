// The messaging service's scripted users and the call server's answers that
// follow the service's state, seen from a logged-in client (u10001).
#include "imkit/voip/LMVoipMessages.h"
#include "imlib/model/LMTextMessage.h"
#include "tests/imkit_voip/VoipFacadeFixture.h"
#include "tests/voip/VoipFixture.h"

using namespace facadetest;
using namespace imlib;
using Callee = lmpeer::MessagingService::Callee;
using Invitation = lmpeer::MessagingService::Invitation;

class VoipScriptedUsersTest : public voiptest::VoipFacadeFixture {
 protected:
  void SetUp() override {
    callees = {{"u10002", Callee::Answers},
               {"u10003", Callee::LetsRing},
               {"u10004", Callee::Refuses},
               {"u10005", Callee::HangsUp}};
    VoipFacadeFixture::SetUp();
    localPort = voiptest::FreePortPair();
  }

  // Asks the call server for a call from u10001 to `callee`.
  voiptest::Results::Result call(const std::string& callee) {
    auto r = std::make_shared<voiptest::Results>();
    callState->Start("test-app-key", tokenOf("u10001"), "u10001", callee, localPort, r);
    return r->first();
  }

  // Sends the invitation of `session` from u10001 to `callee`.
  void invite(const std::string& callee, const std::string& session) {
    auto m = std::make_shared<imkit::LMVoipCallMessage>();
    m->sessionId = session;
    m->ip = "127.0.0.1";
    m->port = calls->relayPort();
    m->controlPort = calls->port();
    m->toId = callee;
    m->fromId = "u10001";
    client().sendMessage(ConversationType_PRIVATE, callee, m, recorder, nullptr);
  }

  // Asks for a call from u10001 to `callee`, sends it the invitation and
  // waits for the invitation's acknowledgement; the session id.
  std::string callAndInvite(const std::string& callee) {
    auto started = call(callee);
    EXPECT_TRUE(started.data) << started.code;
    const std::string session = started.text.substr(0, started.text.find('|'));
    invite(callee, session);
    EXPECT_TRUE(log.await(Is("sent", 0)));
    return session;
  }

  // Waits, moving the clock, for the one message received: an invitation
  // from `caller` to u10001 of a session the call server knows.
  std::shared_ptr<LMMessage> awaitRingFrom(const std::string& caller) {
    if (!awaitAdvancing(Is("received"), 1)) return nullptr;
    auto got = recorder->received();
    EXPECT_EQ(got.size(), 1u);
    auto invitation = exactContent<imkit::LMVoipCallMessage>(got[0]->content);
    if (!invitation) return nullptr;
    EXPECT_EQ(invitation->fromId, caller);
    EXPECT_EQ(invitation->toId, "u10001");
    EXPECT_TRUE(calls->session(invitation->sessionId.value_or("")));
    return got[0];
  }

  std::vector<std::string> kindsOfEvents() {
    std::vector<std::string> out;
    for (const auto& e : log.events())
      if (e.kind == "received" || e.kind == "sent") out.push_back(e.kind);
    return out;
  }

  std::shared_ptr<lmvoip::VoipCall> callState = makeCall();
  int localPort = 0;
};

TEST_F(VoipScriptedUsersTest, CallAnswersFollowWhoIsConnected) {
  initFacade();
  EXPECT_EQ(call("u10001").code, 401) << "steve is not logged in";
  // u10002 is scripted: connected although no client is.
  auto caller = makeCall();
  auto r = std::make_shared<voiptest::Results>();
  caller->Start("test-app-key", tokenOf("u10003"), "u10003", "u10002", voiptest::FreePortPair(), r);
  EXPECT_TRUE(r->first().data);
  connectAs("u10001");
  auto busy = call("u10002");
  EXPECT_EQ(busy.code, 404) << "u10002 is in a call";
  EXPECT_EQ(call("u10003").code, 404) << "so is u10003, its caller";
  EXPECT_TRUE(call("u10004").data);
}

TEST_F(VoipScriptedUsersTest, AnsweringCalleeJoinsAndAcceptsBeforeTheInvitationIsAcknowledged) {
  connectAs("u10001");
  const std::string session = callAndInvite("u10002");
  EXPECT_EQ(kindsOfEvents(), (std::vector<std::string>{"received", "sent"}));
  auto got = recorder->received();
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0]->senderUserId, "u10002");
  auto accept = exactContent<imkit::LMVoipAcceptMessage>(got[0]->content);
  ASSERT_TRUE(accept);
  EXPECT_EQ(accept->toId, "u10001");
  // Its accept request reached the relay as a datagram from a port of its
  // own, and that port is the session's callee.
  std::vector<testpeers::CallServer::Datagram> accepts;
  for (const auto& d : calls->datagrams())
    if (d.step == testpeers::CallServer::Step::Accept) accepts.push_back(d);
  ASSERT_EQ(accepts.size(), 1u);
  EXPECT_EQ(accepts[0].to, "relay");
  EXPECT_EQ(accepts[0].strings, (std::vector<std::string>{"test-app-key", "u10001", session}));
  EXPECT_NE(accepts[0].fromPort, localPort);
  EXPECT_EQ(calls->session(session)->calleePort, accepts[0].fromPort);

  // The scripted callee sends the caller's media back through the relay.
  voiptest::MediaSocket media(localPort);
  media.sendTo(calls->relayPort(), "voice");
  EXPECT_EQ(media.receive(), "voice");
}

// The relay's accept knob holds for the scripted callee too: a dropped
// accept leaves the call ringing, with no acceptance for the caller.
TEST_F(VoipScriptedUsersTest, AnAcceptTheRelayDropsLeavesTheCallRinging) {
  testpeers::CallServer::Knob drop;
  drop.drop = 1;
  calls->setKnob(testpeers::CallServer::Step::Accept, drop);
  connectAs("u10001");
  const std::string session = callAndInvite("u10002");
  EXPECT_TRUE(recorder->received().empty());
  EXPECT_EQ(calls->session(session)->calleePort, 0);
  EXPECT_EQ(service->Waiting("u10002"), 1u) << "the invitation waits for it";
}

TEST_F(VoipScriptedUsersTest, RingingRefusingAndHangingUpCallees) {
  connectAs("u10001");
  // Lets it ring: nothing comes back.
  callAndInvite("u10003");
  EXPECT_TRUE(recorder->received().empty());
  EXPECT_EQ(service->Waiting("u10003"), 1u) << "the invitation waits for it";

  // Refuses: every message is answered 405.
  client().sendMessage(ConversationType_PRIVATE, "u10004", LMTextMessage::messageWithContent("hi"), recorder,
                       nullptr);
  EXPECT_TRUE(log.await(Is("sent", 405)));
  EXPECT_EQ(service->Waiting("u10004"), 0u);

  // Hangs up: the session ends and the end message comes back.
  auto h = call("u10005");
  ASSERT_TRUE(h.data);
  const std::string session = h.text.substr(0, h.text.find('|'));
  invite("u10005", session);
  ASSERT_TRUE(log.await(Is("received")));
  auto finish = exactContent<imkit::LMVoipFinishMessage>(recorder->received().back()->content);
  ASSERT_TRUE(finish);
  EXPECT_EQ(finish->toId, "u10001");
  EXPECT_EQ(finish->finishState, 1u);
  EXPECT_TRUE(calls->session(session)->ended);
}

TEST_F(VoipScriptedUsersTest, ScriptedCallerInvitations) {
  connectAs("u10001");
  const int64_t now = clock->wallMillis();
  const std::string valid = service->PlaceCall("u10002", "u10001", Invitation::Valid);
  service->PlaceCall("u10003", "u10001", Invitation::Stale);
  service->PlaceCall("u10004", "u10001", Invitation::Invalid);
  service->PlaceCall("u10005", "u10001", Invitation::OtherClass);
  // Pushed, or pulled by the connect's first pull when it is answered after
  // the calls were placed: a pull hands its messages on 10 ms apart.
  ASSERT_TRUE(awaitAdvancing(Is("received"), 4));
  auto got = recorder->received();
  ASSERT_EQ(got.size(), 4u);

  auto v = exactContent<imkit::LMVoipCallMessage>(got[0]->content);
  ASSERT_TRUE(v);
  EXPECT_EQ(v->sessionId, valid);
  EXPECT_EQ(v->ip, "127.0.0.1");
  EXPECT_EQ(v->port, calls->relayPort());
  EXPECT_EQ(v->controlPort, calls->port());
  EXPECT_EQ(v->fromId, "u10002");
  EXPECT_EQ(v->toId, "u10001");
  EXPECT_GE(got[0]->sentTime, now);
  EXPECT_EQ(got[0]->messageId, 0);

  EXPECT_TRUE(exactContent<imkit::LMVoipCallMessage>(got[1]->content));
  EXPECT_LE(got[1]->sentTime, now - 60000) << "sent 61 s ago";

  auto invalid = exactContent<imkit::LMVoipCallMessage>(got[2]->content);
  ASSERT_TRUE(invalid);
  EXPECT_EQ(invalid->sessionId, "");
  EXPECT_EQ(invalid->port, 0);

  EXPECT_FALSE(exactContent<imkit::LMVoipCallMessage>(got[3]->content));
  ASSERT_TRUE(got[3]->content && got[3]->content->rawJSONData);
  auto raw = platform::JsonValue::parse(
      std::string(got[3]->content->rawJSONData->begin(), got[3]->content->rawJSONData->end()));
  ASSERT_TRUE(raw);
  EXPECT_EQ(imkit::LMVoipCallMessage::messageWithProperties(*raw)->fromId, "u10005");

  // Answering the valid one: the relay takes the accept.
  auto accepted = std::make_shared<voiptest::Results>();
  callState->Accept("test-app-key", valid, "u10002", "127.0.0.1", calls->relayPort(), localPort, calls->port(),
                    accepted);
  EXPECT_EQ(accepted->first().code, 200);
  EXPECT_EQ(calls->session(valid)->calleePort, localPort);
}

// Declining a scripted caller's call (the finish message with finish state
// 1, no end request: the callee has no session yet) ends that caller's
// session as its app would, so calling the caller back is not refused as
// busy; another caller still ringing the same user rings on.
TEST_F(VoipScriptedUsersTest, DecliningAScriptedCallerEndsItsCallAtOnce) {
  connectAs("u10001");
  const std::string declined = service->PlaceCall("u10002", "u10001", Invitation::Valid);
  const std::string other = service->PlaceCall("u10003", "u10001", Invitation::Valid);
  ASSERT_TRUE(awaitAdvancing(Is("received"), 2));
  EXPECT_EQ(call("u10002").code, 404) << "u10002 is ringing steve";

  auto finish = std::make_shared<imkit::LMVoipFinishMessage>();
  finish->toId = "u10002";
  finish->finishState = 1;
  client().sendMessage(ConversationType_PRIVATE, "u10002", finish, recorder, nullptr);
  // The calls may have come in the connect's first pull, which paces its
  // delivery on the test's clock, and the finish's answer can wait for that
  // delivery to end: the clock is moved while waiting.
  ASSERT_TRUE(awaitAdvancing(Is("sent", 0), 1));

  EXPECT_TRUE(calls->session(declined)->ended);
  EXPECT_FALSE(calls->session(other)->ended) << "only the caller the finish went to hangs up";
  EXPECT_EQ(service->Waiting("u10002"), 1u) << "the finish message is routed to him all the same";
  auto back = call("u10002");
  EXPECT_TRUE(back.data) << back.code;
}

class VoipRingOnConnectTest : public VoipScriptedUsersTest {
 protected:
  void shapeService(lmpeer::MessagingService::Options& options) override {
    VoipScriptedUsersTest::shapeService(options);
    options.ring = lmpeer::MessagingService::ScriptedRing{"u10002", "u10001", std::chrono::seconds(2)};
  }
};

TEST_F(VoipRingOnConnectTest, ScriptedCallerRingsTheUserAfterLogin) {
  connectAs("u10001");
  EXPECT_TRUE(awaitRingFrom("u10002"));
}

class VoipRingOnTextTest : public VoipScriptedUsersTest {
 protected:
  void shapeService(lmpeer::MessagingService::Options& options) override {
    VoipScriptedUsersTest::shapeService(options);
    options.ring = lmpeer::MessagingService::ScriptedRing{"u10002", "u10001", std::chrono::seconds(1),
                                                          lmpeer::MessagingService::RingWhen::Text};
  }
};

// The ring follows steve's text to the caller, not his login: a login ring
// would be due before the text and come first, sent before it.
TEST_F(VoipRingOnTextTest, TheCallerRingsBackAfterATextToHim) {
  connectAs("u10001");
  clock->advance(std::chrono::seconds(2));
  const int64_t textTime = clock->wallMillis();
  client().sendMessage(ConversationType_PRIVATE, "u10002", LMTextMessage::messageWithContent("打给我"), recorder,
                       nullptr);
  auto ring = awaitRingFrom("u10002");
  ASSERT_TRUE(ring);
  EXPECT_GE(ring->sentTime, textTime + 1000) << "a second after the text";
}
