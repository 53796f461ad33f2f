// A fixture for message-row tests: the screen fixture (virtual clock, 320 x
// 480 phone) with the kit's images from the app's resources, a fresh data
// centre, a scripted messaging client for sender lookups and listened
// marks, a recording chat screen, and a window whose list shows the rows
// under test.
#pragma once

#include <gtest/gtest.h>

#include <any>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "imkit/cells/LMMessageCell.h"
#include "imkit/cells/LMMessageCellClient.h"
#include "imkit/cells/LMVoiceMessageCell.h"
#include "imkit/core/LMKitDataCenter.h"
#include "imkit/core/LMKitNotifications.h"
#include "imlib/model/LMMessage.h"
#include "platform/core/Bundle.h"
#include "platform/core/NotificationCenter.h"
#include "platform/ui/Driver.h"
#include "platform/ui/TableView.h"
#include "platform/image/ImageDownloader.h"
#include "platform/net/HttpClient.h"
#include "testpeers/community/CommunityPeer.h"
#include "tests/support/Resources.h"
#include "tests/support/TempDir.h"
#include "tests/ui/UiFixture.h"

namespace imkit::testing {

// The messaging client as the rows see it: sender lookups answered from a
// table (or held), listened marks recorded.
class ScriptedCellClient : public LMMessageCellClient {
 public:
  // Every requested id is appended to lookups before anything else, so held and unknown ids are
  // counted too. While hold is set, the completion and error pair is parked in held unanswered.
  // Otherwise a known id completes with its entry from users, and an unknown one calls error with
  // 404. Each callback is skipped when it is empty.
  void getUserInfo(const std::string& userId, LMMessageCellClient::UserCompletion completion,
                   LMMessageCellClient::ErrorCallback error) override {
    lookups.push_back(userId);
    if (hold) {
      held.push_back({completion, error});
      return;
    }
    auto it = users.find(userId);
    if (it != users.end()) {
      if (completion) completion(it->second);
    } else if (error) {
      error(404);
    }
  }
  // Records each (messageId, status) pair in call order and reports success for every call, so
  // rows never see a failed listened mark.
  bool setMessageReceivedStatus(int64_t messageId, uint64_t status) override {
    receivedStatuses.push_back({messageId, status});
    return true;
  }

  // Sender table keyed by user id; an id missing here makes getUserInfo answer with error 404.
  std::map<std::string, imlib::LMUserInfo> users;
  // While true, lookups are parked in held. Clearing it later does not replay them; a test answers
  // them by calling the stored callbacks itself.
  bool hold = false;
  std::vector<std::pair<LMMessageCellClient::UserCompletion, LMMessageCellClient::ErrorCallback>> held;
  // One entry per request in call order, duplicates included, whether the request was answered,
  // failed or held.
  std::vector<std::string> lookups;
  std::vector<std::pair<int64_t, uint64_t>> receivedStatuses;
};

// The app's user-info provider: answers from a table, or holds the request.
class ScriptedProvider : public LMIMUserInfoFetcherDelegagte {
 public:
  // Answers synchronously unless held. An unknown id completes with std::nullopt rather than
  // through an error path, which is unlike ScriptedCellClient's 404.
  void getUserInfoWithUserId(const std::string& userId, Completion completion) override {
    if (hold) {
      held.push_back(completion);
      return;
    }
    auto it = users.find(userId);
    completion(it == users.end() ? std::nullopt : std::optional<imlib::LMUserInfo>(it->second));
  }
  std::map<std::string, imlib::LMUserInfo> users;
  bool hold = false;
  std::vector<Completion> held;
};

// The chat screen as the rows reach it.
class RecordingChatScreen : public MessageCellDelegate, public LMMessageCellHost {
 public:
  // One gesture report as the chat screen received it. cell is a plain pointer to the reporting
  // row, so tests compare it with the row's get().
  struct GestureEvent {
    LMMessageCell* cell;
    int64_t clickedType;
    std::shared_ptr<platform::View> view;
    std::any extra;
  };
  // Logs "didTap" in the shared log so its order against gestures and resends can be checked, and
  // keeps the message for identity checks.
  void didTapMessageCell(const std::shared_ptr<imlib::LMMessage>& message) override {
    log.push_back("didTap");
    tapped.push_back(message);
  }
  // The log entry carries clickedType, for example "gesture 2" for a tapped number, so a single
  // log comparison shows both the order and the kind of each report.
  void messageCellOnGestureEvent(LMMessageCell& cell, platform::GestureRecognizer&, int64_t clickedType,
                                 const std::shared_ptr<platform::View>& view, const std::any& extra) override {
    log.push_back("gesture " + std::to_string(clickedType));
    gestures.push_back({&cell, clickedType, view, extra});
  }
  void resendMessage(const platform::Notification& n) override {
    log.push_back("resend");
    resends.push_back(n);
  }
  // All reports in arrival order, across taps, gestures and resends.
  std::vector<std::string> log;
  std::vector<std::shared_ptr<imlib::LMMessage>> tapped;
  std::vector<GestureEvent> gestures;
  std::vector<platform::Notification> resends;
};

// Records the kit notifications rows post.
class PostedNotifications {
 public:
  // Adds one observer per name on the default centre and keeps their tokens for the recorder's
  // life. Each observer appends to posted through the captured this pointer.
  explicit PostedNotifications(std::vector<std::string> names) {
    for (auto& name : names)
      tokens_.push_back(platform::NotificationCenter::defaultCenter().addObserver(
          name, [this](const platform::Notification& n) { posted.push_back(n); }));
  }
  // Only the names of the posted notifications, in posting order, for comparing whole sequences in
  // one assertion.
  std::vector<std::string> names() const {
    std::vector<std::string> out;
    for (auto& n : posted) out.push_back(n.name);
    return out;
  }
  std::vector<platform::Notification> posted;

