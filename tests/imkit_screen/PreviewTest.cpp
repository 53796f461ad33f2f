// The picture preview: a downloaded picture fitted and zoomable, the user's
// own unsent picture from its file, a failed download, and saving.
#include "tests/imkit_screen/ChatFixture.h"

#include <fstream>

#include "imkit/cells/LMImageMsgProgressView.h"
#include "imkit/screen/LMPreviewViewController.h"
#include "imlib/model/LMImageMessage.h"
#include "platform/image/ImageCodec.h"
#include "platform/ui/Alerts.h"
#include "platform/ui/Application.h"
#include "platform/ui/ScreenReader.h"

namespace imkit::testing {
namespace {

using platform::Driver;

// Fixture for the picture preview tests. It writes real PNG files into the fixture's data
// directory, stores an image message through the scripted client and shows an
// LMPreviewViewController in a navigation controller. It keeps strong references to the preview
// and its navigation controller so a test can drop them on purpose.
class PreviewTest : public ChatTest {
 protected:
  // Returns the path of a w by h PNG whose every RGBA byte is 90. The name doubles as the image's
  // label and the file name.
  std::string writePicture(const std::string& name, int w, int h) {
    std::vector<uint8_t> rgba(static_cast<size_t>(w * h * 4), 90);
    auto image = platform::Image::fromPixels(w, h, 1, std::move(rgba), name);
    // The encoder's result is dereferenced unchecked, so these tests rely on encoding succeeding.
    auto bytes = *platform::encodePng(*image);
    auto path = dataDir.path() / name;
    // The temporary stream is closed at the end of this statement, so the file is complete before
    // its path is handed to a listener.
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                static_cast<std::streamsize>(bytes.size()));
    return path.string();
  }
  std::shared_ptr<LMPreviewViewController> show(uint64_t status, const std::string& url, bool own = false,
                                                const std::string& extra = "") {
    // The fourth argument is false only for a message that is not own and has status 30. Status 30
    // leads to a download of the address, while status 20 shows the file at that path directly, as
    // the tests below check.
    auto m = client->store(1, "peer", imlib::LMImageMessage::messageWithImageURI(url), own || status != 30, 1000,
                           status);
    m->extra = extra;
    preview = std::make_shared<LMPreviewViewController>();
    preview->lmMessage = m;
    previewNav = platform::NavigationController::make(preview);
    window = showWindow(previewNav);
    // Settling and then advancing one second lets the screen issue its download request, so
    // callers can check client->downloads right away.
    Driver::settle();
    advance(1);
    return preview;
  }
  std::vector<std::string> alertMessages() {
    std::vector<std::string> out;
    // Only alerts currently on screen are collected, so a dismissed alert drops out of the result.
    for (auto& a : platform::Application::shared().overlays().shownOf<platform::LegacyAlertView>())
      out.push_back(a->message());
    return out;
  }
  std::shared_ptr<LMPreviewViewController> preview;
  std::shared_ptr<platform::NavigationController> previewNav;
};

// For a 320 by 480 view, s = max(640/320, 960/480) = 2 and the picture is fitted to 320 by 480.
// The max picks whichever side overflows more.
TEST_F(PreviewTest, ADownloadedPictureFitsAndZoomsWhileStayingCentred) {
  show(30, "http://127.0.0.1:9/big.png");
  ASSERT_EQ(client->downloads.size(), 1u);
  EXPECT_EQ(client->downloads[0], (std::pair<int, std::string>(1, "http://127.0.0.1:9/big.png")));
  // A copy of the listener is taken because client->download refers to the latest request, and the
  // lambdas capture by reference.
  auto listener = client->download;
  // Listener callbacks arrive off the main thread; settling lets the screen handle them on its own
  // loop.
  fromAnotherThread([&] { listener->responseProgress(35); });
  Driver::settle();
  EXPECT_TRUE(Driver::isShown("35%"));
  const auto path = writePicture("big.png", 640, 960);
  fromAnotherThread([&] { listener->responseSuccess(path); });
  Driver::settle();
  EXPECT_FALSE(preview->progressView()->superview());
  auto scroll = preview->scrollView();
  ASSERT_TRUE(scroll);
  const auto b = preview->view()->bounds();
  const double s = std::max(640 / b.width(), 960 / b.height());
  auto f = preview->imageView()->frame();
  EXPECT_DOUBLE_EQ(f.width(), 640 / s);
  EXPECT_DOUBLE_EQ(f.height(), 960 / s);
  EXPECT_DOUBLE_EQ(f.midX(), b.width() / 2);

  // Pinches show a zoom scale clamped to the range 1 to 10: a factor of 100 stops at 10 and a
  // factor of 0.001 stops at 1.
  ASSERT_TRUE(Driver::pinch(scroll, 4));
  EXPECT_EQ(scroll->zoomScale(), 4);
  EXPECT_DOUBLE_EQ(preview->imageView()->frame().width(), 4 * 640 / s);
  ASSERT_TRUE(Driver::pinch(scroll, 100));
  EXPECT_EQ(scroll->zoomScale(), 10);
  ASSERT_TRUE(Driver::pinch(scroll, 0.001));
  EXPECT_EQ(scroll->zoomScale(), 1);
  EXPECT_DOUBLE_EQ(preview->imageView()->frame().midX(), b.width() / 2);
  EXPECT_DOUBLE_EQ(preview->imageView()->frame().midY(), b.height() / 2);

  // The save is answered asynchronously, so time is advanced before the alert is read.
  ASSERT_TRUE(Driver::tapText("保存"));
  advance(1);
  EXPECT_EQ(alertMessages(), std::vector<std::string>{"图片保存成功"});
  EXPECT_EQ(platform::PhotoLibrary::shared().savedImages().size(), 1u);
}

// In a later run the stored message holds only the upload's address: the
// downloaded picture is named as the chat names it, by the name an own
// picture was picked under, else by the file name of the address.
TEST_F(PreviewTest, ADownloadedPictureIsNamedAsTheChatNamesIt) {
  struct Case {
    const char* name;
    bool own;
    const char* extra;
    const char* url;
    const char* shown;
  };
  // Own pictures take their name from extra. Received ones use the last path segment of the
  // address without its query, so the peer's extra is ignored.
  for (const auto& c : std::vector<Case>{
           {"own, picked from the library", true, "castle.jpg", "http://127.0.0.1:9/LM-2026-12-14_u10001_0123", "castle.jpg"},
           {"received, the extra the peer's", false, "peer's note", "http://127.0.0.1:9/meadow.jpg?v=2", "meadow.jpg"}}) {
    SCOPED_TRACE(c.name);
    // The fixture lives across both cases, so earlier requests are dropped before each case counts
    // its own.
    client->downloads.clear();
    show(30, c.url, c.own, c.extra);
    ASSERT_EQ(client->downloads.size(), 1u);
    auto listener = client->download;
    const auto path = writePicture("download.png", 64, 48);
    fromAnotherThread([&] { listener->responseSuccess(path); });
    Driver::settle();
    ASSERT_TRUE(preview->imageView());
    ASSERT_TRUE(preview->imageView()->image());
    EXPECT_EQ(preview->imageView()->image()->label(), c.shown);
    // The compact screen reader output is expected to show the picture's label in angle brackets.
    const auto reading = platform::ScreenReader::read().compact();
    EXPECT_NE(reading.find(std::string("<") + c.shown + ">"), std::string::npos) << reading;
  }
}

// The scale is never allowed below 1: a 50 by 40 picture keeps its exact pixel size instead of
// being stretched to fit.
TEST_F(PreviewTest, ASmallPictureIsNeverEnlarged) {
  show(30, "http://127.0.0.1:9/small.png");
  const auto path = writePicture("small.png", 50, 40);
  auto listener = client->download;
  fromAnotherThread([&] { listener->responseSuccess(path); });
  Driver::settle();
  auto f = preview->imageView()->frame();
  EXPECT_EQ(f.width(), 50);
  EXPECT_EQ(f.height(), 40);
}

// Status 20 with a file path skips the download and the zoomable scroll view. The picture goes
// straight into previewImage at its natural width and is centred.
TEST_F(PreviewTest, AnOwnUnsentPictureShowsFromItsFileWithoutDownload) {
  const auto path = writePicture("mine.png", 100, 80);
  show(20, path);
  EXPECT_TRUE(client->downloads.empty());
  EXPECT_FALSE(preview->scrollView());
  ASSERT_TRUE(preview->previewImage()->image());
  EXPECT_EQ(preview->previewImage()->frame().width(), 100);
  EXPECT_DOUBLE_EQ(preview->previewImage()->frame().midX(), preview->view()->bounds().width() / 2);
}

TEST_F(PreviewTest, AFailedDownloadShowsTheFailurePicture) {
  show(30, "http://127.0.0.1:9/none.png");
  auto listener = client->download;
  // A 404 must replace the progress view with the bundled failure picture.
  fromAnotherThread([&] { listener->responseError(404); });
  Driver::settle();
  auto image = preview->previewImage()->image();
  ASSERT_TRUE(image);
  EXPECT_NE(image->label().find("downlaod_picture_fail"), std::string::npos) << image->label();
  EXPECT_FALSE(preview->progressView()->superview());

  // The failure image is no picture of the message: nothing is saved.
  const auto savedBefore = platform::PhotoLibrary::shared().savedImages().size();
  // Saving compares against the album count taken just before, so only this save is measured.
  ASSERT_TRUE(Driver::tapText("保存"));
  advance(1);
  EXPECT_EQ(alertMessages(), std::vector<std::string>{"图片保存失败"});
  EXPECT_EQ(platform::PhotoLibrary::shared().savedImages().size(), savedBefore);
}

// A save before any picture has arrived fails. The alert is dismissed with its button so the
// second check sees only the new alert.
TEST_F(PreviewTest, SavingBeforeAnythingShowsOrWhenTheAlbumFailsSaysSo) {
  show(30, "http://127.0.0.1:9/slow.png");
  ASSERT_TRUE(Driver::tapText("保存"));
  advance(1);
  EXPECT_EQ(alertMessages(), std::vector<std::string>{"图片保存失败"});
  ASSERT_TRUE(Driver::tapText("确定"));

  const auto path = writePicture("slow.png", 30, 30);
  auto listener = client->download;
  fromAnotherThread([&] { listener->responseSuccess(path); });
  Driver::settle();
  // The album's next save reports an error, so a loaded picture still yields the failure alert.
  platform::PhotoLibrary::shared().nextSaveError = "no permission";
  ASSERT_TRUE(Driver::tapText("保存"));
  advance(1);
  EXPECT_EQ(alertMessages(), std::vector<std::string>{"图片保存失败"});
}

// Opened over a chat, as a picture's tap opens it: the save's alert belongs
// to the preview, so closing the preview closes it, and an album answering
// after the close shows none over the chat.
TEST_F(PreviewTest, TheSaveAlertGoesWithThePreview) {
  const auto path = writePicture("mine.png", 100, 80);
  auto chat = std::make_shared<platform::ViewController>();
  window = showWindow(platform::NavigationController::make(chat));
  // Each open presents a fresh preview modally over the chat, using an own file with status 20 so
  // no download is involved.
  auto open = [&] {
    preview = std::make_shared<LMPreviewViewController>();
    preview->lmMessage =
        client->store(1, "peer", imlib::LMImageMessage::messageWithImageURI(path), false, 1000, 20);
    chat->presentViewController(platform::NavigationController::make(preview), false);
    Driver::settle();
  };
  open();
  ASSERT_TRUE(Driver::tapText("保存"));
  advance(1);
  ASSERT_EQ(alertMessages(), std::vector<std::string>{"图片保存成功"});
  // Closed from outside while its alert is up (the alert takes every tap).
  preview->navigationController()->dismissViewController(true);
  advance(1);
  EXPECT_TRUE(alertMessages().empty()) << "the alert stayed over the chat";
  EXPECT_FALSE(preview->isAppeared());

  open();
  preview->rightBarButtonItemPressed();  // "保存", then "取消" before the album answers
  preview->leftBarButtonItemPressed();
  advance(1);
  EXPECT_TRUE(alertMessages().empty());
  // Closing cancels neither album request: both saves still reach the library, even though no
  // alert is shown for the second.
  EXPECT_EQ(platform::PhotoLibrary::shared().savedImages().size(), 2u) << "both were saved all the same";
}

TEST_F(PreviewTest, ClosingDuringTheDownloadIsSafe) {
  show(30, "http://127.0.0.1:9/slow.png");
  // The weak pointer confirms that no other owner keeps the preview alive once the window and
  // fixture let go.
  std::weak_ptr<LMPreviewViewController> weak = preview;
  auto listener = client->download;
  // Replacing the root, then resetting both fixture references, releases every strong reference
  // the test holds.
  window->setRootViewController(std::make_shared<platform::ViewController>());
  preview.reset();
  previewNav.reset();
  advance(1);
  EXPECT_TRUE(weak.expired());
  // Callbacks for a destroyed preview must be absorbed; the test passes by settling without a
  // crash or failure.
  fromAnotherThread([&] { listener->responseProgress(50); });
  fromAnotherThread([&] { listener->responseError(1); });
  Driver::settle();
}

}  // namespace
}  // namespace imkit::testing
