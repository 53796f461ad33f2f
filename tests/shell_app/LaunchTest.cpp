// Launch: the saved login, the four tabs, the launch overlay, the start-up
// task and the chat badge; tab changes by the user and by code.
#include <gtest/gtest.h>

#include <thread>

#include "platform/core/Console.h"
#include "platform/services/ServiceObserver.h"
#include "platform/ui/BarItems.h"
#include "platform/ui/Driver.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/TabBarController.h"
#include "platform/ui/Window.h"
#include "shell/launch/SignedInUser.h"
#include "shell/launch/leftMenuViewController.h"
#include "shell/launch/rootViewController.h"
#include "tests/shell_app/ShellFixture.h"

namespace shelltest {
namespace {

using Calls = std::vector<std::string>;

class LaunchTest : public ShellTest {
 protected:
  bool peerSaw(const std::string& path) {
    return loop->runUntil([&] {
      for (const auto& r : peer.requests())
        if (r.path == path) return true;
      return false;
    });
  }
  std::optional<std::string> chatBadge() { return shell::chatTabBarItem->badgeValue; }
};

TEST_F(LaunchTest, SavedLoginIsRestoredBeforeAnyTabLoadsAndTheRootHasFourTabs) {
  saveLogin();
  auto probe = std::make_shared<SessionProbe>();
  platform::Storyboard::registerScene("home", "mainViewController", [probe] { return probe; });
  launch();

  ASSERT_TRUE(probe->loaded);
  EXPECT_EQ(probe->userIdAtLoad, 1234);
  EXPECT_EQ(probe->tokenAtLoad, "im-token-1234");
  EXPECT_EQ(shell::appUserLevel, 5);
  EXPECT_FLOAT_EQ(shell::appUserProcess, 35.0f);
  EXPECT_EQ(shell::appUserNickname, "方块侠");
  EXPECT_EQ(shell::appUserAddress, "杭州");
  EXPECT_EQ(shell::appUserName, "u1234");

  auto tabs = shell::mainTabBarController;
  ASSERT_TRUE(tabs);
  std::vector<std::string> titles;
  for (const auto& vc : tabs->viewControllers()) titles.push_back(vc->tabBarItem()->title);
  EXPECT_EQ(titles, (std::vector<std::string>{"首页", "直播", "聊天", "社区"}));
  EXPECT_EQ(tabs->tabBar()->tintColor(), platform::Color::rgba(0.212, 0.804, 0.38, 1.0));
  EXPECT_EQ(shell::chatTabBarItem, tabs->viewControllers()[2]->tabBarItem());
  EXPECT_TRUE(std::dynamic_pointer_cast<shell::leftMenuViewController>(shell::leftMenuController));
  auto root = std::dynamic_pointer_cast<shell::rootViewController>(delegate->window->rootViewController());
  ASSERT_TRUE(root);
  EXPECT_EQ(root->contentViewController(), tabs);
  EXPECT_EQ(root->leftMenuViewController(), shell::leftMenuController);
  EXPECT_TRUE(root->backgroundImage());
  EXPECT_DOUBLE_EQ(root->contentViewShadowOpacity, 0.6);
}

TEST_F(LaunchTest, LaunchOverlayShowsThePlaceholderAtOnceAndIsGoneAtFourSeconds) {
  launch();
  auto overlay = delegate->launchView;
  ASSERT_TRUE(overlay);
  ASSERT_EQ(overlay->superview(), delegate->window);
  EXPECT_EQ(delegate->window->subviews().back(), overlay);  // in front of the root
  EXPECT_EQ(overlay->frame(), platform::Rect(0, 0, 320, 480));
  auto picture = std::dynamic_pointer_cast<platform::ImageView>(overlay->subviews().at(0));
  ASSERT_TRUE(picture && picture->image());
  EXPECT_EQ(picture->image()->label(), "appLaunchImg");
  EXPECT_TRUE(peerSaw("/app_start_iphone.png"));

  advance(2.999);
  EXPECT_DOUBLE_EQ(overlay->alpha(), 1.0);
  advance(0.001);  // 3 s: the fade starts
  EXPECT_EQ(overlay->superview(), delegate->window);
  advance(0.999);
  EXPECT_EQ(overlay->superview(), delegate->window);
  advance(0.001);  // 4 s: gone, still referenced
  EXPECT_FALSE(overlay->superview());
  EXPECT_EQ(delegate->launchView, overlay);
}

TEST_F(LaunchTest, LaunchImageFollowsTheDeviceModel) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"iPhone", "/app_start_iphone.png"}, {"iPad", "/app_start_ipad.png"}, {"iPod touch", "/app_start_ipad.png"}};
  auto appDelegate = std::make_shared<shell::AppDelegate>();
  for (const auto& [model, path] : cases) {
    SCOPED_TRACE(model);
    auto d = platform::Device::current();
    d.model = model;
    platform::Device::setCurrent(d);
    platform::ImageDownloader::shared()->clearMemory();
    platform::ImageDownloader::shared()->clearDisk();
    peer.clearLog();
    appDelegate->loadLaunchView();
    ASSERT_TRUE(peerSaw(path));
    // Let the download end, so the next model's load of the same picture
    // starts its own request instead of joining this one.
    ASSERT_TRUE(loop->runUntil([&] { return http->pendingCount() == 0; }));
    for (const auto& r : peer.requests()) EXPECT_EQ(r.path, path);
  }
}

