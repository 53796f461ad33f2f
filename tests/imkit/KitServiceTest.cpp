// The real kit over the real client facade against the local messaging
// service: steve's kit connects with his token and hears what redstone sends
// him through the receive delegate, the announcement and the new-message
// sound in the foreground, and through a local notification titled with
// redstone's name (looked up at the service) in the background.
#include <gmock/gmock.h>

#include <fstream>
#include <iterator>

#include "imkit/core/LMKitNotifications.h"
#include "imkit/kit/LMIMKit.h"
#include "imkit/kit/LMKitFacadeClient.h"
#include "imkit/core/LMKitUtility.h"
#include "imlib/model/LMTextMessage.h"
#include "platform/core/Console.h"
#include "platform/core/PendingWork.h"
#include "platform/media/SystemSounds.h"
#include "platform/ui/Alerts.h"
#include "platform/ui/Application.h"
#include "protocol-stack/Sockets/connection/Channel.h"
#include "protocol-stack/lmsdk/proto/messages.pb.h"
#include "protocol-stack/lmsdk/store/SqliteConnection.h"
#include "tests/imkit/KitFixture.h"
#include "tests/imlib/FacadeFixture.h"
#include "tests/imlib/FacadePeer.h"

namespace imkit::testing {
namespace {

using ::testing::ElementsAre;

// Knows nobody, so the kit asks the messaging client for names.
class NoUsers : public LMIMUserInfoFetcherDelegagte {
 public:
  void getUserInfoWithUserId(const std::string&, Completion completion) override {
    completion(std::nullopt);
  }
};

class Receiver : public LMIMReceiveMessageDelegate {
 public:
  explicit Receiver(conntest::EventLog& log) : log_(log) {}
  void didReceivedMessage(const std::shared_ptr<imlib::LMMessage>& message, int left) override {
    auto text = imlib::exactContent<imlib::LMTextMessage>(message->content);
    log_.add(
        {"delegate", left, message->senderUserId + ":" + (text ? text->content.value_or("") : "")});
  }

 private:
  conntest::EventLog& log_;
};

class KitServiceTest : public facadetest::FacadeFixture {
 protected:
  void SetUp() override {
    FacadeFixture::SetUp();
    resources.emplace();
    platform::Application::shared().reset();
    resetKitState();
    LMIM::setFactory(LMIMKit::factory(std::make_shared<LMKitFacadeClient>()));
    receiver = std::make_shared<Receiver>(log);
    announced = platform::NotificationCenter::defaultCenter().addObserver(
        LMDidReceiveMessageNotification, [this](const platform::Notification& n) {
          auto m = std::any_cast<std::shared_ptr<imlib::LMMessage>>(&n.object);
          log.add({"announced", *n.info<int>(kLMKeyLeft), m && *m ? (*m)->senderUserId : ""});
        });
  }
  void TearDown() override {
    announced.reset();
    redstone.disconnect();
    FacadeFixture::TearDown();
    LMIM::setFactory({});
    resetKitState();
    platform::Application::shared().reset();
    resources.reset();
  }

  // Sets the kit up as the app does at launch and connects steve; true once
  // the success callback ran on the main loop and the connect's catch-up is
  // over. The catch-up pull hands on what it brings 10 ms apart on the shared
  // clock, which these tests never move, and holds the client's receive lock
  // meanwhile: a text of redstone's that such a pull brought would park the
  // network thread there, and every later delivery and answer behind it.
  // Once the catch-up pull is over, what redstone sends arrives as a push.
  // The catch-up is pending work (platform::PendingWork) from the connect
  // call until that pull ends; redstone's client, which never pulls, may
  // hold some of its own all along, so the count is compared with before.
  bool connectSteve() {
    LMIM::initWithAppKey("test-app-key", std::nullopt);
    LMIM::setUserInfoFetcherWithDelegate(users, false);
    LMIM::sharedLMIM()->setReceiveMessageDelegate(receiver);
    const size_t pendingBefore = platform::PendingWork::count();
    std::optional<std::string> connected;
    LMIM::connectWithToken(
        tokenOf("u10001"), [&](const std::string& id) { connected = id; },
        [&](int code) { ADD_FAILURE() << "connect error " << code; });
    return eventually([&] {
             return connected.has_value() && platform::PendingWork::count() <= pendingBefore;
           }) &&
           connected == "u10001";
  }

