// The call signalling against the local navigation server and call server on
// virtual time: what goes on the wire, the one result of each operation, the
// replies it refuses, and two parties in one process.
#include "tests/voip/VoipFixture.h"

using namespace voiptest;
using Step = testpeers::CallServer::Step;
using Knob = testpeers::CallServer::Knob;
using Malformed = testpeers::CallServer::Malformed;
using OtherPort = testpeers::CallServer::OtherPort;

namespace {

// Prefixes a string with its length as two bytes, high byte first, the way each field appears in
// the expected datagrams; Str("u1") gives the bytes 0x00 0x02 'u' '1'. Only lengths up to 65535
// fit the two bytes.
std::string Str(const std::string& s) {
  return std::string{static_cast<char>(s.size() >> 8), static_cast<char>(s.size() & 0xFF)} + s;
}
// Four zero bytes that open every expected signalling datagram in these tests, ahead of the
// length-prefixed fields.
const std::string kZero(4, '\0');

}  // namespace

// Adds nothing of its own. The tests draw on the fixture's navigation server, call server, virtual
// clock, ports and helpers.
class VoipSignallingTest : public VoipFixture {};

// Walks the whole success path: one navigation request, then the call request to the server and
// the session request to the relay, all from the caller's port.
TEST_F(VoipSignallingTest, CallNavigatesOnceThenAsksTheServerAndRegistersWithTheRelay) {
  auto call = makeCall();
  auto result = startCall(call, callerPort);
  ASSERT_TRUE(result.data) << result.code << " " << result.text;
  const std::string relay = std::to_string(calls.relayPort());
  // The result text joins four fields with '|': the session id, the relay host, the relay port and
  // the call server's port. The later tests cut the session id out as the text before the first
  // '|'.
  EXPECT_EQ(result.text, "s1|127.0.0.1|" + relay + "|" + std::to_string(calls.port()));

  auto requests = navi.requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].method, "POST");
  EXPECT_EQ(requests[0].target, "/navi.xml");
  EXPECT_EQ(requests[0].header("appId"), "app-key-1");
  EXPECT_EQ(requests[0].header("User-Agent"), "Lumora.VOIP");
  // The token goes out form-encoded, so its '+', '/' and '=' appear as %2B, %2F and %3D in the
  // body.
  EXPECT_EQ(requests[0].body, "token=token%2B%2F%3D1");

  auto log = calls.datagrams();
  ASSERT_EQ(log.size(), 2u);
  EXPECT_EQ(log[0].to, "server");
  EXPECT_EQ(log[0].fromPort, callerPort);
  // The call request carries the word "call", the app key, the caller and the callee, each with
  // its two-byte length.
  EXPECT_EQ(log[0].bytes, kZero + Str("call") + Str("app-key-1") + Str("u1") + Str("u2"));
  EXPECT_EQ(log[1].to, "relay");
  EXPECT_EQ(log[1].step, Step::Session);
  // The relay must see the same source port as the server did, since that port is later used for
  // the media.
  EXPECT_EQ(log[1].fromPort, callerPort) << "the same socket";
  EXPECT_EQ(log[1].bytes, kZero + Str("app-key-1") + Str("u1") + Str("s1"));
  auto state = call->State();
  EXPECT_TRUE(state.socketOpen) << "kept for the media port";
  EXPECT_EQ(state.relayPort, calls.relayPort());

  // Secrets never reach the console.
  const std::string console = consoleText();
  // The request is logged with the app id and token masked. The loop below checks that neither the
  // raw nor the encoded token, nor the key, appears anywhere in the console.
  EXPECT_NE(console.find("appId is ***, token is ***"), std::string::npos);
  EXPECT_NE(console.find("User-Agent: Lumora.VOIP"), std::string::npos) << "the request is printed";
  for (const char* secret : {"app-key-1", "token+/=1", "token%2B"})
    EXPECT_EQ(console.find(secret), std::string::npos) << secret;

  // The next call of the same state goes straight to the server.
  auto end = std::make_shared<Results>();
  // Ending and starting again on the same call state shows that the server address learned by
  // navigation is kept.
  call->End("app-key-1", "s1", "u2", end);
  EXPECT_EQ(end->first().code, 200);
  EXPECT_TRUE(startCall(call, callerPort).data);
  EXPECT_EQ(navi.requests().size(), 1u);
  // Five datagrams: call and session, then end, then call and session of the second start, with
  // still only one navigation.
  EXPECT_EQ(calls.datagrams().size(), 5u);
}

