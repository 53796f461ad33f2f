// A fixture for chat-screen tests: the screen fixture (virtual clock, 320 x
// 480 phone) with the kit's images, a data directory of its own, a fresh
// data centre, scripted row and chat clients, and the chat screen pushed on
// a navigation controller in a window.
//
// ScriptedChatClient keeps an in-memory store of messages (what was sent and
// what was only stored kept apart too) and answers sends,
// downloads, discussions and chat rooms when the test says so, each from a
// thread of its own (as the client's network and transfer threads do). As
// the client facade, it holds a stored message's send open from the send
// until its final answer, and stores that answer's outcome before telling it.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "imkit/cells/LMMessageCellClient.h"
#include "imkit/cells/LMVoiceMessageCell.h"
#include "imkit/screen/LMChatViewController.h"
#include "imkit/core/LMKitDataCenter.h"
#include "imkit/core/LMKitNotifications.h"
#include "imkit/screen/LMChatClient.h"
#include "imkit/screen/LMChatScreens.h"
#include "imkit/screen/LMChatSessionInputBarView.h"
#include "imkit/screen/LMConversionDataSource.h"
#include "imkit/screen/LMEmojiView.h"
#include "imkit/screen/LMMultiActionView.h"
#include "imlib/model/LMMessage.h"
#include "imlib/model/LMTextMessage.h"
#include "platform/core/Bundle.h"
#include "platform/core/UserDefaults.h"
#include "platform/media/AudioRecorder.h"
#include "platform/ui/Application.h"
#include "platform/ui/Driver.h"
#include "platform/ui/EditMenu.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/PhotoPicker.h"
#include "platform/ui/TableView.h"
#include "tests/support/Resources.h"
#include "tests/support/TempDir.h"
#include "tests/ui/UiFixture.h"

namespace imkit::testing {

// Runs `work` on a thread of its own and waits for it.
inline void fromAnotherThread(const std::function<void()>& work) { std::thread(work).join(); }

class ScriptedChatClient : public LMChatClient {
 public:
  using MessagePtr = std::shared_ptr<imlib::LMMessage>;

  // --- the store ---
  MessagePtr store(uint64_t type, const std::string& target, std::shared_ptr<imlib::LMMessageContent> content,
                   bool own, int64_t timeMs, uint64_t status = imlib::SentStatus_SENT) {
    std::lock_guard lock(mutex);
    auto m = std::make_shared<imlib::LMMessage>();
    m->conversationType = type;
    m->targetId = target;
    m->messageId = ++lastId;
    m->messageDirection = own ? imlib::MessageDirection_SEND : imlib::MessageDirection_RECEIVE;
    m->senderUserId = own ? "me" : target;
    m->sentStatus = status;
    m->receivedStatus = imlib::ReceivedStatus_READ;
    m->sentTime = timeMs;
    m->receivedTime = timeMs;
    m->content = std::move(content);
    messages.push_back(m);
    return m;
  }
  // The store's own record of `id` (what later reads copy), or none.
  MessagePtr row(int64_t id) {
    std::lock_guard lock(mutex);
    for (auto& m : messages)
      if (m->messageId == id) return m;
    return nullptr;
  }
  bool has(int64_t id) {
    std::lock_guard lock(mutex);
    for (auto& m : messages)
      if (m->messageId == id) return true;
    return false;
  }

