// The app's entry: the platform's start on the headless layer with the real
// clock, then the main loop with the terminal device as screen and finger.
//
//   brickfan            reads commands from standard input (see
//                       TerminalDevice.h), prints each settled screen:
//                       compact on a terminal, the full view tree when
//                       the input is piped (what scripts read); a
//                       terminal's lines are edited by the app
//                       (TerminalLines.h), its settings given back
//                       however the app ends but by SIGKILL
//
// Environment: LM_COMMUNITY_ORIGIN points the app at a community service
// (scripts/run starts the local one), LM_DATA_DIR holds what the app saves,
// LM_RESOURCE_DIR its pictures. Console lines (the app's log lines and the
// messaging library's) are appended to "console.log" in the data directory,
// so standard output carries only the session; LM_VERBOSE=1 writes them to
// standard error instead. One app runs on a data directory at a time: a
// start that finds it in use says so and exits with status 1 before it
// writes anything there. The real chat kit stands behind the chat
// facade: a logged-in user's kit connects to the messaging service that the
// "setting" file of the documents directory names (scripts/run writes it).
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <fstream>
#include <iostream>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <csignal>
#include <thread>

#include <pthread.h>
#include <unistd.h>

#include "account/AccountScenes.h"
#include "app/TerminalDevice.h"
#include "app/TerminalLines.h"
#include "backpacker/BackpackScenes.h"
#include "chat/ChatScenes.h"
#include "imkit/cells/LMMessageCell.h"
#include "imkit/core/LMKitNotifications.h"
#include "imkit/core/LMKitUtility.h"
#include "imkit/kit/LMIMKit.h"
#include "imkit/kit/LMKitFacadeClient.h"
#include "imkit/screen/LMChatClient.h"
#include "imkit/voip/LMVoipManager.h"
#include "imlib/client/LMIMClient.h"
#include "imlib/model/LMTextMessage.h"
#include "main/MainScenes.h"
#include "mine/MineScenes.h"
#include "otherzone/OtherScenes.h"
#include "platform/core/Bundle.h"
#include "platform/core/Clock.h"
#include "platform/core/Console.h"
#include "platform/core/DirectoryLock.h"
#include "platform/core/MainLoop.h"
#include "platform/core/NotificationCenter.h"
#include "platform/core/PendingWork.h"
#include "platform/core/TerminalOutput.h"
#include "platform/image/Image.h"
#include "platform/image/ImageCodec.h"
#include "platform/media/AudioRecorder.h"
#include "platform/services/Location.h"
#include "platform/services/QQLoginClient.h"
#include "platform/system/NetworkReachability.h"
#include "platform/ui/Application.h"
#include "platform/ui/PhotoPicker.h"
#include "platform/ui/SimpleControls.h"
#include "platform/ui/Window.h"
#include "protocol-stack/Sockets/connection/CLmSocket.h"
#include "protocol-stack/Sockets/connection/Channel.h"
#include "protocol-stack/lmsdk/VerboseLog.h"
#include "protocol-stack/lmsdk/StatusCodes.h"
#include "protocol-stack/lmsdk/entry/ClientEntry.h"
#include "shell/launch/ApplicationMain.h"
#include "talk/TalkScenes.h"

namespace {

struct ProcessArguments {
  int argc = 0;
  char** argv = nullptr;
};

ProcessArguments& processArguments() {
  static ProcessArguments a;
  return a;
}

void useBundledResources() {
  platform::Bundle bundle = platform::Bundle::main();
  if (bundle.resourcePath.empty() || !std::filesystem::is_directory(bundle.resourcePath)) {
    bundle.resourcePath = LM_APP_RESOURCE_DIR;
    platform::Bundle::setMain(bundle);
  }
}

// Each page area registers its scenes and makers with the shell.
void registerAreas() {
  lists::registerMainScenes();
  mine::registerMineScenes();
  otherzone::registerOtherScenes();
  backpacker::registerBackpackScenes();
  talk::registerTalkScenes();
  account::registerAccountScenes();
  chat::registerChatScenes();
}

// A photo of `width` x `height` pixels: a diagonal blend of two colours.
std::shared_ptr<platform::Image> samplePhoto(const char* name, int width, int height, const uint8_t from[3],
                                             const uint8_t to[3]) {
  std::vector<uint8_t> rgba;
  rgba.reserve(static_cast<size_t>(width) * height * 4);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      const double t = static_cast<double>(x + y) / (width + height - 2);
      for (int c = 0; c < 3; ++c) rgba.push_back(static_cast<uint8_t>(from[c] + (to[c] - from[c]) * t));
      rgba.push_back(255);
    }
  return platform::Image::fromPixels(width, height, 1, std::move(rgba), name);
}

