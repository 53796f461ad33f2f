/*
 * Drives HttpClient against a local CommunityPeer server, with the fixture's loop and peer sharing
 * one VirtualClock so time limits and delayed replies move only when a test advances time. Each
 * call gets success and failure handlers that write into an Outcome; finish runs the main loop
 * until one of them has fired. Afterwards the peer's request log shows what actually went out on
 * the wire. The tests cover parameter encoding, failure kinds and counts, body caps before and
 * after gzip decoding, same-origin redirects, time limits, cancellation, and how client and loop
 * lifetimes interact.
 */
#include "platform/net/HttpClient.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <zlib.h>

#include "platform/core/Console.h"
#include "testpeers/community/CommunityPeer.h"

using namespace std::chrono_literals;
using platform::HttpClient;
using platform::HttpError;
using platform::HttpParams;
using platform::JsonValue;
using platform::QueryItems;
using testpeers::CommunityPeer;
using testpeers::PeerReply;

namespace {

// done is set by either handler but succeeded only by the success handler, so a failure leaves it
// false and error filled in.
struct Outcome {
  bool done = false;
  bool succeeded = false;
  bool onMainThread = false;
  JsonValue reply;
  HttpError error;
};

// Members are initialized in declaration order, so the clock must come before the loop and peer
// that take it, and the loop before the client.
struct HttpClientTest : ::testing::Test {
  std::shared_ptr<platform::VirtualClock> clock = std::make_shared<platform::VirtualClock>();
  std::shared_ptr<platform::MainLoop> loop = std::make_shared<platform::MainLoop>(clock);
  // The peer shares the virtual clock, which is why the delayed reply in the time-limit test needs
  // an advance before it arrives.
  CommunityPeer peer{CommunityPeer::Options{true, 0, clock}};
  HttpClient client{loop};