// Notes, in one sequence, the start-up's calls to the chat kit and to the
// hosted services as they happen, and between them what else the task has
// done by then: the console line, the navigation-bar appearance and the
// friend-list request (the one request the task sends).
class StartUpSequence {
 public:
  StartUpSequence(imkit::FakeLMIM& kit, platform::HttpClient& http, platform::ConsoleCapture& console)
      : kit_(kit), http_(http), console_(console) {
    kit_.setCallObserver([this](const std::string& call) { see("kit." + call); });
    platform::setServiceObserver([this](const std::string& call) { see(call); });
  }
  ~StartUpSequence() {
    kit_.setCallObserver({});
    platform::setServiceObserver({});
  }
  const std::vector<std::string>& log() const { return log_; }

 private:
  void see(const std::string& call) {
    if (!barSeen_ && platform::NavigationBar::appearance().tintColor) {
      barSeen_ = true;
      log_.push_back("navigationBarAppearance");
    }
    if (!consoleSeen_ && console_.contains("多线程调用三方库.")) {
      consoleSeen_ = true;
      log_.push_back("console");
    }
    // Replies are only handled on the main loop, which the task holds: the
    // count only grows while it runs.
    size_t inFlight = http_.pendingCount();
    if (requests_ && inFlight > *requests_) log_.push_back("friendList.load");
    requests_ = inFlight;
    log_.push_back(call);
  }

  imkit::FakeLMIM& kit_;
  platform::HttpClient& http_;
  platform::ConsoleCapture& console_;
  std::vector<std::string> log_;
  std::optional<size_t> requests_;
  bool barSeen_ = false;
  bool consoleSeen_ = false;
};