// The photo library of the headless device: a few photos to attach.
void stockPhotoLibrary() {
  const uint8_t sky[3] = {0x87, 0xCE, 0xEB}, grass[3] = {0x43, 0xD1, 0x52}, stone[3] = {0x80, 0x80, 0x80},
                sand[3] = {0xF4, 0xE1, 0x9C}, lava[3] = {0xE2, 0x58, 0x22};
  platform::PhotoLibrary::shared().setAssets({{"IMG_0001", samplePhoto("IMG_0001", 160, 120, sky, grass)},
                                              {"IMG_0002", samplePhoto("IMG_0002", 120, 160, stone, sand)},
                                              {"IMG_0003", samplePhoto("IMG_0003", 160, 160, lava, stone)}});
}

// The pictures of the resource folder "photos" join the library, named by
// their file names ("castle.jpg"), in name order.
void addResourcePhotos() {
  const auto folder = platform::Bundle::main().resourcePath / "photos";
  std::error_code ec;
  std::vector<std::filesystem::path> files;
  for (auto& entry : std::filesystem::directory_iterator(folder, ec))
    if (entry.is_regular_file()) files.push_back(entry.path());
  std::sort(files.begin(), files.end());
  auto assets = platform::PhotoLibrary::shared().assets();
  for (auto& file : files) {
    std::ifstream in(file, std::ios::binary);
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (auto image = platform::decodeImage(bytes)) assets.push_back({file.filename().string(), image});
  }
  platform::PhotoLibrary::shared().setAssets(std::move(assets));
}

// The device stands in 北京 with named places around it (what locating
// and the chat's location picker find), unless a run placed it already.
void placeDevice() {
  auto& world = platform::LocationWorld::shared();
  if (world.position) return;
  const platform::Coordinate here{39.916527, 116.397128};
  world.position = platform::Location{here, 65};
  auto place = [](const char* name, const char* district, double latitude, double longitude) {
    return platform::Placemark{name, "北京", district, "北京市", "中国", {latitude, longitude}};
  };
  world.geocoding.push_back({here,
                             {place("天安门广场", "东城区", 39.903182, 116.397755),
                              place("故宫博物院", "东城区", 39.916345, 116.397155),
                              place("王府井大街", "东城区", 39.914492, 116.410872),
                              place("人民大会堂", "西城区", 39.903738, 116.387296),
                              place("景山公园", "西城区", 39.925253, 116.396749)}});
}

// What the headless device answers: a position in 北京 (placeDevice), so
// that locating finds a city, and a QQ login that
// vouches for the sample community's QQ account; the user has allowed the
// microphone, and the phone dials and mails; no network at all when run
// without the messaging service.
void scriptDevice() {
  // A run without the messaging service (scripts/run with
  // LM_RUN_WITHOUT_MESSAGING=1) is a phone without a network.
  if (const char* off = std::getenv("LM_RUN_WITHOUT_MESSAGING"); off && std::string(off) == "1")
    platform::NetworkConditions::setFlags(0);
  stockPhotoLibrary();
  addResourcePhotos();
  platform::RecordPermissions::setCurrent(platform::RecordPermission::Granted);
  platform::Application::shared().addOpenableScheme("tel");
  platform::Application::shared().addOpenableScheme("mailto");
  auto& qq = platform::QQLoginClient::script();
  qq.userInfo.profile = {{"nickname", "QQ玩家"}, {"gender", "男"}, {"figureurl_qq_2", ""}};
  placeDevice();
}

// Takes the data directory for the life of the process (the lock goes with
// the process however it ends). False, said on standard error, when another
// run holds it or it cannot be taken.
bool takeDataDirectory() {
  // Kept until the process ends: destroyed after every later static, so the
  // directory stays taken while anything of the app may still write to it.
  static platform::DirectoryLock held;
  const auto directory = platform::dataDirectory();
  platform::DirectoryLock::Refusal refusal;
  held = platform::DirectoryLock::take(directory, refusal);
  if (held.held()) return true;
  if (refusal.inUse) {
    std::cerr << "brickfan: the data directory " << directory.string() << " is in use by another brickfan";
    if (refusal.holder) std::cerr << " (process " << *refusal.holder << ")";
    std::cerr << "; quit it first, or set LM_DATA_DIR to another directory" << std::endl;
  } else {
    std::cerr << "brickfan: the data directory " << directory.string() << " cannot be used: " << refusal.reason
              << std::endl;
  }
  return false;
}

