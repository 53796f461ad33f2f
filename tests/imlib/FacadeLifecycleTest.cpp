// Network changes, a service that goes away and comes back, and the
// application's background and foreground, on virtual time, against the
// local messaging service.
#include <unistd.h>

#include <atomic>
#include <optional>

#include "imlib/client/LMBridgeKeeper.h"
#include "imlib/model/LMTextMessage.h"
#include "platform/system/NetworkReachability.h"
#include "platform/ui/Application.h"
#include "protocol-stack/Sockets/KmtpCodec.h"
#include "testpeers/listener/LoopbackListener.h"
#include "testpeers/messaging/KmtpTestServer.h"
#include "testpeers/messaging/answerer/Answerer.h"
#include "tests/imlib/FacadeFixture.h"
#include "tests/imlib/FacadePeer.h"

using namespace facadetest;
using namespace imlib;
using platform::NetworkConditions;

namespace {
constexpr uint32_t kWiFi = platform::kReachabilityReachable | platform::kReachabilityIsDirect;
}

class FacadeLifecycleTest : public FacadeFixture {
 protected:
  void SetUp() override {
    FacadeFixture::SetUp();
    NetworkConditions::reset();
    lmsdk::SetLogSink([this](const std::string& line) {
      const auto at = line.find("EnvironmentChangeNotify() code[");
      if (at != std::string::npos) {
        environment.add({"event", std::stoi(line.substr(at + 31)), ""});
      }
      if (line.find("CC-Biz:Call connectTo()") != std::string::npos) connects.add({"connect", 0, ""});
    });
    lmsdk::SetVerboseLogging(true);
  }
  void TearDown() override {
    FacadeFixture::TearDown();
    lmsdk::SetLogSink(nullptr);
  }

  // Moves virtual time in one-second steps, running the main loop's timers and
  // letting the network thread run its checks at each step.
  void advance(std::chrono::seconds total) {
    for (auto s = std::chrono::seconds(0); s < total; s += std::chrono::seconds(1)) {
      loop->advance(std::chrono::seconds(1));
      if (auto channel = lmnet::CurrentChannel()) {
        channel->WakeUp();
        channel->AwaitChecksAt(clock->now());
      }
    }
  }

  void networkIs(uint32_t flags) {
    NetworkConditions::setFlags(flags);
    loop->runUntilIdle();
  }

  // Moves time in steps of 100 ms until `n` events match; false after 600
  // steps. For the channel's own pauses, which wait on the clock.
  bool advanceUntil(const std::function<bool(const Event&)>& match, size_t n = 1) {
    for (int i = 0; i < 600; ++i) {
      if (log.await(match, n, std::chrono::milliseconds(20))) return true;
      loop->advance(std::chrono::milliseconds(100));
    }
    return false;
  }

  // The service stops (its port refuses until something listens there
  // again); `meanwhile` may take the port.
  // Waits until the channel has used up its own reconnections: the facade's
  // are what is left.
  void serviceGoneUntilTheChannelGivesUp(const std::function<void()>& meanwhile = {}) {
    const size_t gaveUp = log.count(Is("status", 1));
    service.reset();
    if (meanwhile) meanwhile();
    ASSERT_TRUE(advanceUntil(Is("status", 1), gaveUp + 1)) << "the channel never gave up";
    loop->runUntilIdle();
  }

  size_t connectCalls() const { return connects.count(Is("connect")); }

  // The next automatic attempt comes `pause` after the previous one ended,
  // not sooner, and ends in a failure that the reconnect delegate hears; its
  // channel does not go on by itself.
  void nextAttemptAfter(std::chrono::seconds pause, const std::string& what) {
    const size_t before = connectCalls();
    loop->advance(pause - std::chrono::seconds(1));
    EXPECT_EQ(connectCalls(), before) << what << ": too early";
    loop->advance(std::chrono::seconds(1));
    ASSERT_EQ(connectCalls(), before + 1) << what;
    ASSERT_TRUE(log.await(Is("reconnect"), ++attemptsHeard)) << what;
    loop->runUntilIdle();
    ASSERT_TRUE(lmnet::WaitForChannelThreads(std::chrono::seconds(2)))
        << what << ": its channel goes on";
  }

  // No connect at all in the next `span`.
  void noAttemptFor(std::chrono::seconds span, const std::string& what) {
    const size_t before = connectCalls();
    advance(span);
    loop->runUntilIdle();
    EXPECT_EQ(connectCalls(), before) << what;
  }

