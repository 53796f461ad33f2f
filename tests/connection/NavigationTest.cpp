// Navigation against the local navigation service: the request on the wire,
// the reply handling, the cache and settings files, and every failure code.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <fstream>
#include <future>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <string_view>
#include <thread>

#include "platform/core/Clock.h"
#include "platform/core/Descriptor.h"
#include "protocol-stack/Sockets/connection/NavResponse.h"
#include "protocol-stack/Sockets/connection/Navigation.h"
#include "testpeers/messaging/navi/NaviServer.h"
#include "tests/support/LoopbackClient.h"
#include "tests/support/TempDir.h"

using namespace std::chrono_literals;
using lmnet::GetNavData;
using lmnet::NavRequest;

namespace {

// Answers lookups from the `answers` map and counts every call, hit or miss; a host missing from
// the map yields nullopt, which the navigation treats as a failed lookup. The fixture installs one
// as the shared resolver for each test.
class StubResolver : public lmnet::HostResolver {
 public:
  std::optional<std::string> ResolveAddress(const std::string& host) override {
    // Tests edit `answers` under this same mutex while a navigation may be resolving on its own
    // thread.
    std::lock_guard lock(mutex);
    ++lookups;
    auto it = answers.find(host);
    if (it == answers.end()) return std::nullopt;
    return it->second;
  }
  // Public so a test can lock it around changes to `answers`.
  std::mutex mutex;
  std::map<std::string, std::string> answers;
  int lookups = 0;
};

// What the navigation's waits reported: the latest clock reading after which
// they went on waiting.
class WaitWatch {
 public:
  // Keeps only the largest reading, so an earlier time reported late cannot move `latest_` back;
  // every call wakes any awaitSeen.
  void saw(platform::Clock::TimePoint now) {
    std::lock_guard lock(mutex_);
    if (now > latest_) latest_ = now;
    changed_.notify_all();
  }
  // True once a wait went on after reading `t` or later; false after a
  // real-time limit (the navigation stopped waiting).
  bool awaitSeen(platform::Clock::TimePoint t) {
    std::unique_lock lock(mutex_);
    // The predicate is checked on entry and after each wakeup; wait_for returns its value, so a
    // reading already past `t` returns true at once and a timeout returns false.
    return changed_.wait_for(lock, 10s, [&] { return latest_ >= t; });
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  // Starts at the clock's default time point, so awaitSeen for any later `t` blocks until saw()
  // reports.
  platform::Clock::TimePoint latest_{};
};

// Binary mode keeps "\r\n" and other bytes exactly as stored, so a comparison sees the file byte
// for byte.
std::string ReadAll(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// The temporary stream truncates the file and closes it at the end of the statement, so the whole
// text is on disk before the next line runs.
void WriteFile(const std::filesystem::path& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

// A port on 127.0.0.1 that nothing listens on.
uint16_t ClosedPort() {
  // `addr` is zeroed, so the port is 0 and the kernel picks a free loopback port; getsockname
  // reads that number back, and after close nothing listens on it, so a connect to it is refused.
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
  socklen_t len = sizeof addr;
  getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
  ::close(fd);
  return ntohs(addr.sin_port);
}

// A client of the navigation server that the test drives byte by byte: it
// connects, sends what it is told when it is told, and reads what comes back.
class WireClient {
 public:
  // The descriptor is empty when the connect fails; connected() reports that.
  explicit WireClient(uint16_t port) : fd_(lmtest::ConnectToLoopback(port)) {}
  bool connected() const { return static_cast<bool>(fd_); }
  // One send per byte when `oneByteAtATime`; a refusal by the server is left
  // to readToEnd() to show.
  void send(std::string_view bytes, bool oneByteAtATime = false) {
    (void)lmtest::SendWhole(fd_.get(), bytes, oneByteAtATime ? 1 : 0);
  }
  // Everything the server sent until it closed (or reset) the connection.
  // The real-time limit only keeps a server that never closes from hanging
  // the test; what is returned then ends with kStillOpen.
  static constexpr const char* kStillOpen = "<still open>";
  // Each round waits up to 60 s of real time for data; recv returning 0 (orderly close) or less
  // (reset) ends the read. A poll timeout or error falls out of the loop, so a server that merely
  // went quiet is never mistaken for one that closed.
  std::string readToEnd() {
    std::string received;
    char buffer[4096];
    // poll only rewrites `revents`, so the same pollfd serves every round.
    pollfd readable{fd_.get(), POLLIN, 0};
    while (::poll(&readable, 1, 60000) == 1) {
      const ssize_t n = ::recv(fd_.get(), buffer, sizeof buffer, 0);
      // An expected "" therefore means the server closed without sending a byte.
      if (n <= 0) return received;
      received.append(buffer, static_cast<size_t>(n));
    }
    return received + kStillOpen;
  }

 private:
  platform::UniqueFd fd_;
};

// A whole navigation request as the app sends it.
std::string NavigationRequestText(const std::string& token) {
  // Content-Length is taken from the body as sent, so the server reads exactly to its end: for
  // "late-token" the body "token=late-token" is 16 bytes.
  const std::string body = "token=" + token;
  return "POST /navi.xml HTTP/1.1\r\nHost: 127.0.0.1\r\nappId: app-key-1\r\n"
         "Content-Type: application/x-www-form-urlencoded\r\nContent-Length: " +
         std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
}

// SetUp installs a fresh virtual clock and stub resolver as the shared ones and writes a setting
// file aiming navigation at this fixture's server; TearDown removes both shared objects so nothing
// of one test reaches the next.
class NavigationTest : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::Clock::setShared(clock);
    resolver = std::make_shared<StubResolver>();
    lmnet::HostResolver::setShared(resolver);
    // The setting file lives in the same directory as `localPath`, which is where the navigation
    // reads its URL from.
    useSettingUrl(server.url());
    request.localPath = dir.str();
    request.appKey = "app-key-1";
    // Space, '+', '/' and '=' all need encoding in a form body; the request check expects each
    // percent-encoded.
    request.token = "tok en+/=1";
  }
  void TearDown() override {
    lmnet::HostResolver::setShared(nullptr);
    platform::Clock::setShared(nullptr);
  }
  // Rewrites the whole file with only a [url] section, so any earlier entry is gone.
  void useSettingUrl(const std::string& url) {
    WriteFile(dir.path() / "setting", "[url]\nnav=" + url + "\n");
  }
  // Returns the navigation's code, 0 on success; `host` and `port` are filled on success.
  int navigate() { return GetNavData(request, host, port); }

  std::shared_ptr<platform::VirtualClock> clock = std::make_shared<platform::VirtualClock>();
  std::shared_ptr<StubResolver> resolver;
  lmtest::TempDir dir;
  testpeers::NaviServer server;
  NavRequest request;
  std::string host;
  // Held across navigations: a reply without a port leaves whatever value is here.
  uint32_t port = 0;
};

TEST_F(NavigationTest, PostsAppKeyAndEncodedTokenAndReadsTheServer) {
  // The third address comes back through NavUploadServer, not through `host` and `port`.
  server.setNavi("im.example.test:1234", "voip.example.test:5000", "files.example.test:8080");
  ASSERT_EQ(navigate(), 0);
  EXPECT_EQ(host, "im.example.test");
  EXPECT_EQ(port, 1234u);
  EXPECT_EQ(lmnet::NavUploadServer().host, "files.example.test");
  EXPECT_EQ(lmnet::NavUploadServer().port, 8080u);

  auto requests = server.requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].method, "POST");
  EXPECT_EQ(requests[0].target, "/navi.xml");
  EXPECT_EQ(requests[0].header("appId"), "app-key-1");
  EXPECT_EQ(requests[0].header("Content-type"), "application/x-www-form-urlencoded");
  EXPECT_EQ(requests[0].header("Connection"), "close");
  // Letters and digits stay; " ", "+", "/" and "=" become %20, %2B, %2F and %3D.
  EXPECT_EQ(requests[0].body, "token=tok%20en%2B%2F%3D1");
}