// Each case shapes the navigation reply. Those that navigate must reach the real call server, and
// the others must fail with -1 before any datagram is sent.
TEST_F(VoipSignallingTest, NavigationRepliesThatFailOrSucceed) {
  struct Case {
    const char* name;
    std::function<void(testpeers::NaviServer&, const std::string& server)> shape;
    bool navigates;
  };
  const Case cases[] = {
      {"split reply", [](auto& n, auto& s) { n.setNavi("127.0.0.1:1883", s); n.setSplitAt({12, 90, 160}); }, true},
      {"reply over 1020 bytes",
       [](auto& n, auto& s) { n.setBody("<navi><notes>" + std::string(3000, 'n') + "</notes><voipServer>" + s +
                                        "</voipServer></navi>"); },
       true},
      {"capitals", [](auto& n, auto& s) { n.setBody("<navi><VOIPSERVER>" + s + "</VOIPSERVER></navi>"); }, true},
      {"no voipServer", [](auto& n, auto&) { n.setNavi("127.0.0.1:1883", ""); }, false},
      {"empty text", [](auto& n, auto&) { n.setBody("<navi><voipServer></voipServer></navi>"); }, false},
      {"status 500", [](auto& n, auto& s) { n.setNavi("127.0.0.1:1883", s); n.setStatus(500); }, false},
      {"no </navi>", [](auto& n, auto& s) { n.setBody("<navi><voipServer>" + s + "</voipServer>"); }, false},
      {"host name", [](auto& n, auto&) { n.setNavi("127.0.0.1:1883", "calls.example:5000"); }, false},
      {"port 0", [](auto& n, auto&) { n.setNavi("127.0.0.1:1883", "127.0.0.1:0"); }, false},
      {"port 70000", [](auto& n, auto&) { n.setNavi("127.0.0.1:1883", "127.0.0.1:70000"); }, false},
      {"port text", [](auto& n, auto&) { n.setNavi("127.0.0.1:1883", "127.0.0.1:50a"); }, false},
  };
  // Each case gets a fresh navigation server and a fresh call state, so no address learned in one
  // case carries over to the next.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    testpeers::NaviServer server;
    c.shape(server, calls.address());
    lmvoip::VoipCall::Options o;
    o.navigationUrl = [&server] { return server.url(); };
    auto call = lmvoip::VoipCall::Make(o);
    auto result = startCall(call, callerPort);
    if (c.navigates) {
      EXPECT_TRUE(result.data) << result.code;
      auto end = std::make_shared<Results>();
      // The session id is the text before the first '|' of the start result. Ending it frees the
      // callee u2 for the next navigating case.
      call->End("k", result.text.substr(0, result.text.find('|')), "u2", end);
      EXPECT_EQ(end->first().code, 200);
    } else {
      EXPECT_EQ(result.code, -1);
      EXPECT_EQ(result.text, "GetNav fail");
      // A failed navigation leaves no server host stored in the call state.
      EXPECT_EQ(call->State().serverHost, "");
    }
  }
  // Only the three navigating cases reach the call server, three datagrams each (3 × 3 = 9). The
  // eight failing cases add none.
  EXPECT_EQ(calls.datagrams().size(), 9u) << "call, session and end of the three calls that navigated";
}