  // After a refusal: no attempt however long the app runs, nor after a send
  // (which fails at once, finding no connection); a change of network asks
  // once more, and is refused again.
  void onlyANetworkChangeAsksAgain(const std::string& after) {
    noAttemptFor(std::chrono::seconds(300), after);
    const size_t sends = log.count(Is("sent", 3001));
    client().sendMessage(ConversationType_PRIVATE, "u10002",
                         LMTextMessage::messageWithContent("在吗"), recorder, nullptr);
    ASSERT_TRUE(log.await(Is("sent", 3001), sends + 1));
    noAttemptFor(std::chrono::seconds(60), after + ", then a send");
    const size_t refused = log.count(Is("reconnect", 2004));
    networkIs(0);
    networkIs(kWiFi);
    nextAttemptAfter(std::chrono::seconds(1), after + ", then a change of network");
    if (HasFatalFailure()) return;
    EXPECT_EQ(log.count(Is("reconnect", 2004)), refused + 1) << after << ": refused again";
  }

  // The app's first start while the service is down, navigation included:
  // the facade set up with the recorder as its delegates. The token of
  // u10001 and the port the service may come back on.
  struct Gone {
    std::string token;
    uint16_t port;
  };
  Gone startWithoutTheService() {
    const Gone gone{tokenOf("u10001"), static_cast<uint16_t>(service->port())};
    service.reset();
    navi.setResetOnAccept(true);
    initFacade();
    client().setConnectionStatusDelegate(recorder);
    client().setReceiveMessageDelegate(recorder, {});
    client().setReconnectionStatusDelegate(recorder);
    return gone;
  }

  // A service started from now on knows none of the users: it refuses every
  // token with CONNACK 4.
  void shapeService(lmpeer::MessagingService::Options& options) override {
    if (refuseEveryone) options.sample = false;
  }
  bool refuseEveryone = false;
  size_t attemptsHeard = 0;  // automatic attempts the reconnect delegate heard end

  std::vector<int> events() const {
    std::vector<int> out;
    for (const auto& e : environment.events()) out.push_back(e.code);
    return out;
  }

  EventLog environment;
  EventLog connects;  // every connect of the facade's, its own or a caller's
};

TEST_F(FacadeLifecycleTest, NetworkBackWhileConnectedReconnectsOnceASecondLater) {
  connectAs("u10001");
  client().setReconnectionStatusDelegate(recorder);
  advance(std::chrono::seconds(3));  // past the channel's reuse window
  const int accepted = service->server().Accepted();

  networkIs(0);
  EXPECT_EQ(log.count(Is("status", 1)), 1u) << "network unavailable";
  networkIs(0);  // the same status again: nothing
  EXPECT_EQ(log.count(Is("status")), 1u);

  networkIs(kWiFi);
  EXPECT_EQ(log.count(Is("status", 5)), 1u) << "Wi-Fi";
  EXPECT_EQ(events(), (std::vector<int>{101, 101}));
  EXPECT_EQ(service->server().Accepted(), accepted) << "not before a second has passed";
  loop->advance(std::chrono::seconds(1));
  ASSERT_TRUE(log.await(Is("reconnect", 0)));
  EXPECT_EQ(service->server().Accepted(), accepted + 1);
  advance(std::chrono::seconds(5));
  EXPECT_EQ(log.count(Is("reconnect")), 1u) << "one reconnect";
}

TEST_F(FacadeLifecycleTest, NoReconnectAfterBeingPutOff) {
  connectAs("u10001");
  client().setReconnectionStatusDelegate(recorder);
  service->server().SendDisconnect(1);  // the server puts the user off
  ASSERT_TRUE(log.await(Is("status", 6)));
  EXPECT_EQ(client().lastConnectionStatus(), 1001);
  advance(std::chrono::seconds(3));
  const int accepted = service->server().Accepted();
  networkIs(0);
  networkIs(kWiFi);
  advance(std::chrono::seconds(3));
  EXPECT_EQ(log.count(Is("reconnect")), 0u);
  EXPECT_EQ(service->server().Accepted(), accepted);
}

