// A private chat between two people through the local messaging service:
// steve's side in this process, redstone's in a child process that runs the
// same case with the service's navigation address set (the client facade is
// one per process). Each side has the real kit
// over its own facade and the chat screen with the other open; on it each
// sends a typed text, a held recording and a picture from its library. Each
// side's own rows end sent, and the other side's text, recording (with its
// length) and picture show on its screen.
#include <gtest/gtest.h>

#include <spawn.h>
#include <sys/wait.h>
#include <fcntl.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>

#include "imkit/cells/LMImageMessageCell.h"
#include "imkit/cells/LMVoiceMessageCell.h"
#include "imkit/screen/LMChatViewController.h"
#include "imkit/kit/LMIMKit.h"
#include "imkit/kit/LMKitFacadeClient.h"
#include "imkit/screen/LMChatScreens.h"
#include "imkit/screen/LMChatSessionInputBarView.h"
#include "imkit/screen/LMConversionDataSource.h"
#include "imlib/LMUtilities.h"
#include "imlib/client/LMIMClient.h"
#include "imlib/model/LMImageMessage.h"
#include "imlib/model/LMTextMessage.h"
#include "imlib/model/LMVoiceMessage.h"
#include "platform/core/UserDefaults.h"
#include "platform/image/ImageCodec.h"
#include "platform/media/AudioRecorder.h"
#include "platform/ui/Driver.h"
#include "platform/ui/PhotoPicker.h"
#include "protocol-stack/Sockets/connection/Channel.h"
#include "protocol-stack/Sockets/media/Updown.h"
#include "testpeers/messaging/filestore/FileStoreServer.h"
#include "testpeers/messaging/navi/NaviServer.h"
#include "testpeers/messaging/service/MessagingService.h"
#include "tests/connection/ChannelTeardown.h"
#include "tests/imkit/KitFixture.h"
#include "tests/support/Resources.h"
#include "tests/support/TempDir.h"
#include "tests/ui/UiFixture.h"

extern char** environ;

namespace imkit::testing {
namespace {

using platform::Driver;

// Set in the child: the navigation address of the parent's service.
constexpr char kNaviVariable[] = "LM_EXCHANGE_NAVI";

// One person of the chat and what they send.
struct Side {
  std::string user, token;
  std::string other, otherName;
  std::string text;
  double hold;          // seconds the talk button is held; the take is this long in whole seconds
  std::string picture;  // a file of the app's photos
};

const Side kSteve{"u10001", "sample-token-10001", "u10002", "红石工程师", "周末一起建城堡吗", 2.0, "castle.jpg"};
const Side kRedstone{"u10002", "sample-token-10002", "u10001", "方块小王子", "好啊，我带红石", 3.0, "meadow.jpg"};

// Knows nobody, so the kit asks the messaging client for names.
class NoUsers : public LMIMUserInfoFetcherDelegagte {
 public:
  void getUserInfoWithUserId(const std::string&, Completion completion) override { completion(std::nullopt); }
};

class ChatExchangeTest : public platform::testing::UiTest {
 protected:
  void SetUp() override {
    UiTest::SetUp();
    platform::DeviceProfile d = platform::Device::current();
    d.screenWidth = 375;  // every row of the exchange in view
    d.screenHeight = 667;
    platform::Device::setCurrent(d);
    resources.emplace();
    resetKitState();
    platform::setDataDirectory(dir.path());
    platform::UserDefaults::resetStandard(dir.path());
    documents = imlib::LMUtilities::applicationDocumentsDirectory();
    std::filesystem::create_directories(documents);
    LMChatScreens::shared().reset();
    LMVoiceMessageCell::resetPlayback();
    platform::PhotoLibrary::shared().reset();
    platform::RecordPermissions::setCurrent(platform::RecordPermission::Granted);
    platform::AudioRecorder::resetSources();
  }
  void TearDown() override {
    window.reset();
    nav.reset();
    screen.reset();
    advance(1);
    imlib::LMIMClient::sharedLMIMClient().disconnect(false);
    EXPECT_TRUE(conntest::EndChannelThreads(*clock));
    if (files) files->release();
    EXPECT_TRUE(lmnet::WaitForTransferThreads());
    service.reset();
    LMVoiceMessageCell::resetPlayback();
    LMIM::setFactory({});
    resetKitState();
    resources.reset();
    UiTest::TearDown();
  }