// A server named without a port is tried at port 0 (nothing can be sent) and
// not kept: the next call navigates again and reaches the server then named.
TEST_F(VoipSignallingTest, ServerTextWithoutAPortIsTriedButNotKept) {
  navi.setNavi("127.0.0.1:1883", "127.0.0.1");
  auto call = makeCall();
  auto result = startCall(call, callerPort);
  // With the port taken as 0 nothing can be sent, so the start fails with -4 and neither host nor
  // port is stored.
  EXPECT_EQ(result.code, -4) << "port 0: nothing can be sent";
  EXPECT_EQ(call->State().serverHost, "");
  EXPECT_EQ(call->State().serverPort, 0);

  navi.setNavi("127.0.0.1:1883", calls.address());
  auto again = startCall(call, callerPort);
  ASSERT_TRUE(again.data) << again.code << " " << again.text;
  // Since nothing was kept, the second start has to navigate again, and it now reaches the call
  // server's real port.
  EXPECT_EQ(navi.requests().size(), 2u) << "navigated again";
  EXPECT_EQ(call->State().serverPort, calls.port());
  auto end = std::make_shared<Results>();
  call->End("app-key-1", again.text.substr(0, again.text.find('|')), "u2", end);
  EXPECT_EQ(end->first().code, 200);
}

// A session whose "end" never comes (here its session request failed after
// the call's 200) keeps its callee busy only until 120 s on the clock have
// passed without a datagram of it; then the callee can be called again.
TEST_F(VoipSignallingTest, ASessionLeftWithoutItsEndExpiresAfterTwoQuietMinutes) {
  auto call = makeCall();
  // The session step answers 503, so the start fails after the server has already opened a session
  // that no end will ever close.
  calls.setKnob(Step::Session, Knob{503});
  EXPECT_EQ(startCall(call, callerPort).code, 503);
  calls.clearKnobs();
  ASSERT_EQ(calls.sessions().size(), 1u);
  const std::string session = calls.sessions()[0].id;
  // Draining the background threads first means the clock advance below measures only the server's
  // quiet time.
  ASSERT_TRUE(lmvoip::WaitForVoipThreads());

  clock->advance(std::chrono::seconds(119));
  // At 119 s the session still counts, so calling the same callee is refused with 404.
  EXPECT_EQ(startCall(call, callerPort).code, 404) << "the callee is still in that session";
  ASSERT_TRUE(lmvoip::WaitForVoipThreads());

  clock->advance(std::chrono::seconds(1));
  // One more second makes 120 s. The test waits until the server has ended the session on its own
  // before calling again.
  ASSERT_TRUE(calls.awaitEnded(session));
  auto again = startCall(call, callerPort);
  ASSERT_TRUE(again.data) << again.code << " " << again.text;
  auto end = std::make_shared<Results>();
  call->End("app-key-1", again.text.substr(0, again.text.find('|')), "u2", end);
  EXPECT_EQ(end->first().code, 200);
}