// The user logs in on another device (another client id): the service puts
// the facade's connection off (status 6), and nothing connects again by
// itself, neither as time passes nor after a send (which fails) nor after a
// change of network: each attempt would put the other device off in turn.
// The user's own reconnect gets in, and the other device is the one put off.
TEST_F(FacadeLifecycleTest, ALoginOnAnotherDevicePutsTheUserOffUntilHeConnectsAgain) {
  connectAs("u10001");
  client().setReconnectionStatusDelegate(recorder);
  advance(std::chrono::seconds(3));  // past the channel's reuse window
  FacadePeer otherDevice;
  ASSERT_TRUE(otherDevice.connect(documents, tokenOf("u10001")));
  ASSERT_TRUE(log.await(Is("status", 6)));
  const int otherConnection = service->ConnectionOf("u10001");
  loop->runUntilIdle();
  noAttemptFor(std::chrono::seconds(300), "put off");
  client().sendMessage(ConversationType_PRIVATE, "u10002", LMTextMessage::messageWithContent("还在吗"), recorder,
                       nullptr);
  ASSERT_TRUE(log.await(Is("sent", 3001)));
  noAttemptFor(std::chrono::seconds(60), "put off, then a send");
  networkIs(0);
  networkIs(kWiFi);
  noAttemptFor(std::chrono::seconds(60), "put off, then a change of network");
  EXPECT_EQ(service->ConnectionOf("u10001"), otherConnection);

  LMIMClient::reconnect(recorder);
  ASSERT_TRUE(log.await(Is("connect-ok"), 2));
  EXPECT_GT(service->ConnectionOf("u10001"), otherConnection) << "the user's own reconnect gets in";
  EXPECT_TRUE(service->server().WaitForClosed(otherConnection)) << "and puts the other device off";
}

// The service goes away for longer than the channel's own four reconnections
// and is started again on its port. The facade's reconnection then makes a new
// channel, whose first connection answers the facade alone: the status
// delegate hears it as connected (0), and texts go both ways again.
TEST_F(FacadeLifecycleTest, ServiceBackAfterTheChannelGaveUpIsHeardAsConnected) {
  connectAs("u10001");
  advance(std::chrono::seconds(3));
  const uint16_t port = static_cast<uint16_t>(service->port());
  serviceGoneUntilTheChannelGivesUp();
  EXPECT_EQ(log.count(Is("status", 0)), 0u);

  startService(port);
  ASSERT_TRUE(advanceUntil(Is("status", 0))) << "the reconnection was not told as connected";

  lmtest::TempDir redstoneDir;
  testpeers::Answerer redstone(navi.url(), tokenOf("u10002"), redstoneDir.str());
  ASSERT_TRUE(redstone.start());
  client().sendMessage(ConversationType_PRIVATE, "u10002", LMTextMessage::messageWithContent("回来了"), recorder,
                       nullptr);
  ASSERT_TRUE(log.await(Is("sent", 0)));
  ASSERT_TRUE(awaitAdvancing(Is("received"), 1));
  auto answer = exactContent<LMTextMessage>(recorder->received().back()->content);
  ASSERT_TRUE(answer);
  EXPECT_EQ(answer->content, "收到：回来了");
}