TEST_F(LaunchTest, StartUpTaskRunsAfterLaunchInItsOrder) {
  saveLogin();
  kit->setUnreadCount(12);
  platform::NavigationBar::appearance() = {};
  platform::BarButtonItem::appearance() = {};
  platform::ConsoleCapture console;
  StartUpSequence sequence(*kit, *http, console);
  launch({{{"aps", "hello"}}});
  // Launch has returned: the task is only queued.
  EXPECT_TRUE(kit->calls().empty());
  EXPECT_FALSE(console.contains("多线程调用三方库."));
  EXPECT_TRUE(delegate->window->isKeyWindow());

  loop->runUntilIdle();
  EXPECT_EQ(sequence.log(), (Calls{"navigationBarAppearance",
                                   "console",
                                   "kit.initWithAppKey",
                                   "kit.setUserInfoFetcher",
                                   "kit.setFriendsFetcher",
                                   "kit.connect",
                                   "friendList.load",
                                   "feedback.appKey",
                                   "feedback.log",
                                   "feedback.screen",
                                   "push.start",
                                   "push.register",
                                   "push.log",
                                   "push.channel",
                                   "share.appKey",
                                   "share.qq",
                                   "share.weChat",
                                   "analytics.start",
                                   "analytics.version"}));
  EXPECT_EQ(kit->appKey(), shell::imAppKey());
  EXPECT_FALSE(kit->setUpDeviceToken());
  EXPECT_TRUE(kit->userInfoCacheFlag());
  EXPECT_EQ(kit->connectTokens(), Calls{"im-token-1234"});
  auto friends = peer.waitForRequest("attentionUser");
  ASSERT_TRUE(friends);
  EXPECT_EQ(friends->param("id"), "1234");

  auto& feedback = platform::FeedbackKit::shared();
  EXPECT_EQ(feedback.appKey(), shell::analyticsAppKey());
  EXPECT_FALSE(feedback.isLogEnabled());
  EXPECT_TRUE(feedback.shouldPush());
  auto& push = platform::PushClient::shared();
  EXPECT_EQ(push.appKey(), shell::analyticsAppKey());
  EXPECT_EQ(push.launchOptions(), (platform::Payload{{"aps", "hello"}}));
  EXPECT_EQ(push.registeredTypes(), 7u);
  EXPECT_TRUE(push.usedSettings());
  EXPECT_FALSE(push.isLogEnabled());
  EXPECT_EQ(push.channel(), "App Store");
  auto& share = platform::ShareKit::shared();
  EXPECT_EQ(share.appKey(), shell::analyticsAppKey());
  EXPECT_EQ(share.qq().appId, shell::qqAppId());
  EXPECT_EQ(share.qq().key, shell::qqAppKey());
  EXPECT_EQ(share.qq().url, shell::webSiteUrl());
  EXPECT_EQ(share.weChat().appId, shell::weChatAppId());
  EXPECT_EQ(share.weChat().key, shell::weChatAppSecret());
  EXPECT_EQ(share.weChat().url, shell::webSiteUrl());
  auto& analytics = platform::Analytics::shared();
  EXPECT_TRUE(analytics.isStarted());
  EXPECT_EQ(analytics.appKey(), shell::analyticsAppKey());
  EXPECT_EQ(analytics.reportPolicy(), 1);
  EXPECT_EQ(analytics.appVersion(), platform::Bundle::main().infoValue("CFBundleShortVersionString"));
  // No console line carries the token or a key.
  for (const auto& line : console.lines()) {
    EXPECT_EQ(line.find("im-token-1234"), std::string::npos) << line;
    EXPECT_EQ(line.find(shell::analyticsAppKey()), std::string::npos) << line;
  }
}

TEST_F(LaunchTest, ACallInvitationOpensTheCallOverWhateverIsShownFromLaunchOn) {
  saveLogin();
  launchAndSettle();
  auto receiver = kit->receiveDelegate();
  ASSERT_TRUE(receiver);
  // A page presented over the tabs is what the user sees.
  auto shown = std::make_shared<platform::ViewController>();
  delegate->window->rootViewController()->presentViewController(shown, false);
  advance(1);
  auto deliver = [&](const std::string& objectName) {
    auto message = std::make_shared<imlib::LMMessage>();
    message->objectName = objectName;
    message->senderUserId = "u10002";
    // On the messaging thread, as the kit calls it.
    std::thread([receiver, message] { receiver->didReceivedMessage(message, 0); }).join();
    loop->runUntilIdle();
    return message;
  };
  deliver("LM:TxtMsg");
  EXPECT_TRUE(kit->voipCalls().empty());
  auto invitation = deliver("LM:VoipCallMsg");
  auto calls = kit->voipCalls();
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].presenter, shown);
  EXPECT_EQ(calls[0].message, invitation);
}

