// The real kit over a scripted client: set-up, connect and status on the
// main loop, and the receive fan-out with messages fired from another thread.
#include <gmock/gmock.h>

#include <atomic>
#include <thread>

#include "imkit/core/LMKitNotifications.h"
#include "imkit/core/LMKitUtility.h"
#include "imkit/kit/LMIMKit.h"
#include "imkit/list/LMIncomingCall.h"
#include "imkit/voip/LMVoipManager.h"
#include "imlib/model/LMImageMessage.h"
#include "imlib/model/LMNotificationMessages.h"
#include "imlib/model/LMRichContentMessage.h"
#include "imlib/model/LMTextMessage.h"
#include "tests/imkit/KitFixture.h"
#include "tests/imkit/ScriptedClient.h"

namespace imkit::testing {
namespace {

using ::testing::ElementsAre;

// A text of a subclass: received and handed on, never announced or sounded.
class QuotedText : public imlib::LMTextMessage {};

class Users : public LMIMUserInfoFetcherDelegagte, public LMIMGroupInfoFetcherDelegate {
 public:
  std::optional<imlib::LMUserInfo> answer;
  std::optional<imlib::LMGroup> group;
  void getUserInfoWithUserId(const std::string&, LMIMUserInfoFetcherDelegagte::Completion completion) override {
    completion(answer);
  }
  void getGroupInfoWithGroupId(const std::string&, LMIMGroupInfoFetcherDelegate::Completion completion) override {
    completion(group);
  }
};

class Receiver : public LMIMReceiveMessageDelegate {
 public:
  void didReceivedMessage(const std::shared_ptr<imlib::LMMessage>& message, int left) override {
    std::lock_guard lock(mutex);
    heard.push_back(message->targetId + "/" + std::to_string(left));
  }
  std::vector<std::string> take() {
    std::lock_guard lock(mutex);
    return std::exchange(heard, {});
  }
  std::mutex mutex;
  std::vector<std::string> heard;
};

std::shared_ptr<imlib::LMMessage> message(uint64_t type, std::shared_ptr<imlib::LMMessageContent> content,
                                          std::string target = "u10002", std::string sender = "u10002") {
  auto m = std::make_shared<imlib::LMMessage>();
  m->conversationType = type;
  m->targetId = std::move(target);
  m->senderUserId = std::move(sender);
  m->messageDirection = imlib::MessageDirection_RECEIVE;
  m->content = std::move(content);
  return m;
}

std::shared_ptr<imlib::LMMessageContent> text(const std::string& t = "在吗") {
  return imlib::LMTextMessage::messageWithContent(t);
}

class KitReceivingTest : public KitTest {
 public:
  void SetUp() override {
    KitTest::SetUp();
    client = std::make_shared<ScriptedClient>();
    LMIM::setFactory(LMIMKit::factory(client));
    kit = std::static_pointer_cast<LMIMKit>(LMIM::sharedLMIM());
    LMIM::initWithAppKey("app-key", std::nullopt);
    users = std::make_shared<Users>();
    receiver = std::make_shared<Receiver>();
    kit->setReceiveMessageDelegate(receiver);
    announced = platform::NotificationCenter::defaultCenter().addObserver(
        LMDidReceiveMessageNotification, [this](const platform::Notification& n) {
          std::lock_guard lock(mutex);
          auto m = std::any_cast<std::shared_ptr<imlib::LMMessage>>(&n.object);
          lefts.push_back(m && *m ? *n.info<int>(kLMKeyLeft) : -1);
        });
  }
  void TearDown() override {
    announced.reset();
    client->joinAll();
    LMIM::setFactory({});
    KitTest::TearDown();
  }
  // Delivers `m` as the client does, from its network thread, then lets the
  // main loop run what the kit handed to it.
  void receive(std::shared_ptr<imlib::LMMessage> m, int left = 0) {
    std::thread network([&] { kit->responseOnReceived(m, left); });
    network.join();
    loop->runUntilIdle();
  }
  std::vector<int> takeAnnounced() {
    std::lock_guard lock(mutex);
    return std::exchange(lefts, {});
  }
  // Bodies of the scheduled local notifications, oldest first.
  std::vector<std::string> scheduled() {
    std::vector<std::string> bodies;
    for (auto& n : platform::Application::shared().scheduledLocalNotifications()) bodies.push_back(n.alertBody);
    return bodies;
  }
  size_t sounds() { return platform::SystemSounds::shared().played().size(); }
  void scheduleForeign(const std::string& body) {
    platform::LocalNotification n;
    n.alertBody = body;
    n.fireDate = clock->wallNow() + std::chrono::hours(1);
    n.userInfo = {{"key1", "1"}};
    platform::Application::shared().scheduleLocalNotification(n);
  }