// While the service stays away, the facade tries again by itself after
// pauses of 1, 2, 4 ... up to 60 s, one connection per attempt (the channel of
// a failed attempt does not go on by itself). A change to a reachable network
// starts the pauses again from 1 s, and so does an accepted connection; a send
// brings the waiting attempt forward.
TEST_F(FacadeLifecycleTest, ALostServiceIsTriedAgainAfterGrowingPauses) {
  connectAs("u10001");
  client().setReconnectionStatusDelegate(recorder);
  advance(std::chrono::seconds(3));
  const uint16_t port = static_cast<uint16_t>(service->port());
  std::atomic<int> tries{0};
  // Where the service was, connections are taken and closed at once.
  std::unique_ptr<testpeers::LoopbackListener> gone;
  serviceGoneUntilTheChannelGivesUp([&] {
    gone = std::make_unique<testpeers::LoopbackListener>(16, port);
    gone->Start([&](int fd) {
      ++tries;
      ::close(fd);
    });
  });
  EXPECT_EQ(tries.load(), 4) << "the channel's own reconnections";

  for (int pause : {1, 2, 4, 8, 16, 32, 60, 60}) {
    nextAttemptAfter(std::chrono::seconds(pause), "lost service");
    if (HasFatalFailure()) return;
  }
  EXPECT_EQ(tries.load(), 4 + 8) << "one connection per attempt";
  EXPECT_EQ(log.count(Is("reconnect", 0)), 0u);

  networkIs(0);
  networkIs(kWiFi);
  for (int pause : {1, 2}) {
    nextAttemptAfter(std::chrono::seconds(pause), "network back");
    if (HasFatalFailure()) return;
  }

  // A send while an attempt waits 4 s: the user waits on it, so an attempt
  // comes 1 s later; the one that waited still comes at its time, 3 s after
  // that, and the pauses after it are as they would have been.
  auto send = [&] {
    const size_t failed = log.count(Is("sent", 3001));
    client().sendMessage(ConversationType_PRIVATE, "u10002", LMTextMessage::messageWithContent("在吗"), recorder,
                         nullptr);
    ASSERT_TRUE(log.await(Is("sent", 3001), failed + 1));
  };
  send();
  for (int pause : {1, 3, 8}) {
    nextAttemptAfter(std::chrono::seconds(pause), "a send");
    if (HasFatalFailure()) return;
  }
  // A send half a second before the waiting attempt is due: it comes at its
  // time, not a second after the send.
  loop->advance(std::chrono::milliseconds(15500));
  send();
  if (HasFatalFailure()) return;
  const size_t beforeDue = connectCalls();
  loop->advance(std::chrono::milliseconds(500));
  EXPECT_EQ(connectCalls(), beforeDue + 1) << "the send put the attempt off";
  ASSERT_TRUE(log.await(Is("reconnect"), ++attemptsHeard));
  loop->runUntilIdle();

  // Back on its port: the next attempt is accepted.
  gone.reset();
  startService(port);
  loop->advance(std::chrono::seconds(32));
  ASSERT_TRUE(log.await(Is("reconnect", 0)));
  ASSERT_TRUE(log.await(Is("status", 0)));
  advance(std::chrono::seconds(3));

  // Lost again later: the pauses start from 1 s.
  serviceGoneUntilTheChannelGivesUp();
  const size_t before = connectCalls();
  loop->advance(std::chrono::seconds(1));
  EXPECT_EQ(connectCalls(), before + 1);
}

// The service is back but no longer takes the user's token: the refused
// attempt is the last one, however long the app runs and whatever the user
// sends. A change of network tries once more; the user's own connect, once
// the token is taken again, gets in, and a later loss is tried again.
TEST_F(FacadeLifecycleTest, ARefusedReconnectionIsNotTriedAgainByItself) {
  connectAs("u10001");
  client().setReconnectionStatusDelegate(recorder);
  advance(std::chrono::seconds(3));
  const uint16_t port = static_cast<uint16_t>(service->port());
  const std::string token = tokenOf("u10001");
  serviceGoneUntilTheChannelGivesUp();
  refuseEveryone = true;
  startService(port);

  nextAttemptAfter(std::chrono::seconds(1), "the service back");
  if (HasFatalFailure()) return;
  EXPECT_EQ(log.count(Is("reconnect", 2004)), 1u) << "refused";
  onlyANetworkChangeAsksAgain("after the refusal");
  if (HasFatalFailure()) return;
  noAttemptFor(std::chrono::seconds(120), "after the second refusal");

  refuseEveryone = false;
  service.reset();
  startService(port);
  const size_t connected = log.count(Is("connect-ok"));
  LMIMClient::connect(token, recorder);
  ASSERT_TRUE(log.await(Is("connect-ok"), connected + 1));
  advance(std::chrono::seconds(3));
  serviceGoneUntilTheChannelGivesUp();
  nextAttemptAfter(std::chrono::seconds(1), "lost after the user's connect");
}