// Until the chat tab first loads, the app delegate hears what is received:
// the last message of each batch sets the chat tab's count to the unread
// total, on the main loop, whichever tab shows.
TEST_F(LaunchTest, BatchesReceivedBeforeTheChatTabLoadsSetItsBadgeToTheTotal) {
  saveLogin();
  launchAndSettle();
  auto receiver = kit->receiveDelegate();
  ASSERT_EQ(receiver, std::dynamic_pointer_cast<imkit::LMIMReceiveMessageDelegate>(delegate));
  auto deliver = [&](int left) {
    auto message = std::make_shared<imlib::LMMessage>();
    message->objectName = "LM:TxtMsg";
    message->senderUserId = "u10002";
    std::thread([receiver, message, left] { receiver->didReceivedMessage(message, left); }).join();
  };
  EXPECT_EQ(chatBadge(), std::nullopt);
  kit->setUnreadCount(4);
  deliver(1);
  loop->runUntilIdle();
  EXPECT_EQ(chatBadge(), std::nullopt) << "not before the batch ends";
  deliver(0);
  EXPECT_EQ(chatBadge(), std::nullopt) << "only on the main loop";
  loop->runUntilIdle();
  EXPECT_EQ(chatBadge(), "4");
  kit->setUnreadCount(0);
  deliver(0);
  loop->runUntilIdle();
  EXPECT_EQ(chatBadge(), std::nullopt);
}

// The chat kit shows the signed-in user's own messages with the avatar the
// community last gave for him, also when a call knowing none comes after
// it (the launch's, when the home page answered first); not another user's,
// nor one learned before a logout.
TEST_F(LaunchTest, TheChatKitKeepsTheAvatarLearnedForTheSignedInUser) {
  auto portrait = [&] { return kit->signedInUser() ? kit->signedInUser()->portraitUri() : "(nobody)"; };
  shell::appUserId = 10001;
  shell::appUserName = "u10001";
  shell::appUserNickname = "方块小王子";
  shell::appUserAvatar = "";
  shell::tellChatKitTheSignedInUser("http://h/avatar_10001.png");
  shell::tellChatKitTheSignedInUser();
  EXPECT_EQ(portrait(), "http://h/avatar_10001.png");
  EXPECT_EQ(kit->signedInUser()->userId(), "u10001");

  shell::appUserName = "u10002";
  shell::appUserAvatar = "http://h/saved.png";
  shell::tellChatKitTheSignedInUser();
  EXPECT_EQ(portrait(), "http://h/saved.png");

  shell::appUserId = 0;
  shell::tellChatKitTheSignedInUser();
  EXPECT_EQ(portrait(), "(nobody)");
  shell::appUserId = 10001;
  shell::appUserName = "u10001";
  shell::appUserAvatar = "";
  shell::tellChatKitTheSignedInUser();
  EXPECT_EQ(portrait(), "");
}

TEST_F(LaunchTest, SavedLoginIdZeroStartsLoggedOutWithoutConnecting) {
  // A login id of 0 is no account: the saved messaging token is not taken
  // up, so the chat service does not run for a user the app shows logged out.
  SavedLogin saved;
  saved.id = 0;
  saveLogin(saved);
  launch();
  loop->runUntilIdle();
  EXPECT_EQ(shell::appUserId, 0);
  EXPECT_EQ(shell::appUserToken, "");
  EXPECT_EQ(shell::appUserNickname, "");
  auto menu = std::dynamic_pointer_cast<shell::leftMenuViewController>(shell::leftMenuController);
  ASSERT_TRUE(menu);
  EXPECT_FALSE(menu->btnLogin->isHidden());
  EXPECT_TRUE(menu->username->isHidden());
  // The kit is still set up, as on every launch, but not connected.
  EXPECT_EQ(kit->calls(), (Calls{"initWithAppKey", "setUserInfoFetcher", "setFriendsFetcher"}));
  EXPECT_TRUE(kit->connectTokens().empty());
  // Nor is a friend list asked for.
  ASSERT_TRUE(loop->runUntil([&] { return http->pendingCount() == 0; }));
  EXPECT_TRUE(peer.requestsFor("attentionUser").empty());
}

TEST_F(LaunchTest, OlderSystemsRegisterByNotificationTypes) {
  auto d = platform::Device::current();
  d.systemVersion = "7.1.2";
  platform::Device::setCurrent(d);
  launch();
  loop->runUntilIdle();
  EXPECT_FALSE(platform::PushClient::shared().usedSettings());
  EXPECT_EQ(platform::PushClient::shared().registeredTypes(), 7u);
}