TEST_F(NavigationTest, ServerTextWithoutPortKeepsThePreviousPort) {
  server.setNavi("im.example.test");
  // The reply text has no ':' part, so the 4321 set here must survive the navigation.
  port = 4321;
  ASSERT_EQ(navigate(), 0);
  EXPECT_EQ(host, "im.example.test");
  EXPECT_EQ(port, 4321u);
}

// The cache starts with the app key and the token's digest, holds the navi XML, and is reused
// while at most 7200 s old by the virtual clock.
TEST_F(NavigationTest, CacheHoldsADigestOfTheTokenAndAnswersWithin7200Seconds) {
  server.setNavi("first.test:1");
  ASSERT_EQ(navigate(), 0);
  std::string cache = ReadAll(dir.path() / "navcache");
  EXPECT_EQ(cache.find(request.token), std::string::npos) << "token stored in clear";
  // rfind with position 0 only matches at the start, so this checks that the file begins with
  // those two lines.
  EXPECT_EQ(cache.rfind("app-key-1\n" + lmnet::TokenDigest(request.token) + "\n", 0), 0u);
  EXPECT_NE(cache.find("<server>first.test:1</server>"), std::string::npos);
  EXPECT_EQ(cache.back(), '>') << "no final line break";

  server.setNavi("second.test:2");
  // Exactly 7200 s: the limit is inclusive, so the cache still answers and no second request goes
  // out.
  clock->advance(7200s);
  ASSERT_EQ(navigate(), 0);
  EXPECT_EQ(host, "first.test") << "cache written 7200 s ago is used";
  EXPECT_EQ(server.requests().size(), 1u);

  // One more second makes it 7201 s old, so the server is asked and `second.test` comes back.
  clock->advance(1s);
  ASSERT_EQ(navigate(), 0);
  EXPECT_EQ(host, "second.test") << "cache written 7201 s ago is not used";
  EXPECT_EQ(server.requests().size(), 2u);
}