  // --- answers, each from another thread ---
  // Sent (0, or a refusal at the other end, which is stored sent) or failed.
  void finish(int64_t id, int64_t status) {
    auto l = listenerOf(id);
    ASSERT_TRUE(l) << "no send " << id;
    const bool sent = status == 0 || status == 405 || status == 21405 || status == 22405 || status == 23405;
    settle(id, sent ? imlib::SentStatus_SENT : imlib::SentStatus_FAILED);
    fromAnotherThread([&] { l->responseSendMessageStatus(status, id); });
  }
  void progress(int64_t id, int percent) {
    auto l = listenerOf(id);
    ASSERT_TRUE(l);
    fromAnotherThread([&] { l->responseProgress(percent, id); });
  }
  void uploadError(int64_t id, int code) {
    auto l = listenerOf(id);
    ASSERT_TRUE(l);
    settle(id, imlib::SentStatus_FAILED);
    fromAnotherThread([&] { l->responseError(code, id); });
  }
  // The service took the message `id` after its send had failed for want of
  // an answer in time: stored sent, then the late send listener hears it.
  void lateAnswer(int64_t id, int64_t status = 0) {
    auto stored = row(id);
    ASSERT_TRUE(stored) << "no message " << id;
    std::shared_ptr<LMChatLateSendListener> l;
    {
      std::lock_guard lock(mutex);
      l = lateListener;
    }
    ASSERT_TRUE(l) << "no late send listener";
    settle(id, imlib::SentStatus_SENT);
    fromAnotherThread(
        [&] { l->lateSendMessageStatus(stored->conversationType, stored->targetId, status, id); });
  }
  // The stored status of `id`, as a new read of the store gives it.
  std::optional<uint64_t> storedStatus(int64_t id) {
    std::lock_guard lock(mutex);
    for (auto& m : messages)
      if (m->messageId == id) return m->sentStatus;
    return std::nullopt;
  }