  // The messaging service, its file store and navigation, in this process.
  std::string startService() {
    files.emplace();
    lmpeer::MessagingService::Options options;
    options.clock = clock;
    options.uploadToken = [this] { return files->issueToken(); };
    options.fileUrl = [this](const std::string& key) { return files->urlOf(key); };
    service = std::make_unique<lmpeer::MessagingService>(options);
    navi.emplace();
    navi->setNavi("127.0.0.1:" + std::to_string(service->port()), "", files->uploadAddress());
    return navi->url();
  }

  // Runs the main loop while virtual time moves on in small steps (the
  // client paces a pull's deliveries on it) until pred() holds; false after
  // about a minute of real time.
  bool eventually(const std::function<bool()>& pred) {
    for (int i = 0; i < 3000; ++i) {
      if (loop->runUntil(pred, std::chrono::milliseconds(20))) return true;
      advance(0.01);
    }
    return pred();
  }

  // `me` connects through `naviUrl`, opens the chat with the other side and
  // sends a text, a recording and a picture from that screen.
  void connectAndSend(const Side& me, const std::string& naviUrl) {
    std::ofstream(documents + "/setting") << "[url]\nnav=" << naviUrl << "\n";
    LMIM::setFactory(LMIMKit::factory(std::make_shared<LMKitFacadeClient>()));
    LMIM::initWithAppKey("test-app-key", std::nullopt);
    LMIM::setUserInfoFetcherWithDelegate(users, false);
    std::optional<std::string> connected;
    LMIM::connectWithToken(me.token, [&](const std::string& id) { connected = id; },
                           [&](int code) { ADD_FAILURE() << me.user << " connect error " << code; });
    ASSERT_TRUE(eventually([&] { return connected.has_value(); })) << me.user << " did not connect";

    std::ifstream in(std::filesystem::path(lmtest::AppResourceDir()) / "photos" / me.picture, std::ios::binary);
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    auto photo = platform::decodeImage(bytes);
    ASSERT_TRUE(photo) << me.picture;
    platform::PhotoLibrary::shared().setAssets({{me.picture, photo}});

    screen = std::make_shared<LMChatViewController>();
    screen->currentTarget = me.other;
    screen->currentTargetName = me.otherName;
    screen->conversationType = 1;
    nav = platform::NavigationController::make(std::make_shared<platform::ViewController>());
    window = showWindow(nav);
    nav->pushViewController(screen, false);
    Driver::settle();
    advance(1);

    auto bar = screen->msgInputBar();
    ASSERT_TRUE(Driver::tap(bar->msgColumnTextView));
    ASSERT_TRUE(Driver::typeText(me.text));
    ASSERT_TRUE(Driver::pressReturn());
    advance(0.5);

    ASSERT_TRUE(Driver::tap(bar->audioBtn));
    advance(0.5);
    auto touch = Driver::touchDown(bar->pressTalkButton);
    ASSERT_TRUE(touch);
    advance(me.hold);
    ASSERT_TRUE(Driver::touchUp(touch));
    advance(0.5);

    screen->openSystemAlbum();
    Driver::settle();
    ASSERT_TRUE(Driver::tapText(me.picture));
    Driver::settle();
    advance(1);
  }

  std::vector<std::shared_ptr<imlib::LMMessage>> rows(imlib::LMMessageDirection direction) {
    std::vector<std::shared_ptr<imlib::LMMessage>> out;
    for (auto& m : screen->conversionDataSource()->chatDataRepository)
      if (m->messageDirection == direction) out.push_back(m);
    return out;
  }

  // Own rows of a text, a voice and a picture, each sent.
  bool ownRowsSent() {
    auto own = rows(imlib::MessageDirection_SEND);
    if (own.size() != 3) return false;
    for (auto& m : own)
      if (m->sentStatus != imlib::SentStatus_SENT) return false;
    return true;
  }