// The cache matches only the same app key and token digest; any change sends the navigation to the
// server and rewrites the cache.
TEST_F(NavigationTest, CacheOfAnotherTokenOrAppKeyIsIgnoredAndReplaced) {
  server.setNavi("first.test:1");
  ASSERT_EQ(navigate(), 0);
  server.setNavi("second.test:2");

  request.token = "another-token";
  ASSERT_EQ(navigate(), 0);
  EXPECT_EQ(host, "second.test");
  EXPECT_EQ(server.requests().size(), 2u);
  EXPECT_NE(ReadAll(dir.path() / "navcache").find(lmnet::TokenDigest("another-token")),
            std::string::npos);

  // The cache now holds app-key-1 with another-token's digest, so a new app key misses as well and
  // makes the third request.
  request.appKey = "other-app";
  ASSERT_EQ(navigate(), 0);
  EXPECT_EQ(server.requests().size(), 3u);
}

TEST_F(NavigationTest, CacheThatDoesNotParseLeadsToTheServer) {
  // App key, digest and time all match, so only the navi lacking a server element can make this
  // cache unusable.
  WriteFile(dir.path() / "navcache", "app-key-1\n" + lmnet::TokenDigest(request.token) + "\n" +
                                         std::to_string(lmnet::NavClockSeconds()) +
                                         "\n<navi><voipServer>v:1</voipServer></navi>");
  server.setNavi("fresh.test:5");
  ASSERT_EQ(navigate(), 0);
  EXPECT_EQ(host, "fresh.test");
  EXPECT_EQ(server.requests().size(), 1u);
}

TEST_F(NavigationTest, CacheWithAnUnusableTimeLeadsToTheServer) {
  long now = lmnet::NavClockSeconds();
  // 90 s ago, its last digit pushed past '9': digit by digit it reads as a
  // fresh time.
  long earlier = now - 100;
  // Trace with earlier = 1000 and now = 1100: the text is "100" plus ('0' + 10), and reading each
  // character as c - '0' gives 100 * 10 + 10 = 1010, i.e. 90 s before now.
  std::string pastNine =
      std::to_string(earlier / 10) + static_cast<char>('0' + earlier % 10 + 10);
  // Each time text must be refused on its own: a future time, a non-digit, a sign, leading zeros
  // that add digits to the value of now, twenty nines beyond a 64-bit long, and nothing at all.
  struct Case {
    const char* what;
    std::string when;
  } cases[] = {
      {"ahead of the clock", std::to_string(now + 100000)},
      {"not a digit", pastNine},
      {"signed", "-" + std::to_string(now)},
      {"too many digits", "0000000000000000000" + std::to_string(now)},
      {"too large for a number", "99999999999999999999"},
      {"empty", ""},
  };
  // Every rejected cache costs exactly one server request, so the expected count rises by one per
  // case.
  size_t requests = 0;
  for (const auto& c : cases) {
    WriteFile(dir.path() / "navcache", "app-key-1\n" + lmnet::TokenDigest(request.token) + "\n" +
                                           c.when + "\n<navi><server>cached.test:1</server></navi>");
    server.setNavi("fresh.test:5");
    ASSERT_EQ(navigate(), 0) << c.what;
    EXPECT_EQ(host, "fresh.test") << c.what;
    EXPECT_EQ(server.requests().size(), ++requests) << c.what;
  }
  // The same layout with a well-formed current time is used, which shows the cases above failed on
  // their time line alone.
  WriteFile(dir.path() / "navcache", "app-key-1\n" + lmnet::TokenDigest(request.token) + "\n" +
                                         std::to_string(now) +
                                         "\n<navi><server>cached.test:1</server></navi>");
  ASSERT_EQ(navigate(), 0);
  EXPECT_EQ(host, "cached.test") << "a well-formed cache of now is used";
}

