// The thread page's quick-reply bar: it rides on the keyboard, posts
// "replyTalk" with the reply link's pairs plus its own fields, shows the new
// post through "addReplyHtml()" only when it should, and every refusal or
// failure keeps the text and lets the user send again.
#include <gmock/gmock.h>

#include <functional>

#include "otherzone/otherViewController.h"
#include "platform/core/Console.h"
#include "tests/talk/ThreadPagesFixture.h"

namespace talktest {
namespace {

using ::testing::Contains;
using ::testing::Not;
using ::testing::ElementsAre;
using Form = std::map<std::string, std::string>;

class QuickReplyTest : public ThreadPagesTest {
 protected:
  std::shared_ptr<talk::TalkDetail> openWithBar(const std::string& id = "504") {
    shell::appUserId = 10001;
    auto page = openThread(id);
    openReplyBar();
    return page;
  }
  std::vector<std::string> results() {
    std::vector<std::string> out;
    for (const auto& e : events("talkDetail"))
      if (e.at("type") == "sendReply") out.push_back(e.at("result"));
    return out;
  }
};

TEST_F(QuickReplyTest, TheBarRisesWithTheKeyboardAndGoesWithIt) {
  auto page = openWithBar();
  EXPECT_TRUE(platform::Keyboard::isVisible());
  EXPECT_EQ(page->containerView->alpha(), 1.0);
  EXPECT_EQ(page->containerView->frame(), platform::Rect(0, 480 - 216 - 150, 320, 150));
  EXPECT_THAT(events("talkDetail"), Contains(platform::Analytics::Attributes{{"type", "replyJs"}}));
  Driver::typeText("先写一半");
  tapLink("取消");
  advance(0.25);
  EXPECT_EQ(page->containerView->alpha(), 0.0);
  EXPECT_EQ(page->containerView->frame().y(), 480);
  EXPECT_EQ(page->textView->text(), "先写一半") << "cancel keeps the text";
  EXPECT_THAT(events("talkDetail"), Contains(platform::Analytics::Attributes{{"type", "cancleReplyButton"}}));
}

// A tap anywhere on the page, the bar open or not, is logged as the
// reply given up otherwise than by its button, and ends the editing.
TEST_F(QuickReplyTest, ATapOnThePageLogsCancleReplyOtherAndClosesTheBar) {
  auto cancelledOtherwise = [&] {
    size_t n = 0;
    for (const auto& e : events("talkDetail")) n += e.at("type") == "cancleReplyOther";
    return n;
  };
  auto page = openWithBar();
  Driver::typeText("先写一半");
  platform::ConsoleCapture console;
  tapLink("广场的地砖用什么方块？");
  advance(0.25);
  EXPECT_EQ(cancelledOtherwise(), 1u);
  EXPECT_FALSE(platform::Keyboard::isVisible());
  EXPECT_EQ(page->containerView->alpha(), 0.0);
  EXPECT_EQ(page->textView->text(), "先写一半");
  EXPECT_FALSE(console.contains("cancleReply")) << "only the button writes to the console";

  tapLink("广场的地砖用什么方块？");
  EXPECT_EQ(cancelledOtherwise(), 2u) << "also with the bar closed";
  EXPECT_THAT(events("talkDetail"), Not(Contains(platform::Analytics::Attributes{{"type", "cancleReplyButton"}})));
}

// With the bar open, another page comes in front and the keyboard goes while
// it is there: back on the thread the bar is down, and it opens and closes
// as before.
TEST_F(QuickReplyTest, AnOpenBarIsDownWhenTheUserComesBackFromAnotherPage) {
  struct Path {
    const char* name;
    std::function<void()> away;
  };
  const std::vector<Path> paths = {
      {"the follow-up and its photo picker",
       [&] {
         tapLink("reply_icon");
         advance(platform::kTransitionDuration);
         ASSERT_TRUE(liststest::topAs<talk::FollowTalk>(nav()));
         tapLink("addImage");
         ASSERT_TRUE(picker());
         picker()->userCancel();
         advance(platform::kTransitionDuration);
       }},
      {"an author's page",
       [&] {
         tapLink("苦力怕克星");
         advance(platform::kTransitionDuration);
         ASSERT_TRUE(liststest::topAs<otherzone::otherViewController>(nav()));
       }},
  };
  for (const auto& path : paths) {
    SCOPED_TRACE(path.name);
    auto page = openWithBar("501");
    Driver::typeText("先写一半");
    path.away();
    Driver::tapBack(nav());
    advance(platform::kTransitionDuration);
    Driver::settle();
    ASSERT_EQ(liststest::topAs<talk::TalkDetail>(nav()), page);
    EXPECT_FALSE(platform::Keyboard::isVisible());
    EXPECT_EQ(page->containerView->alpha(), 0.0);
    EXPECT_EQ(page->containerView->frame().y(), 480);
    EXPECT_FALSE(Driver::isShown("写回复"));

    openReplyBar();
    EXPECT_EQ(page->containerView->alpha(), 1.0);
    EXPECT_EQ(page->textView->text(), "先写一半") << "the text waits for the next opening";
    tapLink("取消");
    advance(0.25);
    EXPECT_EQ(page->containerView->alpha(), 0.0);
    Driver::tapBack(nav());
    advance(platform::kTransitionDuration);
    Driver::settle();
  }
}

TEST_F(QuickReplyTest, AReplyPostsTheLinksPairsAndShowsTheNewPostOnThePage) {
  auto replies = [&] {
    return peer->community()->read([](const testpeers::SampleData& d) { return d.talk(504)->replyNum; });
  };
  const int64_t before = replies();
  auto page = openWithBar();
  EXPECT_TRUE(Driver::isShown("回复 " + std::to_string(before)));
  Driver::typeText(" 学到了 ");
  peer->holdNext("replyTalk");
  tapLink("发送");
  ASSERT_TRUE(peer->waitForHeld(1));
  EXPECT_FALSE(page->sendButton->isEnabled());
  ASSERT_EQ(hudCount(), 1u);
  EXPECT_EQ(platform::ProgressHud::visibleHuds()[0]->labelText, "正在发送");
  peer->release();
  drain();
  auto posts = sent("replyTalk");
  ASSERT_EQ(posts.size(), 1u);
  EXPECT_EQ(posts[0].method, "POST");
  EXPECT_EQ(form(posts[0]), (Form{{"act", "replyTalk"},
                                  {"talkId", "504"},
                                  {"postId", "9004"},
                                  {"floor", "1"},
                                  {"isOver", "yes"},
                                  {"replyContext", " 学到了 "},
                                  {"device", "ios"},
                                  {"userId", "10001"}}));
  EXPECT_EQ(lastBanner(), "回复成功");
  EXPECT_EQ(page->textView->text(), "");
  EXPECT_TRUE(page->sendButton->isEnabled());
  EXPECT_FALSE(platform::Keyboard::isVisible());
  EXPECT_EQ(hudCount(), 0u);
  EXPECT_THAT(results(), ElementsAre("all", "success"));
  // The community keeps it, and the page appends it without a reload.
  EXPECT_EQ(postsOf(504).back(), (std::pair<int64_t, std::string>{10001, " 学到了 "}));
  EXPECT_EQ(page->webView->evaluatedScripts().back(), "addReplyHtml()");
  EXPECT_TRUE(Driver::isShown("学到了"));
  EXPECT_EQ(replies(), before + 1);
  EXPECT_TRUE(Driver::isShown("回复 " + std::to_string(before + 1))) << "the count above the posts counts it";
  EXPECT_EQ(sent("talkOne").size(), 2u) << "the page and one appended fragment";
  EXPECT_EQ(page->params->at("replyContext"), " 学到了 ") << "the fields stay until the next link";

  // Opened again, the thread shows it.
  nav()->popViewController(false);
  openThread("504");
  EXPECT_TRUE(Driver::isShown("学到了"));
}

// Two pages of one thread with another thread's between (the thread, its
// author's thread, the thread again): a reply on the upper page shows on the
// lower one, posts and count, once it shows again; the page between, of
// another thread, is not loaded again.
TEST_F(QuickReplyTest, AReplyOnAnUpperPageOfTheThreadShowsOnTheLowerOneWhenItShowsAgain) {
  auto replies = [&] {
    return peer->community()->read([](const testpeers::SampleData& d) { return d.talk(504)->replyNum; });
  };
  const int64_t before = replies();
  shell::appUserId = 10001;
  auto lower = openThread("504");
  auto between = openThread("505");
  openWithBar("504");
  Driver::typeText("楼上说得对");
  tapLink("发送");
  drain();
  ASSERT_EQ(lastBanner(), "回复成功");
  const auto loads = sent("talkOne").size();

  nav()->popViewController(false);
  drain();
  Driver::settle();
  EXPECT_EQ(sent("talkOne").size(), loads) << "the page of another thread stays as it was";
  nav()->popViewController(false);
  drain();
  Driver::settle();
  ASSERT_EQ(nav()->topViewController(), lower);
  EXPECT_EQ(sent("talkOne").size(), loads + 1) << "the lower page loads again";
  EXPECT_TRUE(Driver::isShown("回复 " + std::to_string(before + 1)));
  EXPECT_TRUE(Driver::isShown("楼上说得对"));
}

TEST_F(QuickReplyTest, TheLinksOwnFieldsOfTheSameNamesAreReplaced) {
  shell::appUserId = 10001;
  auto page = openThread("504");
  ASSERT_FALSE(page->webViewShouldStartLoad(*page->webView,
                                            "ios://reply?talkId=504&replyContext=old&device=pc&userId=1",
                                            platform::WebNavigationType::LinkClicked));
  Driver::typeText("新的");
  tapLink("发送");
  drain();
  EXPECT_EQ(form(sent("replyTalk").at(0)),
            (Form{{"act", "replyTalk"}, {"talkId", "504"}, {"replyContext", "新的"}, {"device", "ios"}, {"userId", "10001"}}));
  EXPECT_EQ(page->webView->evaluatedScripts(), std::vector<std::string>{}) << "no isOver: nothing appended";
}

// The starter-only view is not asked to append (the reply need not belong
// to it) but loaded again: its count follows, and the starter's own reply
// shows.
TEST_F(QuickReplyTest, TheStarterOnlyViewLoadsAgainInsteadOfAppending) {
  shell::appUserId = 10001;  // 504's starter
  auto page = openThread("504");
  tapLink("只看楼主");
  drain();
  EXPECT_TRUE(Driver::isShown("回复 37"));
  openReplyBar();
  Driver::typeText("楼主说得对");
  platform::ConsoleCapture console;
  tapLink("发送");
  drain();
  EXPECT_EQ(lastBanner(), "回复成功");
  EXPECT_TRUE(console.contains("addReplyHtml"));
  EXPECT_TRUE(page->webView->evaluatedScripts().empty());
  EXPECT_EQ(sent("talkOne").back().param("admin"), "admin");
  EXPECT_TRUE(Driver::isShown("回复 38"));
  EXPECT_TRUE(Driver::isShown("楼主说得对"));
  EXPECT_TRUE(Driver::isShown("查看全部")) << "still the starter's posts only";
}

TEST_F(QuickReplyTest, RefusalsAndFailuresKeepTheTextAndEnableSend) {
  struct Case {
    const char* name;
    PeerReply reply;
  };
  const std::vector<Case> cases = {
      {"refused", PeerReply::failure("nope")},
      {"no state", PeerReply::json("{\"msg\":\"ok\"}")},
      {"empty body", PeerReply::empty()},
      {"not an object", PeerReply::json("null")},
      {"server error", PeerReply::httpStatus(500)},
      {"connection dropped", PeerReply::dropConnection()},
  };
  auto page = openWithBar();
  Driver::typeText("再试一次");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    platform::Banner::clearHistory();
    peer->scriptOnce("replyTalk", c.reply);
    tapLink("发送");
    drain();
    EXPECT_THAT(banners(), ElementsAre(platform::BannerRecord{"出错啦~!", "回复失败,请稍候再试", 2}));
    EXPECT_EQ(page->textView->text(), "再试一次");
    EXPECT_TRUE(page->sendButton->isEnabled());
    EXPECT_TRUE(platform::Keyboard::isVisible()) << "the bar stays up";
    EXPECT_EQ(hudCount(), 0u);
    EXPECT_TRUE(page->webView->evaluatedScripts().empty());
  }
  EXPECT_EQ(postsOf(504).size(), 3u) << "nothing was filed";
  EXPECT_EQ(results().back(), "error");
}

TEST_F(QuickReplyTest, WithoutTextOrThreadParametersNothingIsSentAndSendStaysUsable) {
  auto page = openWithBar();
  tapLink("发送");
  EXPECT_EQ(lastBanner(), "回复的内容不能为空");
  EXPECT_TRUE(page->sendButton->isEnabled());
  EXPECT_THAT(results(), ElementsAre("all"));

  // A keyboard raised by something else, before any link of the page.
  page->params.reset();
  Driver::typeText("没有回复对象");
  tapLink("发送");
  drain();
  EXPECT_EQ(lastBanner(), "回复失败,请稍候再试");
  EXPECT_TRUE(page->sendButton->isEnabled());
  EXPECT_TRUE(sent("replyTalk").empty());
  EXPECT_EQ(hudCount(), 0u);
}

TEST_F(QuickReplyTest, LoggedOutTheReplyLinkOpensTheLoginPageAndKeepsItsPairs) {
  auto page = openThread("504");
  tapLink("回复#2");
  advance(platform::kTransitionDuration);
  Driver::settle();
  EXPECT_EQ(nav()->topViewController()->className(), "NewLogin");
  EXPECT_FALSE(platform::Keyboard::isVisible());
  EXPECT_EQ(page->params->at("postId"), "9018");
}

}  // namespace
}  // namespace talktest
