// LMIMKit: the chat kit behind the facade (imkit::LMIM) when a messaging
// service is there: it sets up the messaging client, connects the user, and
// turns every received message into the kit's signals. The app installs it
// with LMIM::setFactory(LMIMKit::factory()).
//
// Set-up (initWithAppKey): starts the client, registers the hand-shake and
// suspend contents (the voice calls add theirs), clears the voice-call flag,
// sets the kit foreground flag to 1 and follows the app's background and
// foreground notifications (registered once, however often set-up runs), and
// becomes the client's receive listener and its connection-status listener:
// the conversation list's network bar hears of a connection that drops while
// the app runs whether or not the app sets a status delegate.
//
// Connect: success stores the user id in the data centre at once (on the
// reporting thread), then calls the success callback in force on the main
// loop; an error calls the error callback in force on the main loop. Each
// connect answers once (an empty or blank-padded token: -1000); the callbacks
// of the latest connect stay in force, so results of reconnects the client
// starts by itself reach them too. A connection status posts
// KConnectionStateChangeNotification (object: the status as an int) and then
// tells the status delegate, both on the main loop; status 6 (put off for a
// login on another device) first ends every call of the app without the
// finish message (VoipBaseViewController::endEveryCall(false)) and marks the
// user put off (LMKitUtility::messagingPutOff). A message store found
// unreadable and started anew (imlib::kLMMessageStoreKeptAsideNotification)
// is told to the user in an alert.
//
// Logout: first ends every call screen as its end button would (the finish
// message goes out while still connected), then logs the client out; an
// invitation handed on before opens no screen afterwards.
//
// Receive fan-out, for each message, on the client's network thread:
//   0. a call invitation is noted for its account (LMIncomingCall::heard);
//   1. the receive delegate hears it (with `left`);
//   2. an announced content (LMMessageUtility::isImpTheMessage) posts
//      LMDidReceiveMessageNotification {"left": int} with the message;
//   3. the new-message sound: left 0, exactly a text, image, voice or location
//      content, messageBeep on, and the conversation's notification status 1
//      (asked of the client) -> LMSoundPlayer::playMessage;
//   4. a local notification, only in the background with left 0 and
//      messageNotDisturb off, never for chat rooms (type 4) or contents that
//      are not announced, and only with notification status 1: the digest
//      titled "<name>:<digest>" by the group's name (type 3; no group
//      provider: none), the discussion's name (type 2; a discussion notice:
//      none; lookup failed: the digest alone), "客服" (type 5), else the
//      sender's name from the user-info provider, or from the client when the
//      provider knows none (lookup failed: the digest alone; no provider:
//      none). A content without a digest gives no notification. Otherwise
//      (foreground, left > 0 or messageNotDisturb) the kit's scheduled
//      notifications are cancelled.
// Local notifications are the application's (main thread): posting and
// cancelling move to the main loop, in the order asked. The kit's
// notifications carry {"key1": "9999"}; cancelling removes only those; a post
// cancels them first, so two quick posts leave the second.
//
// Threads: the delegates, providers, callbacks, messageBeep,
// messageNotDisturb and the foreground flag are written on the main thread
// while the network thread reads them: atomics, or slots replaced whole under
// the kit's lock and called outside it.
#pragma once

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "imkit/facade/LMIM.h"
#include "imkit/kit/LMKitClient.h"
#include "platform/core/NotificationCenter.h"

namespace imkit {

class LMIMKit final : public LMIM, public LMKitClientListener, public std::enable_shared_from_this<LMIMKit> {
 public:
  using ScreenMaker = std::function<Screen()>;
  // How one kind of chat is set up (the screen factories' table).
  struct ChatSetUp;

  // A kit over `client`.
  explicit LMIMKit(std::shared_ptr<LMKitClient> client);
  ~LMIMKit() override;
  // For LMIM::setFactory: a new kit over `client`.
  static Factory factory(std::shared_ptr<LMKitClient> client);

  // The kit's chat screen (an LMChatViewController; the plain one unless
  // set) and conversation list (LMChatListViewController unless set). Main
  // thread.
  void setKitChatMaker(ScreenMaker maker) { chatMaker_ = std::move(maker); }
  void setConversationListMaker(ScreenMaker maker) { listMaker_ = std::move(maker); }

  // The digest of a message's content (LMMessageUtility::localizedDescription).
  static std::optional<std::string> formatPhraseByRules(const imlib::LMMessage& message);
  // Schedules the kit's local notification with `text`, one second from now,
  // after cancelling the kit's earlier ones. Any thread (runs on the main loop).
  static void postLocalNotification(const std::string& text);
  // Cancels the kit's scheduled local notifications. Any thread (main loop).
  static void cancelLocalNotification();

  // --- LMIM ---
  int64_t getTotalUnreadCount() override;
  void setDeviceToken(const Bytes& token) override;
  void disconnect() override { disconnect(true); }
  void disconnect(bool isReceivePush) override;
  void endCalls() override;
  void logout() override;
  int64_t getUnreadCount(uint64_t conversationType, const std::string& targetId) override;
  void setReceiveMessageDelegate(std::shared_ptr<LMIMReceiveMessageDelegate> delegate) override;
  void setConnectionStatusDelegate(std::shared_ptr<LMIMConnectionStatusDelegate> delegate) override;
  void setUserPortraitClickEvent(PortraitClick click) override;
  void appEnterBackgroud() override;
  void appEnterForegroud() override;
  void invokeVoIPCall(const Screen& presenter, const std::shared_ptr<imlib::LMMessage>& message) override;