  // --- LMChatClient ---
  MessagePtr sendMessage(uint64_t type, const std::string& target, std::shared_ptr<imlib::LMMessageContent> content,
                         std::shared_ptr<LMChatSendListener> listener) override {
    if (target.empty() || !content) return nullptr;
    if (!unstoredIds.empty()) return sendUnstored(type, target, std::move(content), std::move(listener));
    auto stored = store(type, target, content, true, nowMs(), imlib::SentStatus_SENDING);
    std::lock_guard lock(mutex);
    // The caller's record, apart from the store's row.
    auto m = std::make_shared<imlib::LMMessage>(*stored);
    sent.push_back(m);
    openSends.insert(m->messageId);
    if (listener) listeners[m->messageId] = listener;
    return m;
  }
  // Sent in place of a failed message: the send identity it keeps is
  // recorded, and the new row holds it.
  MessagePtr sendMessageAgain(uint64_t type, const std::string& target,
                              std::shared_ptr<imlib::LMMessageContent> content,
                              std::shared_ptr<LMChatSendListener> listener,
                              const std::string& sendKey) override {
    auto m = sendMessage(type, target, std::move(content), std::move(listener));
    std::lock_guard lock(mutex);
    sentAgainAs.push_back(sendKey);
    if (m && m->messageId > 0) sendKeys[m->messageId] = sendKey;
    return m;
  }
  std::optional<std::string> sendKeyOf(int64_t id) override {
    std::lock_guard lock(mutex);
    auto it = sendKeys.find(id);
    return it == sendKeys.end() ? std::nullopt : std::optional<std::string>(it->second);
  }
  void setLateSendListener(std::shared_ptr<LMChatLateSendListener> l) override {
    std::lock_guard lock(mutex);
    lateListener = std::move(l);
  }
  bool isSending(int64_t id) override {
    std::lock_guard lock(mutex);
    return openSends.count(id) > 0;
  }
  // Stored only: what the screen keeps on this device, never on the wire.
  MessagePtr insertMessage(uint64_t type, const std::string& target, const std::string& senderId,
                           std::shared_ptr<imlib::LMMessageContent> content) override {
    if (target.empty() || senderId.empty() || !content) return nullptr;
    auto stored = store(type, target, std::move(content), senderId == getCurrentUserId(), nowMs());
    std::lock_guard lock(mutex);
    stored->senderUserId = senderId;
    auto m = std::make_shared<imlib::LMMessage>(*stored);
    inserted.push_back(m);
    return m;
  }
  Messages getLatestMessages(uint64_t type, const std::string& target, int count) override {
    return getHistoryMessages(type, target, -1, count);
  }
  Messages peekLatestMessages(uint64_t type, const std::string& target, int count) override {
    return getHistoryMessages(type, target, -1, count);
  }
  int markMessagesReadStep(uint64_t, const std::string&, int64_t, int) override {
    ++readMarks;
    return 0;
  }
  Messages getHistoryMessages(uint64_t type, const std::string& target, int64_t oldest, int count) override {
    std::lock_guard lock(mutex);
    Messages out;
    for (auto it = messages.rbegin(); it != messages.rend() && static_cast<int>(out.size()) < count; ++it) {
      auto& m = *it;
      if (m->conversationType != type || m->targetId != target) continue;
      if (oldest != -1 && m->messageId >= oldest) continue;
      // Each read makes records of its own, as the store's rows do.
      out.push_back(std::make_shared<imlib::LMMessage>(*m));
    }
    return out;
  }
  bool setMessageExtra(int64_t id, const std::string& value) override {
    std::lock_guard lock(mutex);
    for (auto& m : messages)
      if (m->messageId == id) {
        m->extra = value;
        return true;
      }
    return false;
  }
  bool deleteMessages(const std::vector<int64_t>& ids) override {
    std::lock_guard lock(mutex);
    deleted.insert(deleted.end(), ids.begin(), ids.end());
    std::erase_if(messages, [&](const MessagePtr& m) {
      return std::find(ids.begin(), ids.end(), m->messageId) != ids.end();
    });
    return true;
  }
  bool clearMessagesUnreadStatus(uint64_t, const std::string&) override {
    ++readMarks;
    return true;
  }
  // Drafts as the store keeps them: in the conversation's row (one with
  // messages has a row); a draft makes a missing row, which goes again when
  // the draft is emptied while no message newer than the row is stored.
  std::optional<std::string> getTextMessageDraft(uint64_t type, const std::string& target) override {
    std::lock_guard lock(mutex);
    auto it = drafts.find(key(type, target));
    if (it != drafts.end()) return it->second.draft;
    return holdsMessagesLocked(type, target, 0) ? std::optional<std::string>("") : std::nullopt;
  }
  bool saveTextMessageDraft(uint64_t type, const std::string& target, const std::optional<std::string>& c) override {
    std::lock_guard lock(mutex);
    if (!draftsKept) return false;
    const std::string k = key(type, target), text = c.value_or("");
    if (drafts.count(k) == 0 && !holdsMessagesLocked(type, target, 0)) {
      if (!text.empty()) drafts[k] = {text, lastId + 1};
      return true;
    }
    DraftRow& row = drafts[k];
    row.draft = text;
    if (text.empty() && row.newerThan > 0 && !holdsMessagesLocked(type, target, row.newerThan)) drafts.erase(k);
    return true;
  }
  // Whether the conversation holds a message with an id of `fromId` or more.
  bool holdsMessagesLocked(uint64_t type, const std::string& target, int64_t fromId) const {
    return std::any_of(messages.begin(), messages.end(), [&](const MessagePtr& m) {
      return m->conversationType == type && m->targetId == target && m->messageId >= fromId;
    });
  }
  int64_t getTotalUnreadCount() override {
    ++unreadQuestions;
    return totalUnread;
  }
  void setReconnectionStatusDelegate(std::weak_ptr<LMChatReconnectListener> l) override {
    std::lock_guard lock(mutex);
    reconnect = std::move(l);
  }
  std::string getCurrentUserId() override { return "me"; }
  void getDiscussion(const std::string&, LMDiscussionCallback completion, LMCodeCallback) override {
    auto d = discussion;
    if (d) fromAnotherThread([&] { completion(d); });
  }
  void joinChatRoom(const std::string& id, int count, LMDoneCallback completion, LMCodeCallback error) override {
    joins.push_back({id, count});
    fromAnotherThread([&] {
      if (joinError) {
        if (error) error(*joinError);
      } else if (completion) {
        completion();
      }
    });
  }
  void quitChatRoom(const std::string& id, LMDoneCallback, LMCodeCallback) override { quits.push_back(id); }
  void downloadMedia(uint64_t, const std::string&, int mediaType, const std::string& url,
                     std::shared_ptr<LMChatDownloadListener> listener) override {
    downloads.push_back({mediaType, url});
    download = listener;
  }

  // A send the store did not keep: the next of unstoredIds as its id.
  MessagePtr sendUnstored(uint64_t type, const std::string& target, std::shared_ptr<imlib::LMMessageContent> content,
                          std::shared_ptr<LMChatSendListener> listener) {
    std::lock_guard lock(mutex);
    auto m = std::make_shared<imlib::LMMessage>(type, target, imlib::MessageDirection_SEND, unstoredIds.front(),
                                                std::move(content));
    unstoredIds.pop_front();
    m->senderUserId = "me";
    m->sentStatus = imlib::SentStatus_SENDING;
    sent.push_back(m);
    if (listener) listeners[m->messageId] = listener;
    return m;
  }