// The user's own connect is refused (the service no longer takes the token):
// nothing tries again by itself, but each change of network does, once,
// whether the network went away and came back or one gave way to another.
TEST_F(FacadeLifecycleTest, ARefusedConnectIsTriedAgainAtEachChangeOfNetwork) {
  const std::string token = tokenOf("u10001");
  const uint16_t port = static_cast<uint16_t>(service->port());
  service.reset();
  refuseEveryone = true;
  startService(port);
  networkIs(kWiFi);
  initFacade();
  client().setConnectionStatusDelegate(recorder);
  client().setReconnectionStatusDelegate(recorder);
  LMIMClient::connect(token, recorder);
  ASSERT_TRUE(log.await(Is("connect-error", 2004)));
  loop->runUntilIdle();
  noAttemptFor(std::chrono::seconds(120), "after the refusal");

  constexpr uint32_t kCellular = platform::kReachabilityReachable | platform::kReachabilityIsWWAN |
                                 platform::kReachabilityTransientConnection;
  const struct {
    const char* change;
    std::vector<uint32_t> networks;
  } changes[] = {
      {"the network went and came back", {0, kWiFi}},
      {"Wi-Fi gave way to a cellular network", {kCellular}},
      {"the network went for a while", {0}},
  };
  for (const auto& c : changes) {
    for (uint32_t flags : c.networks) networkIs(flags);
    if (c.networks.back() == 0) {
      noAttemptFor(std::chrono::seconds(120), c.change);
      networkIs(kWiFi);
    }
    nextAttemptAfter(std::chrono::seconds(1), c.change);
    if (HasFatalFailure()) return;
    EXPECT_EQ(log.count(Is("reconnect", 2004)), attemptsHeard) << c.change << ": refused again";
    noAttemptFor(std::chrono::seconds(120), std::string(c.change) + ", after its refusal");
  }
}

// The channel's own reconnections are refused (the server no longer takes
// the token and, as servers do, closes each refused connection) until the
// channel gives up: those refusals end the attempts as one of the facade's
// own would, so neither the channel giving up nor a send brings another; a
// change of network does.
TEST_F(FacadeLifecycleTest, ARefusalOfTheChannelsOwnReconnectionEndsTheAttempts) {
  initFacade();
  client().setConnectionStatusDelegate(recorder);
  client().setReconnectionStatusDelegate(recorder);
  lmpeer::KmtpTestServer scripted(clock);
  scripted.SetConnAck(0, "u42");
  navi.setNavi("127.0.0.1:" + std::to_string(scripted.port()));
  LMIMClient::connect("sample-token-42", recorder);
  ASSERT_TRUE(log.await(Is("connect-ok")));
  advance(std::chrono::seconds(3));
  const size_t connects = connectCalls();

  scripted.SetConnAck(4, std::nullopt);
  scripted.CloseConnection();
  auto refusedOrGaveUp = [](const Event& e) {
    return e.kind == "status" && (e.code == ConnectionStatus_VALIDATE_INVALID ||
                                  e.code == ConnectionStatus_NETWORK_UNAVAILABLE);
  };
  for (size_t heard = 1; log.count(Is("status", ConnectionStatus_NETWORK_UNAVAILABLE)) == 0; ++heard) {
    ASSERT_TRUE(advanceUntil(refusedOrGaveUp, heard)) << "the channel neither was refused nor gave up";
    ASSERT_LE(heard, 8u) << "the channel never gave up";
    scripted.CloseConnection();
  }
  loop->runUntilIdle();
  EXPECT_GE(log.count(Is("status", ConnectionStatus_VALIDATE_INVALID)), 1u);
  EXPECT_EQ(connectCalls(), connects) << "the refused reconnections were the channel's own";
  onlyANetworkChangeAsksAgain("after the channel gave up");
}

// The channel's own reconnection is refused once and accepted the next
// time: the acceptance lifts the refusal, so when that connection is lost
// for good (the channel gives up) the facade tries again by itself.
TEST_F(FacadeLifecycleTest, AReconnectionAcceptedAfterARefusalLetsTheFacadeTryAgain) {
  initFacade();
  client().setConnectionStatusDelegate(recorder);
  client().setReconnectionStatusDelegate(recorder);
  auto scripted = std::make_unique<lmpeer::KmtpTestServer>(clock);
  scripted->SetConnAck(0, "u42");
  navi.setNavi("127.0.0.1:" + std::to_string(scripted->port()));
  LMIMClient::connect("sample-token-42", recorder);
  ASSERT_TRUE(log.await(Is("connect-ok")));
  advance(std::chrono::seconds(3));
  const size_t connects = connectCalls();

  scripted->SetConnAck(4, std::nullopt);
  scripted->CloseConnection();
  ASSERT_TRUE(advanceUntil(Is("status", ConnectionStatus_VALIDATE_INVALID))) << "never refused";
  scripted->SetConnAck(0, "u42");
  scripted->CloseConnection();
  ASSERT_TRUE(advanceUntil(Is("status", ConnectionStatus_Connected))) << "never accepted again";
  EXPECT_EQ(connectCalls(), connects) << "both were the channel's own";

  scripted.reset();  // nothing listens there any more
  ASSERT_TRUE(advanceUntil(Is("status", ConnectionStatus_NETWORK_UNAVAILABLE))) << "the channel never gave up";
  loop->runUntilIdle();
  nextAttemptAfter(std::chrono::seconds(1), "lost after the accepted reconnection");
}