// Console lines go to the data directory's log file unless LM_VERBOSE=1;
// the messaging library's lines join them there, never standard output.
void routeConsole() {
  lmsdk::SetLogSink([](const std::string& text) {
    platform::consoleLog(!text.empty() && text.back() == '\n' ? text.substr(0, text.size() - 1) : text);
  });
  if (const char* verbose = std::getenv("LM_VERBOSE"); verbose && std::string(verbose) == "1") return;
  const auto directory = platform::dataDirectory();
  std::error_code ec;
  std::filesystem::create_directories(directory, ec);
  if (!platform::logConsoleTo(directory / "console.log"))
    platform::consoleLog("console: cannot write " + (directory / "console.log").string());
}

// The real chat kit behind the facade, over the messaging client.
void chooseChatKit() {
  imkit::LMIM::setFactory(imkit::LMIMKit::factory(std::make_shared<imkit::LMKitFacadeClient>()));
}

// Why the messaging service's answer refused what was asked (a failed
// message sent again, a change on the chat settings), from the answer's code,
// the login's refusal by the messaging service as the kit knew it then (a
// connect's code; 0 when unknown), or the user put off by his login on
// another device: without a connection, a service that answered and refused
// the login, or put him off, is no service out of reach.
std::string whyRefused(int64_t status, uint64_t conversationType, std::optional<int64_t> loginRefusal,
                       bool putOff) {
  switch (status) {
    case lmsdk::kStatusChannelFreed:
    case lmsdk::kStatusSendTimeout:
    case lmsdk::kStatusSocketDisconnect:
    case lmsdk::kStatusAckTimeout:
    case lmsdk::kStatusSendFail:
    case lmsdk::kStatusNetUnavailable:
    case lmsdk::kStatusPingError:
      if (putOff) return "this account logged in on another device and is offline here";
      if (loginRefusal && *loginRefusal != 0)
        return "the messaging service refused the login (status " + std::to_string(*loginRefusal) + ")";
      if (loginRefusal) return "the messaging service refused the login";
      return "the messaging service cannot be reached";
    case lmsdk::kStatusNotAMember:
    case lmsdk::kStatusMemberRemoved:
      switch (conversationType) {
        case imlib::ConversationType_DISCUSSION: return "you are no longer a member of this discussion";
        case imlib::ConversationType_GROUP: return "you are no longer a member of this group";
        case imlib::ConversationType_CHATROOM: return "you are no longer in this chat room";
        default: return "you are no longer a member of this conversation";
      }
    case lmsdk::kStatusStoreNotOpened:
      return "it could not be stored";
    default:
      return "the messaging service refused it (status " + std::to_string(status) + ")";
  }
}

// The send that a tap on a failed mark starts, as the chat screen tells it
// on its cell status notice: begun (the new message's id), then finished or
// failed with the answer. The answer counts as work the screen waits for,
// so the tap's reply can tell it; no longer than a send waits for its
// answer, and a second more (a chat closed meanwhile tells no answer).
// Main loop only.
struct ResendWatch {
  std::optional<int64_t> messageId;
  std::optional<std::pair<bool, int64_t>> answer;  // sent, the send's status
  std::optional<int64_t> loginRefusal;             // as the answer found it
  bool putOff = false;                             // likewise
  std::shared_ptr<platform::PendingWork::Bounded> awaited;
  platform::ObserverToken observer;
};
constexpr auto kResendAnswerLimit = std::chrono::seconds(lmnet::kAckTimeout + 1);