// Each case fails the start in a different way. It checks the code and text reported, that the
// socket is closed, that exactly one result arrives and how many datagrams the failure cost.
TEST_F(VoipSignallingTest, CallAndSessionStatuses) {
  struct Case {
    const char* name;
    std::string callee;
    std::optional<Step> step;
    uint32_t status;
    int code;
    const char* text;
    size_t datagrams;
  } cases[] = {
      {"callee offline", "u3", std::nullopt, 0, 401, "fail", 1},
      {"callee in a call", "u2", Step::Call, 404, 404, "fail", 1},
      {"server busy", "u2", Step::Call, 503, 503, "fail", 1},
      {"session busy", "u2", Step::Session, 503, 503, "status code wrong", 2},
  };
  auto call = makeCall();
  // Counts the datagrams of earlier cases so that each case checks only its own.
  size_t before = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    calls.clearKnobs();
    if (c.step) calls.setKnob(*c.step, Knob{c.status});
    auto r = std::make_shared<Results>();
    call->Start("app-key-1", "t", "u1", c.callee, callerPort, r);
    auto result = r->first();
    EXPECT_FALSE(result.data);
    EXPECT_EQ(result.code, c.code);
    EXPECT_EQ(result.text, c.text);
    EXPECT_FALSE(call->State().socketOpen);
    EXPECT_TRUE(lmvoip::WaitForVoipThreads());
    // After the threads drain, a late second result would show up here.
    EXPECT_EQ(r->all().size(), 1u) << "one result";
    EXPECT_EQ(calls.datagrams().size() - before, c.datagrams);
    before = calls.datagrams().size();
  }
  // Status 404 by default: the callee is in a live session.
  for (const auto& s : calls.sessions()) calls.endSession(s.id);
  calls.clearKnobs();
  calls.setConnected("u4", true);
  auto first = std::make_shared<Results>();
  call->Start("app-key-1", "t", "u4", "u2", callerPort, first);
  // The caller u4 is made connected first, so this start opens a live session with u2 without any
  // knob.
  ASSERT_TRUE(first->first().data);
  auto second = makeCall();
  auto busy = std::make_shared<Results>();
  second->Start("app-key-1", "t", "u1", "u2", calleePort, busy);
  // With no knob set, the server itself answers 404 because u2 is already in that live session.
  EXPECT_EQ(busy->first().code, 404);
}

TEST_F(VoipSignallingTest, AcceptAndEndReportTheirStatus) {
  auto caller = makeCall();
  auto started = startCall(caller, callerPort);
  ASSERT_TRUE(started.data);
  auto callee = makeCall();
  auto a = acceptCall(callee, "s1");
  // Accept reports even a 200 as data false, carrying code 200 and the text "status code".
  EXPECT_FALSE(a.data) << "success is reported as an error with status 200";
  EXPECT_EQ(a.code, 200);
  EXPECT_EQ(a.text, "status code");
  auto log = calls.datagrams();
  ASSERT_EQ(log.size(), 3u);
  EXPECT_EQ(log[2].step, Step::Accept);
  EXPECT_EQ(log[2].fromPort, calleePort);
  // The accept datagram carries the app key, the answering user and the session id, sent from the
  // callee's port.
  EXPECT_EQ(log[2].bytes, kZero + Str("app-key-1") + Str("u1") + Str("s1"));
  // The server records the port the answer came from, which it later uses to forward media to the
  // callee.
  EXPECT_EQ(calls.session("s1")->calleePort, calleePort);
  EXPECT_TRUE(callee->State().socketOpen);

  auto stale = makeCall();
  auto refused = std::make_shared<Results>();
  // An answer to the unknown session s99 is refused by the server with 403.
  stale->Accept("app-key-1", "s99", "u1", "127.0.0.1", calls.relayPort(), calleePort + 1, calls.port(), refused);
  EXPECT_EQ(refused->first().code, 403);

  auto ended = std::make_shared<Results>();
  callee->End("app-key-1", "s1", "u1", ended);
  auto e = ended->first();
  EXPECT_EQ(e.code, 200);
  EXPECT_EQ(e.text, "status code");
  // A successful end closes the socket that the accept had kept open.
  EXPECT_FALSE(callee->State().socketOpen) << "the end closes the call's socket";
  EXPECT_TRUE(calls.session("s1")->ended);
}