  static int64_t nowMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               platform::Clock::shared()->wallNow().time_since_epoch())
        .count();
  }

  std::mutex mutex;
  int64_t lastId = 0;
  std::vector<MessagePtr> messages;
  std::vector<MessagePtr> sent;
  std::vector<MessagePtr> inserted;
  // Ids handed out, in turn, for sends that are not stored (-1 no store, -2
  // the disk refused); empty: every send is stored.
  std::deque<int64_t> unstoredIds;
  std::vector<int64_t> deleted;
  // A conversation's row as far as drafts go: its draft, and for a row the
  // draft made, the first message id newer than the row (0: made otherwise).
  struct DraftRow {
    std::string draft;
    int64_t newerThan = 0;
  };
  std::map<std::string, DraftRow> drafts;
  // False: the store keeps no draft (closed, full) and every save says so.
  bool draftsKept = true;
  std::map<int64_t, std::shared_ptr<LMChatSendListener>> listeners;
  // Stored messages whose send has not had its final answer.
  std::set<int64_t> openSends;
  // Send identities of stored messages (set by a test for the rows it
  // stores), and those that sends in place of failed messages kept.
  std::map<int64_t, std::string> sendKeys;
  std::vector<std::string> sentAgainAs;
  std::shared_ptr<LMChatLateSendListener> lateListener;
  std::weak_ptr<LMChatReconnectListener> reconnect;
  std::optional<imlib::LMDiscussion> discussion;
  std::optional<int> joinError;
  std::vector<std::pair<std::string, int>> joins;
  std::vector<std::string> quits;
  std::vector<std::pair<int, std::string>> downloads;
  std::shared_ptr<LMChatDownloadListener> download;
  std::atomic<int> readMarks{0};
  std::atomic<int> unreadQuestions{0};
  int64_t totalUnread = 0;

 private:
  static std::string key(uint64_t type, const std::string& target) { return std::to_string(type) + "/" + target; }
  // The send of `id` ends with `status` in the store.
  void settle(int64_t id, uint64_t status) {
    std::lock_guard lock(mutex);
    openSends.erase(id);
    for (auto& m : messages)
      if (m->messageId == id) m->sentStatus = status;
  }
  std::shared_ptr<LMChatSendListener> listenerOf(int64_t id) {
    std::lock_guard lock(mutex);
    auto it = listeners.find(id);
    return it == listeners.end() ? nullptr : it->second;
  }
};

// Senders are nobody the rows can look up; nothing is marked.
class QuietCellClient : public LMMessageCellClient {
 public:
  void getUserInfo(const std::string&, UserCompletion, ErrorCallback error) override {
    if (error) error(404);
  }
  bool setMessageReceivedStatus(int64_t, uint64_t) override { return true; }
};

// Records the named kit notifications.
class Posted {
 public:
  explicit Posted(std::vector<std::string> names) {
    for (auto& name : names)
      tokens_.push_back(platform::NotificationCenter::defaultCenter().addObserver(
          name, [this](const platform::Notification& n) {
            std::lock_guard lock(mutex_);
            posted.push_back(n);
          }));
  }
  std::vector<platform::Notification> named(const std::string& name) {
    std::lock_guard lock(mutex_);
    std::vector<platform::Notification> out;
    for (auto& n : posted)
      if (n.name == name) out.push_back(n);
    return out;
  }
  // The "NotificationType" texts of the cell notifications for `id`.
  std::vector<std::string> cellTypes(int64_t id) {
    std::vector<std::string> out;
    for (auto& n : named(KNotificationConversationCellReceiveNotification)) {
      auto mid = n.info<long>(kLMKeyMessageID);
      auto type = n.info<std::string>(kLMKeyNotificationType);
      if (mid && type && *mid == id) out.push_back(*type);
    }
    return out;
  }
  std::vector<platform::Notification> posted;

 private:
  std::mutex mutex_;
  std::vector<platform::ObserverToken> tokens_;
};

