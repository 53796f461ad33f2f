/*
 * Exercises the shell's networking helpers apart from any screen: endpoint URLs built from the
 * configured API base, the reply envelope's success test, paging read from the two places replies
 * keep it, the query-string parser, and a whole login against a local community peer. Cases that
 * build URLs first install their AppSettings with setAppSettings, so each URL follows the base
 * given there. The login case wires a virtual clock, main loop and HTTP client by hand, saves the
 * returned record through ZVUtils::saveUserInfo, then checks the request the peer recorded and
 * what reached the console.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "platform/core/Console.h"
#include "platform/core/UserDefaults.h"
#include "platform/core/Bundle.h"
#include "shell/AppConstants.h"
#include "shell/AppSettings.h"
#include "shell/HttpUrl.h"
#include "shell/MBProgress.h"
#include "shell/ResponseEnvelope.h"
#include "shell/ZVUtils.h"
#include "testpeers/community/CommunityPeer.h"
#include "tests/support/TempDir.h"

using platform::JsonValue;
using namespace shell;

namespace {

// The parse result is dereferenced without a check, so every literal passed here must be valid
// JSON.
JsonValue json(const char* text) { return *JsonValue::parse(text); }

TEST(EndpointTest, EveryEndpointIsTheBaseFollowedByItsOperation) {
  AppSettings s;
  s.apiBaseUrl = "http://api.test/interface.do?";
  setAppSettings(s);
  struct Case {
    std::string (*url)();
    const char* act;
  } cases[] = {
      {forumListUrl, "forumList"}, {talkListUrl, "talkList"}, {talkOneUrl, "talkOne"},
      {addTalkUrl, "addTalk"}, {followTalkUrl, "followTalk"}, {replyTalkUrl, "replyTalk"},
      {userLoginUrl, "userLogin"}, {loginUrl, "login"}, {registerUrl, "register"},
      {toCollectUrl, "toCollect"}, {isCollectUrl, "isCollect"},
      {cancleCollectUrl, "cancleCollect"}, {getUserUrl, "getUser"}, {saveUserUrl, "saveUser"},
      {daShangUrl, "daShang"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(c.url(), std::string("http://api.test/interface.do?act=") + c.act);
  // The login case below sees this flag on the wire as Cache-Control: no-store.
  EXPECT_TRUE(credentialRequestOptions().noCache);
}

TEST(EndpointTest, EnvelopeSucceedsOnlyOnLowerCaseOk) {
  struct Case {
    const char* reply;
    bool ok;
  } cases[] = {
      {R"({"state":"ok","dataObject":[]})", true},
      {R"({"state":"OK"})", false},
      {R"({"state":"Ok"})", false},
      {R"({"state":"ok "})", false},
      {R"({"state":"error","msg":"用户名或密码错误"})", false},
      {R"({"msg":"no state"})", false},
      {R"({"state":null})", false},
      {R"([])", false},
  };
  // Only the exact lower-case "ok" succeeds; upper or mixed case, a trailing space, a missing or
  // null state and a top-level array all fail.
  for (const auto& c : cases) EXPECT_EQ(ResponseEnvelope(json(c.reply)).succeeded(), c.ok) << c.reply;
  // msg and dataObject stay readable when the state is not ok.
  ResponseEnvelope e(json(R"({"state":"error","msg":"http://img/1.jpg","dataObject":{"a":1}})"));
  EXPECT_EQ(e.msg(), "http://img/1.jpg");
  EXPECT_EQ(e.dataObject().integer("a"), 1);
}

TEST(EndpointTest, PagingIsReadFromWhereEachReplyKeepsIt) {
  struct Case {
    const char* dataObject;
    bool userPage;
    PageInfo page;
    int rows;  // -1: no "data" array
  } cases[] = {
      {R"({"page":1,"pageCount":3,"pageSize":10,"allCount":25,"data":[{},{}]})", false, {1, 3, 10, 25}, 2},
      {R"({"page":"2","pageCount":"5","pageSize":10,"allCount":43,"data":[]})", false, {2, 5, 10, 43}, 0},
      {R"({"list":{"page":2,"pageCount":5,"pageSize":10,"allCount":43,"data":[{}]},"user":{}})", true, {2, 5, 10, 43}, 1},
      {R"({"list":{"page":1},"data":[{}]})", true, {1, 0, 0, 0}, -1},  // rows beside "list" are not the page's
      {R"({"page":2,"data":[{}]})", true, {0, 0, 0, 0}, -1},  // user page without "list"
      {R"({"data":"none"})", false, {0, 0, 0, 0}, -1},
      {R"({"page":"2a","pageCount":1.9})", false, {0, 1, 0, 0}, -1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.dataObject);
    auto list = c.userPage ? PagedList::fromUserPage(json(c.dataObject))
                           : PagedList::fromDataObject(json(c.dataObject));
    EXPECT_EQ(list.page, c.page);
    EXPECT_EQ(list.data.has_value(), c.rows >= 0);
    if (list.data) {
      EXPECT_EQ(static_cast<int>(list.data->size()), c.rows);
    }
  }
  // nextPage is the page plus one: page 2 of 5 gives 3.
  EXPECT_EQ(PageInfo(2, 5, 10, 43).nextPage(), 3);
}

// Pairs split on '&' and then at the first '=' only; later duplicates win, pieces without '=' and
// empty pieces are dropped, and nothing is decoded or trimmed, so percent escapes, '+' and spaces
// stay as they are.
TEST(EndpointTest, QueryStringParserTable) {
  using Map = std::map<std::string, std::string>;
  struct Case {
    const char* query;
    Map expected;
  } cases[] = {
      {"", {}},
      {"id=5", {{"id", "5"}}},
      {"id=5&id=6", {{"id", "6"}}},
      {"a=1&flag&b=2", {{"a", "1"}, {"b", "2"}}},
      {"a=1&&b=2&", {{"a", "1"}, {"b", "2"}}},
      {"a=", {{"a", ""}}},
      {"=v", {{"", "v"}}},
      {"shareImg=http://h/p.jpg?w=1&x=2", {{"shareImg", "http://h/p.jpg?w=1"}, {"x", "2"}}},
      {"token=abc==&n=1", {{"token", "abc=="}, {"n", "1"}}},
      {"k=a=b=c", {{"k", "a=b=c"}}},
      {"forumName=%E7%BA%A2+x&A=B", {{"forumName", "%E7%BA%A2+x"}, {"A", "B"}}},
      {" id = 5 ", {{" id ", " 5 "}}},
  };
  for (const auto& c : cases) EXPECT_EQ(MBProgress::parseQueryString(c.query), c.expected) << c.query;
}

TEST(EndpointTest, AccountLoginAgainstTheCommunityServiceNeverCachedNorLogged) {
  lmtest::TempDir dir;
  platform::setDataDirectory(dir.path());
  platform::UserDefaults::resetStandard();
  auto clock = std::make_shared<platform::VirtualClock>();
  auto loop = std::make_shared<platform::MainLoop>(clock);
  testpeers::CommunityPeer peer{testpeers::CommunityPeer::Options{true, 0, clock}};
  AppSettings s;
  s.useCommunityOrigin(peer.origin());
  setAppSettings(s);
  platform::HttpClient client(loop);
  platform::ConsoleCapture console;

  // Both callbacks set done so runUntil also ends on failure; saved becomes true only when the
  // envelope succeeded and saveUserInfo accepted the record.
  bool done = false, saved = false;
  client.get(userLoginUrl(), {{"userName", "steve"}, {"passWord", "123456"}},
             [&](const JsonValue& reply) {
               ResponseEnvelope envelope(reply);
               if (envelope.succeeded()) saved = ZVUtils::saveUserInfo(envelope.dataObject());
               done = true;
             },
             [&](const platform::HttpError&) { done = true; }, credentialRequestOptions());
  // ASSERT so a timeout stops the test before the session globals are read.
  ASSERT_TRUE(loop->runUntil([&] { return done; }));
  EXPECT_TRUE(saved);
  EXPECT_EQ(appUserId, 10001);
  EXPECT_FALSE(appUserToken.empty());

  auto request = peer.waitForRequest("userLogin");
  ASSERT_TRUE(request);
  EXPECT_EQ(request->method, "GET");
  // "act" comes first, then the given items in order, so the password travels in the query string.
  EXPECT_EQ(request->query, (platform::QueryItems{{"act", "userLogin"}, {"userName", "steve"},
                                                  {"passWord", "123456"}}));
  EXPECT_EQ(request->header("Cache-Control"), "no-store");
  // The capture spans the whole request, so neither the password nor the token it issued may
  // appear on the console.
  EXPECT_FALSE(console.contains("123456"));
  EXPECT_FALSE(console.contains(appUserToken));
}

}  // namespace
