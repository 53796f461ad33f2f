// The web view: loads over HTTP from the local community peer, asks its
// delegate before following links, shows the page's text and links as views
// a finger reaches, answers the page's script table (appending fragments of
// its own site only, within what one page may hold), shows a page it
// follows from its top, reports a replaced load as cancelled, and the
// load-progress tracker forwards all of it.
#include <gmock/gmock.h>

#include "platform/core/Url.h"
#include "platform/net/HttpClient.h"
#include "platform/ui/Driver.h"
#include "platform/ui/ScreenReader.h"
#include "platform/ui/WebView.h"
#include "platform/ui/WebViewProgress.h"
#include "testpeers/community/CommunityPeer.h"
#include "tests/ui/UiFixture.h"

namespace platform::testing {
namespace {

using ::testing::ElementsAre;
using testpeers::PeerReply;

class Bridge : public WebViewDelegate, public WebViewProgressDelegate {
 public:
  bool webViewShouldStartLoad(WebView&, const std::string& url, WebNavigationType type) override {
    asked.push_back(url + (type == WebNavigationType::LinkClicked ? " link" : ""));
    return url.rfind("ios:", 0) != 0;  // the app's own links are handled, not loaded
  }
  void webViewDidStartLoad(WebView&) override { events.push_back("start"); }
  void webViewDidFinishLoad(WebView&) override { events.push_back("finish"); }
  void webViewDidFailLoad(WebView&, const WebLoadError& e) override {
    events.push_back(e.cancelled() ? "cancelled" : "fail");
  }
  void webViewProgressDidUpdate(WebViewProgress&, double p) override { progress.push_back(p); }
  std::vector<std::string> asked, events;
  std::vector<double> progress;
};

class WebViewTest : public UiTest {
 protected:
  void SetUp() override {
    UiTest::SetUp();
    peer = std::make_unique<testpeers::CommunityPeer>(testpeers::CommunityPeer::Options{false, 0, clock});
    http = std::make_shared<HttpClient>(loop);
    HttpClient::setShared(http);
  }
  void TearDown() override {
    window.reset();
    HttpClient::setShared(nullptr);
    UiTest::TearDown();
  }
  // A web view filling a window's page, its delegate the bridge.
  std::shared_ptr<WebView> show() {
    auto page = std::make_shared<ViewController>();
    web = std::make_shared<WebView>(Rect(0, 0, 320, 480));
    page->view()->addSubview(web);
    web->setDelegate(bridge);
    window = showWindow(page);
    return web;
  }
  void finish() {
    ASSERT_TRUE(loop->runUntil([&] { return http->pendingCount() == 0; }));
    Driver::settle();
  }
  std::string url(const std::string& act) { return peer->apiBaseUrl() + "act=" + act; }