// The app starts while the messaging service is down, navigation included:
// the connect fails, and the facade tries again after pauses of 1, 2, 4 ...
// s, one connection each (a send brings the waiting attempt forward), until
// the service is back. Then it connects, the status delegate hears it as
// connected, and texts go both ways.
TEST_F(FacadeLifecycleTest, AConnectThatFoundNoServiceIsTriedAgainUntilItIsBack) {
  const Gone gone = startWithoutTheService();
  LMIMClient::connect(gone.token, recorder);
  ASSERT_TRUE(log.await(Is("connect-error")));
  loop->runUntilIdle();

  for (int pause : {1, 2, 4}) {
    nextAttemptAfter(std::chrono::seconds(pause), "no service");
    if (HasFatalFailure()) return;
  }
  // The attempt waiting 8 s comes 1 s after a send, which fails: before
  // the first connection no store of the user's was opened to take it.
  client().sendMessage(ConversationType_PRIVATE, "u10002",
                       LMTextMessage::messageWithContent("在吗"), recorder, nullptr);
  ASSERT_TRUE(log.await(Is("sent", lmsdk::kStatusStoreNotOpened)));
  nextAttemptAfter(std::chrono::seconds(1), "a send");
  if (HasFatalFailure()) return;
  EXPECT_EQ(log.count(Is("reconnect", 0)), 0u);

  navi.setResetOnAccept(false);
  startService(gone.port);
  ASSERT_TRUE(advanceUntil(Is("reconnect", 0))) << "never connected once the service was back";
  ASSERT_TRUE(log.await(Is("status", 0)));

  lmtest::TempDir redstoneDir;
  testpeers::Answerer redstone(navi.url(), tokenOf("u10002"), redstoneDir.str());
  ASSERT_TRUE(redstone.start());
  client().sendMessage(ConversationType_PRIVATE, "u10002",
                       LMTextMessage::messageWithContent("终于连上了"), recorder, nullptr);
  ASSERT_TRUE(log.await(Is("sent", 0)));
  ASSERT_TRUE(awaitAdvancing(Is("received"), 1));
  auto answer = exactContent<LMTextMessage>(recorder->received().back()->content);
  ASSERT_TRUE(answer);
  EXPECT_EQ(answer->content, "收到：终于连上了");
}

// A new phone whose first start finds the service down, the user's store
// opened for the user the caller signed in: a text sent before the first
// connection is stored failed (not refused for want of a store) and read
// back; once the service is back the same store goes on, and the text sent
// again is accepted.
TEST_F(FacadeLifecycleTest, ATextSentBeforeTheFirstConnectionIsKeptFailedInTheUsersStore) {
  const Gone gone = startWithoutTheService();
  ASSERT_TRUE(client().openStoreBeforeConnecting("u10001"));
  LMIMClient::connect(gone.token, recorder);
  ASSERT_TRUE(log.await(Is("connect-error")));
  loop->runUntilIdle();

  const auto text = LMTextMessage::messageWithContent("周末一起建城堡吗");
  auto sent = client().sendMessage(ConversationType_PRIVATE, "u10002", text, recorder, nullptr);
  ASSERT_TRUE(log.await(Is("sent", 3001))) << "it found no connection, not no store";
  ASSERT_GE(sent->messageId, 1);
  auto stored = [&] {
    auto page = client().getLatestMessages(ConversationType_PRIVATE, "u10002", 10);
    return page ? *page : std::vector<std::shared_ptr<LMMessage>>{};
  };
  ASSERT_EQ(stored().size(), 1u);
  EXPECT_EQ(stored()[0]->messageId, sent->messageId);
  EXPECT_EQ(stored()[0]->sentStatus, SentStatus_FAILED);
  EXPECT_EQ(client().getCurrentUserInfo().userId(), "") << "no connection named him yet";

  navi.setResetOnAccept(false);
  startService(gone.port);
  ASSERT_TRUE(advanceUntil(Is("reconnect", 0))) << "never connected once the service was back";
  ASSERT_TRUE(log.await(Is("status", 0)));  // told once the user was named
  EXPECT_EQ(client().getCurrentUserInfo().userId(), "u10001");
  ASSERT_EQ(stored().size(), 1u);
  EXPECT_EQ(stored()[0]->messageId, sent->messageId);

  // Sent again as the chat screen does: the failed one goes, a new one leaves.
  ASSERT_TRUE(client().deleteMessages({sent->messageId}));
  auto again = client().sendMessage(ConversationType_PRIVATE, "u10002", text, recorder, nullptr);
  ASSERT_TRUE(log.await(Is("sent", 0)));
  ASSERT_EQ(stored().size(), 1u);
  EXPECT_EQ(stored()[0]->messageId, again->messageId);
  EXPECT_EQ(stored()[0]->sentStatus, SentStatus_SENT);
}

