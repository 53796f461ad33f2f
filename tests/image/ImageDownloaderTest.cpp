// The image downloader and the image-view/button loading over it, against
// pictures served by the local community peer.
#include <gtest/gtest.h>

#include "platform/core/Bundle.h"
#include "platform/image/ImageDownloader.h"
#include "platform/net/HttpClient.h"
#include "platform/ui/WebImage.h"
#include "testpeers/community/CommunityPeer.h"
#include "tests/support/TempDir.h"
#include "tests/ui/UiFixture.h"

namespace platform::testing {
namespace {

// Every test gets a fresh community peer, an HTTP client on the UI loop and a downloader whose
// disk cache sits in a temporary folder, and that downloader is installed as the shared one.
class ImageDownloaderTest : public UiTest {
 protected:
  void SetUp() override {
    UiTest::SetUp();
    peer = std::make_unique<testpeers::CommunityPeer>();
    http = std::make_shared<HttpClient>(loop);
    downloader = std::make_shared<ImageDownloader>(http, cacheDir.path() / "images");
    ImageDownloader::setShared(downloader);
    // The placeholder is 20 by 20 at scale 1; the tests compare shown images against it by
    // pointer, so each test must keep this one instance.
    placeholder = Image::placeholder({20, 20}, 1, "SmallAvatar");
  }
  void TearDown() override {
    // Teardown runs SetUp in reverse: the shared slot is emptied first, then the downloader,
    // client and peer are released, and the UI fixture goes last.
    ImageDownloader::setShared(nullptr);
    downloader.reset();
    http.reset();
    peer.reset();
    UiTest::TearDown();
  }
  // Absolute addresses on the peer, such as its origin followed by "/images/iphone/3.png".
  std::string url(const std::string& path) { return peer->origin() + path; }
  // Spins the UI loop until pred holds. Callers assert the result, so a load that never finishes
  // fails the test instead of hanging it.
  bool runUntil(const std::function<bool()>& pred) { return loop->runUntil(pred); }