std::shared_ptr<ResendWatch> watchResend() {
  auto watch = std::make_shared<ResendWatch>();
  watch->observer = platform::NotificationCenter::defaultCenter().addObserver(
      imkit::KNotificationConversationCellReceiveNotification,
      [weak = std::weak_ptr<ResendWatch>(watch)](const platform::Notification& n) {
        auto watch = weak.lock();
        const auto* id = n.info<long>(imkit::kLMKeyMessageID);
        const auto* type = n.info<std::string>(imkit::kLMKeyNotificationType);
        if (!watch || !id || !type || watch->answer) return;
        // The first send to begin after the tap is the tap's.
        if (!watch->messageId) {
          if (*type != imkit::CONVERSATION_CELL_STATUS_SEND_BEGIN) return;
          watch->messageId = *id;
          watch->awaited = platform::PendingWork::beginAtMost(kResendAnswerLimit);
          return;
        }
        const bool sent = *type == imkit::CONVERSATION_CELL_STATUS_SEND_FINISH;
        if (*id != *watch->messageId || (!sent && *type != imkit::CONVERSATION_CELL_STATUS_SEND_FAIL)) return;
        const auto* status = n.info<long>(imkit::kLMKeyStatus);
        watch->answer = {sent, status ? *status : 0};
        watch->loginRefusal = imkit::LMKitUtility::messagingLoginRefusal();
        watch->putOff = imlib::LMIMClient::sharedLMIMClient().lastConnectionStatus() == lmsdk::kStatusKick;
        watch->awaited->end();
      });
  return watch;
}

// What came of a tap on a message row's failed mark: it sends its message
// again (its row goes, a new one comes at the chat's end), and the reply
// says what came of it once the answer is there: sent; not sent, the
// messaging service out of reach, refusing the login or having put the user
// off for another device (the new row looking
// as the old one did, unless its new time brings a time band); or refused,
// and why. A message whose send is still open, or that the store holds
// sent, is not sent again (the chat screen's resend shows its row in
// flight, or sent): the reply says which, as the screen finds it at the
// tap. None for a tap elsewhere.
std::function<std::string()> resendOutcomeOfTap(const std::shared_ptr<platform::View>& tapped) {
  std::shared_ptr<imkit::LMMessageCell> row;
  for (auto v = tapped; v && !row; v = v->superview()) row = std::dynamic_pointer_cast<imkit::LMMessageCell>(v);
  if (!row || row->msgStatusView() != tapped || !row->messageItem()) return {};
  // A text is named by its first characters, as a reply names what a screen
  // shows.
  constexpr size_t kNamed = 120;
  std::string message = "the message";
  if (auto text = std::dynamic_pointer_cast<imlib::LMTextMessage>(row->messageItem()->content))
    message = "\"" + app::capped(text->content.value_or(""), kNamed) + "\"";
  const auto& item = *row->messageItem();
  const uint64_t conversationType = item.conversationType;
  switch (imkit::LMChatClient::shared()->sendHeld(item)) {
    case imkit::LMChatClient::SendHeld::kOpen:
      return [held = message + " is still being sent"] { return held; };
    case imkit::LMChatClient::SendHeld::kSent:
      return [held = message + " was sent already"] { return held; };
    case imkit::LMChatClient::SendHeld::kNo:
      break;
  }
  return [message, conversationType, watch = watchResend(), tappedRow = std::weak_ptr<imkit::LMMessageCell>(row)] {
    // A row still shown was not sent again (a picture whose file is gone).
    auto stays = tappedRow.lock();
    if ((stays && stays->window()) || !watch->answer) return std::string();
    if (watch->answer->first) return message + " was sent again";
    return message + " could not be sent again: " +
           whyRefused(watch->answer->second, conversationType, watch->loginRefusal, watch->putOff);
  };
}

// A change on the chat settings screen that the messaging service refused
// after a tap, as the screen tells it (the first one told), with the login's
// refusal as the kit knew it then. Main loop only.
struct RefusalWatch {
  std::optional<std::string> control;
  uint64_t conversationType = 0;
  int64_t status = 0;
  std::optional<int64_t> loginRefusal;
  bool putOff = false;
  platform::ObserverToken observer;
};