 private:
  std::vector<platform::ObserverToken> tokens_;
};

// The chat screen's send-status notification for message `messageId`.
inline void postSendStatus(long messageId, const char* type, std::optional<int> progress = std::nullopt) {
  // Builds the user info rows read: the message id and the event type always, and kLMKeyProgress
  // only when a progress is given. For example, postSendStatus(5,
  // CONVERSATION_CELL_STATUS_SEND_PROGRESS, 42) carries three entries, while a begin step without
  // progress carries two.
  std::map<std::string, std::any> info{{kLMKeyMessageID, messageId}, {kLMKeyNotificationType, std::string(type)}};
  if (progress) info[kLMKeyProgress] = *progress;
  platform::NotificationCenter::defaultCenter().post(KNotificationConversationCellReceiveNotification, info);
}

// A list of prepared rows, heights from their frames, as the chat screen's
// data source gives them.
class RowsPage : public platform::ViewController,
                 public platform::TableViewDataSource,
                 public platform::TableViewDelegate {
 public:
  // The prepared rows, served as they are by index. The list never builds or reuses rows of its
  // own, so a test's row pointers are the views on screen.
  std::vector<std::shared_ptr<LMMessageCell>> rows;
  std::shared_ptr<platform::TableView> table;
  // Counts calls to heightForRow, so tests can see how often the list asked for heights.
  int heightQuestions = 0;

  // The list fills the page's bounds. It gets its data source and delegate through
  // shared_from_this, so the page must already be owned by a shared_ptr, as show() arranges.
  void viewDidLoad() override {
    table = std::make_shared<platform::TableView>(view()->bounds());
    table->setDataSource(std::dynamic_pointer_cast<platform::TableViewDataSource>(shared_from_this()));
    table->setDelegate(std::dynamic_pointer_cast<platform::TableViewDelegate>(shared_from_this()));
    table->separatorStyle = platform::SeparatorStyle::None;
    view()->addSubview(table);
  }
  // The section argument is ignored, so every section would show the same rows.
  int numberOfRows(platform::TableView&, int) override { return static_cast<int>(rows.size()); }
  std::shared_ptr<platform::TableViewCell> cellForRow(platform::TableView&, platform::IndexPath p) override {
    return rows[static_cast<size_t>(p.row)];
  }
  // The height is the row's own frame height as configuration left it. The list therefore shows
  // each row at the size the cell computed for itself.
  double heightForRow(platform::TableView&, platform::IndexPath p) override {
    ++heightQuestions;
    return rows[static_cast<size_t>(p.row)]->frame().height();
  }
};

class CellTest : public platform::testing::UiTest {
 protected:
  // Resources point at the app's directory so kit images load by name. The data centre is reset
  // and its current user set to "me", which matches the sender that message() gives own messages.
  // The scripted client and provider are installed as the shared ones before any row is built, and
  // voice playback starts cleared.
  void SetUp() override {
    UiTest::SetUp();
    platform::Bundle bundle = platform::Bundle::main();
    bundle.resourcePath = lmtest::AppResourceDir();
    platform::Bundle::setMain(bundle);
    LMKitDataCenter::shareData().reset();
    LMKitDataCenter::shareData().setCurrentUserId("me");
    client = std::make_shared<ScriptedCellClient>();
    LMMessageCellClient::setShared(client);
    provider = std::make_shared<ScriptedProvider>();
    LMKitDataCenter::setUserInfoProvider(provider);
    LMVoiceMessageCell::resetPlayback();
    screen = std::make_shared<RecordingChatScreen>();
  }
  // Page and window go first, so the rows are released before the shared client, data centre and
  // playback they use are cleared. The image downloader is unset only when usePeer installed one.
  void TearDown() override {
    page.reset();
    window.reset();
    if (peer) {
      platform::ImageDownloader::setShared(nullptr);
      peer.reset();
    }
    LMVoiceMessageCell::resetPlayback();
    LMKitDataCenter::shareData().reset();
    LMMessageCellClient::setShared(nullptr);
    UiTest::TearDown();
  }

