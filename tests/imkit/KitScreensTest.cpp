// The kit's base screen and its web page (against the local community peer).
#include <gmock/gmock.h>

#include "imkit/core/LMBasicViewController.h"
#include "imkit/core/LMWebViewController.h"
#include "platform/net/HttpClient.h"
#include "platform/ui/Driver.h"
#include "platform/ui/Label.h"
#include "testpeers/community/CommunityPeer.h"
#include "tests/imkit/KitFixture.h"

namespace imkit::testing {
namespace {

// Bars counts calls to configureNavigationBar so the tests can check that showing a base screen
// runs the bar hook exactly once.
class Bars : public LMBasicViewController {
 public:
  void configureNavigationBar() override { ++configured; }
  int configured = 0;
};

// Returns null when the navigation item has no title view or its title view is not a Label, so
// callers assert on the result before using it.
std::shared_ptr<platform::Label> titleLabel(platform::ViewController& vc) {
  return std::dynamic_pointer_cast<platform::Label>(vc.navigationItem().titleView);
}

TEST_F(KitTest, BaseScreenSwipesBackOnlyFromASecondScreen) {
  auto first = std::make_shared<Bars>();
  auto second = std::make_shared<Bars>();
  auto nav = platform::NavigationController::make(first);
  auto window = showWindow(nav);
  EXPECT_EQ(first->configured, 1);
  EXPECT_EQ(first->view()->backgroundColor(), platform::Color::white());
  EXPECT_EQ(first->edgesForExtendedLayout,
            unsigned(platform::kRectEdgeLeft | platform::kRectEdgeBottom | platform::kRectEdgeRight));
  // On the current system the status bar style is 1; the old-system test below expects 0, so this
  // value depends on the device version.
  EXPECT_EQ(platform::Application::shared().statusBarStyle, 1);

  // The root screen has a swipe recognizer too, so the driver accepts the swipe; advance(1) lets
  // any animated pop finish, yet the stack still holds only the root.
  EXPECT_TRUE(platform::Driver::swipe(first->view(), platform::kSwipeRight));
  advance(1);
  EXPECT_EQ(nav->viewControllers().size(), 1u);

  nav->pushViewController(second, true);
  advance(1);
  // A left swipe is refused and leaves the second screen on top; only the right swipe below pops
  // it back to the first.
  EXPECT_FALSE(platform::Driver::swipe(second->view(), platform::kSwipeLeft));
  EXPECT_EQ(nav->topViewController(), second);
  EXPECT_TRUE(platform::Driver::swipe(second->view(), platform::kSwipeRight));
  advance(1);
  EXPECT_EQ(nav->topViewController(), first);
}

TEST_F(KitTest, BaseScreenTitleLabelAndOldSystems) {
  auto screen = std::make_shared<LMBasicViewController>();
  // A nullopt title still installs a label: empty text, the kit's title tag, a fixed 100x44 frame
  // and an 18-point font.
  screen->setNavigationTitle(std::nullopt, platform::Color::black());
  auto label = titleLabel(*screen);
  ASSERT_TRUE(label);
  EXPECT_EQ(label->text(), "");
  EXPECT_EQ(label->tag(), kLMNavigationTitleTag);
  EXPECT_EQ(label->frame(), platform::Rect(0, 0, 100, 44));
  EXPECT_EQ(label->font().pointSize, 18);
  // A second call changes the text of the label that titleLabel finds.
  screen->setNavigationTitle(std::string("聊天"), platform::Color::white());
  EXPECT_EQ(titleLabel(*screen)->text(), "聊天");

  // Before 7.0 the layout and the status bar are left alone.
  auto device = platform::Device::current();
  // Set before the screen is shown: with a system below 7.0 the screen keeps kRectEdgeAll and
  // status bar style 0, but the bar hook still runs once and the swipe recognizer still exists.
  device.systemVersion = "6.1.3";
  platform::Device::setCurrent(device);
  auto old = std::make_shared<Bars>();
  auto window = showWindow(platform::NavigationController::make(old));
  EXPECT_EQ(old->edgesForExtendedLayout, unsigned(platform::kRectEdgeAll));
  EXPECT_EQ(platform::Application::shared().statusBarStyle, 0);
  EXPECT_EQ(old->configured, 1);
  EXPECT_TRUE(old->swipeRecognizer());
}

class WebPageTest : public KitTest {
 protected:
  // Each page requests through the shared HttpClient, which runs on the fixture's loop; TearDown
  // clears it before the base teardown runs.
  void SetUp() override {
    KitTest::SetUp();
    http = std::make_shared<platform::HttpClient>(loop);
    platform::HttpClient::setShared(http);
  }
  void TearDown() override {
    platform::HttpClient::setShared(nullptr);
    KitTest::TearDown();
  }
  // Shows `page` on top of a root screen and lets its load end.
  void open(const std::shared_ptr<LMWebViewController>& page) {
    // The root screen sits under the page so that the page has something to pop back to;
    // advance(1) finishes the push animation, and runUntil then drives the loop until the web view
    // stops loading.
    nav = platform::NavigationController::make(std::make_shared<LMBasicViewController>());
    window = showWindow(nav);
    nav->pushViewController(page, true);
    advance(1);
    loop->runUntil([&] { return !page->webView()->isLoading(); });
  }
  testpeers::CommunityPeer peer;
  std::shared_ptr<platform::HttpClient> http;
  std::shared_ptr<platform::NavigationController> nav;
  std::shared_ptr<platform::Window> window;
};

TEST_F(WebPageTest, ShowsThePageWithItsTitleAndLoadsOnce) {
  peer.script("down", testpeers::PeerReply::raw("<html><title>下载砖趣</title></html>"));
  auto page = std::make_shared<LMWebViewController>(peer.apiBaseUrl() + "act=down");
  // Loading the view before open shows the busy cover with an animating indicator; both are
  // checked again once the load has ended.
  page->view();
  EXPECT_FALSE(page->busyCoverView()->isHidden());
  EXPECT_TRUE(page->busyIndicator()->isAnimating());
  // The page reads its title by evaluating "document.title;"; this handler answers only that
  // script and gives an empty string for any other.
  page->webView()->setScriptHandler([](const std::string& script) {
    return script == "document.title;" ? std::string("下载砖趣") : std::string();
  });
  open(page);
  EXPECT_EQ(page->webView()->html(), "<html><title>下载砖趣</title></html>");
  EXPECT_TRUE(page->busyCoverView()->isHidden());
  auto title = titleLabel(*page);
  ASSERT_TRUE(title);
  EXPECT_EQ(title->text(), "下载砖趣");
  EXPECT_EQ(title->textColor(), platform::Color::white());
  // The busy cover keeps a fixed 80x80 size whatever the page holds.
  EXPECT_EQ(page->busyCoverView()->frame().size, (platform::Size{80, 80}));

  // Covered and shown again: no second load.
  nav->pushViewController(std::make_shared<LMBasicViewController>(), false);
  // Popping the covering screen shows the page again; the peer still counts one request for "down"
  // and webLoaded stays true, so showing the page again does not reload it.
  nav->popViewController(false);
  advance(1);
  EXPECT_EQ(peer.requestsFor("down").size(), 1u);
  EXPECT_TRUE(page->webLoaded());

  // The bar's back button ("返回" beside the kit's arrow) pops the page.
  auto item = page->navigationItem().leftBarButtonItem();
  // The back button is a custom view, so the test taps that view, and the tap leaves only the root
  // on the stack.
  ASSERT_TRUE(item && item->customView);
  EXPECT_TRUE(platform::Driver::tap(item->customView));
  advance(1);
  EXPECT_EQ(nav->viewControllers().size(), 1u);
}

TEST_F(WebPageTest, ATitleScriptThatAnswersNothingKeepsTheTitleAnEmptyAnswerBlanksIt) {
  peer.script("down", testpeers::PeerReply::raw("<html></html>"));
  // A nullopt answer keeps the title set before the load, "旧标题"; an empty-string answer replaces
  // it with an empty title.
  struct Case {
    const char* name;
    std::optional<std::string> answer;
    std::string shown;
  } cases[] = {{"no answer", std::nullopt, "旧标题"}, {"an empty answer", std::string(), ""}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto page = std::make_shared<LMWebViewController>(peer.apiBaseUrl() + "act=down");
    page->view();
    page->setNavigationTitle(std::string("旧标题"), platform::Color::white());
    // The lambda copies each case's answer, so the handler does not refer to the loop variable
    // after the iteration ends.
    page->webView()->setScriptHandler([answer = c.answer](const std::string&) { return answer; });
    open(page);
    ASSERT_TRUE(titleLabel(*page));
    EXPECT_EQ(titleLabel(*page)->text(), c.shown);
  }
}

TEST_F(WebPageTest, AFailedLoadSaysSoAndAPageWithoutAddressKeepsSpinning) {
  // A dropped connection fails the load: the busy cover hides and the title becomes the failure
  // text.
  peer.script("down", testpeers::PeerReply::dropConnection());
  auto page = std::make_shared<LMWebViewController>(peer.apiBaseUrl() + "act=down");
  open(page);
  EXPECT_TRUE(page->busyCoverView()->isHidden());
  ASSERT_TRUE(titleLabel(*page));
  EXPECT_EQ(titleLabel(*page)->text(), "加载网页失败");

  auto blank = std::make_shared<LMWebViewController>();
  // A page made without an address counts as loaded with an empty URL, yet its busy cover stays
  // shown and its indicator keeps animating.
  open(blank);
  EXPECT_TRUE(blank->webLoaded());
  EXPECT_EQ(blank->webView()->currentUrl(), "");
  EXPECT_FALSE(blank->busyCoverView()->isHidden());
  EXPECT_TRUE(blank->busyIndicator()->isAnimating());
}

}  // namespace
}  // namespace imkit::testing