  Screen createConversationList(Completion completion) override;
  void launchConversationList(const Screen& presenter, Completion completion) override;
  Screen createPrivateChat(const std::string& userId, const std::string& title, Completion completion) override;
  void launchPrivateChat(const Screen& presenter, const std::string& userId, const std::string& title,
                         Completion completion) override;
  Screen createGroupChat(const std::string& groupId, const std::string& title, Completion completion) override;
  void launchGroupChat(const Screen& presenter, const std::string& groupId, const std::string& title,
                       Completion completion) override;
  Screen createDiscussionChat(const std::string& discussionId, const std::string& title,
                              Completion completion) override;
  Screen createCustomerService(const std::string& accountId, const std::string& title, Completion completion) override;
  void launchCustomerServiceChat(const Screen& presenter, const std::string& accountId, const std::string& title,
                                 Completion completion) override;

  void syncGroups(const std::vector<imlib::LMGroup>& groups, LMDoneCallback completion,
                  LMCodeCallback error) override;
  void joinGroup(const std::string& groupId, const std::string& groupName, LMDoneCallback completion,
                 LMCodeCallback error) override;
  void quitGroup(const std::string& groupId, LMDoneCallback completion, LMCodeCallback error) override;
  void joinChatRoom(const std::string& chatRoomId, int messageCount, LMDoneCallback completion,
                    LMCodeCallback error) override;
  void quitChatRoom(const std::string& chatRoomId, LMDoneCallback completion,
                    LMCodeCallback error) override;
  std::vector<std::shared_ptr<imlib::LMConversation>> getConversationList(
      const std::vector<uint64_t>& conversationTypes) override;
  bool removeConversation(uint64_t conversationType, const std::string& targetId) override;
  bool clearMessages(uint64_t conversationType, const std::string& targetId) override;
  bool setConversationToTop(uint64_t conversationType, const std::string& targetId, bool isTop) override;
  bool clearConversations(const std::vector<uint64_t>& conversationTypes) override;
  void getConversationNotificationStatus(uint64_t conversationType, const std::string& targetId,
                                         LMStatusCallback completion, LMCodeCallback error) override;
  void setConversationNotificationStatus(uint64_t conversationType, const std::string& targetId, bool isBlocked,
                                         LMStatusCallback completion, LMCodeCallback error) override;
  void setConversationNotificationQuietHours(const std::string& startTime, int spanMins,
                                             LMDoneCallback completion, LMCodeCallback error) override;
  void removeConversationNotificationQuietHours(LMDoneCallback completion, LMCodeCallback error) override;
  void getConversationNotificationQuietHours(LMQuietHoursCallback completion,
                                             LMCodeCallback error) override;
  void addToBlacklist(const std::string& userId, LMDoneCallback completion,
                      LMCodeCallback error) override;
  void removeFromBlacklist(const std::string& userId, LMDoneCallback completion,
                           LMCodeCallback error) override;
  void getBlacklistStatus(const std::string& userId, LMStatusCallback completion,
                          LMCodeCallback error) override;
  void getBlacklist(LMIdListCallback completion, LMCodeCallback error) override;

  // --- the client's delegate calls (its network thread) ---
  void responseConnectSuccess(const std::string& userId) override;
  void responseConnectError(int64_t code) override;
  void responseConnectionStatus(int64_t status) override;
  void responseOnReceived(const std::shared_ptr<imlib::LMMessage>& message, int left) override;

 protected:
  std::shared_ptr<imlib::LMMessage> send(uint64_t conversationType, const std::string& targetId,
                                         std::shared_ptr<imlib::LMMessageContent> content,
                                         std::shared_ptr<imlib::LMSendMessageDelegate> delegate,
                                         imlib::LMContext object) override;
  void setUp(const std::string& appKey, const std::optional<Bytes>& deviceToken) override;
  void setUserInfoFetcher(std::shared_ptr<LMIMUserInfoFetcherDelegagte> delegate, bool isCacheUserInfo) override;
  void setSignedIn(std::optional<imlib::LMUserInfo> user) override;
  void providerChanged(const std::vector<std::string>& userIds) override;
  void setFriendsFetcher(std::shared_ptr<LMIMFriendsFetcherDelegate> delegate) override;
  void setGroupInfoFetcher(std::shared_ptr<LMIMGroupInfoFetcherDelegate> delegate) override;
  void addMessageType(const imlib::LMContentType& type) override;
  void connect(const std::string& token, ConnectSuccess completion, ConnectError error) override;
  std::shared_ptr<platform::ViewController> chatViewController(const LMChatScreenOptions& options) override;

 private:
  Screen makeChat(const ChatSetUp& setUp);
  static void push(const Screen& presenter, const Screen& screen);
  void sendHandShake(const std::string& accountId);
  void announceLocally(const std::shared_ptr<imlib::LMMessage>& message);

  std::shared_ptr<LMKitClient> client_;

  // Slots the network thread reads, each replaced whole under mutex_.
  mutable std::mutex mutex_;
  ConnectSuccess connectSuccess_;
  ConnectError connectError_;
  std::shared_ptr<LMIMReceiveMessageDelegate> receiveDelegate_;
  std::shared_ptr<LMIMConnectionStatusDelegate> statusDelegate_;
  std::vector<platform::ObserverToken> appStateObservers_;  // and the store notice

  // Main thread only.
  ScreenMaker chatMaker_;
  ScreenMaker listMaker_;
};

}  // namespace imkit