TEST_F(VoipSignallingTest, EndCarriesTheRelayPortAndLeavesFromTheLocalPortPlusTen) {
  // An answer to a relay that never replies, then the end.
  const int relayPort = FreePortPair();
  MediaSocket silentRelay(relayPort);
  auto call = makeCall();
  auto accepted = std::make_shared<Results>();
  call->Accept("app-key-1", "s7", "u1", "127.0.0.1", relayPort, calleePort, calls.port(), accepted);
  // The accept goes to the relay port it was given, not to the call server.
  EXPECT_EQ(silentRelay.receive(), kZero + Str("app-key-1") + Str("u1") + Str("s7"));
  clock->advance(lmvoip::kVoipWait);
  auto a = accepted->first();
  // After the full wait with no reply the accept reports -5 and keeps no socket.
  EXPECT_EQ(a.code, -5);
  EXPECT_FALSE(call->State().socketOpen) << "a failed answer keeps no socket";
  auto ended = std::make_shared<Results>();
  call->End("app-key-1", "s7", "u1", ended);
  EXPECT_EQ(ended->first().code, 200);
  auto log = calls.datagrams();
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(log[0].step, Step::End);
  // The end leaves from the local port plus ten, because the end was sent without the accept's
  // socket.
  EXPECT_EQ(log[0].fromPort, calleePort + 10);
  // The end names the session and the relay port as decimal text. A relay port of 40000 would
  // travel as Str("40000"), a two-byte length of 5 followed by the five digits.
  EXPECT_EQ(log[0].bytes, kZero + Str("end") + Str("s7") + Str(std::to_string(relayPort)));
}

// There are three rounds: a silent call step, a silent session step, and a session step whose next
// reply is dropped once. Each round must time out at the wait.
TEST_F(VoipSignallingTest, SilenceEndsEachWaitAfterThirtySeconds) {
  Knob silent;
  silent.silent = true;
  Knob dropOne;
  dropOne.drop = 1;
  for (auto [step, knob] : {std::pair{Step::Call, silent}, std::pair{Step::Session, silent},
                            std::pair{Step::Session, dropOne}}) {
    calls.clearKnobs();
    calls.setKnob(step, knob);
    const size_t seen = calls.datagrams().size();
    auto call = makeCall();
    auto r = std::make_shared<Results>();
    call->Start("app-key-1", "t", "u1", "u2", callerPort, r);
    // Waits until the request the knob affects has reached the server, so the wait is already
    // running when the clock moves. A silent call step costs one datagram; the session rounds cost
    // the call and the session datagrams.
    ASSERT_TRUE(calls.awaitDatagrams(seen + (step == Step::Call ? 1 : 2)));
    // One second short of the wait, no result may have arrived yet.
    clock->advance(lmvoip::kVoipWait - std::chrono::seconds(1));
    EXPECT_TRUE(r->all().empty()) << "nothing before 30 s";
    clock->advance(std::chrono::seconds(1));
    auto result = r->first();
    EXPECT_EQ(result.code, -5);
    EXPECT_FALSE(call->State().socketOpen);
    EXPECT_TRUE(lmvoip::WaitForVoipThreads());
    EXPECT_EQ(r->all().size(), 1u);
    // The session of the silent session step is ended here for the next round.
    for (const auto& s : calls.sessions()) calls.endSession(s.id);
  }
  // The dropped reply was used up by the third round. Knobs stay set after the loop, so a fresh
  // start now gets every reply and succeeds.
  EXPECT_TRUE(startCall(makeCall(), callerPort).data) << "a drop takes only the next request";
}

// Each malformed call reply must fail with -6 "bad reply" before the session request is sent,
// leaving the socket closed.
TEST_F(VoipSignallingTest, UnreadableCallRepliesFailWithALocalCode) {
  const Malformed kinds[] = {Malformed::ShortReply, Malformed::LengthOverrun, Malformed::NoStrings,
                             Malformed::BadRelayAddress, Malformed::BadRelayPort};
  auto call = makeCall();
  for (Malformed kind : kinds) {
    SCOPED_TRACE(static_cast<int>(kind));
    Knob knob;
    knob.malformed = kind;
    calls.setKnob(Step::Call, knob);
    const size_t before = calls.datagrams().size();
    auto r = std::make_shared<Results>();
    call->Start("app-key-1", "t", "u1", "u2", callerPort, r);
    auto result = r->first();
    EXPECT_EQ(result.code, -6);
    EXPECT_EQ(result.text, "bad reply");
    EXPECT_TRUE(lmvoip::WaitForVoipThreads());
    EXPECT_EQ(r->all().size(), 1u);
    EXPECT_EQ(calls.datagrams().size(), before + 1) << "no session request";
    EXPECT_FALSE(call->State().socketOpen);
    // The server may have opened a session before its broken reply, so it is ended to free u2 for
    // the next kind.
    for (const auto& s : calls.sessions()) calls.endSession(s.id);
  }
}