  // Runs the main loop until the scheduled local notifications are `n`.
  std::vector<std::string> awaitScheduled(size_t n) {
    auto& app = platform::Application::shared();
    eventually([&] { return app.scheduledLocalNotifications().size() >= n; });
    std::vector<std::string> bodies;
    for (const auto& s : app.scheduledLocalNotifications()) bodies.push_back(s.alertBody);
    return bodies;
  }

  std::optional<AppResources> resources;
  std::shared_ptr<NoUsers> users = std::make_shared<NoUsers>();
  std::shared_ptr<Receiver> receiver;
  platform::ObserverToken announced;
  facadetest::FacadePeer redstone;
};

TEST_F(KitServiceTest, ATextFromRedstoneReachesStevesKitAndIsAnnouncedSoundedOrNotified) {
  ASSERT_TRUE(connectSteve());
  ASSERT_TRUE(redstone.connect(documents, tokenOf("u10002")));

  // Foreground: the delegate, then the announcement, then the sound.
  ASSERT_TRUE(redstone.sendTexts("u10001", {"史蒂夫，在吗"}));
  ASSERT_TRUE(log.await(facadetest::Is("announced")));
  EXPECT_EQ(log.count(facadetest::Is("delegate")), 1u);
  auto events = log.events();
  std::vector<std::string> heard;
  for (const auto& e : events)
    if (e.kind == "delegate" || e.kind == "announced") heard.push_back(e.kind + " " + e.text);
  EXPECT_THAT(heard, ElementsAre("delegate u10002:史蒂夫，在吗", "announced u10002"));
  // The sound follows the conversation's notification status from the service.
  EXPECT_TRUE(eventually([] { return platform::SystemSounds::shared().played().size() == 1; }));
  EXPECT_TRUE(platform::Application::shared().scheduledLocalNotifications().empty());

  // Background: no sound; a notification titled with the name the service
  // gives redstone.
  platform::Application::shared().enterBackground();
  ASSERT_TRUE(redstone.sendTexts("u10001", {"红石电路图发你了"}));
  EXPECT_THAT(awaitScheduled(1), ElementsAre("红石工程师:红石电路图发你了"));
  EXPECT_EQ(log.count(facadetest::Is("delegate")), 2u);
  EXPECT_EQ(platform::SystemSounds::shared().played().size(), 1u);
}

TEST_F(KitServiceTest, TheUnreadCountAndDisconnectReachTheService) {
  ASSERT_TRUE(connectSteve());
  ASSERT_TRUE(redstone.connect(documents, tokenOf("u10002")));
  ASSERT_TRUE(redstone.sendTexts("u10001", {"一", "二"}));
  ASSERT_TRUE(log.await(facadetest::Is("delegate"), 2));
  EXPECT_EQ(LMIM::sharedLMIM()->getTotalUnreadCount(), 2);
  EXPECT_EQ(LMIM::sharedLMIM()->getUnreadCount(1, "u10002"), 2);

  EXPECT_NE(service->ConnectionOf("u10001"), 0);
  LMIM::sharedLMIM()->disconnect();
  EXPECT_TRUE(eventually([&] { return service->ConnectionOf("u10001") == 0; }))
      << "the service still holds steve's connection";
}

// A store file that cannot be read is never shown as an empty chat list
// without a word: the user is told in an alert, the console names where the
// old file was kept, byte for byte, and messages go on in a new store.
TEST_F(KitServiceTest, ADamagedStoreIsToldOnceKeptByteForByteAndANewOneStarts) {
  ASSERT_TRUE(connectSteve());
  const std::string path = documents + "/test-app-key/u10001/storage";
  ASSERT_TRUE(redstone.connect(documents, tokenOf("u10002")));
  ASSERT_TRUE(redstone.sendTexts("u10001", {"存进去的一条"}));
  ASSERT_TRUE(log.await(facadetest::Is("delegate")));
  LMIM::sharedLMIM()->logout();
  std::string bytes;
  {
    std::ifstream in(path, std::ios::binary);
    bytes.assign(std::istreambuf_iterator<char>(in), {});
  }
  ASSERT_GT(bytes.size(), 100u) << path;
  bytes.replace(0, 100, std::string(100, '\x5a'));
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;

  platform::ConsoleCapture console;
  ASSERT_TRUE(connectSteve());
  auto& overlays = platform::Application::shared().overlays();
  ASSERT_TRUE(eventually([&] { return !overlays.shownOf<platform::AlertView>().empty(); }));
  auto alerts = overlays.shownOf<platform::AlertView>();
  ASSERT_EQ(alerts.size(), 1u);
  EXPECT_EQ(alerts[0]->title(), "聊天记录无法读取");
  EXPECT_EQ(alerts[0]->subtitle(), "原记录文件已原样另存，聊天记录从现在重新开始。");
  size_t told = 0;
  for (const auto& line : console.lines())
    told += line.find("message store could not be read") != std::string::npos ? 1 : 0;
  EXPECT_EQ(told, 1u);
  EXPECT_TRUE(console.contains("kept unchanged at " + path + ".damaged"));
  std::ifstream kept(path + ".damaged", std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(kept), {}), bytes);