TEST_F(FacadeLifecycleTest, ShortBackgroundGivesOnlyBackgroundAndForeground) {
  connectAs("u10001");
  auto& center = platform::NotificationCenter::defaultCenter();
  center.post(platform::kApplicationDidEnterBackgroundNotification);
  EXPECT_TRUE(platform::UserDefaults::standard()->date(kSuspendDelayDateKey));
  advance(std::chrono::seconds(60));
  center.post(platform::kApplicationWillEnterForegroundNotification);
  advance(std::chrono::seconds(70));
  EXPECT_EQ(events(), (std::vector<int>{102, 103}));
  EXPECT_EQ(service->server().FrameCount(lmnet::KMTP_DISCONNECT), 0u);
}

TEST_F(FacadeLifecycleTest, LongBackgroundDisconnectsKeepingPush) {
  connectAs("u10001");
  platform::NotificationCenter::defaultCenter().post(
      platform::kApplicationDidEnterBackgroundNotification);
  advance(std::chrono::seconds(119));
  EXPECT_EQ(events(), (std::vector<int>{102}));
  advance(std::chrono::seconds(11));
  EXPECT_EQ(events(), (std::vector<int>{102, 107}));
  ASSERT_TRUE(service->server().WaitForFrames(lmnet::KMTP_DISCONNECT, 1));
  EXPECT_EQ(service->server().FramesOfType(lmnet::KMTP_DISCONNECT)[0].messageId, 2)
      << "reason 2: keep push delivery";
}

// A connect that a disconnect tears down before its answer hears 100, and its
// bridge (holding the caller's delegate) goes with that answer.
TEST_F(FacadeLifecycleTest, ConnectTornDownByADisconnectIsAnsweredAndLetGo) {
  initFacade();
  const size_t bridges = LMBridgeKeeper::shared().liveBridges();
  auto delegate = std::make_shared<Recorder>(log);
  std::weak_ptr<Recorder> held = delegate;
  service->server().Withhold(lmnet::KMTP_CONNECT);
  LMIMClient::connect(tokenOf("u10001"), std::move(delegate));
  ASSERT_TRUE(service->server().WaitForFrames(lmnet::KMTP_CONNECT, 1));
  EXPECT_EQ(LMBridgeKeeper::shared().liveBridges(), bridges + 1);
  client().disconnect(false);
  EXPECT_EQ(log.count(Is("connect-error", 100)), 1u);
  EXPECT_EQ(LMBridgeKeeper::shared().liveBridges(), bridges);
  EXPECT_TRUE(held.expired()) << "the caller's delegate is no longer held";
  service->server().Withhold(lmnet::KMTP_CONNECT, false);
}