  std::unique_ptr<testpeers::CommunityPeer> peer;
  std::shared_ptr<HttpClient> http;
  std::shared_ptr<Bridge> bridge = std::make_shared<Bridge>();
  std::shared_ptr<WebView> web;
  std::shared_ptr<Window> window;
};

TEST(WebPageTest, ReadsVisibleTextLinksPicturesAndTheScriptTable) {
  const char* html =
      "<html><head><title>不显示</title><style>p{color:red}</style></head><body>"
      "<h1>标题 &amp; 副标题</h1><!-- <p>注释</p> -->"
      "<p>  第一段\n  文字 <a href=\"ios://viewuser?id=7&amp;x=1\">作者</a> 之后 </p>"
      "<script>var s = '<p>脚本</p>';</script>"
      "<div id=\"post-2\"><a href='/more'></a><img src=\"/images/a.jpg\" alt=\"图\">"
      "<br><span id=\"floor\">第二&#34;行&#x4e00;</span></div><p>尾</p>"
      "<template data-function=\"getParameters()\" data-returns=\"a=1&amp;b=%20\"><p>模板</p></template>"
      "<template data-function=\"daShang()\"></template>"
      "<template data-function=\"addReplyHtml()\" data-append=\"/frag?from=2\"></template>"
      "</body></html>";
  WebPage page = WebPage::read(html);
  using K = WebRun::Kind;
  EXPECT_THAT(page.lines,
              ElementsAre(ElementsAre(WebRun{K::Text, "标题 & 副标题", "", ""}),
                          ElementsAre(WebRun{K::Text, "第一段 文字", "", ""},
                                      WebRun{K::Link, "作者", "ios://viewuser?id=7&x=1", ""},
                                      WebRun{K::Text, "之后", "", ""}),
                          ElementsAre(WebRun{K::Link, "/more", "/more", "post-2"},
                                      WebRun{K::Picture, "图", "/images/a.jpg", "post-2"}),
                          ElementsAre(WebRun{K::Text, "第二\"行一", "", "floor"}), ElementsAre(WebRun{K::Text, "尾", "", ""})));
  EXPECT_EQ(page.functions.size(), 3u);
  EXPECT_EQ(page.functions.at("getParameters()"), (WebFunction{"a=1&b=%20", std::nullopt}));
  EXPECT_EQ(page.functions.at("daShang()"), (WebFunction{"", std::nullopt}));
  EXPECT_EQ(page.functions.at("addReplyHtml()"), (WebFunction{"", "/frag?from=2"}));
}

TEST(WebPageTest, BrokenAndDeeplyNestedMarkupReadsInFull) {
  // Unclosed elements, a stray end tag and a bare ampersand, as a
  // careless page has them.
  WebPage page = WebPage::read("<p>一<b>二</i> & 甲 <p>三&nbsp;四<div><a href=/x>链接");
  using K = WebRun::Kind;
  EXPECT_THAT(page.lines, ElementsAre(ElementsAre(WebRun{K::Text, "一二 & 甲", "", ""}),
                                      ElementsAre(WebRun{K::Text, "三 四", "", ""}),
                                      ElementsAre(WebRun{K::Link, "链接", "/x", ""})));

  std::string deep;
  for (int i = 0; i < 20000; ++i) deep += "<span>";
  deep += "最深处<template data-function=\"f()\" data-returns=\"1\"></template>";
  page = WebPage::read(deep);
  EXPECT_THAT(page.lines, ElementsAre(ElementsAre(WebRun{K::Text, "最深处", "", ""})));
  EXPECT_EQ(page.functions.at("f()"), (WebFunction{"1", std::nullopt}));
}

// A link set so leads where its last setting says, or where it led when
// that setting names no address.
TEST(WebPageTest, TheLastSettingOfAnElementShowsInPlaceOfItsContent) {
  WebPage page = WebPage::read(
      "<p>帖子 <span id=\"count\">回复 <b>12</b></span> 之后</p>"
      "<template data-set=\"count\" data-text=\"回复 13\"></template><p id=\"other\">不变</p>"
      "<template data-set=\"count\" data-text=\"回复 14\"></template>"
      "<template data-set=\"nowhere\" data-text=\"无处\"></template>"
      "<p><a id=\"last\" href=\"?page=3\">尾页</a> <a id=\"first\" href=\"?page=1\">首页</a></p>"
      "<template data-set=\"last\" data-text=\"尾页\" data-href=\"?page=4\"></template>"
      "<template data-set=\"first\" data-text=\"第一页\"></template>");
  using K = WebRun::Kind;
  EXPECT_THAT(page.lines, ElementsAre(ElementsAre(WebRun{K::Text, "帖子 回复 14 之后", "", ""}),
                                      ElementsAre(WebRun{K::Text, "不变", "", "other"}),
                                      ElementsAre(WebRun{K::Link, "尾页", "?page=4", "last"},
                                                  WebRun{K::Link, "第一页", "?page=1", "first"})));
  EXPECT_TRUE(page.functions.empty());
}

TEST(WebPageTest, ResolvesReferencesAgainstThePage) {
  const std::string base = "http://127.0.0.1:8360/interface.do?act=talkOne&id=5";
  EXPECT_EQ(resolveUrl(base, "ios://reply?a=1"), "ios://reply?a=1");
  EXPECT_EQ(resolveUrl(base, "IOS://reply"), "IOS://reply");
  EXPECT_EQ(resolveUrl(base, "/thread-5.html"), "http://127.0.0.1:8360/thread-5.html");
  EXPECT_EQ(resolveUrl(base, "?act=more"), "http://127.0.0.1:8360/interface.do?act=more");
  EXPECT_EQ(resolveUrl(base, "page2.html"), "http://127.0.0.1:8360/page2.html");
  EXPECT_EQ(resolveUrl(base, "//other.example/x"), "http://other.example/x");
  EXPECT_EQ(resolveUrl("not a url", "/x"), "");
  EXPECT_EQ(urlOrigin(base), "http://127.0.0.1:8360");
}

TEST_F(WebViewTest, LoadsAsksAndShowsThePageWithItsLinks) {
  peer->script("talkOne", PeerReply::raw("<html><p>thread 7 <a href=\"ios://reply?id=7\">回复</a></p>"
                                         "<p><a href=\"/interface.do?act=next\">下一页</a></p></html>"));
  peer->script("next", PeerReply::raw("<p>第二页</p>"));
  show();
  web->loadRequest(url("talkOne") + "&id=7&admin=all");
  EXPECT_TRUE(web->isLoading());
  finish();
  EXPECT_THAT(bridge->events, ElementsAre("start", "finish"));
  EXPECT_EQ(web->shownUrl(), url("talkOne") + "&id=7&admin=all");
  EXPECT_TRUE(Driver::isShown("thread 7"));
  auto reading = ScreenReader::read();
  EXPECT_EQ(reading.find("回复").outcome, ScreenChoice::Outcome::Found);

  // A tap on an app link asks the delegate, which refuses it: nothing loads.
  ASSERT_TRUE(Driver::tapText("回复"));
  EXPECT_EQ(bridge->asked.back(), "ios://reply?id=7 link");
  EXPECT_FALSE(web->isLoading());
  // A tap on a page link loads it, resolved against the page.
  ASSERT_TRUE(Driver::tapText("下一页"));
  EXPECT_EQ(bridge->asked.back(), peer->origin() + "/interface.do?act=next link");
  finish();
  EXPECT_TRUE(Driver::isShown("第二页"));
  EXPECT_FALSE(Driver::isShown("thread 7"));

  // A page that cannot be had reports a failure and keeps what was shown.
  peer->script("next", PeerReply::httpStatus(500));
  web->reload();
  finish();
  EXPECT_EQ(bridge->events.back(), "fail");
  EXPECT_TRUE(Driver::isShown("第二页"));
}

// Without a bar title the page's title heads the screen, also while a bar
// laid over the page's middle (a quick reply) leaves its text in sight.
TEST_F(WebViewTest, ThePagesTitleHeadsTheScreenWhileABarCoversItsMiddle) {
  show();
  web->loadHTMLString("<html><head><title>红石中继器延迟详解</title></head><body><p>一楼</p></body></html>",
                      peer->origin() + "/");
  finish();
  EXPECT_EQ(ScreenReader::read().title(), "红石中继器延迟详解");
  auto bar = std::make_shared<View>(Rect(0, 200, 320, 150));
  bar->setBackgroundColor(Color::white());
  web->superview()->addSubview(bar);
  auto reading = ScreenReader::read();
  EXPECT_EQ(reading.title(), "红石中继器延迟详解") << reading.compact();
  bar->setFrame(Rect(0, 0, 320, 480));  // the page out of sight: no longer its title
  EXPECT_NE(ScreenReader::read().title(), "红石中继器延迟详解");
}

TEST_F(WebViewTest, AnswersThePageScriptTableAndAppendsFragmentsOfItsOwnSite) {
  auto other = std::make_unique<testpeers::CommunityPeer>(testpeers::CommunityPeer::Options{false, 0, clock});
  other->script("frag", PeerReply::raw("<p>别处的内容</p>"));
  peer->script("talkOne", PeerReply::raw(
      "<p>一楼</p>"
      "<template data-function=\"getParameters()\" data-returns=\"id=7&amp;isOver=yes\"></template>"
      "<template data-function=\"addReplyHtml()\" data-append=\"/interface.do?act=frag&amp;from=2\"></template>"
      "<template data-function=\"daShang()\"></template>"
      "<template data-function=\"steal()\" data-append=\"" + other->apiBaseUrl() + "act=frag\"></template>"));
  // The fragment moves the next append on.
  peer->setAct("frag", [](const testpeers::PeerRequest& r) {
    const std::string from = r.param("from");
    const std::string next = std::to_string(std::stoi(from) + 1);
    return PeerReply::raw("<p>" + from + "楼</p><template data-function=\"addReplyHtml()\" "
                          "data-append=\"/interface.do?act=frag&amp;from=" + next + "\"></template>");
  });
  show();
  web->loadRequest(url("talkOne"));
  finish();

  EXPECT_EQ(web->stringByEvaluatingJavaScript("getParameters()"), "id=7&isOver=yes");
  EXPECT_EQ(web->stringByEvaluatingJavaScript("daShang()"), "");
  EXPECT_EQ(web->stringByEvaluatingJavaScript("noSuchFunction()"), std::nullopt);
  EXPECT_EQ(web->stringByEvaluatingJavaScript(" addReplyHtml(); "), "");
  finish();
  EXPECT_TRUE(Driver::isShown("2楼"));
  EXPECT_EQ(web->stringByEvaluatingJavaScript("addReplyHtml()"), "");
  finish();
  EXPECT_TRUE(Driver::isShown("3楼"));
  EXPECT_TRUE(Driver::isShown("2楼"));
  EXPECT_EQ(peer->requestsFor("frag").size(), 2u);
  EXPECT_THAT(bridge->events, ElementsAre("start", "finish")) << "an append is no load";

  // Another site's fragment is never fetched.
  EXPECT_EQ(web->stringByEvaluatingJavaScript("steal()"), "");
  finish();
  EXPECT_TRUE(other->requests().empty());
  EXPECT_FALSE(Driver::isShown("别处的内容"));

  // An installed handler wins.
  web->setScriptHandler([](const std::string& s) -> std::optional<std::string> {
    return s == "getParameters()" ? std::optional<std::string>("x=1") : std::nullopt;
  });
  EXPECT_EQ(web->stringByEvaluatingJavaScript("getParameters()"), "x=1");
  EXPECT_EQ(web->stringByEvaluatingJavaScript("daShang()"), std::nullopt);
  EXPECT_EQ(web->evaluatedScripts().size(), 8u);
}

// A page a link leads to shows from its top (below the inset the page
// sets), a page loaded again where it was read as far as it still reaches.
TEST_F(WebViewTest, AFollowedPageShowsFromItsTopAndAReloadedOneWhereItWasRead) {
  std::string tall;
  for (int i = 1; i <= 100; ++i) tall += "<p>第" + std::to_string(i) + "行</p>";
  peer->script("talkOne",
               PeerReply::raw(tall + "<p><a href=\"/interface.do?act=next\">下一页</a></p>"));
  peer->script("next", PeerReply::raw(tall));
  show();
  auto scroll = web->scrollView();
  scroll->setContentInset({64, 0, 0, 0});
  web->loadRequest(url("talkOne"));
  finish();
  EXPECT_EQ(scroll->contentOffset().y, -64);
  Driver::scrollToEnd(scroll);
  ASSERT_TRUE(Driver::tapText("下一页"));
  finish();
  EXPECT_EQ(scroll->contentOffset().y, -64);
  EXPECT_TRUE(Driver::isShown("第1行"));
  Driver::scrollTo(scroll, {0, 600});
  web->reload();
  finish();
  EXPECT_EQ(scroll->contentOffset().y, 600);
  peer->script("next", PeerReply::raw("<p>第1行</p>"));
  web->reload();
  finish();
  EXPECT_EQ(scroll->contentOffset().y, -64) << "as far as the shorter page reaches";
}

// What is appended to a page stops at what one page may hold.
TEST_F(WebViewTest, WhatIsAppendedToAPageStopsAtWhatOnePageMayHold) {
  show();
  // 3 MiB the page does not show, then fragments of 1 MiB and of a line.
  const std::string hidden(3 * 1024 * 1024, 'x');
  peer->script("talkOne", PeerReply::raw("<!--" + hidden +
                                         "--><p>一楼</p>"
                                         "<template data-function=\"addReplyHtml()\" "
                                         "data-append=\"/interface.do?act=more\"></template>"));
  peer->script("more", PeerReply::raw("<p>二楼</p><!--" + std::string(1024 * 1024, 'y') + "-->"));
  web->loadRequest(url("talkOne"));
  finish();
  ASSERT_TRUE(Driver::isShown("一楼"));
  web->stringByEvaluatingJavaScript("addReplyHtml()");
  finish();
  EXPECT_FALSE(Driver::isShown("二楼"));
  peer->script("more", PeerReply::raw("<p>二楼</p>"));
  web->stringByEvaluatingJavaScript("addReplyHtml()");
  finish();
  EXPECT_TRUE(Driver::isShown("二楼"));
  EXPECT_LE(web->html().size(), WebView::kMaxPageBytes);
}

TEST_F(WebViewTest, AReplacedLoadIsCancelledAndTheTrackerForwardsEverything) {
  peer->script("talkOne", PeerReply::raw("<p>帖子</p>"));
  show();
  auto tracker = std::make_shared<WebViewProgress>();
  tracker->webViewProxyDelegate = bridge;
  tracker->progressDelegate = bridge;
  web->setDelegate(tracker);

  peer->holdNext("talkOne");
  web->loadRequest(url("talkOne"));
  ASSERT_TRUE(peer->waitForHeld(1));
  web->reload();
  peer->release();
  finish();
  EXPECT_THAT(bridge->events, ElementsAre("start", "cancelled", "start", "finish"));
  EXPECT_THAT(bridge->progress, ElementsAre(0.1, 0.1, 1.0));
  EXPECT_EQ(tracker->progress(), 1.0);
  EXPECT_THAT(bridge->asked, ElementsAre(url("talkOne"), url("talkOne")));

  // Refused by the page's delegate through the tracker: nothing starts.
  EXPECT_FALSE(web->userTapLink("ios://reply?id=1"));
  EXPECT_EQ(bridge->events.size(), 4u);
  // A failed load reports its end.
  peer->script("talkOne", PeerReply::dropConnection());
  web->reload();
  finish();
  EXPECT_EQ(bridge->events.back(), "fail");
  EXPECT_EQ(bridge->progress.back(), 1.0);
}

TEST_F(WebViewTest, PullToRefreshOnItsScrollViewReloads) {
  peer->script("talkOne", PeerReply::raw("<p>帖子</p>"));
  show();
  web->scrollView()->setRefreshHeader(RefreshHeader::make([this] { web->reload(); }));
  web->loadRequest(url("talkOne"));
  finish();
  Driver::pullToRefresh(web->scrollView());
  EXPECT_TRUE(web->isLoading());
  finish();
  EXPECT_EQ(peer->requestsFor("talkOne").size(), 2u);
  EXPECT_TRUE(Driver::isShown("帖子")) << "the page stays shown under the header";
}

}  // namespace
}  // namespace platform::testing