  ASSERT_TRUE(redstone.sendTexts("u10001", {"新的一条"}));
  ASSERT_TRUE(log.await(facadetest::Is("delegate"), 2));
  EXPECT_EQ(LMIM::sharedLMIM()->getUnreadCount(1, "u10002"), 1) << "the new store holds the new text";
}

TEST_F(KitServiceTest, SendsGoToTheClientWithTheirDelegateAndObject) {
  ASSERT_TRUE(connectSteve());
  class Sent : public imlib::LMSendMessageDelegate {
   public:
    explicit Sent(conntest::EventLog& log) : log_(log) {}
    void responseSendMessageStatus(int64_t status, int64_t id,
                                   const imlib::LMContext& object) override {
      auto mark = std::static_pointer_cast<std::string>(object);
      log_.add({"sent", static_cast<int>(status), std::to_string(id) + " " + *mark});
    }

   private:
    conntest::EventLog& log_;
  };
  auto delegate = std::make_shared<Sent>(log);
  auto kit = LMIM::sharedLMIM();
  auto message =
      kit->sendTextMessage(1, "u10002", imlib::LMTextMessage::messageWithContent("晚上好"),
                           delegate, std::make_shared<std::string>("mine"));
  ASSERT_TRUE(message);
  EXPECT_EQ(message->senderUserId, "u10001");
  EXPECT_EQ(message->sentStatus, imlib::SentStatus_SENDING);
  ASSERT_TRUE(log.await(facadetest::Is("sent")));
  EXPECT_EQ(log.events().back().code, 0);
  EXPECT_EQ(log.events().back().text, std::to_string(message->messageId) + " mine");

  EXPECT_FALSE(kit->sendMessage(1, "", imlib::LMTextMessage::messageWithContent("x"), delegate));
  EXPECT_FALSE(kit->sendMessage(1, "u10002", nullptr, delegate));
}

// The handshake of a customer-service conversation has no body, yet reaches
// the service: one publish of its kind to the service account, nothing stored.
TEST_F(KitServiceTest, OpeningACustomerServiceConversationPublishesOneHandshake) {
  ASSERT_TRUE(connectSteve());
  auto screen = LMIM::sharedLMIM()->createCustomerService("kefu001", "砖趣客服", {});
  ASSERT_TRUE(screen);
  ASSERT_TRUE(service->server().WaitForFrames(lmnet::KMTP_PUBLISH, 1));
  auto frames = service->server().FramesOfType(lmnet::KMTP_PUBLISH);
  ASSERT_EQ(frames.size(), 1u);
  EXPECT_EQ(frames[0].targetId, "kefu001");
  com::lucloud::sdk::UpStreamMessage body;
  ASSERT_TRUE(body.ParseFromString(frames[0].body));
  EXPECT_EQ(body.objectname(), "LM:HsMsg");
  EXPECT_EQ(body.content(), "");
  auto stored = imlib::LMIMClient::sharedLMIMClient().getLatestMessages(5, "kefu001", 10);
  ASSERT_TRUE(stored);
  EXPECT_TRUE(stored->empty()) << "a signal sent by sendMessage is not stored";
}

// Beside the community service's state file, whose accounts log in to the
// messaging service with the tokens it gave them.
class KitServiceWithAccountsTest : public KitServiceTest {
 protected:
  void shapeService(lmpeer::MessagingService::Options& options) override {
    options.communityState = accounts();
  }
  std::string accounts() const { return (dir.path() / "community-service.db").string(); }
};

// A user logs in before the community service has his account: the service
// refuses the login, and the kit keeps the refusal with its code (what the
// chat tab's bar and a failed mark tell), not a service out of reach; a text
// he sends fails. Once the account is in the file his next login is taken,
// the refusal is over, and his text reaches the service.
TEST_F(KitServiceWithAccountsTest, ALoginTheServiceRefusesIsKeptWithItsCodeUntilALoginIsTaken) {
  class Sent : public imlib::LMSendMessageDelegate {
   public:
    explicit Sent(conntest::EventLog& log) : log_(log) {}
    void responseSendMessageStatus(int64_t status, int64_t, const imlib::LMContext&) override {
      log_.add({"sent", static_cast<int>(status), ""});
    }

   private:
    conntest::EventLog& log_;
  };
  std::vector<int> posted;
  auto token = platform::NotificationCenter::defaultCenter().addObserver(
      KConnectionStateChangeNotification,
      [&](const platform::Notification& n) { posted.push_back(*std::any_cast<int>(&n.object)); });
  LMIM::initWithAppKey("test-app-key", std::nullopt);
  LMIM::setUserInfoFetcherWithDelegate(users, false);
  LMIM::setSignedInUser(imlib::LMUserInfo("u10006", "新玩家", ""));
  std::optional<std::string> connected;
  std::optional<int> refused;
  auto login = [&] {
    connected.reset();
    refused.reset();
    LMIM::connectWithToken(
        "sample-token-10006", [&](const std::string& id) { connected = id; }, [&](int code) { refused = code; });
    return eventually([&] { return connected || refused; });
  };
  ASSERT_TRUE(login());
  EXPECT_EQ(refused, 2004);
  EXPECT_EQ(LMKitUtility::messagingLoginRefusal(), 2004);
  EXPECT_TRUE(LMKitUtility::messagingReached()) << "the service answered";
  EXPECT_THAT(posted, ElementsAre(imlib::ConnectionStatus_VALIDATE_INVALID));
  auto delegate = std::make_shared<Sent>(log);
  ASSERT_TRUE(LMIM::sharedLMIM()->sendTextMessage(1, "u10002", imlib::LMTextMessage::messageWithContent("你好"),
                                                  delegate, nullptr));
  ASSERT_TRUE(log.await(facadetest::Is("sent")));
  EXPECT_NE(log.events().back().code, 0);
  EXPECT_EQ(service->Accepted(), 0);

  lmsdk::SqliteConnection community;
  ASSERT_EQ(community.open(accounts()), SQLITE_OK);
  ASSERT_EQ(community.exec("PRAGMA journal_mode=WAL;"
                           "CREATE TABLE users(id INTEGER PRIMARY KEY, im_name TEXT NOT NULL, im_token TEXT NOT NULL,"
                           " nike TEXT NOT NULL, head_img TEXT NOT NULL);"
                           "INSERT INTO users VALUES(10006, 'u10006', 'sample-token-10006', '新玩家', '');"),
            SQLITE_OK);
  // A connect within moments of the last with the same token joins its
  // channel (and its answer); the user tries again later.
  clock->advance(std::chrono::seconds(lmnet::kChannelReuseSeconds + 1));
  ASSERT_TRUE(login());
  EXPECT_EQ(connected, "u10006");
  EXPECT_EQ(LMKitUtility::messagingLoginRefusal(), std::nullopt);
  EXPECT_EQ(posted.back(), imlib::ConnectionStatus_Connected);
  ASSERT_TRUE(LMIM::sharedLMIM()->sendTextMessage(1, "u10002", imlib::LMTextMessage::messageWithContent("你好"),
                                                  delegate, nullptr));
  ASSERT_TRUE(log.await(facadetest::Is("sent"), 2));
  EXPECT_EQ(log.events().back().code, 0);
  EXPECT_EQ(service->Accepted(), 1);
}

}  // namespace
}  // namespace imkit::testing