// Logging out forgets the account: no token to reconnect with, no user, and
// the store answers as a closed one until the next connect, which finds
// everything as it was.
TEST_F(FacadeLifecycleTest, LogoutForgetsTokenUserAndStoreUntilTheNextConnect) {
  connectAs("u10001");
  auto sent = client().sendMessage(ConversationType_PRIVATE, "u10002",
                                   LMTextMessage::messageWithContent("再见"), recorder, nullptr);
  ASSERT_TRUE(log.await(Is("sent", 0)));
  auto before = client().getConversationList({ConversationType_PRIVATE});
  ASSERT_TRUE(before);
  ASSERT_FALSE(before->empty());

  client().logout();
  EXPECT_TRUE(eventually([&] { return service->ConnectionOf("u10001") == 0; }));
  EXPECT_FALSE(client().isConnected());
  EXPECT_EQ(client().getCurrentUserInfo().userId(), "");
  const auto list = client().getConversationList({ConversationType_PRIVATE});
  EXPECT_TRUE(!list || list->empty());
  EXPECT_LT(client().getTotalUnreadCount(), 1);
  EXPECT_FALSE(client().getLatestMessages(ConversationType_PRIVATE, "u10002", 10).value_or(
                   std::vector<std::shared_ptr<LMMessage>>{}).size() > 0);
  std::optional<int> reconnected;
  client().reconnect([&](int code) { reconnected = code; });
  EXPECT_EQ(reconnected, 2004) << "no saved token to log the old account back in";
  ASSERT_TRUE(lmnet::WaitForChannelThreads());
  clock->advance(std::chrono::seconds(3));  // past the channel's reuse window

  const size_t connected = log.count(Is("connect-ok"));
  LMIMClient::connect(tokenOf("u10001"), recorder);
  ASSERT_TRUE(log.await(Is("connect-ok"), connected + 1));
  auto page = client().getLatestMessages(ConversationType_PRIVATE, "u10002", 10);
  ASSERT_TRUE(page);
  ASSERT_FALSE(page->empty());
  EXPECT_EQ((*page)[0]->messageId, sent->messageId);
}

// The worker's periodic pull, on the virtual clock: more than 180 s after the
// last pull one more starts, and none while not connected.
TEST_F(FacadeLifecycleTest, WorkerPullsOnceMoreThan180SecondsPassedWhileConnected) {
  connectAs("u10003");  // an empty mailbox: nothing is announced
  auto pulls = [](const auto& frames) {
    size_t n = 0;
    for (const auto& f : frames) n += f.type == lmnet::KMTP_QUERY && f.topic == "pullMsg" ? 1 : 0;
    return n;
  };
  // Each step ends once every clock waiter (the worker among them) waits again.
  const int waiting = clock->waiters();
  auto step = [&](int seconds) {
    for (int i = 0; i < seconds; ++i) {
      advance(std::chrono::seconds(1));
      ASSERT_TRUE(clock->awaitWaiters(waiting));
    }
  };
  // Never pulled yet: the accepted connection wakes the worker, which pulls
  // at once. Time moves on only once that pull is out and its answer read
  // (the client confirms it): the forced pulls count from it, and an answer
  // still on its way after 11 s of moved time would be a 900, which pulls
  // again at once.
  ASSERT_TRUE(service->server().WaitFor([&](const auto& frames) {
    std::optional<uint16_t> pull;
    for (const auto& f : frames) {
      if (f.type == lmnet::KMTP_QUERY && f.topic == "pullMsg") pull = f.messageId;
      if (pull && f.type == lmnet::KMTP_QUERYCON && f.messageId == *pull) return true;
    }
    return false;
  }));
  const size_t first = 1;
  step(180);
  EXPECT_EQ(pulls(service->server().Frames()), first) << "none at 180 s";
  step(1);
  EXPECT_TRUE(service->server().WaitFor([&](const auto& frames) { return pulls(frames) == first + 1; }))
      << "one at 181 s";

  client().disconnect(false);
  ASSERT_TRUE(lmnet::WaitForChannelThreads());
  const size_t offline = pulls(service->server().Frames());
  step(200);
  EXPECT_EQ(pulls(service->server().Frames()), offline) << "none while not connected";
}

// The verbose switch: lines of the library reach the log only while it is on.
TEST_F(FacadeLifecycleTest, VerboseLoggingSwitchGovernsTheLibrarysLines) {
  EventLog lines;
  lmsdk::SetLogSink([&](const std::string& line) { lines.add({"line", 0, line}); });
  initFacade();
  lmsdk::SetVerboseLogging(false);
  const size_t before = lines.events().size();
  client().disconnect(false);
  EXPECT_FALSE(lmsdk::VerboseLoggingOn());
  EXPECT_EQ(lines.events().size(), before);
  lmsdk::SetVerboseLogging(true);
  client().disconnect(false);
  EXPECT_TRUE(lmsdk::VerboseLoggingOn());
  EXPECT_EQ(lines.count([](const Event& e) { return e.text.find("CC-Biz:Call disconnect()") != std::string::npos; }),
            1u);
  lmsdk::SetLogSink(nullptr);
}