TEST_F(NavigationTest, DeletedCacheSendsTheNextNavigationToTheServer) {
  server.setNavi("first.test:1");
  ASSERT_EQ(navigate(), 0);
  // Removes only `navcache` from the directory; the next navigation must reach the server.
  lmnet::DeleteNavCache(dir.str());
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "navcache"));
  ASSERT_EQ(navigate(), 0);
  EXPECT_EQ(server.requests().size(), 2u);
}

// Only the [url] section counts, and an entry after the next section header is out of it; '#'
// lines are skipped, "\r\n" endings are stripped, and the value is everything after '=', so " = "
// leaves its leading space. The first line starting with "nav" that holds '=' wins, so
// "navigation=" beats a later "nav=". Anything else gives the default.
TEST_F(NavigationTest, SettingFileNavEntry) {
  struct Case {
    const char* setting;
    const char* url;
  } cases[] = {
      {"[url]\nnav=http://h.test:8080/p/navi.xml\n", "http://h.test:8080/p/navi.xml"},
      {"[url]\r\nnav=http://h.test/x\r\n", "http://h.test/x"},
      {"# comment\n[url]\n#nav=http://commented.test/\nnav = http://spaced.test/\n",
       " http://spaced.test/"},
      {"[other]\nnav=http://other.test/\n[url]\n", lmnet::kDefaultNavUrl},
      {"[url]\nname\nnavigation=http://first.test/\nnav=http://second.test/\n",
       "http://first.test/"},
      {"[url]\n[more]\nnav=http://late.test/\n", lmnet::kDefaultNavUrl},
      {"[urls]\nnav=http://wrong.test/\n", lmnet::kDefaultNavUrl},
  };
  for (const auto& c : cases) {
    WriteFile(dir.path() / "setting", c.setting);
    EXPECT_EQ(lmnet::NavigationUrl(dir.str()), c.url) << c.setting;
  }
  // A nav value this long is refused as a whole, leaving the default.
  WriteFile(dir.path() / "setting", "[url]\nnav=http://long.test/" + std::string(120, 'a') + "\n");
  EXPECT_EQ(lmnet::NavigationUrl(dir.str()), lmnet::kDefaultNavUrl) << "over-long entry refused";
  std::filesystem::remove(dir.path() / "setting");
  EXPECT_EQ(lmnet::NavigationUrl(dir.str()), lmnet::kDefaultNavUrl);
}

// The scheme may be missing or written in capitals, while the path and query reach the server with
// their case unchanged.
TEST_F(NavigationTest, SettingUrlPortAndPathReachTheServerAsWritten) {
  const std::string port = std::to_string(server.port());
  struct Case {
    std::string url;
    std::string target;
  } cases[] = {
      {"http://127.0.0.1:" + port + "/v2/navi.xml", "/v2/navi.xml"},
      {"HTTP://127.0.0.1:" + port + "/V2/Navi.XML?App=One", "/V2/Navi.XML?App=One"},
      {"127.0.0.1:" + port + "/NoScheme.xml", "/NoScheme.xml"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.url);
    // Without this a cache from the previous round would answer and no request would reach the
    // server.
    lmnet::DeleteNavCache(dir.str());
    useSettingUrl(c.url);
    const size_t before = server.requests().size();
    ASSERT_EQ(navigate(), 0);
    ASSERT_EQ(server.requests().size(), before + 1);
    EXPECT_EQ(server.requests().back().target, c.target);
  }
}

TEST_F(NavigationTest, ReplySplitOverSegmentsIsReadWhole) {
  server.setNavi("split.test:7");
  std::string reply = server.reply();
  // Three parts: the status line alone, then the reply up to "</", then the rest of "</navi>" and
  // beyond, so the navi close tag is split across writes.
  server.setSplitAt({reply.find("\r\n") + 2, reply.find("</navi>") + 2});
  server.setHoldBetweenParts(true);
  // Run on another thread because navigate blocks until the test releases the held parts.
  auto result = std::async(std::launch::async, [&] { return navigate(); });
  ASSERT_TRUE(server.awaitPartsWritten(1));
  server.releaseParts();
  ASSERT_EQ(result.get(), 0);
  EXPECT_EQ(host, "split.test");
  EXPECT_EQ(port, 7u);
}