  lmtest::TempDir cacheDir;
  std::unique_ptr<testpeers::CommunityPeer> peer;
  std::shared_ptr<HttpClient> http;
  std::shared_ptr<ImageDownloader> downloader;
  std::shared_ptr<Image> placeholder;
};

TEST_F(ImageDownloaderTest, PlaceholderFirstThenThePictureThenTheCaches) {
  auto view = std::make_shared<ImageView>(Rect(0, 0, 40, 40));
  std::shared_ptr<Image> delivered;
  int calls = 0;
  setImageWithUrl(view, url("/images/iphone/3.png"), placeholder, [&](std::shared_ptr<Image> img) {
    delivered = img;
    ++calls;
  });
  // The placeholder is shown at once, before any network reply.
  EXPECT_EQ(view->image(), placeholder);
  ASSERT_TRUE(runUntil([&] { return calls == 1; }));
  ASSERT_TRUE(delivered);
  EXPECT_EQ(view->image(), delivered);
  EXPECT_EQ(delivered->pixelWidth(), 8);
  // A downloaded image describes itself by its URL, which later checks use to tell pictures apart.
  EXPECT_EQ(delivered->describe(), url("/images/iphone/3.png"));
  EXPECT_TRUE(downloader->diskCached(url("/images/iphone/3.png")));
  // The disk-cache file name is 64 characters long, whatever the URL.
  EXPECT_EQ(downloader->cacheFileName(url("/images/iphone/3.png")).size(), 64u);

  // The memory cache answers at once, without the network.
  auto again = std::make_shared<ImageView>();
  // There is no callback and no loop run before the next check, so the picture must come from the
  // memory cache inside this call.
  setImageWithUrl(again, url("/images/iphone/3.png"), placeholder);
  EXPECT_EQ(again->image(), delivered);
  EXPECT_EQ(downloader->networkFetches(), 1);

  // A new downloader over the same folder finds it on disk.
  auto fresh = std::make_shared<ImageDownloader>(http, cacheDir.path() / "images");
  ImageDownloader::setShared(fresh);
  auto third = std::make_shared<ImageView>();
  setImageWithUrl(third, url("/images/iphone/3.png"), placeholder);
  // A new downloader starts with an empty memory cache, so the placeholder shows first and the
  // disk copy arrives later on the loop.
  EXPECT_EQ(third->image(), placeholder);
  ASSERT_TRUE(runUntil([&] { return third->image() != placeholder; }));
  // Both the new downloader's counter and the peer's own request log show that the path was
  // fetched only once in the whole test.
  EXPECT_EQ(fresh->networkFetches(), 0);
  size_t fetched = 0;
  for (auto& r : peer->requests()) fetched += r.path == "/images/iphone/3.png" ? 1 : 0;
  EXPECT_EQ(fetched, 1u);
}

TEST_F(ImageDownloaderTest, ANewLoadForTheSameTargetDropsTheEarlierOne) {
  // The first picture is slow: the reused cell asks for another one before
  // it arrives.
  peer->scriptOnce("/slow.png", testpeers::PeerReply::raw(std::string(), "image/png").held());
  auto view = std::make_shared<ImageView>();
  std::vector<std::string> completions;
  setImageWithUrl(view, url("/slow.png"), placeholder, [&](auto) { completions.push_back("slow"); });
  // Waiting until the slow request is held at the peer means the second load replaces one that is
  // really in flight.
  ASSERT_TRUE(peer->waitForHeld(1));
  setImageWithUrl(view, url("/fast.png"), placeholder, [&](auto) { completions.push_back("fast"); });
  ASSERT_TRUE(runUntil([&] { return !completions.empty(); }));
  peer->release();
  // After the held reply is released, the test waits until the client has nothing pending and then
  // drains the loop. Any late callback from the dropped load would therefore have run, yet only
  // "fast" may appear.
  ASSERT_TRUE(runUntil([&] { return http->pendingCount() == 0; }));
  loop->runUntilIdle();
  EXPECT_EQ(completions, std::vector<std::string>{"fast"});
  EXPECT_EQ(view->image()->describe(), url("/fast.png"));

  // Buttons keep one load per state.
  auto button = Button::make();
  int normal = 0, selected = 0;
  // Each button state keeps its own load, so the normal and selected loads do not cancel each
  // other. The counters only count non-null images.
  setImageWithUrl(button, url("/a.png"), kStateNormal, placeholder, [&](auto img) { normal += img ? 1 : 0; });
  // A load with no placeholder still completes and sets the image for its state.
  setImageWithUrl(button, url("/b.jpg"), kStateSelected, nullptr, [&](auto img) { selected += img ? 1 : 0; });
  ASSERT_TRUE(runUntil([&] { return normal == 1 && selected == 1; }));
  EXPECT_EQ(button->image(kStateNormal)->describe(), url("/a.png"));
  EXPECT_EQ(button->image(kStateSelected)->describe(), url("/b.jpg"));
}

TEST_F(ImageDownloaderTest, UnusableAddressesAndBadBodiesLeaveThePlaceholder) {
  struct Case {
    std::string url;
    const char* why;
  };
  peer->script("/broken.png", testpeers::PeerReply::raw("<html>not a picture</html>", "image/png"));
  peer->script("/missing.png", testpeers::PeerReply::httpStatus(404));
  // Bad input of every kind must still call the completion: empty, a non-HTTP scheme, a local
  // file, no URL at all, a non-image body sent as image/png, and a 404.
  std::vector<Case> cases = {{"", "empty"},
                             {"ftp://127.0.0.1/x.png", "not http"},
                             {"file:///etc/passwd", "local file"},
                             {"1", "no URL at all"},
                             {url("/broken.png"), "not an image"},
                             {url("/missing.png"), "HTTP error"}};
  for (const auto& c : cases) {
    auto view = std::make_shared<ImageView>();
    bool done = false;
    std::shared_ptr<Image> got = placeholder;
    setImageWithUrl(view, c.url, placeholder, [&](std::shared_ptr<Image> img) {
      done = true;
      got = img;
    });
    // `c.why` names the case that failed.
    ASSERT_TRUE(runUntil([&] { return done; })) << c.why;
    EXPECT_EQ(got, nullptr) << c.why;
    EXPECT_EQ(view->image(), placeholder) << c.why;
  }
  // A body that could not be decoded is not written to the disk cache.
  EXPECT_FALSE(downloader->diskCached(url("/broken.png")));
}

}  // namespace
}  // namespace platform::testing