TEST_F(LaunchTest, ChatBadgeAfterTheStartUpConnect) {
  struct Case {
    const char* what;
    bool savedLogin;
    std::optional<int> connectError;
    bool connectAnswered;
    int64_t unread;
    bool chatTabSelected;
    std::optional<std::string> expectedBadge;  // the badge was "5" before
    const char* consoleLine;
  };
  // The user's store is open from the start: its count shows whatever the
  // connect comes to while another tab shows; the chat tab selected shows
  // none (its list shows the counts), also once the connect is accepted.
  const std::vector<Case> cases = {
      {"12 unread", true, std::nullopt, true, 12, false, "12", nullptr},
      {"12 unread with the chat tab selected", true, std::nullopt, true, 12, true, std::nullopt, nullptr},
      {"nothing unread", true, std::nullopt, true, 0, false, std::nullopt, nullptr},
      {"connect refused", true, 31004, true, 12, false, "12", "Lumora Login Faild. 31004"},
      {"no connection answers", true, std::nullopt, false, 12, false, "12", nullptr},
      {"no connection answers, the chat tab selected", true, std::nullopt, false, 12, true, std::nullopt, nullptr},
      {"no saved token", false, std::nullopt, true, 12, false, "5", nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TearDown();
    SetUp();
    if (c.savedLogin) saveLogin();
    if (c.connectError) kit->failConnects(*c.connectError);
    if (!c.connectAnswered) kit->holdConnects(true);
    kit->setUnreadCount(c.unread);
    platform::ConsoleCapture console;
    launch();
    if (c.chatTabSelected) shell::mainTabBarController->setSelectedIndex(2);
    shell::chatTabBarItem->badgeValue = "5";
    loop->runUntilIdle();
    EXPECT_EQ(chatBadge(), c.expectedBadge);
    EXPECT_EQ(kit->connectTokens().size(), c.savedLogin ? 1u : 0u);
    if (c.consoleLine) {
      EXPECT_TRUE(console.contains(c.consoleLine));
    }
    EXPECT_FALSE(console.contains("Lumora Login Faild") && !c.consoleLine);
  }
}

TEST_F(LaunchTest, UserTabChangesMovePushNavigationAndTheBadgeCodeChangesDoNot) {
  launchAndSettle();
  auto tabs = shell::mainTabBarController;
  const auto& roots = tabs->viewControllers();
  EXPECT_EQ(shell::pushNavigationController, roots[0]);  // set by the home page

  kit->setUnreadCount(7);
  ASSERT_TRUE(platform::Driver::tapTab(tabs, 1));
  EXPECT_EQ(shell::pushNavigationController, roots[1]);
  EXPECT_EQ(chatBadge(), "7");

  ASSERT_TRUE(platform::Driver::tapTab(tabs, 2));
  EXPECT_EQ(shell::pushNavigationController, roots[2]);
  EXPECT_EQ(chatBadge(), std::nullopt);
  ASSERT_TRUE(platform::Driver::tapTab(tabs, 2));  // again: still runs
  EXPECT_EQ(chatBadge(), std::nullopt);

  ASSERT_TRUE(platform::Driver::tapTab(tabs, 3));
  EXPECT_EQ(chatBadge(), "7");
  kit->setUnreadCount(0);
  ASSERT_TRUE(platform::Driver::tapTab(tabs, 3));
  EXPECT_EQ(chatBadge(), std::nullopt);

  kit->setUnreadCount(3);
  tabs->setSelectedIndex(1);
  EXPECT_EQ(shell::pushNavigationController, roots[3]);
  EXPECT_EQ(chatBadge(), std::nullopt);
}

TEST_F(LaunchTest, RootReportsItsPageViews) {
  launchAndSettle();
  auto pages = platform::Analytics::shared().pageViews();
  EXPECT_NE(std::find(pages.begin(), pages.end(), "begin:rootView"), pages.end());
}

}  // namespace
}  // namespace shelltest
