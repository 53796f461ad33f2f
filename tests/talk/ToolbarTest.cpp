// The thread page's toolbar: collect and uncollect, the tip (one request per
// confirmation, a refused second tip), share (decoded text, picture or
// "share_default", the thread's link, the kit's answer, the panel leaving
// with the page), the gates of a logged-out user, a collect reaching every
// open page of the thread and the backpack's collected threads, and a tip
// reaching every open page of the thread.
#include <gmock/gmock.h>

#include <algorithm>

#include "backpacker/BackpackScenes.h"
#include "backpacker/backpackerViewController.h"
#include "platform/image/ImageDownloader.h"
#include "platform/services/ShareKit.h"
#include "platform/ui/Alerts.h"
#include "platform/ui/Overlay.h"
#include "shell/ZVUtils.h"
#include "tests/talk/ThreadPagesFixture.h"

namespace talktest {
namespace {

using ::testing::ElementsAre;
using Attributes = platform::Analytics::Attributes;

class ToolbarTest : public ThreadPagesTest {
 protected:
  void SetUp() override {
    ThreadPagesTest::SetUp();
    platform::ShareKit::shared().reset();
  }
  void TearDown() override {
    platform::ShareKit::shared().reset();
    ThreadPagesTest::TearDown();
  }
  std::shared_ptr<talk::TalkDetail> openLoggedIn(const std::string& id = "504") {
    shell::appUserId = 10001;
    return openThread(id);
  }
  bool collected(int64_t user, int64_t talk) {
    return peer->community()->read([&](const testpeers::SampleData& d) { return d.collects.count({user, talk}) > 0; });
  }
  std::shared_ptr<platform::AlertView> alert() {
    auto shown = platform::Application::shared().overlays().shownOf<platform::AlertView>();
    return shown.empty() ? nullptr : shown.back();
  }
  void tapAlertButton(const std::string& title) {
    auto shown = alert();
    ASSERT_TRUE(shown);
    ASSERT_TRUE(shown->tapButton(title));
    Driver::settle();
  }
};

TEST_F(ToolbarTest, CollectAndUncollectTurnTheButtonAndTheCommunity) {
  auto page = openLoggedIn();
  peer->holdNext("toCollect");
  tapLink("collect_normal");
  ASSERT_TRUE(peer->waitForHeld(1));
  EXPECT_FALSE(page->collect_btn->isEnabled()) << "one request at a time";
  peer->release();
  drain();
  EXPECT_EQ(banners().back(), (platform::BannerRecord{"操作成功", "帖子收藏成功", 3}));
  EXPECT_TRUE(page->collect_btn->isSelected());
  EXPECT_TRUE(page->collect_btn->isEnabled());
  EXPECT_TRUE(collected(10001, 504));
  EXPECT_EQ(form(sent("toCollect")[0]),
            (std::map<std::string, std::string>{{"act", "toCollect"}, {"userId", "10001"}, {"talkId", "504"}}));

  tapLink("collect_selected");
  drain();
  EXPECT_EQ(lastBanner(), "取消收藏成功");
  EXPECT_FALSE(page->collect_btn->isSelected());
  EXPECT_FALSE(collected(10001, 504));

  // Refused or failed: enabled again, unchanged, the failure banner.
  peer->scriptOnce("toCollect", PeerReply::empty());
  tapLink("collect_normal");
  drain();
  EXPECT_EQ(banners().back(), (platform::BannerRecord{"出错啦~!", "帖子收藏失败", 2}));
  EXPECT_TRUE(page->collect_btn->isEnabled());
  EXPECT_FALSE(page->collect_btn->isSelected());
  std::vector<std::string> types;
  for (const auto& e : events("talkDetail")) types.push_back(e.at("type"));
  EXPECT_THAT(types, ElementsAre("collect", "collect", "collect"));
}

// Two pages of one thread with another thread's between (the thread, its
// author's thread, the thread again): what the service took on one page
// sets the other's button, so its tap asks for the right act; a refusal
// tells nobody, and another thread's page keeps its own state.
TEST_F(ToolbarTest, AnAcceptedCollectSetsTheButtonOfEveryOpenPageOfTheThread) {
  auto lower = openLoggedIn("506");
  ASSERT_TRUE(lower->collect_btn->isSelected()) << "in 10001's sample collection";
  auto between = openThread("505");
  auto upper = openThread("506");
  ASSERT_TRUE(between->collect_btn->isSelected());
  ASSERT_TRUE(upper->collect_btn->isSelected());

  peer->scriptOnce("cancleCollect", PeerReply::failure("服务器忙"));
  tapLink("collect_selected");
  drain();
  EXPECT_EQ(lastBanner(), "取消收藏失败");
  EXPECT_TRUE(lower->collect_btn->isSelected());

  tapLink("collect_selected");
  drain();
  EXPECT_EQ(lastBanner(), "取消收藏成功");
  EXPECT_FALSE(upper->collect_btn->isSelected());
  EXPECT_FALSE(lower->collect_btn->isSelected()) << "the page under it follows";
  EXPECT_TRUE(between->collect_btn->isSelected()) << "another thread's page keeps its state";

  nav()->popToViewController(lower, false);
  Driver::settle();
  tapLink("collect_normal");
  drain();
  EXPECT_EQ(lastBanner(), "帖子收藏成功");
  EXPECT_TRUE(collected(10001, 506));
  EXPECT_EQ(sent("cancleCollect").size(), 2u) << "the lower page collects, it does not uncollect again";
  EXPECT_TRUE(lower->collect_btn->isSelected());
}

// The backpack's collected threads and the pages of those threads: an
// uncollect on a thread opened from the backpack drops its row at once, a
// collect brings it back where the service lists it; a swipe in the
// backpack sets the button of that thread's page open on another tab.
TEST_F(ToolbarTest, TheBackpacksCollectedThreadsAndTheThreadPagesFollowEachOther) {
  backpacker::registerBackpackScenes();
  shell::appUserId = 10001;
  showFrame(1);
  auto elsewhere = openThread("505");
  ASSERT_TRUE(elsewhere->collect_btn->isSelected());
  tabs->setSelectedIndex(0);
  shell::pushNavigationController = nav();
  shell::ZVUtils::pushBackpackPage(nav(), 10001);
  drain();
  advance(platform::kTransitionDuration);
  Driver::settle();
  auto backpack = liststest::topAs<backpacker::backpackerViewController>(nav());
  ASSERT_TRUE(backpack);
  auto collectedIds = [&] {
    std::vector<std::string> out;
    for (const auto& row : backpack->favorite->datasource()) out.push_back(row.text("id"));
    return out;
  };
  ASSERT_THAT(collectedIds(), ElementsAre("502", "503", "505", "506"));

  tapLink("红石中继器延迟详解");
  advance(platform::kTransitionDuration);
  drain();
  ASSERT_TRUE(liststest::topAs<talk::TalkDetail>(nav()));
  tapLink("collect_selected");
  drain();
  EXPECT_THAT(collectedIds(), ElementsAre("502", "503", "505")) << "dropped while the thread is in front";
  tapLink("collect_normal");
  drain();
  EXPECT_THAT(collectedIds(), ElementsAre("502", "503", "505", "506"));
  nav()->popViewController(false);
  Driver::settle();
  EXPECT_TRUE(Driver::isShown("红石中继器延迟详解"));

  const auto& rows = backpack->favorite->datasource();
  const auto row = std::find_if(rows.begin(), rows.end(), [](const auto& r) { return r.text("id") == "505"; });
  ASSERT_TRUE(Driver::swipeToDelete(backpack->favorite->tableView, {0, static_cast<int>(row - rows.begin())}));
  drain();
  EXPECT_THAT(collectedIds(), ElementsAre("502", "503", "506"));
  EXPECT_FALSE(elsewhere->collect_btn->isSelected()) << "the page on the other tab follows the swipe";
}

TEST_F(ToolbarTest, ATipIsOneRequestPerConfirmationAndASecondIsRefused) {
  auto page = openLoggedIn();
  tapLink("shang_normal");
  auto shown = alert();
  ASSERT_TRUE(shown);
  EXPECT_EQ(shown->title(), "打赏楼主");
  EXPECT_EQ(shown->subtitle(), "土豪,你确定要给楼主打赏钻石吗?");
  EXPECT_THAT(shown->buttonTitles(), ElementsAre("必须要", "取消"));
  tapAlertButton("取消");
  drain();
  EXPECT_TRUE(sent("daShang").empty());

  tapLink("shang_normal");
  peer->holdNext("daShang");
  tapAlertButton("必须要");
  ASSERT_TRUE(peer->waitForHeld(1));
  EXPECT_FALSE(page->shang_btn->isEnabled()) << "no second request while one runs";
  peer->release();
  drain();
  EXPECT_EQ(sent("daShang").size(), 1u);
  EXPECT_EQ(banners().back(), (platform::BannerRecord{"操作成功", "感谢你的打赏", 3}));
  EXPECT_FALSE(page->shang_btn->isEnabled());
  EXPECT_EQ(page->webView->evaluatedScripts().back(), "daShang()");

  // A new load asks the service, which remembers the tip.
  Driver::pullToRefresh(page->webView->scrollView());
  drain();
  EXPECT_FALSE(page->shang_btn->isEnabled());

  // The service refuses a second tip (the button was enabled by a stale
  // state): its text shows and the button can be used again.
  page->shang_btn->setEnabled(true);
  tapLink("shang_normal");
  tapAlertButton("必须要");
  drain();
  EXPECT_EQ(banners().back(), (platform::BannerRecord{"出错啦~!", "你已经打赏过这个帖子了", 2}));
  EXPECT_TRUE(page->shang_btn->isEnabled());

  // A failed request: the error banner, usable again.
  peer->scriptOnce("daShang", PeerReply::httpStatus(502));
  tapLink("shang_normal");
  tapAlertButton("必须要");
  drain();
  EXPECT_EQ(banners().back().kind, 2);
  EXPECT_TRUE(page->shang_btn->isEnabled());
  EXPECT_EQ(page->webView->evaluatedScripts().size(), 1u);
}

// The thread, another thread, the thread again: a tip the service took on
// the upper page turns the lower page's button off, so the lower page asks
// for no tip the service would refuse; a refused tip tells nobody, and
// another thread's page can still tip.
TEST_F(ToolbarTest, AnAcceptedTipTurnsOffTheTipButtonOfEveryOpenPageOfTheThread) {
  auto lower = openLoggedIn("506");
  auto between = openThread("505");
  auto upper = openThread("506");
  for (const auto& page : {lower, between, upper}) ASSERT_TRUE(page->shang_btn->isEnabled());

  peer->scriptOnce("daShang", PeerReply::failure("服务器忙"));
  tapLink("shang_normal");
  tapAlertButton("必须要");
  drain();
  EXPECT_EQ(lastBanner(), "服务器忙");
  EXPECT_TRUE(lower->shang_btn->isEnabled()) << "a refusal tells nobody";

  tapLink("shang_normal");
  tapAlertButton("必须要");
  drain();
  EXPECT_EQ(lastBanner(), "感谢你的打赏");
  EXPECT_FALSE(upper->shang_btn->isEnabled());
  EXPECT_FALSE(lower->shang_btn->isEnabled()) << "the page under it follows";
  EXPECT_TRUE(between->shang_btn->isEnabled()) << "another thread's page keeps its state";

  nav()->popToViewController(lower, false);
  Driver::settle();
  EXPECT_FALSE(Driver::tap(lower->shang_btn));
  EXPECT_FALSE(alert()) << "no tip to confirm";
  EXPECT_EQ(sent("daShang").size(), 2u);
  EXPECT_EQ(lastBanner(), "感谢你的打赏");
}

TEST_F(ToolbarTest, ShareSendsTheDecodedTextThePictureAndTheThreadLink) {
  auto page = openThread("504");  // logged out: share needs no login
  peer->holdNext("/images/talk_504.jpg");
  tapLink("share_icon");
  ASSERT_TRUE(peer->waitForHeld(1));
  EXPECT_TRUE(platform::ShareKit::shared().panelRequests().empty()) << "the panel waits for the picture";
  EXPECT_TRUE(Driver::isShown("只看楼主")) << "the main loop runs meanwhile";
  peer->release();
  drain();
  auto& kit = platform::ShareKit::shared();
  ASSERT_EQ(kit.panelRequests().size(), 1u);
  const auto& request = kit.panelRequests()[0];
  EXPECT_EQ(request.text, "像素风的天安门广场，求大神指点 - 砖趣社区");
  ASSERT_TRUE(request.image);
  EXPECT_EQ(request.image->label(), peer->origin() + "/images/talk_504.jpg");
  EXPECT_EQ(kit.defaultData("qq").url, shell::webSiteUrl() + "/thread-504.html");
  EXPECT_THAT(events("Share"), ElementsAre(Attributes{{"Address", "详情页"}, {"Type", "start"}}));

  // The kit reports a cancelled share: nothing; a success: the banner.
  kit.scriptedResponseCode = 0;
  ASSERT_TRUE(kit.finishShare("qq"));
  EXPECT_TRUE(banners().empty());
  tapLink("share_icon");
  drain();
  kit.scriptedResponseCode = 200;
  ASSERT_TRUE(kit.finishShare("wxsession"));
  EXPECT_EQ(lastBanner(), "分享成功");
  EXPECT_EQ(events("Share").back(), (Attributes{{"Address", "详细页"}, {"Type", "Success"}}));
}

// The share panel covers the back button; a thread that leaves all the same
// (by code) takes its panel along; a picture that arrives after the page went
// opens none.
TEST_F(ToolbarTest, TheSharePanelLeavesWithTheThread) {
  auto& kit = platform::ShareKit::shared();
  openThread("504");
  tapLink("share_icon");
  drain();
  ASSERT_TRUE(kit.visiblePanel());
  EXPECT_FALSE(Driver::tapBack(nav())) << "a finger reached the back button under the panel";
  nav()->popViewController(true);
  advance(platform::kTransitionDuration);
  EXPECT_FALSE(kit.visiblePanel()) << "the panel stayed over the list";

  openThread("504");
  platform::ImageDownloader::shared()->clearMemory();  // the picture is fetched again
  platform::ImageDownloader::shared()->clearDisk();
  peer->holdNext("/images/talk_504.jpg");
  tapLink("share_icon");
  ASSERT_TRUE(peer->waitForHeld(1));
  Driver::tapBack(nav());
  advance(platform::kTransitionDuration);
  peer->release();
  drain();
  EXPECT_FALSE(kit.visiblePanel());
  EXPECT_EQ(kit.panelRequests().size(), 1u) << "only the first press opened a panel";
}

TEST_F(ToolbarTest, ShareFallsBackToTheDefaultPictureAndStopsWithoutText) {
  struct Case {
    const char* name;
    std::string params;
    bool panel;
    std::string text;
  };
  const std::vector<Case> cases = {
      {"no picture", "shareText=a%20b&shareImg=empty", true, "a b"},
      {"picture that fails", "shareText=x&shareImg=" + std::string("http://127.0.0.1:1/none.jpg"), true, "x"},
      {"not an address", "shareText=x&shareImg=::", true, "x"},
      {"bad escape", "shareText=a%zzb&shareImg=empty", false, ""},
      {"no text", "shareImg=empty", false, ""},
  };
  auto page = openThread("506");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    platform::ShareKit::shared().reset();
    platform::Analytics::shared().reset();
    const std::string returned = c.params;
    page->webView->setScriptHandler([returned](const std::string& s) -> std::optional<std::string> {
      if (s == "getShareParams()") return returned;
      return std::nullopt;
    });
    tapLink("share_icon");
    drain();
    auto& kit = platform::ShareKit::shared();
    if (!c.panel) {
      EXPECT_TRUE(kit.panelRequests().empty());
      EXPECT_TRUE(events("Share").empty());
      continue;
    }
    ASSERT_EQ(kit.panelRequests().size(), 1u);
    EXPECT_EQ(kit.panelRequests()[0].text, c.text);
    ASSERT_TRUE(kit.panelRequests()[0].image);
    EXPECT_EQ(kit.panelRequests()[0].image->label(), "share_default");
    if (auto panel = kit.visiblePanel()) panel->close();
  }
}

// Stands in for the home header, which every login gate tells of the login.
class GateHeader : public platform::ViewController, public shell::LoginProtocol {
 public:
  void onLoginSuccessfull() override {}
};

// Each gate opens the login page with the home header as its delegate, so a
// login through any of them shows the user in the header and the side menu.
TEST_F(ToolbarTest, LoggedOutCollectTipAndFollowUpOpenTheLoginPage) {
  auto header = std::make_shared<GateHeader>();
  shell::homeHeaderController = header;
  for (const char* button : {"collect_normal", "shang_normal", "reply_icon"}) {
    SCOPED_TRACE(button);
    openThread("504");
    tapLink(button);
    advance(platform::kTransitionDuration);
    Driver::settle();
    EXPECT_EQ(nav()->topViewController()->className(), "NewLogin");
    ASSERT_TRUE(shell::loginController());
    EXPECT_EQ(shell::loginController()->Delegate.lock(), std::dynamic_pointer_cast<shell::LoginProtocol>(header));
    while (nav()->viewControllers().size() > 1) nav()->popViewController(false);
  }
  std::vector<std::string> types;
  for (const auto& e : events("talkDetail")) types.push_back(e.at("type"));
  EXPECT_THAT(types, ElementsAre("collect", "daShang", "followTalk"));
  EXPECT_TRUE(sent("toCollect").empty());
  EXPECT_TRUE(sent("daShang").empty());
}

// A login through a gate of the page (here its collect button) brings the
// user back to the page, which then reads his state: his collected thread's
// button is "collect_selected", and its tap uncollects it.
TEST_F(ToolbarTest, BackFromALoginThroughItsGateThePageShowsTheUsersCollectState) {
  auto page = openThread("506");
  ASSERT_FALSE(page->collect_btn->isSelected());
  tapLink("collect_normal");
  advance(platform::kTransitionDuration);
  Driver::settle();
  ASSERT_EQ(nav()->topViewController()->className(), "NewLogin");
  shell::appUserId = 10001;  // the login page took the account; 506 is in his sample collection
  nav()->popViewController(false);
  drain();
  ASSERT_EQ(nav()->topViewController(), page);
  EXPECT_EQ(sent("isCollect").size(), 1u) << "asked once he is logged in";
  EXPECT_TRUE(page->collect_btn->isSelected());
  tapLink("collect_selected");
  drain();
  EXPECT_EQ(lastBanner(), "取消收藏成功");
  EXPECT_FALSE(collected(10001, 506));
}

}  // namespace
}  // namespace talktest