// What the app's state says of a tap on `tapped` that the screen does not
// show (TerminalDevice::Hooks): what came of a failed message sent again;
// else, for any tap, a change the settings screen made and the service
// refused: a switch set back ("\"新消息通知\" went back: ..."), a discussion
// not left ("\"删除并退出\" was refused: ...").
std::function<std::string()> unseenOutcomeOfTap(const std::shared_ptr<platform::View>& tapped) {
  if (auto resend = resendOutcomeOfTap(tapped)) return resend;
  auto watch = std::make_shared<RefusalWatch>();
  watch->observer = platform::NotificationCenter::defaultCenter().addObserver(
      imkit::LMSettingChangeRefusedNotification,
      [weak = std::weak_ptr<RefusalWatch>(watch)](const platform::Notification& n) {
        auto watch = weak.lock();
        const auto* control = n.info<std::string>(imkit::kLMKeyControl);
        if (!watch || !control || watch->control) return;
        watch->control = *control;
        if (const auto* type = n.info<int>(imkit::kLMKeyConversationType)) watch->conversationType = *type;
        if (const auto* status = n.info<long>(imkit::kLMKeyStatus)) watch->status = *status;
        watch->loginRefusal = imkit::LMKitUtility::messagingLoginRefusal();
        watch->putOff = imlib::LMIMClient::sharedLMIMClient().lastConnectionStatus() == lmsdk::kStatusKick;
      });
  const bool onSwitch = std::dynamic_pointer_cast<platform::Switch>(tapped) != nullptr;
  return [watch, onSwitch] {
    if (!watch->control) return std::string();
    return "\"" + *watch->control + "\" " + (onSwitch ? "went back" : "was refused") + ": " +
           whyRefused(watch->status, watch->conversationType, watch->loginRefusal, watch->putOff);
  };
}

}  // namespace

int main(int argc, char** argv) {
  processArguments() = {argc, argv};
  if (!takeDataDirectory()) return 1;
  routeConsole();
  // SIGTERM, SIGHUP and SIGINT (Ctrl-C) end the session as `quit` does;
  // blocked before any thread starts, so that only the waiting thread below
  // takes them.
  sigset_t ending;
  sigemptyset(&ending);
  sigaddset(&ending, SIGTERM);
  sigaddset(&ending, SIGHUP);
  sigaddset(&ending, SIGINT);
  pthread_sigmask(SIG_BLOCK, &ending, nullptr);

  auto clock = std::make_shared<platform::RealClock>();
  platform::Clock::setShared(clock);
  auto loop = std::make_shared<platform::MainLoop>(clock);
  platform::MainLoop::setShared(loop);
  useBundledResources();
  chooseChatKit();
  registerAreas();
  scriptDevice();

  auto delegate = shell::applicationMain();

  app::TerminalDevice::Hooks hooks;
  hooks.ready = [delegate] {
    if (delegate->launchView && delegate->launchView->superview()) return false;
    // A finger waits for the call operations and call messages in flight.
    if (imkit::LMVoipActivity::pending() != 0) return false;
    return true;
  };
  hooks.unseenOutcomeOfTap = unseenOutcomeOfTap;
  const bool terminal = isatty(STDIN_FILENO);
  auto style = terminal ? app::TerminalDevice::ScreenStyle::Compact : app::TerminalDevice::ScreenStyle::Tree;
  // A terminal's lines are the person's word: read whole, however long, and
  // a `quit` taken at once.
  auto typed = terminal ? app::TerminalLines::take(STDIN_FILENO, app::kLongestTypedLine) : nullptr;
  // What the device prints to a terminal a line is typed on goes through the
  // terminal's one writer, what one task of the loop prints in one piece, so
  // a line half typed makes way for a whole screen at a time.
  platform::OutputLines typedSessionLines(STDOUT_FILENO, loop);
  std::ostream typedSession(&typedSessionLines);
  auto device = typed ? std::make_unique<app::TerminalDevice>(
                            loop, [typed] { return typed->next(); }, typedSession, hooks, style)
                      : std::make_unique<app::TerminalDevice>(loop, std::cin, std::cout, hooks, style);
  // The terminal shows each line as it is typed.
  device->repeatCommands(!terminal);
  device->start();
  std::thread([ending, loop, device = device.get()] {
    int signal = 0;
    if (sigwait(&ending, &signal) == 0) {
      // A line half typed is not run: "bye" starts on the row below it.
      app::TerminalLines::abandonLine();
      loop->post([device] { device->requestStop(); });
    }
  }).detach();
  loop->run();
  // The session is over ("bye"): the terminal is the person's again, its
  // next row free of anything typed after the end.
  app::TerminalLines::abandonLine();
  app::TerminalLines::restore();
  // However the session ended: what the app holds is saved before the exit.
  platform::Application::shared().terminate();
  // Then the messaging connection ends and its threads with it, before the
  // process's objects go: a message arriving during the exit would otherwise
  // be handed to a kit and notification centre already destroyed. What was
  // sent has its answer by now (terminate waits for them); what the service
  // still holds is pulled at the next start. Push delivery stays on (2), as
  // for any disconnect that is not a logout; without a client: nothing.
  lmsdk::disconnect(2);
  (void)lmnet::WaitForChannelThreads();
  return 0;
}