TEST_F(VoipSignallingTest, OnlyTheAddressedPeersReplyCounts) {
  // A 503 from another port first, then the real reply: the call goes on.
  Knob first;
  // With First, the server first answers from another port with 503 and then sends the real reply
  // from its own port. The wrong-port reply has to be ignored at the call, session and accept
  // steps alike.
  first.otherPort = OtherPort::First;
  calls.setKnob(Step::Call, first);
  calls.setKnob(Step::Session, first);
  auto call = makeCall();
  EXPECT_TRUE(startCall(call, callerPort).data);
  auto callee = makeCall();
  calls.setKnob(Step::Accept, first);
  auto accepted = std::make_shared<Results>();
  callee->Accept("app-key-1", "s1", "u1", "127.0.0.1", calls.relayPort(), calleePort, calls.port(), accepted);
  EXPECT_EQ(accepted->first().code, 200);

  // Only a reply from another port: as good as silence.
  Knob only;
  only.otherPort = OtherPort::Only;
  // With Only, the single reply comes from another port, so the end waits as if nothing had been
  // received.
  calls.setKnob(Step::End, only);
  auto ended = std::make_shared<Results>();
  call->End("app-key-1", "s1", "u2", ended);
  // The clock moves only after the end has been sent, so the wait it advances is the end's own.
  ASSERT_TRUE(awaitStep(Step::End));
  clock->advance(lmvoip::kVoipWait);
  EXPECT_EQ(ended->first().code, -5);
  EXPECT_FALSE(call->State().socketOpen) << "a failed end closes the call's socket too";
}

TEST_F(VoipSignallingTest, DelayedReplyArrivesWithinTheWait) {
  Knob slow;
  // A 20 s delay stays inside the 30 s wait, so the reply still counts.
  slow.delay = std::chrono::seconds(20);
  calls.setKnob(Step::Call, slow);
  auto call = makeCall();
  auto r = std::make_shared<Results>();
  call->Start("app-key-1", "t", "u1", "u2", callerPort, r);
  ASSERT_TRUE(awaitStep(Step::Call));
  clock->advance(std::chrono::seconds(20));
  EXPECT_TRUE(r->first().data);
}

TEST_F(VoipSignallingTest, AThreadThatCannotStartStillGivesOneResult) {
  lmvoip::VoipCall::Options o;
  o.navigationUrl = [this] { return navi.url(); };
  // A thread starter that refuses to start anything makes both operations report -8 at once, on
  // the calling thread, without navigating.
  o.startThread = [](std::function<void()>) { return false; };
  auto call = lmvoip::VoipCall::Make(o);
  auto r = std::make_shared<Results>();
  call->Start("app-key-1", "t", "u1", "u2", callerPort, r);
  auto e = std::make_shared<Results>();
  call->End("app-key-1", "s1", "u2", e);
  for (auto* results : {r.get(), e.get()}) {
    auto all = results->all();
    ASSERT_EQ(all.size(), 1u) << "reported at once, on the caller's thread";
    EXPECT_EQ(all[0].code, -8);
  }
  EXPECT_TRUE(navi.requests().empty());
}