  // Sends as `me`, then checks both ends of the exchange on this screen.
  void play(const Side& me, const Side& other, const std::string& naviUrl) {
    ASSERT_NO_FATAL_FAILURE(connectAndSend(me, naviUrl));
    EXPECT_TRUE(eventually([&] { return ownRowsSent(); })) << me.user << "'s rows did not all end sent";
    auto own = rows(imlib::MessageDirection_SEND);
    ASSERT_EQ(own.size(), 3u);
    EXPECT_TRUE(std::dynamic_pointer_cast<imlib::LMTextMessage>(own[0]->content));
    EXPECT_TRUE(std::dynamic_pointer_cast<imlib::LMVoiceMessage>(own[1]->content));
    EXPECT_TRUE(std::dynamic_pointer_cast<imlib::LMImageMessage>(own[2]->content));

    ASSERT_TRUE(eventually([&] { return rows(imlib::MessageDirection_RECEIVE).size() == 3; }))
        << me.user << " did not see the other side's three messages";
    Driver::settle();
    auto got = rows(imlib::MessageDirection_RECEIVE);
    std::string kinds;
    for (auto& m : got) kinds += m->objectName + " ";
    auto received = [&](auto type) {
      for (auto& m : got)
        if (auto c = std::dynamic_pointer_cast<typename decltype(type)::element_type>(m->content)) return c;
      return decltype(type){};
    };
    auto text = received(std::shared_ptr<imlib::LMTextMessage>{});
    ASSERT_TRUE(text) << me.user << " received " << kinds;
    EXPECT_EQ(text->content, other.text);
    EXPECT_TRUE(Driver::isShown(other.text));
    auto voice = received(std::shared_ptr<imlib::LMVoiceMessage>{});
    ASSERT_TRUE(voice) << me.user << " received " << kinds;
    const auto length = std::to_string(static_cast<int>(other.hold)) + "''";
    EXPECT_EQ(voice->duration, static_cast<int64_t>(other.hold));
    EXPECT_TRUE(Driver::isShown(length)) << "no " << length << " on " << me.user << "'s screen";
    auto picture = received(std::shared_ptr<imlib::LMImageMessage>{});
    ASSERT_TRUE(picture) << me.user << " received " << kinds;
    EXPECT_TRUE(picture->thumbnailImage);
    EXPECT_TRUE(picture->imageUrl && !picture->imageUrl->empty());
    EXPECT_EQ(Driver::findAllOf<LMImageMessageCell>().size(), 2u);
    for (auto& m : got) EXPECT_EQ(m->senderUserId, other.user);
  }

  std::optional<AppResources> resources;
  lmtest::TempDir dir;
  std::string documents;
  std::shared_ptr<NoUsers> users = std::make_shared<NoUsers>();
  std::optional<testpeers::FileStoreServer> files;
  std::optional<testpeers::NaviServer> navi;
  std::unique_ptr<lmpeer::MessagingService> service;
  std::shared_ptr<LMChatViewController> screen;
  std::shared_ptr<platform::NavigationController> nav;
  std::shared_ptr<platform::Window> window;
};

// The exchange's one case, run by this binary in a process of its own with
// the navigation address set: there it plays redstone's side.
constexpr char kExchangeCase[] = "ChatExchangeTest.SteveAndRedstoneExchangeATextARecordingAndAPicture";

// Starts redstone's side with the navigation address; its output goes to
// `log`. -1 when it could not start.
pid_t spawnRedstone(const std::string& naviUrl, const std::string& log) {
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e) env.emplace_back(*e);
  env.push_back(std::string(kNaviVariable) + "=" + naviUrl);
  std::vector<char*> envp;
  for (auto& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  std::error_code error;
  std::string exe = std::filesystem::read_symlink("/proc/self/exe", error).string();
  if (error) return -1;
  std::string filter = std::string("--gtest_filter=") + kExchangeCase;
  char* argv[] = {exe.data(), filter.data(), nullptr};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_adddup2(&actions, 1, 2);
  pid_t pid = -1;
  if (posix_spawn(&pid, exe.c_str(), &actions, nullptr, argv, envp.data()) != 0) pid = -1;
  posix_spawn_file_actions_destroy(&actions);
  return pid;
}

TEST_F(ChatExchangeTest, SteveAndRedstoneExchangeATextARecordingAndAPicture) {
  if (const char* parentsNavi = std::getenv(kNaviVariable)) {
    // Redstone's process, started below by steve's: the other side.
    play(kRedstone, kSteve, parentsNavi);
    return;
  }
  const std::string naviUrl = startService();
  const std::string log = (dir.path() / "redstone.log").string();
  const pid_t redstone = spawnRedstone(naviUrl, log);
  ASSERT_GT(redstone, 0) << "redstone's process did not start";
  play(kSteve, kRedstone, naviUrl);

  int status = 0;
  ASSERT_EQ(waitpid(redstone, &status, 0), redstone);
  std::ifstream in(log);
  const std::string said((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "redstone's side failed:\n" << said;
  EXPECT_NE(said.find("[  PASSED  ] 1 test"), std::string::npos) << "redstone's side did not run:\n" << said;
}

}  // namespace
}  // namespace imkit::testing