  std::shared_ptr<ScriptedClient> client;
  std::shared_ptr<LMIMKit> kit;
  std::shared_ptr<Users> users;
  std::shared_ptr<Receiver> receiver;
  platform::ObserverToken announced;
  std::mutex mutex;
  std::vector<int> lefts;
};

TEST_F(KitReceivingTest, SetUpRegistersItsContentsAndFollowsTheAppStateOnce) {
  EXPECT_THAT(client->registered(), ElementsAre("LMHandShakeMessage", "LMSuspendMessage", "LMVoipAcceptMessage",
                                                "LMVoipCallMessage", "LMVoipFinishMessage"));
  EXPECT_EQ(client->receiver().lock(), kit);
  LMIM::initWithAppKey("app-key", std::nullopt);  // again
  auto& center = platform::NotificationCenter::defaultCenter();
  EXPECT_EQ(center.observerCount(platform::kApplicationDidEnterBackgroundNotification), 1u);
  EXPECT_EQ(center.observerCount(platform::kApplicationWillEnterForegroundNotification), 1u);
  platform::Application::shared().enterBackground();
  EXPECT_EQ(kitForegroundFlag(), 0);
  platform::Application::shared().enterForeground();
  EXPECT_EQ(kitForegroundFlag(), 1);
}

TEST_F(KitReceivingTest, ConnectAnswersOnTheMainLoopAndStatusesPostThenTellTheDelegate) {
  std::vector<std::string> seen;
  std::atomic<bool> onMain{false};
  LMIM::connectWithToken("sample-token-10001", [&](const std::string& id) {
    onMain = loop->isMainThread();
    seen.push_back("ok " + id);
  }, [&](int code) { seen.push_back("error " + std::to_string(code)); });
  client->joinAll();
  EXPECT_EQ(LMKitDataCenter::shareData().currentUserId(), "u10001");  // stored on the reporting thread
  EXPECT_TRUE(seen.empty());
  loop->runUntilIdle();
  EXPECT_THAT(seen, ElementsAre("ok u10001"));
  EXPECT_TRUE(onMain);

  client->connectError = 2004;
  LMIM::connectWithToken("sample-token-10001", {}, [&](int code) { seen.push_back("error " + std::to_string(code)); });
  client->joinAll();
  loop->runUntilIdle();
  EXPECT_THAT(seen, ElementsAre("ok u10001", "error 2004"));

  // A status posts the notification, then reaches the delegate, on the main loop.
  class Status : public LMIMConnectionStatusDelegate {
   public:
    explicit Status(std::vector<std::string>& log) : log_(log) {}
    void responseConnectionStatus(int64_t s) override { log_.push_back("delegate " + std::to_string(s)); }
    std::vector<std::string>& log_;
  };
  auto status = std::make_shared<Status>(seen);
  kit->setConnectionStatusDelegate(status);
  ASSERT_EQ(client->statusListener(), kit);
  auto token = platform::NotificationCenter::defaultCenter().addObserver(
      KConnectionStateChangeNotification,
      [&](const platform::Notification& n) { seen.push_back("posted " + std::to_string(*std::any_cast<int>(&n.object))); });
  seen.clear();
  std::thread network([&] { client->statusListener()->responseConnectionStatus(6); });
  network.join();
  EXPECT_TRUE(seen.empty());
  loop->runUntilIdle();
  EXPECT_THAT(seen, ElementsAre("posted 6", "delegate 6"));
}

// A connect's answer tells the conversation list whether the messaging
// service was reached and took the login: a failure that never reached it
// marks it out of reach and posts "no connection to the server" (8); a
// refusal of the login by the service (any CONNACK refusal but "server
// unavailable") keeps its code and posts "rejected" (9); the service putting
// the user off or a failure of this side's own posts nothing; a success marks
// it reached and posts "connected" (0). Each answer replaces what the one
// before said.
TEST_F(KitReceivingTest, AConnectsAnswerTellsWhetherTheServiceWasReachedAndTookTheLogin) {
  std::vector<std::string> posted;
  auto token = platform::NotificationCenter::defaultCenter().addObserver(
      KConnectionStateChangeNotification,
      [&](const platform::Notification& n) { posted.push_back(std::to_string(*std::any_cast<int>(&n.object))); });
  struct Case {
    const char* name;
    int code;
    std::vector<std::string> posted;
    bool reached;
    std::optional<int64_t> refusal;
  };
  for (const auto& c : std::vector<Case>{{"refused: username or password", 2004, {"9"}, true, 2004},
                                         {"no navigation", 3004, {"8"}, false, std::nullopt},
                                         {"refused: not authorized", 2005, {"9"}, true, 2005},
                                         {"no connection", 2003, {"8"}, false, std::nullopt},
                                         {"refused: id reject", 2002, {"9"}, true, 2002},
                                         {"connected", 0, {"0"}, true, std::nullopt}}) {
    SCOPED_TRACE(c.name);
    posted.clear();
    client->connectError = c.code == 0 ? std::nullopt : std::optional<int64_t>(c.code);
    LMIM::connectWithToken("sample-token-10001", {}, {});
    client->joinAll();
    loop->runUntilIdle();
    EXPECT_EQ(posted, c.posted);
    EXPECT_EQ(LMKitUtility::messagingReached(), c.reached);
    EXPECT_EQ(LMKitUtility::messagingLoginRefusal(), c.refusal);
  }
  // Refused, then the user logs out: the next login is his own to be refused.
  client->connectError = 2004;
  LMIM::connectWithToken("sample-token-10001", {}, {});
  client->joinAll();
  loop->runUntilIdle();
  ASSERT_EQ(LMKitUtility::messagingLoginRefusal(), 2004);
  LMIM::sharedLMIM()->logout();
  EXPECT_EQ(LMKitUtility::messagingLoginRefusal(), std::nullopt);
  LMKitUtility::setMessagingReached(true);
}

// The kit hears connection statuses from set-up on, with no status delegate
// of the app's: a connection the service drops later reaches the conversation
// lists. Its reconnections that find no server (8) mark the service out of
// reach, one the service rejects (9) keeps the client's code of it as the
// login's refusal, and a reconnection that succeeds (0) marks it reached,
// the login taken, again.
TEST_F(KitReceivingTest, StatusesOfADroppedConnectionArePostedWithoutAStatusDelegate) {
  ASSERT_EQ(client->statusListener(), kit);
  std::vector<std::string> posted;
  auto token = platform::NotificationCenter::defaultCenter().addObserver(
      KConnectionStateChangeNotification,
      [&](const platform::Notification& n) { posted.push_back(std::to_string(*std::any_cast<int>(&n.object))); });
  auto report = [&](int64_t status) {
    std::thread network([&] { client->statusListener()->responseConnectionStatus(status); });
    network.join();
    loop->runUntilIdle();
  };
  LMKitUtility::setMessagingReached(true);
  report(imlib::ConnectionStatus_SERVER_INVALID);
  EXPECT_THAT(posted, ElementsAre("8"));
  EXPECT_FALSE(LMKitUtility::messagingReached());
  report(imlib::ConnectionStatus_NETWORK_UNAVAILABLE);
  EXPECT_THAT(posted, ElementsAre("8", "1"));
  EXPECT_FALSE(LMKitUtility::messagingReached());
  client->lastCode = 2004;
  report(imlib::ConnectionStatus_VALIDATE_INVALID);
  EXPECT_THAT(posted, ElementsAre("8", "1", "9"));
  EXPECT_TRUE(LMKitUtility::messagingReached());
  EXPECT_EQ(LMKitUtility::messagingLoginRefusal(), 2004);
  report(imlib::ConnectionStatus_Connected);
  EXPECT_THAT(posted, ElementsAre("8", "1", "9", "0"));
  EXPECT_TRUE(LMKitUtility::messagingReached());
  EXPECT_EQ(LMKitUtility::messagingLoginRefusal(), std::nullopt);
}

// A connect that failed (an app started without the service), then the
// client's own attempt connects: the kit hears only the status, and takes the
// client's connected user as "me" for the chats and the calls, as a
// connect's answer would have told it.
TEST_F(KitReceivingTest, AConnectionTheKitDidNotAskForNamesTheUser) {
  LMKitDataCenter::shareData().setCurrentUserId("");
  LMVoipManager::sharedVoipManager().setCurrentUserId("");
  client->connectError = 3004;
  LMIM::connectWithToken("sample-token-10001", {}, {});
  client->joinAll();
  loop->runUntilIdle();
  EXPECT_EQ(LMKitDataCenter::shareData().currentUserId(), "");

  client->connectedUserId = "u10001";
  std::thread network([&] {
    client->statusListener()->responseConnectionStatus(imlib::ConnectionStatus_Connected);
  });
  network.join();
  loop->runUntilIdle();
  EXPECT_EQ(LMKitDataCenter::shareData().currentUserId(), "u10001");
  EXPECT_EQ(LMVoipManager::sharedVoipManager().currentUserId(), "u10001");
}

// The receive and connection-status delegates are the kit's to keep: the app
// may drop its own references, and only a later set replaces them.
TEST_F(KitReceivingTest, DelegatesAreKeptUntilReplaced) {
  class Status : public LMIMConnectionStatusDelegate {
   public:
    explicit Status(std::vector<int64_t>& log) : log_(log) {}
    void responseConnectionStatus(int64_t s) override { log_.push_back(s); }
    std::vector<int64_t>& log_;
  };
  std::vector<int64_t> first, second;
  auto status = std::make_shared<Status>(first);
  kit->setConnectionStatusDelegate(status);
  std::weak_ptr<Status> heldStatus = status;
  status.reset();
  std::weak_ptr<Receiver> heldReceiver = receiver;
  receiver.reset();  // the fixture's own reference; the kit holds the only one now

  ASSERT_TRUE(heldStatus.lock() && heldReceiver.lock());
  std::thread network([&] { client->statusListener()->responseConnectionStatus(6); });
  network.join();
  receive(message(1, text()));
  EXPECT_THAT(first, ElementsAre(6));
  EXPECT_THAT(heldReceiver.lock()->take(), ElementsAre("u10002/0"));

  kit->setConnectionStatusDelegate(std::make_shared<Status>(second));
  auto replacement = std::make_shared<Receiver>();
  kit->setReceiveMessageDelegate(replacement);
  EXPECT_FALSE(heldStatus.lock()) << "a replaced delegate is let go";
  EXPECT_FALSE(heldReceiver.lock());
  std::thread again([&] { client->statusListener()->responseConnectionStatus(1); });
  again.join();
  receive(message(1, text()));
  EXPECT_THAT(first, ElementsAre(6));
  EXPECT_THAT(second, ElementsAre(1));
  EXPECT_THAT(replacement->take(), ElementsAre("u10002/0"));
  receiver = replacement;
}

// A call invitation of the exact call-message class, as the voice-call
// module registers it (this test does not link that module).
class CallInvitation : public imlib::LMMessageContent {
 public:
  static const imlib::LMContentType& type() {
    static const imlib::LMContentType t =
        imlib::LMContentType::of<CallInvitation>(kLMVoipCallMessageClass, "LM:VoipCallMsg", 0);
    return t;
  }
  const imlib::LMContentType& contentType() const override { return type(); }
};
class DerivedInvitation : public CallInvitation {};

// The kit opens the incoming-call screen only for a call invitation of that
// exact class, while no call runs, under 60 s old counted from the send time
// cut to whole seconds.
TEST_F(KitReceivingTest, IncomingCallOpensOnlyForAFreshInvitationWhileNoCallRuns) {
  struct Case {
    const char* name;
    std::shared_ptr<imlib::LMMessageContent> content;
    int64_t sentMillisAgo;
    bool callRunning;
    bool opens;
  };
  const Case cases[] = {
      {"invitation sent 58 s ago", std::make_shared<CallInvitation>(), 58'000, false, true},
      {"invitation sent 61 s ago", std::make_shared<CallInvitation>(), 61'000, false, false},
      {"59.5 s ago counts as 60 once cut to seconds", std::make_shared<CallInvitation>(), 59'500, false, false},
      {"a call is running", std::make_shared<CallInvitation>(), 1'000, true, false},
      {"a subclass of the invitation", std::make_shared<DerivedInvitation>(), 1'000, false, false},
      {"a text", text(), 1'000, false, false},
  };
  auto root = std::make_shared<platform::ViewController>();
  showWindow(root);
  clock->setWall(*platform::parseDate("2026-12-14 12:00:00.000"));
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    LMKitUtility::setVoipRunning(c.callRunning);
    auto m = message(1, c.content);
    m->sentTime = clock->wallMillis() - c.sentMillisAgo;
    kit->invokeVoIPCall(root, m);
    EXPECT_FALSE(root->presentedViewController()) << "opens later, on the main loop";
    loop->runUntilIdle();
    auto shown = std::dynamic_pointer_cast<platform::NavigationController>(root->presentedViewController());
    EXPECT_EQ(shown != nullptr, c.opens);
    if (shown) {
      EXPECT_EQ(shown->topViewController()->className(), "AcceptVoipViewController");
      root->dismissViewController(false);
      advance(1);
    }
  }
  LMKitUtility::setVoipRunning(false);
}

// In the background, with a user-info provider that names the sender Ann.
void backgroundWithAnn(KitReceivingTest& t);

// Each row: the app state and script, one message, and what the kit did.
struct FanOutCase {
  const char* name;
  std::function<void(KitReceivingTest&)> arrange;
  std::shared_ptr<imlib::LMMessage> message;
  int left;
  bool announced;
  bool sound;
  std::vector<std::string> notifications;  // scheduled bodies afterwards
};

TEST_F(KitReceivingTest, FanOutTable) {
  auto background = [](KitReceivingTest& t) { t.kit->appEnterBackgroud(); };
  auto discussionNotice = std::static_pointer_cast<imlib::LMMessageContent>(
      imlib::LMDiscussionNotification::notificationWithType(2, std::string("u10002"), std::nullopt));
  auto noDigest = std::static_pointer_cast<imlib::LMMessageContent>(
      imlib::LMInformationNotificationMessage::notificationWithMessage(std::nullopt, std::nullopt));

  std::vector<FanOutCase> cases = {
      {"foreground text: sound, no notification", [](auto&) {}, message(1, text()), 0, true, true, {}},
      {"more to come: no sound, nothing scheduled", background, message(1, text()), 3, true, false, {}},
      {"foreground, more to come: no sound", [](auto&) {}, message(1, text()), 2, true, false, {}},
      {"foreground, conversation blocked: no sound",
       [](KitReceivingTest& t) { t.client->notificationStatus = 0; }, message(1, text()), 0, true, false, {}},
      {"foreground picture: sound", [](auto&) {}, message(1, std::make_shared<imlib::LMImageMessage>()), 0, true,
       true, {}},
      {"foreground rich card: announced, no sound", [](auto&) {},
       message(1, std::make_shared<imlib::LMRichContentMessage>()), 0, true, false, {}},
      {"foreground subclass of text: handed on only", [](auto&) {}, message(1, std::make_shared<QuotedText>()), 0,
       false, false, {}},
      {"provider names the sender", backgroundWithAnn, message(1, text()), 0, true, false, {"Ann:在吗"}},
      {"provider knows none, the client does",
       [](KitReceivingTest& t) {
         t.kit->appEnterBackgroud();
         LMIM::setUserInfoFetcherWithDelegate(t.users, false);
         t.client->user = imlib::LMUserInfo("u10002", "Bob", "");
       },
       message(1, text()), 0, true, false, {"Bob:在吗"}},
      {"provider knows none, lookup fails: the digest alone",
       [](KitReceivingTest& t) {
         t.kit->appEnterBackgroud();
         LMIM::setUserInfoFetcherWithDelegate(t.users, false);
       },
       message(1, text()), 0, true, false, {"在吗"}},
      {"no user-info provider: nothing", background, message(1, text()), 0, true, false, {}},
      {"group without a provider: nothing", background, message(3, text(), "g1"), 0, true, false, {}},
      {"group with a provider",
       [](KitReceivingTest& t) {
         t.kit->appEnterBackgroud();
         t.users->group = imlib::LMGroup{"g1", "红石群", ""};
         LMIM::setGroupInfoFetcherWithDelegate(t.users);
       },
       message(3, text(), "g1"), 0, true, false, {"红石群:在吗"}},
      {"discussion",
       [](KitReceivingTest& t) {
         t.kit->appEnterBackgroud();
         t.client->discussion = imlib::LMDiscussion{"d1", "建筑队", "u10002", 2, {}, 0, 0};
       },
       message(2, text(), "d1"), 0, true, false, {"建筑队:在吗"}},
      {"discussion notice, lookup ok: nothing",
       [](KitReceivingTest& t) {
         t.kit->appEnterBackgroud();
         t.client->discussion = imlib::LMDiscussion{"d1", "建筑队", "u10002", 2, {}, 0, 0};
       },
       message(2, discussionNotice, "d1", "u10002"), 0, true, false, {}},
      {"discussion notice, lookup failed: the sentence alone", background, message(2, discussionNotice, "d1"), 0,
       true, false, {"退出了讨论组"}},
      {"chat room: never", backgroundWithAnn, message(4, text(), "r1"), 0, true, false, {}},
      {"customer service", background, message(5, text(), "kf"), 0, true, false, {"客服:在吗"}},
      {"do not disturb", [](KitReceivingTest& t) {
         backgroundWithAnn(t);
         t.kit->messageNotDisturb = true;
       },
       message(1, text()), 0, true, false, {}},
      {"notifications blocked",
       [](KitReceivingTest& t) {
         backgroundWithAnn(t);
         t.client->notificationStatus = 0;
       },
       message(1, text()), 0, true, false, {}},
      {"status query fails: no sound either",
       [](KitReceivingTest& t) { t.client->notificationStatus = std::nullopt; }, message(1, text()), 0, true, false,
       {}},
      {"beep off", [](KitReceivingTest& t) { t.kit->messageBeep = false; }, message(1, text()), 0, true, false, {}},
      {"a subclass of text: handed on only", backgroundWithAnn, message(1, std::make_shared<QuotedText>()), 0, false,
       false, {}},
      {"hand-shake: handed on only", backgroundWithAnn, message(5, std::make_shared<imlib::LMHandShakeMessage>(), "kf"),
       0, false, false, {}},
      {"announced without a digest: no notification", backgroundWithAnn, message(1, noDigest), 0, true, false, {}},
      {"the open conversation is silent",
       [](KitReceivingTest&) { LMSoundPlayer::defaultPlayer().setOpenConversation(1, "u10002"); },
       message(1, text()), 0, true, false, {}},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Every row starts in the foreground, beeping, with one foreign and one
    // kit notification already scheduled (the kit's goes when the kit
    // cancels or posts).
    platform::Application::shared().reset();
    LMKitDataCenter::shareData().reset();
    LMSoundPlayer::defaultPlayer().setOpenConversation(-1, std::nullopt);
    kit->appEnterForegroud();
    kit->messageBeep = true;
    kit->messageNotDisturb = false;
    client->resetScript();
    *users = Users();
    advance(1);  // past the sound's throttle
    scheduleForeign("foreign");
    LMIMKit::postLocalNotification("kit");
    c.arrange(*this);
    size_t before = sounds();

    receive(c.message, c.left);
    EXPECT_THAT(receiver->take(), ElementsAre(c.message->targetId + "/" + std::to_string(c.left)));
    EXPECT_EQ(takeAnnounced(), c.announced ? std::vector<int>{c.left} : std::vector<int>{});
    EXPECT_EQ(sounds() - before, c.sound ? 1u : 0u);
    std::vector<std::string> expected = {"foreign"};
    bool cancels = c.left > 0 || kitForegroundFlag() == 1 || kit->messageNotDisturb || !c.notifications.empty();
    if (!cancels) expected.push_back("kit");
    expected.insert(expected.end(), c.notifications.begin(), c.notifications.end());
    EXPECT_EQ(scheduled(), expected);
  }
}

void backgroundWithAnn(KitReceivingTest& t) {
  t.kit->appEnterBackgroud();
  t.users->answer = imlib::LMUserInfo("u10002", "Ann", "");
  LMIM::setUserInfoFetcherWithDelegate(t.users, false);
}

TEST_F(KitReceivingTest, TheKitsNotificationFiresOnceASecondLaterWithItsMarks) {
  kit->appEnterBackgroud();
  users->answer = imlib::LMUserInfo("u10002", "Ann", "");
  LMIM::setUserInfoFetcherWithDelegate(users, false);
  receive(message(1, text("第一条")));
  receive(message(1, text("第二条")));
  auto& app = platform::Application::shared();
  ASSERT_EQ(app.scheduledLocalNotifications().size(), 1u);  // two quick posts leave one
  auto n = app.scheduledLocalNotifications()[0];
  EXPECT_EQ(n.alertBody, "Ann:第二条");
  EXPECT_EQ(n.alertAction, "显示");
  EXPECT_EQ(n.soundName, platform::kLocalNotificationDefaultSoundName);
  EXPECT_EQ(n.repeatInterval, platform::kCalendarUnitEra);
  EXPECT_EQ(n.userInfo, (std::map<std::string, std::string>{{"key1", "9999"}}));
  EXPECT_EQ(n.applicationIconBadgeNumber, 0);
  advance(0.9);
  EXPECT_TRUE(app.presentedLocalNotifications().empty());
  advance(0.1);
  ASSERT_EQ(app.presentedLocalNotifications().size(), 1u);
  EXPECT_EQ(app.presentedLocalNotifications()[0].alertBody, "Ann:第二条");
}

TEST_F(KitReceivingTest, SoundsAreThrottledOnVirtualTime) {
  receive(message(1, text()));
  advance(0.5);
  receive(message(1, std::make_shared<imlib::LMImageMessage>()));
  EXPECT_EQ(sounds(), 1u);
  advance(0.5);
  receive(message(1, text()));
  EXPECT_EQ(sounds(), 2u);
  EXPECT_EQ(platform::SystemSounds::shared().createdCount(), 1u);
}

// The network thread delivers while the main thread sets the kit up and
// changes what the fan-out reads; run under ThreadSanitizer.
TEST_F(KitReceivingTest, MessagesDuringScreenSetUpRaceNothing) {
  std::atomic<bool> done{false};
  std::thread network([&] {
    for (int i = 0; i < 200; ++i) kit->responseOnReceived(message(i % 2 ? 1 : 3, text(), "u10002"), i % 3);
    done = true;
  });
  for (int i = 0; !done; ++i) {
    kit->setReceiveMessageDelegate(std::make_shared<Receiver>());
    LMIM::setUserInfoFetcherWithDelegate(users, false);
    LMIM::setGroupInfoFetcherWithDelegate(users);
    LMIM::setFriendsFetcherWithDelegate({});
    kit->messageBeep = i % 2 == 0;
    kit->messageNotDisturb = i % 3 == 0;
    if (i % 2) kit->appEnterBackgroud(); else kit->appEnterForegroud();
    LMSoundPlayer::defaultPlayer().setOpenConversation(1, i % 2 ? std::optional<std::string>("u10002") : std::nullopt);
    LMSoundPlayer::defaultPlayer().setNeedsPlay(i % 4 != 0);
    loop->runUntilIdle();
  }
  network.join();
  loop->runUntilIdle();
  EXPECT_LE(platform::Application::shared().scheduledLocalNotifications().size(), 1u);
}

}  // namespace
}  // namespace imkit::testing
