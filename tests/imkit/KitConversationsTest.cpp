// The kit's conversation operations: chat screens of each kind, the
// customer-service hand-shake, and the clear notification.
#include <gmock/gmock.h>

#include "imkit/screen/LMChatViewController.h"
#include "imkit/core/LMKitNotifications.h"
#include "imkit/kit/LMIMKit.h"
#include "tests/imkit/KitFixture.h"
#include "tests/imkit/ScriptedClient.h"

namespace imkit::testing {
namespace {

using ::testing::ElementsAre;

// Checks the kit's conversation operations through LMIM, with a kit built over a scripted client
// installed as the shared instance for each test. Chat factories are checked for their
// conversation type, target, name and feature flags. Customer service is checked for pushing its
// screen and sending one hand-shake before the completion runs. Removal is checked for posting the
// clear notification only when it succeeds, and an app-supplied chat screen maker for replacing
// the kit's chat.
class KitConversationsTest : public KitTest {
 protected:
  void SetUp() override {
    // The base set-up runs first so the kit is built over fresh singletons and the app's
    // resources, and the factory is set before sharedLMIM so the cast below finds an LMIMKit over
    // this client.
    KitTest::SetUp();
    client = std::make_shared<ScriptedClient>();
    LMIM::setFactory(LMIMKit::factory(client));
    kit = std::static_pointer_cast<LMIMKit>(LMIM::sharedLMIM());
  }
  void TearDown() override {
    // Clears the factory before the base teardown resets the kit singletons.
    LMIM::setFactory({});
    KitTest::TearDown();
  }
  std::shared_ptr<ScriptedClient> client;
  std::shared_ptr<LMIMKit> kit;
};

// Expected types per row: private 1, discussion 2, group 3, customer service 5; private keeps VoIP
// and turns settings off, and every other kind does the reverse.
TEST_F(KitConversationsTest, ChatFactoriesSetTheConversationAndSwitchOneFeatureOff) {
  struct Case {
    const char* name;
    std::function<LMIM::Screen(LMIM::Completion)> make;
    unsigned type;
    bool settings, voip;
  } cases[] = {
      {"private", [&](auto done) { return kit->createPrivateChat("u10002", "红石", done); }, 1, false, true},
      {"group", [&](auto done) { return kit->createGroupChat("u10002", "红石", done); }, 3, true, false},
      {"discussion", [&](auto done) { return kit->createDiscussionChat("u10002", "红石", done); }, 2, true, false},
      {"customer service", [&](auto done) { return kit->createCustomerService("u10002", "红石", done); }, 5, true,
       false},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    bool completed = false;
    auto screen = std::dynamic_pointer_cast<LMChatViewController>(c.make([&] { completed = true; }));
    ASSERT_TRUE(screen);
    // Checked with no loop run between, so the factories must call the completion before they
    // return.
    EXPECT_TRUE(completed);
    EXPECT_EQ(screen->conversationType, c.type);
    EXPECT_EQ(screen->currentTarget, "u10002");
    EXPECT_EQ(screen->currentTargetName, "红石");
    EXPECT_EQ(screen->enableSettings, c.settings);
    EXPECT_EQ(screen->enableVoIP, c.voip);
    EXPECT_TRUE(screen->enableUnreadBadge && screen->enablePOI);
    // A null completion must still yield a screen, not a crash or an empty result.
    EXPECT_TRUE(c.make(nullptr));  // no completion: fine
  }
}

TEST_F(KitConversationsTest, CustomerServicePushesAndSaysHelloOnceBeforeItsCompletion) {
  auto root = std::make_shared<LMBasicViewController>();
  auto nav = platform::NavigationController::make(root);
  auto window = showWindow(nav);
  size_t sentAtCompletion = 0;
  // The completion records how many messages were sent at that moment, so a count of 1 proves the
  // hand-shake went out before the completion.
  kit->launchCustomerServiceChat(root, "kf-1", "客服", [&] { sentAtCompletion = client->sent().size(); });
  // One virtual second lets the main loop finish the push before the navigation stack is read.
  advance(1);
  auto chat = std::dynamic_pointer_cast<LMChatViewController>(nav->topViewController());
  ASSERT_TRUE(chat);
  EXPECT_EQ(chat->conversationType, 5u);
  EXPECT_FALSE(chat->enableVoIP);
  EXPECT_EQ(sentAtCompletion, 1u);
  auto sent = client->sent();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].type, 5u);
  EXPECT_EQ(sent[0].targetId, "kf-1");
  EXPECT_EQ(sent[0].className, "LMHandShakeMessage");

  // A presenter outside a navigation controller pushes nothing; the
  // completion still runs.
  bool completed = false;
  kit->launchPrivateChat(std::make_shared<LMBasicViewController>(), "u10002", "红石", [&] { completed = true; });
  EXPECT_TRUE(completed);
  // The earlier chat is still on top, so the second launch pushed nothing.
  EXPECT_EQ(nav->topViewController(), chat);
}

TEST_F(KitConversationsTest, RemovingAConversationPostsTheClearOnlyOnSuccess) {
  int cleared = 0;
  auto token = platform::NotificationCenter::defaultCenter().addObserver(
      ConverationDidClearNotification, [&](const platform::Notification&) { ++cleared; });
  EXPECT_TRUE(kit->removeConversation(1, "u10002"));
  EXPECT_EQ(cleared, 1);
  // An empty target fails without posting, so the count stays at 1.
  EXPECT_FALSE(kit->removeConversation(1, ""));
  // With the client failing the removal, a valid target also fails and posts nothing.
  client->removeSucceeds = false;
  EXPECT_FALSE(kit->removeConversation(1, "u10002"));
  EXPECT_EQ(cleared, 1);
}

TEST_F(KitConversationsTest, TheAppsChatScreenMakerStandsInForTheKitsChat) {
  LMChatScreenOptions options;
  options.currentTarget = "u10002";
  options.currentTargetName = "红石";
  options.portraitStyle = 1;
  auto kitChat = std::dynamic_pointer_cast<LMChatViewController>(LMIM::makeChatViewController(options));
  ASSERT_TRUE(kitChat);
  EXPECT_EQ(kitChat->portraitStyle, 1);
  // The options never set a type, and the chat comes back private (1).
  EXPECT_EQ(kitChat->conversationType, 1u);
  auto mine = std::make_shared<platform::ViewController>();
  LMIM::setChatScreenMaker([&](const LMChatScreenOptions&) { return mine; });
  EXPECT_EQ(LMIM::makeChatViewController(options), mine);
  // Clears the maker so later code gets the kit's own chat again.
  LMIM::setChatScreenMaker({});
}

}  // namespace
}  // namespace imkit::testing