// Each case gets its own peer and setting file. Errors in the HTTP status or framing give 3002,
// unusable navi content 3003, a reply that never comes 904, a refused connect 902 and a host that
// cannot be resolved 3004.
TEST_F(NavigationTest, FailureCodes) {
  struct Case {
    const char* what;
    std::function<void(testpeers::NaviServer&)> arrange;
    int code;
  } cases[] = {
      {"status 500", [&](testpeers::NaviServer& server) { server.setStatus(500); }, 3002},
      {"not an HTTP reply",
       [&](testpeers::NaviServer& server) { server.setRawReply("garbage\r\n\r\n<navi></navi>"); },
       3002},
      {"no status", [&](testpeers::NaviServer& server) { server.setRawReply("HTTP/1.1"); }, 3002},
      {"no navi body", [&](testpeers::NaviServer& server) { server.setBody("<html>hello</html>"); },
       3003},
      {"navi without server",
       [&](testpeers::NaviServer& server) {
         // A voipServer alone is not enough; the server element is required.
         server.setBody("<navi><voipServer>v:1</voipServer></navi>");
       },
       3003},
      {"port above 65535",
       [&](testpeers::NaviServer& server) { server.setNavi("big.test:70000"); }, 3003},
      {"negative port", [&](testpeers::NaviServer& server) { server.setNavi("neg.test:-1"); },
       3003},
      {"port 0", [&](testpeers::NaviServer& server) { server.setNavi("zero.test:0"); }, 3003},
      {"port with letters",
       [&](testpeers::NaviServer& server) { server.setNavi("abc.test:80x"); }, 3003},
      {"empty port", [&](testpeers::NaviServer& server) { server.setNavi("empty.test:"); }, 3003},
      {"empty server",
       [&](testpeers::NaviServer& server) { server.setBody("<navi><server></server></navi>"); },
       3003},
      {"host too long",
       [&](testpeers::NaviServer& server) { server.setNavi(std::string(32, 'h') + ":1"); }, 3003},
      {"oversized reply",
       [&](testpeers::NaviServer& server) {
         // The server element at its start is valid, so only the reply's size makes it fail.
         server.setBody("<navi><server>a:1</server>" + std::string(70000, ' ') + "</navi>");
       },
       3003},
      {"closed without reply",
       [&](testpeers::NaviServer& server) { server.setCloseWithoutReply(true); }, 904},
      {"connect refused",
       [&](testpeers::NaviServer&) {
         // Written after the loop's own useSettingUrl, so it replaces the peer's URL and the peer
         // goes unused.
         useSettingUrl("http://127.0.0.1:" + std::to_string(ClosedPort()) + "/navi.xml");
       },
       902},
      {"unknown host",
       [&](testpeers::NaviServer&) { useSettingUrl("http://nowhere.test/navi.xml"); }, 3004},
  };
  for (const auto& c : cases) {
    // A new peer per case keeps one case's settings out of the next.
    testpeers::NaviServer peer;
    useSettingUrl(peer.url());
    c.arrange(peer);
    // Cleared first so an empty `host` afterwards shows the failure left it untouched.
    host.clear();
    EXPECT_EQ(navigate(), c.code) << c.what;
    EXPECT_TRUE(host.empty()) << c.what;
    // No navigation in this test succeeds, so a cache file could only come from a failed one.
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "navcache")) << c.what;
  }
}

TEST_F(NavigationTest, RequestThatCannotBeSentGives901) {
  server.setResetOnAccept(true);
  server.setHoldBetweenParts(true);
  // The server resets the connection once it is up, before the request goes.
  request.http.afterConnect = [&](int descriptor) {
    server.releaseParts();
    ASSERT_TRUE(server.awaitConnections(1));
    pollfd reset{descriptor, POLLIN, 0};  // readable once the reset has landed
    ASSERT_EQ(::poll(&reset, 1, 10000), 1);
  };
  EXPECT_EQ(navigate(), 901);
}

TEST_F(NavigationTest, NoReplyWithin30SecondsGives904) {
  server.setDelay(60s);
  WaitWatch watch;
  // Called with the clock reading each time the navigation decides to go on waiting; WaitWatch
  // records it.
  request.http.stillWaiting = [&](platform::Clock::TimePoint now) { watch.saw(now); };
  auto result = std::async(std::launch::async, [&] { return navigate(); });
  ASSERT_TRUE(server.awaitConnections(1));
  // The server's 60 s delay is now waiting on the virtual clock, so the advances below count
  // toward it.
  ASSERT_TRUE(clock->awaitWaiters(1));  // the server's delay
  clock->advance(29s);
  // The navigation has read the moved clock and decided to wait on.
  ASSERT_TRUE(watch.awaitSeen(clock->now())) << "gave up before 30 s";
  // A zero wait only reads the future's state, without blocking.
  EXPECT_EQ(result.wait_for(0s), std::future_status::timeout);
  // 30 s in all reaches the navigation's limit while the server's 60 s delay is still running, so
  // no reply arrives.
  clock->advance(1s);
  EXPECT_EQ(result.get(), 904);
}