  // Portraits and pictures load from a local community peer.
  void usePeer() {
    // Starts the local peer and installs an image downloader on the fixture's loop, caching under
    // the temporary directory. Rows configured before this call do not use it.
    peer = std::make_unique<testpeers::CommunityPeer>();
    auto http = std::make_shared<platform::HttpClient>(loop);
    platform::ImageDownloader::setShared(std::make_shared<platform::ImageDownloader>(http, cacheDir.path() / "images"));
  }
  // Only valid after usePeer, since it reads the peer's origin.
  std::string pictureUrl(const std::string& name) { return peer->origin() + "/" + name; }

  // A message as the store hands it to the chat screen.
  static std::shared_ptr<imlib::LMMessage> message(std::shared_ptr<imlib::LMMessageContent> content, bool own,
                                                   uint64_t conversationType = imlib::ConversationType_PRIVATE,
                                                   int64_t id = 1, uint64_t sentStatus = imlib::SentStatus_SENT) {
    // Own messages are sent by "me" to "peer"; others' come from "peer" with target "group1". Each
    // message is marked read. sentTime is the virtual clock's wall time in milliseconds, so time
    // bands follow that clock.
    auto m = std::make_shared<imlib::LMMessage>();
    m->conversationType = conversationType;
    m->targetId = own ? "peer" : "group1";
    m->messageId = id;
    m->messageDirection = own ? imlib::MessageDirection_SEND : imlib::MessageDirection_RECEIVE;
    m->senderUserId = own ? "me" : "peer";
    m->sentStatus = sentStatus;
    m->receivedStatus = imlib::ReceivedStatus_READ;
    m->sentTime = std::chrono::duration_cast<std::chrono::milliseconds>(
                      platform::Clock::shared()->wallNow().time_since_epoch())
                      .count();
    m->content = std::move(content);
    return m;
  }

  // A row of `Kind` configured as the data source does it.
  template <class Kind>
  std::shared_ptr<Kind> row(const std::shared_ptr<imlib::LMMessage>& m, int portraitStyle = 0) {
    // The direction of the message picks the own or the other layout. configWithMessage runs
    // before chatViewController, actionDelegate, background and portrait style are set.
    auto cell = LMMessageCell::make<Kind>(m->messageDirection == imlib::MessageDirection_SEND);
    cell->configWithMessage(m);
    cell->chatViewController = screen;
    cell->actionDelegate = screen;
    cell->setBackgroundColor(platform::Color::clear());
    cell->setPortraitStyle(portraitStyle);
    return cell;
  }

  // Shows `rows` in a list filling the window.
  void show(std::vector<std::shared_ptr<LMMessageCell>> rows) {
    // Each call replaces the page and window. The driver settles so that layout is done before
    // assertions run.
    page = std::make_shared<RowsPage>();
    page->rows = std::move(rows);
    window = showWindow(page);
    platform::Driver::settle();
  }

  std::shared_ptr<ScriptedCellClient> client;
  std::shared_ptr<ScriptedProvider> provider;
  std::shared_ptr<RecordingChatScreen> screen;
  std::shared_ptr<RowsPage> page;
  std::shared_ptr<platform::Window> window;
  // Temporary directory that holds the image cache set up by usePeer.
  lmtest::TempDir cacheDir;
  // Set only by usePeer; TearDown uses it to decide whether to unset the shared image downloader.
  std::unique_ptr<testpeers::CommunityPeer> peer;
};

}  // namespace imkit::testing