// Requests with invalid inputs are refused with -7 and send nothing at all, neither navigation nor
// datagram.
TEST_F(VoipSignallingTest, RequestsThatCannotBeMadeAreRefusedBeforeSending) {
  auto call = makeCall();
  struct Case {
    const char* name;
    std::function<void(std::shared_ptr<Results>)> run;
    // Start refuses on the calling thread, so its result must already be there; accepts are read
    // through first(), which may wait.
    bool start;  // a call: refused before its navigation, on the calling thread
  };
  const Case cases[] = {
      {"no caller (not connected yet)", [&](auto r) { call->Start("app-key-1", "t", "", "u2", callerPort, r); }, true},
      {"no app key", [&](auto r) { call->Start("", "t", "u1", "u2", callerPort, r); }, true},
      {"no callee", [&](auto r) { call->Start("app-key-1", "t", "u1", "", callerPort, r); }, true},
      {"id over 65535 bytes",
       [&](auto r) { call->Start("app-key-1", "t", "u1", std::string(70000, 'u'), callerPort, r); }, true},
      {"over one datagram",
       [&](auto r) { call->Start("app-key-1", "t", "u1", std::string(1100, 'u'), callerPort, r); }, true},
      {"relay not IPv4", [&](auto r) { call->Accept("k", "s1", "u1", "relay.example", 4000, calleePort, 5000, r); },
       false},
      {"relay port 70000", [&](auto r) { call->Accept("k", "s1", "u1", "127.0.0.1", 70000, calleePort, 5000, r); },
       false},
      {"no session", [&](auto r) { call->Accept("k", "", "u1", "127.0.0.1", 4000, calleePort, 5000, r); }, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto r = std::make_shared<Results>();
    c.run(r);
    if (c.start) {
      auto now = r->all();
      ASSERT_EQ(now.size(), 1u) << "reported before Start returned";
      EXPECT_EQ(now[0].code, -7);
      continue;
    }
    // Accept cases may report from another thread, so first() is used to read the result.
    EXPECT_EQ(r->first().code, -7);
  }
  EXPECT_TRUE(lmvoip::WaitForVoipThreads());
  EXPECT_TRUE(navi.requests().empty()) << "no navigation for a call that cannot be asked for";
  EXPECT_TRUE(calls.datagrams().empty());
}

TEST_F(VoipSignallingTest, EndDuringTheCallRequestClosesItsSocket) {
  Knob silent;
  silent.silent = true;
  calls.setKnob(Step::Call, silent);
  auto call = makeCall();
  auto started = std::make_shared<Results>();
  call->Start("app-key-1", "t", "u1", "u2", callerPort, started);
  ASSERT_TRUE(awaitStep(Step::Call));
  auto ended = std::make_shared<Results>();
  call->End("app-key-1", "s1", "u2", ended);
  // With no relay known yet, the end has nothing to send and reports -7, but it still closes the
  // call's socket.
  EXPECT_EQ(ended->first().code, -7) << "no relay known yet: nothing to send";
  auto s = started->first();
  EXPECT_EQ(s.code, -5);
  // Closing the socket cuts short the start's pending wait, which reports -5 with the text "socket
  // closed".
  EXPECT_EQ(s.text, "socket closed");
  EXPECT_FALSE(call->State().socketOpen);
}

// Overlapping operations on one call state: each reports once; nothing
// races (run under the thread sanitizer).
TEST_F(VoipSignallingTest, OverlappingOperationsEachReportOnce) {
  auto call = makeCall();
  std::vector<std::shared_ptr<Results>> results;
  for (int i = 0; i < 4; ++i) {
    auto start = std::make_shared<Results>();
    auto accept = std::make_shared<Results>();
    auto end = std::make_shared<Results>();
    call->Start("app-key-1", "t", "u1", "u2", callerPort, start);
    call->Accept("app-key-1", "s1", "u1", "127.0.0.1", calls.relayPort(), calleePort, calls.port(), accept);
    call->End("app-key-1", "s1", "u2", end);
    results.insert(results.end(), {start, accept, end});
  }
  // Up to 40 times, waits 100 ms for the threads and, while they are still busy, advances the
  // clock by a full wait so that any waits still pending time out.
  for (int i = 0; i < 40 && !lmvoip::WaitForVoipThreads(std::chrono::milliseconds(100)); ++i)
    clock->advance(lmvoip::kVoipWait);
  ASSERT_TRUE(lmvoip::WaitForVoipThreads());
  for (const auto& r : results) EXPECT_EQ(r->all().size(), 1u);
}

// Runs a full call between two call states in this process, with media passing through the relay
// in both directions.
TEST_F(VoipSignallingTest, TwoPartiesInOneProcessTalkThroughTheRelay) {
  auto caller = makeCall();
  auto started = startCall(caller, callerPort);
  ASSERT_TRUE(started.data);
  auto callee = makeCall();
  ASSERT_EQ(acceptCall(callee, "s1").code, 200);

  // The media engines bind the same ports after the signalling sockets.
  MediaSocket callerMedia(callerPort);
  MediaSocket calleeMedia(calleePort);
  // Media sent to the relay arrives at the other party's port, which the server learned from its
  // signalling. Two datagrams are forwarded, one in each direction.
  callerMedia.sendTo(calls.relayPort(), "voice from u1");
  EXPECT_EQ(calleeMedia.receive(), "voice from u1");
  calleeMedia.sendTo(calls.relayPort(), "voice from u2");
  EXPECT_EQ(callerMedia.receive(), "voice from u2");
  EXPECT_EQ(calls.forwarded(), 2u);

  // Each side ends the session and names the other party as its peer.
  for (auto& [call, peer] : {std::pair{caller, "u2"}, std::pair{callee, "u1"}}) {
    auto ended = std::make_shared<Results>();
    call->End("app-key-1", "s1", peer, ended);
    EXPECT_EQ(ended->first().code, 200);
  }
}

TEST_F(VoipSignallingTest, AScriptedPartySendsTheMediaBack) {
  // The session is opened by a scripted party on the server, so only the callee's answer is made
  // here.
  const std::string id = calls.openScriptedSession("u2", "u1");
  auto callee = makeCall();
  auto accepted = std::make_shared<Results>();
  callee->Accept("app-key-1", id, "u2", "127.0.0.1", calls.relayPort(), calleePort, calls.port(), accepted);
  ASSERT_EQ(accepted->first().code, 200);
  MediaSocket media(calleePort);
  media.sendTo(calls.relayPort(), "hello");
  EXPECT_EQ(media.receive(), "hello");
  // Two datagrams are forwarded: the callee's media going to the scripted party, and the same
  // media coming back.
  EXPECT_EQ(calls.forwarded(), 2u);
}

TEST_F(VoipSignallingTest, AScriptedCallerGivesUpAfterSixtyOneSeconds) {
  const std::string id = calls.openScriptedSession("u2", "u1");
  // At 60 s the scripted caller is still ringing, so the answer succeeds.
  clock->advance(std::chrono::seconds(60));
  auto callee = makeCall();
  EXPECT_EQ(acceptCall(callee, id).code, 200) << "still ringing at 60 s";
  const std::string unanswered = calls.openScriptedSession("u3", "u1");
  // The unanswered session has had 61 s and is ended. By then the answered one is 121 s old, but
  // it stays open because it was answered.
  clock->advance(std::chrono::seconds(61));
  EXPECT_TRUE(calls.awaitEnded(unanswered));
  EXPECT_FALSE(calls.session(id)->ended) << "an answered one goes on";
  auto late = makeCall();
  auto r = std::make_shared<Results>();
  // An answer that comes after the scripted caller has given up is refused with 403.
  late->Accept("app-key-1", unanswered, "u3", "127.0.0.1", calls.relayPort(), voiptest::FreePortPair(), calls.port(), r);
  EXPECT_EQ(r->first().code, 403);
}