TEST_F(NavigationTest, BytesStillArrivingDoNotCarryTheExchangePastItsLimit) {
  server.setNavi("late.test:9");
  server.setSplitAt({10, 20});
  server.setHoldBetweenParts(true);
  bool moved = false;
  // Runs on the navigating thread: once the first part is out, the time runs
  // out and the rest of the reply is already waiting in the socket, so the
  // next wait finds bytes at once instead of an idle descriptor.
  request.http.stillWaiting = [&](platform::Clock::TimePoint) {
    // `moved` makes the jump happen once; the zero wait only checks whether the first part is out,
    // so earlier calls return and the navigation keeps waiting.
    if (moved || !server.awaitPartsWritten(1, 0ms)) return;
    moved = true;
    // A full I/O limit passes at once, before the rest of the reply is released.
    clock->advance(lmnet::kNavIoTimeout);
    server.releaseParts();
    // Two split points give three parts, so all of the reply is in the socket before the
    // navigation waits again.
    ASSERT_TRUE(server.awaitPartsWritten(3));
  };
  // Bytes are ready, but the limit has already passed, so the navigation fails with 904 and fills
  // no host.
  EXPECT_EQ(navigate(), 904);
  EXPECT_TRUE(moved);
  EXPECT_TRUE(host.empty());
}

TEST_F(NavigationTest, DelayedReplyArrivesWhenTheServerIsReady) {
  server.setDelay(5s);
  server.setNavi("late.test:9");
  auto result = std::async(std::launch::async, [&] { return navigate(); });
  ASSERT_TRUE(server.awaitConnections(1));
  ASSERT_TRUE(clock->awaitWaiters(1));
  // Five seconds is within the navigation's limit and releases the server's delay, so the reply is
  // read normally.
  clock->advance(5s);
  ASSERT_EQ(result.get(), 0);
  EXPECT_EQ(host, "late.test");
}

// A successful lookup is saved to a file named after the host in `localPath`; when the resolver
// later fails, that saved address is used, and with neither there is 3004.
TEST_F(NavigationTest, NameServiceDownUsesTheCachedHostAddress) {
  useSettingUrl("http://navhost.test:" + std::to_string(server.port()) + "/navi.xml");
  {
    std::lock_guard lock(resolver->mutex);
    resolver->answers["navhost.test"] = "127.0.0.1";
  }
  ASSERT_EQ(navigate(), 0);
  // The file holds exactly the address, with no line break.
  EXPECT_EQ(ReadAll(dir.path() / "navhost.test"), "127.0.0.1");

  {
    std::lock_guard lock(resolver->mutex);
    resolver->answers.clear();
  }
  // Without this, `navcache` would answer and the cached host address would never be tried.
  lmnet::DeleteNavCache(dir.str());
  server.setNavi("fallback.test:3");
  ASSERT_EQ(navigate(), 0);
  EXPECT_EQ(host, "fallback.test");
  ASSERT_EQ(server.requests().size(), 2u);

  lmnet::DeleteNavCache(dir.str());
  std::filesystem::remove(dir.path() / "navhost.test");
  // No resolver answer, no saved address and no cache: the host cannot be reached.
  EXPECT_EQ(navigate(), 3004);
}