class ChatTest : public platform::testing::UiTest {
 protected:
  void SetUp() override {
    UiTest::SetUp();
    platform::Bundle bundle = platform::Bundle::main();
    bundle.resourcePath = lmtest::AppResourceDir();
    platform::Bundle::setMain(bundle);
    platform::setDataDirectory(dataDir.path());
    LMKitDataCenter::shareData().reset();
    LMKitDataCenter::shareData().setCurrentUserId("me");
    LMMessageCellClient::setShared(std::make_shared<QuietCellClient>());
    client = std::make_shared<ScriptedChatClient>();
    LMChatClient::setShared(client);
    LMChatScreens::shared().reset();
    LMVoiceMessageCell::resetPlayback();
    platform::PhotoLibrary::shared().reset();
    platform::RecordPermissions::setCurrent(platform::RecordPermission::Granted);
    platform::AudioRecorder::resetSources();
    platform::Application::shared().addOpenableScheme("tel");
    platform::Application::shared().addOpenableScheme("mailto");
  }
  void TearDown() override {
    window.reset();
    nav.reset();
    screen.reset();
    advance(1);
    LMVoiceMessageCell::resetPlayback();
    LMChatClient::setShared(nullptr);
    LMMessageCellClient::setShared(nullptr);
    LMKitDataCenter::shareData().reset();
    UiTest::TearDown();
  }

  // A chat screen for `target` of `type`, configured by `setUp`, pushed
  // and shown.
  std::shared_ptr<LMChatViewController> open(const std::string& target = "peer", unsigned type = 1,
                                             const std::function<void(LMChatViewController&)>& setUp = {}) {
    screen = std::make_shared<LMChatViewController>();
    screen->currentTarget = target;
    screen->currentTargetName = "红石工程师";
    screen->conversationType = type;
    if (setUp) setUp(*screen);
    nav = platform::NavigationController::make(std::make_shared<platform::ViewController>());
    window = showWindow(nav);
    nav->pushViewController(screen, false);
    platform::Driver::settle();
    advance(1);
    return screen;
  }
  // Back from the chat screen, which then goes away.
  void close() {
    nav->popViewController(false);
    platform::Driver::settle();
    advance(1);
    screen.reset();
  }

  // A second chat of the same conversation, pushed over the open one, sends
  // `words`; `beforeLeaving` runs while it still shows; then the user goes
  // back and that chat is gone, so only the lower chat can show what comes
  // of the send. The message sent.
  std::shared_ptr<imlib::LMMessage> sendFromAChatAboveThatGoes(const std::string& words,
                                                               const std::function<void()>& beforeLeaving = {}) {
    auto upper = std::make_shared<LMChatViewController>();
    upper->currentTarget = screen->currentTarget;
    upper->conversationType = screen->conversationType;
    nav->pushViewController(upper, false);
    platform::Driver::settle();
    advance(1);
    upper->setMsgContent(words);
    upper->sendTextMessage();
    auto sent = client->sent.back();
    if (beforeLeaving) beforeLeaving();
    std::weak_ptr<LMChatViewController> gone = upper;
    upper.reset();
    nav->popViewController(false);
    platform::Driver::settle();
    advance(1);
    EXPECT_TRUE(gone.expired()) << "the chat above is gone";
    return sent;
  }

  std::shared_ptr<imlib::LMMessage> text(const std::string& words, bool own, int64_t timeMs,
                                         const std::string& target = "peer", uint64_t type = 1) {
    return client->store(type, target, imlib::LMTextMessage::messageWithContent(words), own, timeMs);
  }

  LMConversionDataSource& rows() { return *screen->conversionDataSource(); }
  std::vector<std::string> shownTexts() {
    std::vector<std::string> out;
    for (auto& m : rows().chatDataRepository)
      if (auto t = std::dynamic_pointer_cast<imlib::LMTextMessage>(m->content)) out.push_back(t->content.value_or(""));
    return out;
  }
  std::shared_ptr<LMTextView> input() { return screen->msgInputBar()->msgColumnTextView; }

  lmtest::TempDir dataDir;
  std::shared_ptr<ScriptedChatClient> client;
  std::shared_ptr<LMChatViewController> screen;
  std::shared_ptr<platform::NavigationController> nav;
  std::shared_ptr<platform::Window> window;
};

}  // namespace imkit::testing
