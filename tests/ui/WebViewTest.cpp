// The web view: loads over HTTP from the local community peer, asks its
// delegate before following links, and hands scripts to the page's handler.
#include <gmock/gmock.h>

#include "platform/net/HttpClient.h"
#include "platform/ui/WebView.h"
#include "testpeers/community/CommunityPeer.h"
#include "tests/ui/UiFixture.h"

namespace platform::testing {
namespace {

class Bridge : public WebViewDelegate {
 public:
  bool webViewShouldStartLoad(WebView&, const std::string& url, WebNavigationType type) override {
    asked.push_back(url + (type == WebNavigationType::LinkClicked ? " link" : ""));
    return url.rfind("ios:", 0) != 0;  // the app's own links are handled, not loaded
  }
  void webViewDidStartLoad(WebView&) override { events.push_back("start"); }
  void webViewDidFinishLoad(WebView&) override { events.push_back("finish"); }
  void webViewDidFailLoad(WebView&, const std::string&) override { events.push_back("fail"); }
  std::vector<std::string> asked, events;
};

TEST_F(UiTest, WebViewLoadsAsksAndEvaluates) {
  testpeers::CommunityPeer peer;
  peer.script("talkOne", testpeers::PeerReply::raw("<html>thread 7</html>"));
  auto http = std::make_shared<HttpClient>(loop);
  HttpClient::setShared(http);
  auto web = std::make_shared<WebView>(Rect(0, 64, 320, 416));
  auto bridge = std::make_shared<Bridge>();
  web->setDelegate(bridge);
  std::vector<double> progress;
  web->onProgress = [&](double p) { progress.push_back(p); };
  web->loadRequest(peer.apiBaseUrl() + "act=talkOne&id=7&admin=all");
  EXPECT_TRUE(web->isLoading());
  ASSERT_TRUE(loop->runUntil([&] { return !web->isLoading(); }));
  EXPECT_EQ(web->html(), "<html>thread 7</html>");
  EXPECT_THAT(bridge->events, ::testing::ElementsAre("start", "finish"));
  EXPECT_THAT(progress, ::testing::ElementsAre(0.1, 1.0));

  EXPECT_FALSE(web->userTapLink("ios://reply?id=7&isOver=yes"));
  EXPECT_EQ(bridge->asked.back(), "ios://reply?id=7&isOver=yes link");
  EXPECT_FALSE(web->isLoading());

  web->setScriptHandler([](const std::string& s) { return s == "getParameters()" ? "id=7&isOver=yes" : ""; });
  EXPECT_EQ(web->stringByEvaluatingJavaScript("getParameters()"), "id=7&isOver=yes");
  EXPECT_EQ(web->stringByEvaluatingJavaScript("addReplyHtml()"), "");
  EXPECT_THAT(web->evaluatedScripts(), ::testing::ElementsAre("getParameters()", "addReplyHtml()"));

  // A page that cannot be had reports a failure.
  peer.script("talkOne", testpeers::PeerReply::dropConnection());
  web->reload();
  ASSERT_TRUE(loop->runUntil([&] { return !web->isLoading(); }));
  EXPECT_EQ(bridge->events.back(), "fail");
  HttpClient::setShared(nullptr);
}

}  // namespace
}  // namespace platform::testing