TEST_F(NavigationTest, SlowClientsHoldOnlyThemselves) {
  const std::string held = NavigationRequestText("held-client-token");
  struct Case {
    const char* what;
    size_t clients;
    size_t sentFirst;  // bytes of its request each client sends before the navigation
  } cases[] = {
      {"one idle", 1, 0},
      {"one trickling its head", 1, 9},
      {"one stopped in its body", 1, held.size() - 5},
      {"twelve trickling", 12, 9},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    testpeers::NaviServer peer;
    peer.setNavi("answered.test:5");
    useSettingUrl(peer.url());
    lmnet::DeleteNavCache(dir.str());
    std::vector<std::unique_ptr<WireClient>> clients;
    for (size_t i = 0; i < c.clients; ++i) {
      clients.push_back(std::make_unique<WireClient>(peer.port()));
      ASSERT_TRUE(clients.back()->connected());
      // One send per byte, so a server that reads a request in one go would see it trickle in.
      clients.back()->send(std::string_view(held).substr(0, c.sentFirst), true);
    }
    // Every slow client is accepted before the navigation starts, so each is already open when it
    // connects.
    ASSERT_TRUE(peer.awaitOpen(c.clients));

    // The app's navigation is answered while every slow client stays open.
    // The time on the test's clock stands still, so the app never gives up:
    // the real-time limit only bounds a failure, which closes the slow
    // clients so that the navigation ends either way.
    auto result = std::async(std::launch::async, [&] { return navigate(); });
    const bool answered = result.wait_for(60s) == std::future_status::ready;
    // Closing the slow clients lets a stuck server go on, so result.get() below cannot hang.
    if (!answered) clients.clear();
    EXPECT_TRUE(answered) << "the navigation waited for the slow clients";
    EXPECT_EQ(result.get(), 0);
    EXPECT_EQ(host, "answered.test");
    if (!answered) continue;

    // Each slow client was held, not dropped: once it sends the rest of its
    // request, it is answered too.
    for (auto& client : clients) {
      client->send(std::string_view(held).substr(c.sentFirst));
      const std::string reply = client->readToEnd();
      EXPECT_EQ(reply.rfind("HTTP/1.1 200 OK\r\n", 0), 0u) << reply;
      EXPECT_NE(reply.find("<server>answered.test:5</server>"), std::string::npos) << reply;
    }
    const auto requests = peer.requests();
    // The navigation's request is logged first, then one per slow client as each completes.
    ASSERT_EQ(requests.size(), c.clients + 1);
    EXPECT_EQ(requests[0].header("appId"), "app-key-1");
    EXPECT_EQ(requests.back().body, "token=held-client-token");
  }
}

TEST_F(NavigationTest, RequestNotSentWithinItsLimitIsClosedUnanswered) {
  const std::string whole = NavigationRequestText("late-token");
  struct Case {
    const char* what;
    std::optional<platform::Clock::Duration> configured;  // none: the default
    platform::Clock::Duration limit;
  } cases[] = {
      {"default limit", std::nullopt, testpeers::NaviServer::kDefaultRequestLimit},
      {"configured limit", 5s, 5s},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    testpeers::NaviServer peer;
    if (c.configured) peer.setRequestLimit(*c.configured);
    WireClient idle(peer.port());
    WireClient inHead(peer.port());
    WireClient inBody(peer.port());
    // The request line alone is 23 bytes, so the first 20 stop inside it.
    inHead.send(std::string_view(whole).substr(0, 20));
    // Only the last 3 body bytes are held back.
    inBody.send(std::string_view(whole).substr(0, whole.size() - 3));
    ASSERT_TRUE(peer.awaitOpen(3));

    // A second before the limit the server still waits for the rest: the
    // client that sends it then is answered.
    clock->advance(c.limit - 1s);
    // Sent while the virtual clock is one second short of the limit.
    inBody.send(std::string_view(whole).substr(whole.size() - 3));
    const std::string reply = inBody.readToEnd();
    EXPECT_EQ(reply.rfind("HTTP/1.1 200 OK\r\n", 0), 0u) << reply;

    // At the limit the others are closed without a word, and not logged.
    clock->advance(1s);
    // "" means closed without a byte; a socket still open would return with kStillOpen appended.
    EXPECT_EQ(idle.readToEnd(), "");
    EXPECT_EQ(inHead.readToEnd(), "");
    const auto requests = peer.requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].body, "token=late-token");
  }
}

