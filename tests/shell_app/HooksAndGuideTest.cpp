// The delegate's hooks (providers, background badge, links, device token,
// notifications) and the first-run guide.
#include <gtest/gtest.h>

#include "imkit/cells/LMMessageCellClient.h"
#include "imkit/cells/LMTextMessageCell.h"
#include "imkit/core/LMKitDataCenter.h"
#include "imlib/model/LMTextMessage.h"
#include "platform/services/QQLoginClient.h"
#include "platform/services/ShareKit.h"
#include "platform/ui/Driver.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Window.h"
#include "shell/ZVUtils.h"
#include "shell/launch/GuidePageController.h"
#include "shell/launch/Logout.h"
#include "shell/launch/rootViewController.h"
#include "tests/shell_app/ShellFixture.h"

namespace shelltest {
namespace {

using imlib::LMUserInfo;

class HooksTest : public ShellTest {};

TEST_F(HooksTest, ProvidersAnswerTheChatKitFromTheFriendList) {
  // Launches with no saved login, so the provider answers while nobody is signed in.
  launchAndSettle();
  // Logged out: an empty list and no user.
  EXPECT_EQ(kit->friends(), std::vector<LMUserInfo>{});
  // Even with no user to give, the provider calls its completion exactly once, so the kit is never
  // left waiting.
  EXPECT_EQ(kit->userInfo("12")->completions, 1);
  EXPECT_FALSE(kit->userInfo("12")->user);

  // Id "12" appears twice, and the list keeps all three entries, as the size check shows. The
  // lookups below answer "12" with the first entry's name, not the later one.
  shell::FriendList::replace({LMUserInfo("12", "第一个", "a"), LMUserInfo("7", "七", "b"),
                              LMUserInfo("12", "第二个", "c")},
                             {});
  EXPECT_EQ(kit->friends()->size(), 3u);
  struct Case {
    std::string id;
    std::optional<std::string> name;
  };
  // Ids "5" and "1" are not in the list. They must still complete once, with no user.
  for (const auto& c : std::vector<Case>{{"12", "第一个"}, {"7", "七"}, {"5", std::nullopt}, {"1", std::nullopt}}) {
    SCOPED_TRACE(c.id);
    auto answer = kit->userInfo(c.id);
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->completions, 1);
    // Wrapping the name in an optional lets "no user" and "this name" be checked by one comparison
    // against the case's expected value.
    EXPECT_EQ(answer->user ? std::optional<std::string>(answer->user->name()) : std::nullopt, c.name);
  }
}

// The messaging service's record of steve, older than what he saved.
class OldRecords : public imkit::LMMessageCellClient {
 public:
  // Answers every id at once with the same fixed name and avatar, and ignores the error callback.
  // If the row below shows this name, the service's record won over the app's provider.
  void getUserInfo(const std::string& userId, UserCompletion completion, ErrorCallback) override {
    if (completion) completion(LMUserInfo(userId, "方块小王子", "http://127.0.0.1:1/avatar_10001.png"));
  }
  bool setMessageReceivedStatus(int64_t, uint64_t) override { return true; }
};

// The kit asks the app for the signed-in user too: the app answers him as
// the session holds him (from the saved login at launch, with what the
// settings pages saved from then on), before the friend list's older record
// of him and instead of the messaging service's; after the logout, no
// longer. A row of his own message in a discussion shows what he saved,
// not the service's record.
TEST_F(HooksTest, TheUserInfoProviderAnswersTheSignedInUserAsHeSavedHimself) {
  SavedLogin steve;
  steve.id = 10001;
  steve.nickname = "钻石史蒂夫";  // saved in an earlier run
  steve.imName = "u10001";
  steve.token = "sample-token-10001";
  saveLogin(steve);
  launchAndSettle();
  // The friend list holds an older record for u10001, so the next check can show that the
  // session's data is used before it.
  shell::FriendList::replace(
      {LMUserInfo("u10001", "旧名字", "http://127.0.0.1:1/old.png"), LMUserInfo("u10002", "红石工程师", "")}, {});
  // Flattens each answer to "name portrait", or "(nobody)" when no user comes back. It also checks
  // that every ask completes once.
  auto answer = [&](const std::string& id) {
    auto a = kit->userInfo(id);
    EXPECT_EQ(a->completions, 1);
    return a->user ? a->user->name() + " " + a->user->portraitUri() : std::string("(nobody)");
  };
  // Comparing with rfind at position 0 checks only the start of the answer: the saved nickname and
  // a portrait that begins with http, not its exact address.
  EXPECT_EQ(answer("u10001").rfind("钻石史蒂夫 http", 0), 0u) << "the saved login's, not the friend list's";

  // The saves use the numeric id 10001, while the lookup uses "u10001". The next answer changes,
  // so the provider reads the session rather than the friend list.
  shell::ZVUtils::saveUserNickname(10001, "方块小王子二号");
  shell::ZVUtils::saveUserAvatar(10001, "http://127.0.0.1:1/3.png");
  EXPECT_EQ(answer("u10001"), "方块小王子二号 http://127.0.0.1:1/3.png");
  // A friend with an empty portrait gives the name plus a trailing space.
  EXPECT_EQ(answer("u10002"), "红石工程师 ");

  // His row, asked as the kit asks: the app's provider first, then the
  // messaging service.
  imkit::LMKitDataCenter::setUserInfoProvider(delegate);
  imkit::LMMessageCellClient::setShared(std::make_shared<OldRecords>());
  auto message = std::make_shared<imlib::LMMessage>(imlib::ConversationType_DISCUSSION, "d2001",
                                                    imlib::MessageDirection_SEND, 7,
                                                    imlib::LMTextMessage::messageWithContent("新头像"));
  message->senderUserId = "u10001";
  auto row = imkit::LMMessageCell::make<imkit::LMTextMessageCell>(true);
  row->configWithMessage(message);
  // Lets any answers delivered through the loop reach the row before its user info is checked.
  loop->runUntilIdle();
  ASSERT_TRUE(row->userInfo());
  EXPECT_EQ(row->userInfo()->name(), "方块小王子二号");
  EXPECT_EQ(row->portraitImageView()->imageURL(), "http://127.0.0.1:1/3.png");

  // After logout, the signed-in user is no longer answered, even though the friend list still has
  // an entry for u10001.
  shell::logOutCurrentUser();
  EXPECT_EQ(answer("u10001"), "(nobody)");
  // Clears the shared client and the data center, so the next test does not inherit OldRecords or
  // this provider.
  imkit::LMMessageCellClient::setShared(nullptr);
  imkit::LMKitDataCenter::shareData().reset();
}

TEST_F(HooksTest, EnteringTheBackgroundSetsTheIconBadgeToTheUnreadCount) {
  launchAndSettle();
  // The zero pass checks that the badge is set to 0, not left at the 4 from the previous pass.
  for (int64_t unread : {4, 0}) {
    kit->setUnreadCount(unread);
    platform::Application::shared().enterBackground();
    EXPECT_EQ(platform::Application::shared().iconBadgeNumber(), unread);
    platform::Application::shared().enterForeground();
    EXPECT_EQ(platform::Application::shared().iconBadgeNumber(), unread);  // not reset
  }
}

TEST_F(HooksTest, LinksGoToTheShareKitFirstThenToQQLogin) {
  launchAndSettle();  // the share kit knows the app's QQ id
  // Registers a QQ login client for id "999", so "tencent999" links have a handler. The share link
  // is built from the app's own QQ id.
  auto qq = platform::QQLoginClient::make("999", {});
  const std::string shareLink = "tencent" + shell::qqAppId() + "://response";
  EXPECT_TRUE(delegate->openURL(shareLink, "com.tencent.mqq"));
  EXPECT_EQ(platform::ShareKit::shared().takenUrls(), std::vector<std::string>{shareLink});
  EXPECT_TRUE(delegate->handleOpenURL("tencent999://qzapp/auth"));
  EXPECT_FALSE(delegate->handleOpenURL("other://x"));
  // The QQ login link and the unknown link never reach the share kit; only the first link was
  // taken.
  EXPECT_EQ(platform::ShareKit::shared().takenUrls().size(), 1u);
}

TEST_F(HooksTest, DeviceTokenReachesTheChatKitAndThePushClientWithTheFeedbackAlias) {
  launchAndSettle();
  platform::FeedbackKit::shared().setDeviceId("device-1");
  // The kit gets the raw bytes. The push client gets them as lower-case hex: 0xab, 0x01, 0xff
  // becomes "ab01ff".
  delegate->didRegisterForRemoteNotificationsWithDeviceToken({0xab, 0x01, 0xff});
  EXPECT_EQ(kit->deviceToken(), (std::vector<uint8_t>{0xab, 0x01, 0xff}));
  auto& push = platform::PushClient::shared();
  EXPECT_EQ(push.deviceToken(), "ab01ff");
  ASSERT_EQ(push.aliases().size(), 1u);
  EXPECT_EQ(push.aliases()[0].alias, "device-1");
  EXPECT_EQ(push.aliases()[0].type, std::nullopt);
  loop->runUntilIdle();  // the alias answer is ignored

  // One notification is passed both to the push client and to the feedback kit.
  delegate->didReceiveRemoteNotification({{"aps", "新消息"}});
  EXPECT_EQ(push.delivered().size(), 1u);
  EXPECT_EQ(platform::FeedbackKit::shared().delivered().size(), 1u);
}

class GuideTest : public ShellTest {
 protected:
  // Returns null if the window's root is not a rootViewController, so callers assert before using
  // it.
  std::shared_ptr<shell::rootViewController> root() {
    return std::dynamic_pointer_cast<shell::rootViewController>(delegate->window->rootViewController());
  }
};

TEST_F(GuideTest, GuideShowsFourPagesAndItsButtonClosesItForGood) {
  launchAndSettle();
  root()->loadWelcome();
  auto guide = root()->guideView;
  ASSERT_TRUE(guide);
  // The guide must be the top subview, in front of everything on the root.
  EXPECT_EQ(root()->view()->subviews().back(), guide->view());
  EXPECT_EQ(guide->pageControl->numberOfPages(), 4);
  // Four pages laid side by side give a width of 1280, which is 320 per page.
  EXPECT_EQ(guide->scrollView->contentSize(), (platform::Size{1280, 240}));
  EXPECT_EQ(guide->btnSubmit->frame(), platform::Rect(35, 330, 250, 50));
  EXPECT_EQ(guide->btnSubmit->superview(), guide->scrollView->subviews().back());

  EXPECT_FALSE(platform::Driver::tapText("立即体验"));  // on the last page, not in view yet
  // An offset of 960 is three page widths, so the page control reports index 3, the last page.
  platform::Driver::scrollTo(guide->scrollView, {960, 0});
  EXPECT_EQ(guide->pageControl->currentPage(), 3);
  ASSERT_TRUE(platform::Driver::tapText("立即体验"));
  // The first-run flag is written only after more than 0.5 seconds, and by 1 second it is stored
  // as false.
  advance(0.5);
  EXPECT_FALSE(platform::UserDefaults::standard()->exists(shell::isFirstRunKey));
  advance(0.5);
  EXPECT_TRUE(platform::UserDefaults::standard()->exists(shell::isFirstRunKey));
  EXPECT_FALSE(platform::UserDefaults::standard()->boolean(shell::isFirstRunKey));
  EXPECT_FALSE(guide->view()->superview());
  // The guide's view is removed, but the root still holds the same controller.
  EXPECT_EQ(root()->guideView, guide);
}

TEST_F(GuideTest, PagesFollowTheNamesAndTheButtonIsOptional) {
  struct Case {
    std::vector<std::string> names;
    bool withButton;
  };
  for (const auto& c : std::vector<Case>{{{"guidepage1"}, true}, {{}, true}, {{"guidepage1", "guidepage2"}, false}}) {
    SCOPED_TRACE(c.names.size());
    // A null button means the guide is built without one.
    auto button = c.withButton ? platform::Button::make() : nullptr;
    auto guide = shell::GuidePageController::initWithDatas(c.names, button);
    // Asking for the view forces it to load, so the scroll view's subviews exist.
    guide->view();
    const auto& pages = guide->scrollView->subviews();
    std::vector<std::shared_ptr<platform::View>> shownPages;
    for (const auto& p : pages)
      if (!std::dynamic_pointer_cast<platform::ImageView>(p) && p->subviews().size() >= 1) shownPages.push_back(p);
    EXPECT_EQ(shownPages.size(), c.names.size());
    EXPECT_EQ(guide->pageControl->numberOfPages(), static_cast<int>(c.names.size()));
    if (!c.names.empty()) {
      // The last page holds its picture, plus the button when one was given: 2 subviews with a
      // button, otherwise 1.
      EXPECT_EQ(shownPages.back()->subviews().size(), c.withButton ? 2u : 1u);
    }
    if (button) {
      // The button is placed only when there is at least one page. With no names it stays
      // detached.
      EXPECT_EQ(button->superview() != nullptr, !c.names.empty());
    }
  }
}

}  // namespace
}  // namespace shelltest