  // The handler keeps a reference to o, so the Outcome must outlive the request; onMainThread
  // records the thread on which the handler actually ran.
  HttpClient::JsonHandler onSuccess(Outcome& o) {
    return [this, &o](const JsonValue& reply) {
      o.done = o.succeeded = true;
      o.onMainThread = loop->isMainThread();
      o.reply = reply;
    };
  }
  // Leaves succeeded untouched, so a failure reads as done but not succeeded.
  HttpClient::FailureHandler onFailure(Outcome& o) {
    return [this, &o](const HttpError& error) {
      o.done = true;
      o.onMainThread = loop->isMainThread();
      o.error = error;
    };
  }
  // The limit guards against a hang only: a 4 MiB body under ThreadSanitizer
  // on a loaded machine took longer than the loop's default ten seconds.
  bool finish(Outcome& o) { return loop->runUntil([&] { return o.done; }, std::chrono::seconds(120)); }
};

TEST_F(HttpClientTest, ForumListArrivesOnTheMainLoopAndReadsAsAnEnvelope) {
  Outcome o;
  // The act goes in the URL's own query; the empty parameter list adds nothing to it.
  client.get(peer.apiBaseUrl() + "act=forumList", {}, onSuccess(o), onFailure(o));
  EXPECT_FALSE(o.done);  // never on the caller's stack
  ASSERT_TRUE(finish(o));
  ASSERT_TRUE(o.succeeded) << o.error.description;
  EXPECT_TRUE(o.onMainThread);
  EXPECT_EQ(o.reply.text("state"), "ok");
  // array yields something testable for absence, so the ASSERT_TRUE guards the dereference below.
  auto forums = o.reply.array("dataObject");
  ASSERT_TRUE(forums);
  ASSERT_FALSE(forums->empty());
  EXPECT_EQ((*forums)[0].text("name"), "综合讨论");
  EXPECT_EQ((*forums)[0].integer("id"), 1);

  // The peer keeps a log of requests by act, so the test can check what was sent after the reply
  // has already been handled.
  auto seen = peer.waitForRequest("forumList");
  ASSERT_TRUE(seen);
  EXPECT_EQ(seen->method, "GET");
  EXPECT_EQ(seen->path, "/interface.do");
  EXPECT_EQ(seen->query, (QueryItems{{"act", "forumList"}}));
}

TEST_F(HttpClientTest, ParametersGoOutInOrderAfterTheUrlsOwnQueryOrInTheBody) {
  Outcome get, post;
  // Integer values go out as decimal text, and the '&' and '=' in the type value must be escaped
  // so the peer reads it back as one item.
  client.get(peer.apiBaseUrl() + "act=talkList",
             {{"page", 2}, {"forumId", 7}, {"type", "last&Change=Time"}}, onSuccess(get),
             onFailure(get));
  // A POST puts every parameter in the form body in the given order, including the act, and leaves
  // the query empty.
  client.post(peer.apiBaseUrl(),
              {{"act", "replyTalk"}, {"replyContext", "好帖 +1 & 顶"}, {"device", "ios"}, {"userId", 0}},
              onSuccess(post), onFailure(post));
  ASSERT_TRUE(finish(get));
  ASSERT_TRUE(finish(post));

  auto g = peer.waitForRequest("talkList");
  ASSERT_TRUE(g);
  EXPECT_EQ(g->query, (QueryItems{{"act", "talkList"}, {"page", "2"}, {"forumId", "7"},
                                  {"type", "last&Change=Time"}}));
  EXPECT_TRUE(g->form.empty());

  auto p = peer.waitForRequest("replyTalk");
  ASSERT_TRUE(p);
  EXPECT_EQ(p->method, "POST");
  EXPECT_TRUE(p->query.empty());
  EXPECT_EQ(p->form, (QueryItems{{"act", "replyTalk"}, {"replyContext", "好帖 +1 & 顶"},
                                 {"device", "ios"}, {"userId", "0"}}));
}

// Each case scripts one bad reply for the next forumList call and expects a failure of the
// matching kind, never a success.
TEST_F(HttpClientTest, BrokenRepliesAlwaysArriveAsFailures) {
  struct Case {
    const char* name;
    PeerReply reply;
    HttpError::Kind kind;
    int status;
  } cases[] = {
      {"html body", PeerReply::raw("<html><body>维护中</body></html>"), HttpError::Kind::NotJson, 200},
      {"empty body", PeerReply::empty(), HttpError::Kind::NotJson, 200},
      {"status 500", PeerReply::httpStatus(500, R"({"state":"ok"})"), HttpError::Kind::HttpStatus, 500},
      {"status 404", PeerReply::httpStatus(404), HttpError::Kind::HttpStatus, 404},
      {"dropped", PeerReply::dropConnection(), HttpError::Kind::Transport, 0},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    peer.clearLog();
    peer.scriptOnce("forumList", c.reply);
    Outcome o;
    client.get(peer.apiBaseUrl() + "act=forumList", {}, onSuccess(o), onFailure(o));
    ASSERT_TRUE(finish(o));
    // The peer records a request before answering it, so any retry would be
    // in the log before the failure reached us.
    EXPECT_EQ(peer.requestsFor("forumList").size(), 1u);
    EXPECT_FALSE(o.succeeded);
    EXPECT_TRUE(o.onMainThread);
    EXPECT_EQ(o.error.kind, c.kind);
    // A dropped connection has no HTTP status, so the status is checked only for the other kinds.
    if (c.kind != HttpError::Kind::Transport) {
      EXPECT_EQ(o.error.status, c.status);
    }
    EXPECT_FALSE(o.error.description.empty());
    // Error descriptions must not carry the request path, keeping URLs out of text a user or the
    // log may see.
    EXPECT_THAT(o.error.description, ::testing::Not(::testing::HasSubstr("interface.do")));
    // Each failed call is counted by the time its handler runs, with its error.
    EXPECT_EQ(client.failedCalls(), static_cast<size_t>(&c - cases + 1));
    ASSERT_TRUE(client.lastFailedCall());
    EXPECT_EQ(client.lastFailedCall()->description, o.error.description);
  }
  // A call that succeeds and a download that fails are not failed calls.
  const size_t counted = client.failedCalls();
  Outcome fine, picture;
  // The success and the failed image download below must leave the count at the value saved above.
  client.get(peer.apiBaseUrl() + "act=forumList", {}, onSuccess(fine), onFailure(fine));
  client.getData(peer.origin() + "/no_such_picture.png", [&](const std::string&, int) { picture.done = true; },
                 onFailure(picture));
  ASSERT_TRUE(finish(fine));
  ASSERT_TRUE(finish(picture));
  EXPECT_FALSE(picture.succeeded);
  EXPECT_EQ(client.failedCalls(), counted);
}

// A cap of 0 means no cap, and a cap equal to the body size passes, so only a body strictly larger
// than the cap fails: 200000 bytes under a cap of 199999 fails.
TEST_F(HttpClientTest, BodiesAboveTheRequestsCapFailWhileTheyArrive) {
  const std::string big(200000, 'x');
  struct Case {
    size_t cap;
    bool succeeds;
  } cases[] = {{0, true}, {big.size(), true}, {big.size() - 1, false}, {1000, false}};
  for (auto& c : cases) {
    SCOPED_TRACE(c.cap);
    peer.scriptOnce("big", PeerReply::raw(big, "application/octet-stream"));
    Outcome o;
    std::string body;
    platform::HttpRequestOptions options;
    options.maxBodyBytes = c.cap;
    client.getData(peer.apiBaseUrl() + "act=big",
                   [&](const std::string& b, int) {
                     body = b;
                     o.done = o.succeeded = true;
                   },
                   onFailure(o), options);
    ASSERT_TRUE(finish(o));
    EXPECT_EQ(o.succeeded, c.succeeds) << o.error.description;
    if (c.succeeds) {
      EXPECT_EQ(body, big);
    } else {
      EXPECT_EQ(o.error.kind, HttpError::Kind::Transport);
      // The description names the cap that was exceeded, as in "larger than 1000 bytes".
      EXPECT_THAT(o.error.description,
                  ::testing::HasSubstr("larger than " + std::to_string(c.cap) + " bytes"));
      EXPECT_THAT(o.error.description, ::testing::Not(::testing::HasSubstr("interface.do")));
    }
  }

  // A JSON call with a cap below its reply fails the same way.
  Outcome json;
  platform::HttpRequestOptions small;
  small.maxBodyBytes = 8;
  // The cap also applies to JSON calls through the same options argument; 8 bytes is below any
  // forumList reply.
  client.get(peer.apiBaseUrl() + "act=forumList", {}, onSuccess(json), onFailure(json), small);
  ASSERT_TRUE(finish(json));
  EXPECT_FALSE(json.succeeded);
  EXPECT_EQ(json.error.kind, HttpError::Kind::Transport);
}

// `text` compressed in the gzip format.
std::string Gzip(const std::string& text) {
  z_stream z{};
  EXPECT_EQ(deflateInit2(&z, Z_BEST_COMPRESSION, Z_DEFLATED, 15 + 16, 9, Z_DEFAULT_STRATEGY), Z_OK);
  std::string out(deflateBound(&z, text.size()), '\0');
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
  z.avail_in = static_cast<uInt>(text.size());
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = static_cast<uInt>(out.size());
  EXPECT_EQ(deflate(&z, Z_FINISH), Z_STREAM_END);
  out.resize(z.total_out);
  deflateEnd(&z);
  return out;
}

// The cap has to be checked on the decoded size: the gzip case is tiny on the wire but would
// inflate to 16 MiB.
TEST_F(HttpClientTest, RepliesAreCappedByDefaultAfterDecoding) {
  const size_t cap = platform::kDefaultMaxBodyBytes;
  const std::string envelope = R"({"state":"ok"})";
  // Valid JSON one byte over the cap, sent as it is; and 16 MiB of JSON that
  // travels as a gzip body of a few KiB.
  const std::string plain = envelope + std::string(cap + 1 - envelope.size(), ' ');
  const std::string inflating = envelope + std::string(16u << 20, ' ');
  const std::string gzipped = Gzip(inflating);
  // This holds the compressed size well under the cap, so only the decoded size can trip it.
  ASSERT_LT(gzipped.size(), 64u * 1024);
  struct Case {
    const char* name;
    PeerReply reply;
  } cases[] = {
      {"plain body over the cap", PeerReply::json(plain)},
      {"gzip body inflating past the cap",
       PeerReply::raw(gzipped, "application/octet-stream").withHeader("Content-Encoding", "gzip")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    peer.scriptOnce("forumList", c.reply);
    Outcome o;
    client.get(peer.apiBaseUrl() + "act=forumList", {}, onSuccess(o), onFailure(o));
    ASSERT_TRUE(finish(o));
    EXPECT_FALSE(o.succeeded);
    EXPECT_EQ(o.error.kind, HttpError::Kind::Transport);
    EXPECT_THAT(o.error.description, ::testing::HasSubstr("larger than " + std::to_string(cap)));
  }

  // Exactly at the cap, and a small gzip reply, still arrive.
  peer.scriptOnce("forumList", PeerReply::json(envelope + std::string(cap - envelope.size(), ' ')));
  peer.scriptOnce("forumList", PeerReply::raw(Gzip(envelope), "application/octet-stream")
                                   .withHeader("Content-Encoding", "gzip"));
  for (int i = 0; i < 2; ++i) {
    Outcome o;
    client.get(peer.apiBaseUrl() + "act=forumList", {}, onSuccess(o), onFailure(o));
    ASSERT_TRUE(finish(o));
    EXPECT_TRUE(o.succeeded) << i << ": " << o.error.description;
    EXPECT_EQ(o.reply.text("state"), "ok");
  }
}

TEST_F(HttpClientTest, RedirectsAreFollowedOnlyWithinTheOrigin) {
  // Another server on the same host, another port: another origin.
  CommunityPeer elsewhere{CommunityPeer::Options{true, 0, clock}};
  const HttpParams login{{"userName", "steve"}, {"passWord", "123456"}, {"token", "tok-1"}};
  // Each redirect status is refused when the target is another origin, rather than being followed
  // with the login form.
  for (int status : {301, 302, 303, 307, 308}) {
    SCOPED_TRACE(status);
    peer.scriptOnce("userLogin",
                    PeerReply::redirect(status, elsewhere.apiBaseUrl() + "act=userLogin"));
    Outcome o;
    client.post(peer.apiBaseUrl() + "act=userLogin", login, onSuccess(o), onFailure(o));
    ASSERT_TRUE(finish(o));
    EXPECT_FALSE(o.succeeded);
    EXPECT_EQ(o.error.kind, HttpError::Kind::Transport);
    EXPECT_THAT(o.error.description, ::testing::HasSubstr("redirected to another server"));
  }
  // A scheme or host change is another origin too.
  for (const std::string& target :
       {"https://127.0.0.1:" + std::to_string(peer.port()) + "/interface.do?act=userLogin",
        "http://localhost:" + std::to_string(peer.port()) + "/interface.do?act=userLogin"}) {
    SCOPED_TRACE(target);
    peer.scriptOnce("userLogin", PeerReply::redirect(307, target));
    Outcome o;
    client.post(peer.apiBaseUrl() + "act=userLogin", login, onSuccess(o), onFailure(o));
    ASSERT_TRUE(finish(o));
    EXPECT_THAT(o.error.description, ::testing::HasSubstr("redirected to another server"));
  }
  EXPECT_TRUE(elsewhere.requests().empty()) << "nothing, least of all the password, went there";
  // 7 is the five statuses plus the two targets, each sending one request that was never followed.
  EXPECT_EQ(peer.requestsFor("userLogin").size(), 7u);

  // Within the origin a 307 keeps the POST and its body, absolute or relative.
  peer.setAct("moved", [](const testpeers::PeerRequest&) { return PeerReply::ok("\"moved\""); });
  // One relative and one absolute target, both on the same origin, used by the two calls below.
  peer.scriptOnce("userLogin", PeerReply::redirect(307, "/interface.do?act=moved"));
  peer.scriptOnce("userLogin", PeerReply::redirect(307, peer.apiBaseUrl() + "act=moved"));
  for (int i = 0; i < 2; ++i) {
    Outcome o;
    client.post(peer.apiBaseUrl() + "act=userLogin", login, onSuccess(o), onFailure(o));
    ASSERT_TRUE(finish(o));
    ASSERT_TRUE(o.succeeded) << o.error.description;
    EXPECT_EQ(o.reply.text("dataObject"), "moved");
    // The count argument waits for the n-th logged request of that act, so the second call checks
    // the second redirected POST.
    auto moved = peer.waitForRequest("moved", static_cast<size_t>(i) + 1);
    ASSERT_TRUE(moved);
    EXPECT_EQ(moved->method, "POST");
    // A 307 keeps both the method and the body, so the password reaches the redirect target
    // unchanged.
    EXPECT_EQ(moved->param("passWord"), "123456");
  }
}

TEST_F(HttpClientTest, NothingListensThereIsATransportFailure) {
  uint16_t port;
  {
    // The port is taken from a peer that is destroyed before the call, so the client connects
    // where this peer no longer serves.
    CommunityPeer gone{CommunityPeer::Options{false, 0, clock}};
    port = gone.port();
  }
  Outcome o;
  client.get("http://127.0.0.1:" + std::to_string(port) + "/interface.do?act=forumList", {},
             onSuccess(o), onFailure(o));
  ASSERT_TRUE(finish(o));
  EXPECT_FALSE(o.succeeded);
  EXPECT_EQ(o.error.kind, HttpError::Kind::Transport);
}

TEST_F(HttpClientTest, OnlyHttpAndHttpsAreFetched) {
  // Non-HTTP schemes, text that is not a URL, and an empty string all fail as BadUrl without being
  // fetched.
  for (const char* url : {"file:///etc/passwd", "ftp://127.0.0.1/x", "not a url", ""}) {
    Outcome o;
    client.get(url, {}, onSuccess(o), onFailure(o));
    // Even a failure found at once is delivered through the loop, never on the caller's stack.
    EXPECT_FALSE(o.done) << url;
    ASSERT_TRUE(finish(o));
    EXPECT_EQ(o.error.kind, HttpError::Kind::BadUrl) << url;
  }
}

// A test's loop and client, both let go while a failure still waits in the
// loop's queue (the loop never ran it), must both end.
TEST(HttpClientLifetimeTest, AClientAndItsLoopLetGoWithADeliveryQueuedBothEnd) {
  auto clock = std::make_shared<platform::VirtualClock>();
  auto loop = std::make_shared<platform::MainLoop>(clock);
  std::weak_ptr<platform::MainLoop> watched = loop;
  {
    auto client = std::make_shared<HttpClient>(loop);
    // An empty success handler is allowed; the bad URL puts the failure on the loop's queue before
    // the client goes out of scope.
    client->get("not a url", {}, {}, [](const HttpError&) {});  // its failure is queued at once
  }
  loop.reset();
  // With the last strong reference dropped, expiry shows that the queued delivery kept no strong
  // hold on the loop.
  EXPECT_TRUE(watched.expired());
}

// The shared client follows the main loop a later test sets, rather than
// delivering on one nobody runs any more.
TEST(HttpClientLifetimeTest, TheSharedClientFollowsANewMainLoop) {
  auto clock = std::make_shared<platform::VirtualClock>();
  auto first = std::make_shared<platform::MainLoop>(clock);
  platform::MainLoop::setShared(first);
  auto onFirst = HttpClient::shared();
  // shared() gives the same client while the shared loop is unchanged.
  EXPECT_EQ(HttpClient::shared(), onFirst);
  auto second = std::make_shared<platform::MainLoop>(clock);
  platform::MainLoop::setShared(second);
  Outcome o;
  HttpClient::shared()->get("not a url", {}, {}, [&](const HttpError&) { o.done = true; });
  // Only the second loop is run, so the failure arriving proves delivery followed the new shared
  // loop.
  EXPECT_TRUE(second->runUntil([&] { return o.done; }, std::chrono::seconds(10)));
  // Clearing both shared objects keeps them from leaking into later tests.
  HttpClient::setShared(nullptr);
  platform::MainLoop::setShared(nullptr);
}

TEST_F(HttpClientTest, MultipartCarriesFieldsAndFiles) {
  Outcome o;
  // The file content holds a zero byte, so its length is given explicitly; a plain C string would
  // stop there.
  client.postMultipart(peer.uploadImageUrl(), {{"userId", 10001}},
                       {{"file", "photo.jpg", "image/jpeg", std::string("\xFF\xD8\xFF\x00jpeg", 8)}},
                       onSuccess(o), onFailure(o));
  ASSERT_TRUE(finish(o));
  ASSERT_TRUE(o.succeeded) << o.error.description;
  // The upload reply's msg names where the file was stored, under the peer's origin.
  EXPECT_THAT(o.reply.text("msg"), ::testing::StartsWith(peer.origin() + "/upload/"));

  auto r = peer.waitForRequest("uploadImg");
  ASSERT_TRUE(r);
  EXPECT_EQ(r->path, "/group.do");
  EXPECT_EQ(r->param("userId"), "10001");
  const auto* file = r->part("file");
  ASSERT_NE(file, nullptr);
  EXPECT_EQ(file->filename, "photo.jpg");
  EXPECT_EQ(file->contentType, "image/jpeg");
  EXPECT_EQ(file->content, std::string("\xFF\xD8\xFF\x00jpeg", 8));
}

TEST_F(HttpClientTest, TimeLimitRunsOnTheClockAndDelayedRepliesStillArrive) {
  // held() makes the peer keep the request without answering until release().
  peer.scriptOnce("live", PeerReply::ok("[]").held());
  Outcome late;
  // The second option field is the time limit, measured on the virtual clock.
  client.get(peer.apiBaseUrl(), {{"act", "live"}}, onSuccess(late), onFailure(late),
             {false, 5s});
  ASSERT_TRUE(peer.waitForHeld(1));
  // 4999 ms is short of the 5 s limit; the next 1 ms reaches it exactly and yields a Timeout.
  loop->advance(4999ms);
  EXPECT_FALSE(late.done);
  loop->advance(1ms);
  ASSERT_TRUE(finish(late));
  EXPECT_EQ(late.error.kind, HttpError::Kind::Timeout);
  // The held request is let go only after the client has already given up on it.
  peer.release();

  // A reply the peer delays by 2 s arrives within a 30 s limit.
  peer.scriptOnce("live", PeerReply::ok("[]").after(2s));
  Outcome slow;
  client.get(peer.apiBaseUrl(), {{"act", "live"}}, onSuccess(slow), onFailure(slow));
  // The peer's 2 s delay must already be sleeping on the clock before the advance, or the advance
  // could pass before the sleep began.
  ASSERT_TRUE(clock->awaitWaiters(1));
  loop->advance(2s);
  ASSERT_TRUE(finish(slow));
  EXPECT_TRUE(slow.succeeded) << slow.error.description;
}

TEST_F(HttpClientTest, NoCacheRequestsSayNoStoreAndUrlsNeverReachTheConsole) {
  // Captures console output for the whole test, so neither the password nor the request path may
  // appear in any log line.
  platform::ConsoleCapture console;
  Outcome login, list;
  client.get(peer.apiBaseUrl() + "act=userLogin", {{"userName", "steve"}, {"passWord", "123456"}},
             onSuccess(login), onFailure(login), {true, 30s});
  client.get(peer.apiBaseUrl() + "act=forumList", {}, onSuccess(list), onFailure(list));
  ASSERT_TRUE(finish(login));
  ASSERT_TRUE(finish(list));
  EXPECT_TRUE(login.succeeded);
  EXPECT_EQ(peer.waitForRequest("userLogin")->header("Cache-Control"), "no-store");
  EXPECT_EQ(peer.waitForRequest("forumList")->header("Cache-Control"), "");
  EXPECT_FALSE(console.contains("123456"));
  EXPECT_FALSE(console.contains("interface.do"));
}

TEST_F(HttpClientTest, CancelledRequestsCallNoHandler) {
  peer.scriptOnce("forumList", PeerReply::ok("[]").held());
  Outcome cancelled, after;
  auto id = client.get(peer.apiBaseUrl() + "act=forumList", {}, onSuccess(cancelled),
                       onFailure(cancelled));
  ASSERT_TRUE(peer.waitForHeld(1));
  client.cancel(id);
  // Cancelling removes the request from the pending count right away, while the peer is still
  // holding it.
  EXPECT_EQ(client.pendingCount(), 0u);
  peer.release();
  client.get(peer.apiBaseUrl() + "act=forumList", {}, onSuccess(after), onFailure(after));
  ASSERT_TRUE(finish(after));
  // runUntilIdle drains whatever is still queued, so any late delivery for the cancelled call
  // would have run before the check below.
  loop->runUntilIdle();
  EXPECT_FALSE(cancelled.done);
}

// getData hands back the raw bytes with the status; the check compares the first 8 bytes against
// the PNG file signature.
TEST_F(HttpClientTest, ImagesComeBackAsBytes) {
  struct {
    std::string body;
    int status = 0;
  } got;
  Outcome o;
  client.getData(peer.origin() + "/app_start_iphone.png",
                 [&](const std::string& body, int status) {
                   got = {body, status};
                   o.done = true;
                 },
                 onFailure(o));
  ASSERT_TRUE(finish(o));
  EXPECT_EQ(got.status, 200);
  EXPECT_EQ(got.body.substr(0, 8), "\x89PNG\r\n\x1a\n");
}

}  // namespace