TEST_F(NavigationTest, RequestOverItsBoundsIsClosedUnanswered) {
  using Server = testpeers::NaviServer;
  // Makes `headBytes` bytes of request line and pad header before the closing "\r\n\r\n";
  // `headBytes` must be at least the length of `start`, or the subtraction wraps.
  auto withHead = [](size_t headBytes) {
    const std::string start = "POST /navi.xml HTTP/1.1\r\nX-Pad: ";
    return start + std::string(headBytes - start.size(), 'p') + "\r\n\r\n";
  };
  // The declared length and the bytes sent may differ, so a declaration over the bound can be
  // refused before any body arrives.
  auto withBody = [](size_t declared, size_t sent) {
    return "POST /navi.xml HTTP/1.1\r\nContent-Length: " + std::to_string(declared) + "\r\n\r\n" +
           std::string(sent, 'b');
  };
  struct Case {
    const char* what;
    std::string request;
    bool answered;
  } cases[] = {
      {"head at its bound", withHead(Server::kMaxHeadBytes), true},
      {"head over its bound", withHead(Server::kMaxHeadBytes + 1), false},
      {"head without an end", std::string(Server::kMaxHeadBytes * 2, 'h'), false},
      {"body at its bound", withBody(Server::kMaxBodyBytes, Server::kMaxBodyBytes), true},
      {"body declared over its bound", withBody(Server::kMaxBodyBytes + 1, 0), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Server peer;
    WireClient client(peer.port());
    client.send(c.request);
    const std::string reply = client.readToEnd();
    if (c.answered) {
      EXPECT_EQ(reply.rfind("HTTP/1.1 200 OK\r\n", 0), 0u) << reply.substr(0, 100);
      ASSERT_EQ(peer.requests().size(), 1u);
      // The body is everything after the blank line: the request's size less the blank line's
      // position and its 4 bytes, e.g. 0 for the head case.
      EXPECT_EQ(peer.requests()[0].body.size(), c.request.size() - c.request.find("\r\n\r\n") - 4);
    } else {
      EXPECT_EQ(reply, "");
      EXPECT_TRUE(peer.requests().empty());
    }
  }
}

// Eight writers each save 60 times a 256 KiB file of one letter while a reader keeps reading; any
// read that is not exactly kSize bytes of a single letter counts as partial.
TEST(SaveToFileTest, WritersAtOnceEachLeaveAWholeFile) {
  lmtest::TempDir dir;
  constexpr size_t kSize = 256 * 1024;
  constexpr int kWriters = 8;
  constexpr int kRounds = 60;
  std::atomic<bool> writing{true};
  std::atomic<int> partial{0};
  std::thread reader([&] {
    while (writing) {
      auto text = lmnet::ReadFromFile(dir.str(), "navcache");
      // Before the first save completes the file may not exist yet; such reads are skipped.
      if (!text) continue;
      // find_first_not_of(front) finds a byte that differs from the first, which means two
      // writers' bytes were mixed.
      if (text->size() != kSize || text->find_first_not_of(text->front()) != std::string::npos)
        ++partial;
    }
  });
  std::vector<std::thread> writers;
  for (int w = 0; w < kWriters; ++w) {
    writers.emplace_back([&, w] {
      std::string bytes(kSize, static_cast<char>('a' + w));
      for (int r = 0; r < kRounds; ++r) lmnet::SaveToFile(dir.str(), "navcache", bytes);
    });
  }
  for (auto& t : writers) t.join();
  writing = false;
  reader.join();
  EXPECT_EQ(partial, 0) << "a reader saw a mixed or half-written file";
  auto last = lmnet::ReadFromFile(dir.str(), "navcache");
  ASSERT_TRUE(last.has_value());
  EXPECT_EQ(last->size(), kSize);
  EXPECT_EQ(last->find_first_not_of(last->front()), std::string::npos);
  // Only `navcache` may remain, so any other entry would be a leftover temporary file.
  size_t files = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(dir.path()))
    ++files;
  EXPECT_EQ(files, 1u) << "no temporary file is left behind";
}

// body() is the span from "<navi>" through "</navi>", without text before it; a missing open or
// close tag, or a close before the open, gives no body, and the status passes through unchanged.
TEST(NavResponseTest, StatusAndNaviPartOfTheBody) {
  struct Case {
    int status;
    const char* body;
    const char* navi;
  } cases[] = {
      {200, "<x><navi><server>a:1</server></navi>", "<navi><server>a:1</server></navi>"},
      {404, "", nullptr},
      {200, "<navi><server>a:1</server>", nullptr},
      {200, "</navi><navi>", nullptr},
  };
  for (const auto& c : cases) {
    lmnet::CNavResponse response(c.status, c.body);
    EXPECT_EQ(response.status(), c.status) << c.body;
    if (c.navi)
      EXPECT_EQ(response.body(), std::string(c.navi)) << c.body;
    else
      EXPECT_FALSE(response.body().has_value()) << c.body;
  }
}

TEST(ParseNavDataTest, ServerAndUploadElements) {
  std::string host;
  uint32_t port = 5;
  EXPECT_EQ(lmnet::ParseNavData("", host, port), 3003);
  // Element names match regardless of case.
  EXPECT_EQ(lmnet::ParseNavData("<NAVI><Server>h.test:1234</Server></NAVI>", host, port), 0);
  EXPECT_EQ(host, "h.test");
  EXPECT_EQ(port, 1234u);

  // A known value is set first, so a change after the call can only come from parsing.
  lmnet::SetNavUploadServer({"default.test", 80});
  // The upload server is taken even though the missing server element makes the parse fail.
  EXPECT_EQ(lmnet::ParseNavData("<navi><uploadServer>up.test:81</uploadServer></navi>", host, port),
            3003);
  EXPECT_EQ(lmnet::NavUploadServer().host, "up.test") << "taken even without a server";
  EXPECT_EQ(lmnet::NavUploadServer().port, 81u);
  EXPECT_EQ(lmnet::ParseNavData("no xml at all", host, port), 3003);
}

}  // namespace
