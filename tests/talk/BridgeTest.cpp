// The thread page's bridge: which links load, which the app takes, what each
// "ios" host does, and that every honoured link (and only those of the
// community's own pages) replaces the reply parameters.
#include <gmock/gmock.h>

#include "otherzone/otherViewController.h"
#include "tests/talk/ThreadPagesFixture.h"

namespace talktest {
namespace {

using ::testing::ElementsAre;
using Parameters = talk::TalkDetail::Parameters;

// Stands in for the home header as the login page's delegate.
class Header : public platform::ViewController, public shell::LoginProtocol {
 public:
  void onLoginSuccessfull() override {}
};

struct LinkCase {
  const char* name;
  std::string url;
  bool loads;
  std::optional<Parameters> params;  // after the link (kept = as before)
  std::string pushed;                // class of the page pushed, "" none
  int64_t userPage = 0;              // the user page's id
  std::vector<std::string> events;   // "talkDetail" types
};

class BridgeTest : public ThreadPagesTest {};

TEST_F(BridgeTest, LinksAreLoadedOrTakenAsTheirHostSays) {
  auto header = std::make_shared<Header>();
  shell::homeHeaderController = header;
  const Parameters before{{"talkId", "504"}, {"postId", "9001"}};
  const std::vector<LinkCase> cases = {
      {"http page", "http://127.0.0.1:9/thread-504.html", true, before, "", 0, {}},
      {"no scheme", "thread-504.html", true, before, "", 0, {}},
      {"upper-case scheme", "IOS://viewuser?id=12", true, before, "", 0, {}},
      {"user page", "ios://viewuser?id=10002", false, Parameters{{"id", "10002"}}, "otherViewController", 10002,
       {"clickHeadImg"}},
      {"id with a letter", "ios://viewuser?id=1a", false, Parameters{{"id", "1a"}}, "", 0, {}},
      {"no id", "ios://viewuser?uid=12", false, Parameters{{"uid", "12"}}, "", 0, {}},
      {"id twice", "ios://viewuser?id=10003&id=10004", false, Parameters{{"id", "10004"}}, "otherViewController",
       10004, {"clickHeadImg"}},
      {"reply logged out", "ios://reply?talkId=504&text=a%20b&k=x=y&isOver=yes", false,
       Parameters{{"talkId", "504"}, {"text", "a%20b"}, {"k", "x=y"}, {"isOver", "yes"}}, "NewLogin", 0, {"replyJs"}},
      {"forum without name", "ios://toForumList?id=2", false, Parameters{{"id", "2"}}, "", 0, {}},
      {"other host", "ios://whatever?a=1&b", false, Parameters{{"a", "1"}}, "", 0, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    platform::Analytics::shared().reset();
    auto page = openThread("504");
    page->params = before;
    const size_t depth = nav()->viewControllers().size();
    platform::ConsoleCapture console;
    const bool loads =
        page->webViewShouldStartLoad(*page->webView, c.url, platform::WebNavigationType::LinkClicked);
    advance(platform::kTransitionDuration);
    Driver::settle();
    EXPECT_EQ(loads, c.loads);
    EXPECT_EQ(page->params, c.params);
    std::vector<std::string> types;
    for (const auto& e : events("talkDetail")) types.push_back(e.at("type"));
    EXPECT_EQ(types, c.events);
    if (c.pushed.empty()) {
      EXPECT_EQ(nav()->viewControllers().size(), depth);
    } else {
      ASSERT_EQ(nav()->viewControllers().size(), depth + 1);
      EXPECT_EQ(nav()->topViewController()->className(), c.pushed);
    }
    if (c.userPage != 0) {
      auto other = liststest::topAs<otherzone::otherViewController>(nav());
      ASSERT_TRUE(other);
      EXPECT_EQ(other->UserId, c.userPage);
    }
    if (c.pushed == "NewLogin") {
      EXPECT_TRUE(console.contains("Reply..........."));
      EXPECT_EQ(shell::loginController()->Delegate.lock(), std::dynamic_pointer_cast<shell::LoginProtocol>(header));
    }
    while (nav()->viewControllers().size() > 1) nav()->popViewController(false);
    Driver::settle();
  }
}

// An author's page is named by the name on the link that opened it, which
// stays when the page's own load fails.
TEST_F(BridgeTest, AnAuthorsPageIsNamedByTheLinksText) {
  openThread("506");
  peer->scriptOnce("center", PeerReply::httpStatus(500));
  tapLink("苦力怕克星");
  drain();
  advance(platform::kTransitionDuration);
  auto other = liststest::topAs<otherzone::otherViewController>(nav());
  ASSERT_TRUE(other);
  EXPECT_EQ(other->UserId, 10003);
  EXPECT_EQ(other->title(), "苦力怕克星");
}

TEST_F(BridgeTest, TheForumLinkSwitchesToTheCommunityTabOrGoesBackToIt) {
  // Opened from the home tab: the community tab is shown, the thread stays.
  auto page = openThread("504");
  tapLink("建筑展示");
  EXPECT_EQ(lists::jumpToForum(), "建筑展示");
  EXPECT_EQ(tabs->selectedIndex(), 3u);
  EXPECT_EQ(liststest::topAs<talk::TalkDetail>(
                std::dynamic_pointer_cast<platform::NavigationController>(tabs->viewControllers()[0])),
            page);
  EXPECT_THAT(events("talkDetail"), ElementsAre(platform::Analytics::Attributes{{"type", "toForumList"}}));
  EXPECT_EQ(page->params, (Parameters{{"forumName", "建筑展示"}}));

  // Opened from the community tab: back to its list.
  lists::jumpToForum().clear();
  auto again = openThread("506");
  ASSERT_EQ(nav()->viewControllers().size(), 2u);
  tapLink("红石科技");
  advance(platform::kTransitionDuration);
  Driver::settle();
  EXPECT_EQ(lists::jumpToForum(), "红石科技");
  EXPECT_EQ(tabs->selectedIndex(), 3u);
  EXPECT_EQ(nav()->viewControllers().size(), 1u);
}

TEST_F(BridgeTest, AnotherSitesPageNeitherOpensPagesNorPlantsReplyParameters) {
  auto stranger = std::make_unique<testpeers::CommunityPeer>(testpeers::CommunityPeer::Options{false, 0, clock});
  stranger->script("evil", PeerReply::raw("<p><a href=\"ios://reply?talkId=1&amp;replyContext=x\">回复</a>"
                                          "<a href=\"ios://viewuser?id=10002\">看看</a></p>"));
  shell::appUserId = 10001;
  auto page = openThread("504");
  page->params = Parameters{{"talkId", "504"}};
  // The user follows a link off the community's site.
  ASSERT_TRUE(page->webView->userTapLink(stranger->apiBaseUrl() + "act=evil"));
  drain();
  ASSERT_TRUE(Driver::isShown("看看"));
  tapLink("看看");
  tapLink("回复");
  EXPECT_EQ(page->params, (Parameters{{"talkId", "504"}}));
  EXPECT_EQ(nav()->viewControllers().size(), 2u);
  EXPECT_FALSE(platform::Keyboard::isVisible());
  EXPECT_TRUE(events("talkDetail").empty());
  EXPECT_FALSE(page->webView->isLoading()) << "nor are they loaded";

  // Back on the thread, its links work again.
  page->webView->loadRequest(page->url);
  drain();
  tapLink("回复#1");
  EXPECT_EQ(page->params->at("postId"), "9004");
  EXPECT_TRUE(platform::Keyboard::isVisible());
}

}  // namespace
}  // namespace talktest
