// The user centre's quick reply: the bar riding on the keyboard, the empty
// text refused, one post however often "发送" is tapped while it is out,
// success and failure, viewing the thread, and taps on the list while the
// bar is up.
#include <gmock/gmock.h>

#include "platform/core/Console.h"
#include "platform/ui/Animation.h"
#include "testpeers/community/SampleCommunity.h"
#include "tests/mine/UserPagesFixture.h"

namespace userpagestest {
namespace {

using testing::ElementsAre;

class QuickReplyTest : public UserPagesTest {
 protected:
  // The user centre with the bar open on the first "@你" row.
  std::shared_ptr<mine::mineTableViewController> openBar() {
    auto page = openCentre();
    Driver::tapRow(page->tableView, {0, 0});
    advance(platform::Keyboard::kAnimationDuration);
    return page;
  }
  bool barUp(const std::shared_ptr<mine::mineTableViewController>& page) {
    return !page->containerView->isHidden() && page->containerView->frame().y() == 480 - 216 - 100;
  }
};

TEST_F(QuickReplyTest, TheBarRidesOnTheKeyboardAndGoesWithIt) {
  auto page = openCentre();
  EXPECT_TRUE(page->containerView->isHidden());
  EXPECT_EQ(page->containerView->frame(), platform::Rect(0, 480, 320, 100));
  Driver::tapRow(page->tableView, {0, 0});
  EXPECT_TRUE(barUp(page));
  EXPECT_TRUE(platform::Keyboard::isVisible());

  // A keyboard of another height moves the bar onto it.
  platform::Notification taller{platform::kKeyboardWillShowNotification, {}, {}};
  taller.userInfo[platform::kKeyboardFrameEndKey] = platform::Rect(0, 228, 320, 252);
  taller.userInfo[platform::kKeyboardAnimationDurationKey] = 0.25;
  platform::NotificationCenter::defaultCenter().post(taller);
  EXPECT_EQ(page->containerView->frame().y(), 480 - 252 - 100);

  Driver::typeText("先写一半");
  ASSERT_TRUE(Driver::tapText("取消"));
  EXPECT_TRUE(page->containerView->isHidden());
  EXPECT_EQ(page->containerView->frame().y(), 480);
  EXPECT_EQ(page->textView->text(), "先写一半") << "cancel keeps the text";

  // A tap on the list closes the bar and selects the row, which opens it
  // again for that row's user.
  Driver::tapRow(page->tableView, {0, 0});
  platform::ConsoleCapture console;
  ASSERT_TRUE(Driver::tapText("苦力怕克星回复了"));
  EXPECT_TRUE(console.contains("dismissKeyboard"));
  EXPECT_EQ(page->textView->placeholder, "回复 苦力怕克星");
  EXPECT_TRUE(barUp(page));

  // Covered by another page, the bar no longer follows the keyboard.
  ASSERT_TRUE(Driver::tapText("取消"));
  ASSERT_TRUE(Driver::tapText("作品"));
  drain();
  Driver::tapRow(page->tableView, {0, 0});
  advance(platform::kTransitionDuration);
  platform::NotificationCenter::defaultCenter().post(taller);
  EXPECT_TRUE(page->containerView->isHidden());
}

// With the bar open the user goes to the settings and comes back: the
// keyboard went while the settings were in front, and the bar went with it.
TEST_F(QuickReplyTest, AnOpenBarIsDownWhenTheUserComesBackFromTheSettings) {
  auto page = openBar();
  ASSERT_TRUE(barUp(page));
  Driver::typeText("先写一半");
  ASSERT_TRUE(Driver::tapText("设置"));
  advance(platform::kTransitionDuration);
  ASSERT_EQ(nav->topViewController()->className(), "UserInfo");
  Driver::tapBack(nav);
  advance(platform::kTransitionDuration);
  Driver::settle();
  ASSERT_EQ(nav->topViewController(), page);
  EXPECT_FALSE(platform::Keyboard::isVisible());
  EXPECT_TRUE(page->containerView->isHidden());
  EXPECT_EQ(page->containerView->frame().y(), 480);
  EXPECT_FALSE(Driver::isShown("查看原帖"));

  // The next "@你" row opens it again, with the text kept, and 取消 closes it.
  Driver::tapRow(page->tableView, {0, 0});
  advance(platform::Keyboard::kAnimationDuration);
  EXPECT_TRUE(barUp(page));
  EXPECT_EQ(page->textView->text(), "先写一半");
  ASSERT_TRUE(Driver::tapText("取消"));
  EXPECT_TRUE(page->containerView->isHidden());
}

TEST_F(QuickReplyTest, AnEmptyReplyShakesAndSendsNothing) {
  auto page = openBar();
  platform::Animations::clearLog();
  ASSERT_TRUE(Driver::tapText("发送"));
  EXPECT_EQ(platform::Banner::history().back(), (platform::BannerRecord{"出错啦~!", "回复的内容不能为空", 2}));
  EXPECT_TRUE(page->sendButton->isEnabled());
  EXPECT_FALSE(platform::Animations::log().empty()) << "the text box shakes";
  advance(1);
  EXPECT_TRUE(page->textView->transform().isIdentity());
  drain();
  EXPECT_TRUE(sent("addReplyByCenter").empty());
  // Blanks are a reply.
  Driver::typeText("  ");
  ASSERT_TRUE(Driver::tapText("发送"));
  drain();
  ASSERT_EQ(sent("addReplyByCenter").size(), 1u);
  EXPECT_EQ(sent("addReplyByCenter")[0].param("replyContent"), "  ");
}

TEST_F(QuickReplyTest, OnePostGoesOutHoweverOftenSendIsTappedAndSuccessClearsTheBox) {
  auto page = openBar();
  Driver::typeText("谢谢支持");
  peer->holdNext("addReplyByCenter");
  ASSERT_TRUE(Driver::tapText("发送"));
  ASSERT_TRUE(peer->waitForHeld(1));
  EXPECT_FALSE(page->sendButton->isEnabled());
  EXPECT_FALSE(Driver::tapText("发送"));
  auto huds = platform::ProgressHud::visibleHuds();
  ASSERT_EQ(huds.size(), 1u);
  EXPECT_EQ(huds[0]->labelText, "正在发送");
  peer->release("addReplyByCenter");
  drain();
  auto posts = sent("addReplyByCenter");
  ASSERT_EQ(posts.size(), 1u);
  EXPECT_EQ(posts[0].method, "POST");
  EXPECT_THAT(params(posts[0]), ElementsAre(std::pair<std::string, std::string>{"act", "addReplyByCenter"},
                                            std::pair<std::string, std::string>{"loginId", "10001"},
                                            std::pair<std::string, std::string>{"replyContent", "谢谢支持"},
                                            std::pair<std::string, std::string>{"cont2", "reply-10001-1"}));
  EXPECT_EQ(platform::Banner::history().back(), (platform::BannerRecord{"操作成功", "快速回复成功", 3}));
  EXPECT_EQ(page->textView->text(), "");
  EXPECT_TRUE(page->sendButton->isEnabled());
  EXPECT_FALSE(platform::Keyboard::isVisible());
  EXPECT_TRUE(page->containerView->isHidden());
  EXPECT_EQ(hudCount(), 0u);
  // The community took it as the user's reply.
  auto taken = peer->community()->read([](const testpeers::SampleData& d) { return d.quickReplies; });
  ASSERT_EQ(taken.size(), 1u);
  EXPECT_EQ(taken[0].content, "谢谢支持");
  EXPECT_EQ(sent("center").size(), 1u) << "the list is not reloaded";
}

TEST_F(QuickReplyTest, AFailedReplyKeepsTheTextAndTheBar) {
  auto page = openBar();
  Driver::typeText("再试一次");
  for (auto reply : {PeerReply::failure("too fast"), PeerReply::httpStatus(502)}) {
    peer->scriptOnce("addReplyByCenter", reply);
    ASSERT_TRUE(Driver::tapText("发送"));
    drain();
    EXPECT_EQ(platform::Banner::history().back(), (platform::BannerRecord{"出错啦~!", "回复失败,请稍候再试", 2}));
    EXPECT_EQ(page->textView->text(), "再试一次");
    EXPECT_TRUE(barUp(page));
    EXPECT_TRUE(page->sendButton->isEnabled());
    EXPECT_EQ(hudCount(), 0u);
  }
}

TEST_F(QuickReplyTest, ViewingTheThreadClosesTheBarAndOpensTheRowsThread) {
  auto page = openBar();
  ASSERT_TRUE(Driver::tapText("查看原帖"));
  advance(platform::kTransitionDuration);
  EXPECT_FALSE(platform::Keyboard::isVisible());
  auto thread = liststest::topAs<shell::TalkDetail>(nav);
  ASSERT_TRUE(thread);
  EXPECT_EQ(thread->talkId, "501");
}

}  // namespace
}  // namespace userpagestest
