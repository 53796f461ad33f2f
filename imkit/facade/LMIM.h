// LMIM: the chat kit's facade as the app shell, the login page and the chat
// tab call it: set-up with the messaging app key, the user-info and friend
// providers, connecting with a messaging token, the total unread count, the
// push device token, disconnecting at logout, and the app's chat screen for
// one conversation (makeChatViewController).
//
// Which kit stands behind the facade is chosen once per process through a
// factory (setFactory), before the first sharedLMIM(): the app's entry picks
// the real kit or a test's scripted one; callers never name it.
// With no factory set, the shared instance is an offline kit that connects
// nowhere (every connect reports kLMIMErrorUnavailable) and counts 0 unread.
//
// Callbacks: connect's success and error callbacks always run on the main
// loop, later than the call that started the connect. Each connect answers
// once; the callbacks of the latest connect stay in force, so a later result
// of a reconnect the messaging client starts by itself reaches them too.
//
// Beyond what the shell calls, the facade carries the kit's conversation
// operations (opening the conversation list and chats, sending, groups, chat
// rooms, the stored conversations, notification settings and the
// blacklist). A kit without a messaging service (the offline kit, the fake)
// answers them with nothing: no screen, false, empty, no callback.
//
// Thread safety: sharedLMIM(), setFactory() and the class-level operations
// may be called from any thread; a kit's own operations are thread-safe,
// except the screen operations (create.../launch...), which are main-thread
// only.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "imkit/facade/LMIMProviders.h"
#include "imkit/facade/LMIMCallbacks.h"
#include "imlib/model/LMConversation.h"
#include "imlib/model/LMGroup.h"
#include "imlib/model/LMImageMessage.h"
#include "imlib/model/LMLocationMessage.h"
#include "imlib/model/LMMessage.h"
#include "imlib/model/LMRichContentMessage.h"
#include "imlib/model/LMTextMessage.h"
#include "imlib/model/LMVoiceMessage.h"

namespace platform {
class ViewController;
}

namespace imkit {

// The conversation a chat screen shows and how: what the caller sets on the
// app's chat screen before pushing it.
struct LMChatScreenOptions {
  // 0: portraits with rounded corners; 1: round portraits.
  int portraitStyle = 0;
  // The other party's messaging user id (the conversation's target id).
  std::string currentTarget;
  // The screen's navigation title.
  std::string currentTargetName;
  // Conversation type: 1 private, 2 discussion, 3 group, 4 chat room,
  // 5 customer service.
  unsigned conversationType = 1;
};

// Status code of a connect that no messaging service could take.
inline constexpr int kLMIMErrorUnavailable = 30001;

class LMIM {
 public:
  using Bytes = std::vector<uint8_t>;
  using ConnectSuccess = std::function<void(const std::string& userId)>;
  using ConnectError = std::function<void(int status)>;
  using Factory = std::function<std::shared_ptr<LMIM>()>;
  using Screen = std::shared_ptr<platform::ViewController>;
  using ChatScreenMaker = std::function<Screen(const LMChatScreenOptions&)>;
  using Completion = std::function<void()>;
  using PortraitClick = std::function<void(const Screen& presenter, const imlib::LMUserInfo& user)>;

  virtual ~LMIM() = default;

  // The shared kit, made by the factory on first use; never none.
  static std::shared_ptr<LMIM> sharedLMIM();
  // Chooses the kit behind the facade; also drops the current shared
  // instance, so the next sharedLMIM() makes a new one (tests use this to
  // start from a fresh kit). An empty factory restores the offline kit.
  static void setFactory(Factory factory);

  // --- class-level operations (forwarded to the shared kit) ---
  // Sets up the messaging client with the app key and, when given, the push
  // device token. Once per launch.
  static void initWithAppKey(const std::string& appKey, const std::optional<Bytes>& deviceToken);
  // Keeps the provider of user records; the flag is unused.
  static void setUserInfoFetcherWithDelegate(std::shared_ptr<LMIMUserInfoFetcherDelegagte> delegate,
                                             bool isCacheUserInfo);
  // Keeps the provider of the friend list.
  static void setFriendsFetcherWithDelegate(std::shared_ptr<LMIMFriendsFetcherDelegate> delegate);
  // The user the app has signed in, as it knows him (messaging id, name,
  // portrait), or none after a logout: the kit shows him on his own
  // messages, also on those sent before the messaging service named him,
  // and keeps those in his store (opened now when none is) so that they
  // show again when their chat opens, also after a restart.
  static void setSignedInUser(std::optional<imlib::LMUserInfo> user);
  // The user-info provider answers these users anew (the app's directory
  // changed their names or portraits): what shows them asks again.
  static void userInfoProviderChanged(const std::vector<std::string>& userIds);
  // Connects with the messaging token; exactly one callback runs, on the
  // main loop: success with the messaging user id, or error with a status.
  static void connectWithToken(const std::string& token, ConnectSuccess completion, ConnectError error);
  // The app's chat screen for the conversation in `options`, not yet
  // pushed; never none. Main thread only.
  static std::shared_ptr<platform::ViewController> makeChatViewController(const LMChatScreenOptions& options);
  // The app's own chat screens (its chat area installs them): used by
  // makeChatViewController whatever kit stands behind the facade. Empty: the
  // kit's.
  static void setChatScreenMaker(ChatScreenMaker maker);
  // Keeps the group provider.
  static void setGroupInfoFetcherWithDelegate(std::shared_ptr<LMIMGroupInfoFetcherDelegate> delegate);
  // Content types the messaging client decodes and stores by their flags.
  static void registerMessageType(const imlib::LMContentType& type);
  static std::string getLibraryVersion() { return "1.3.4"; }

  // --- the kit's own operations ---
  // Total unread messages over all conversations.
  virtual int64_t getTotalUnreadCount() = 0;
  // Passes the push device token to the messaging client.
  virtual void setDeviceToken(const Bytes& token) = 0;
  // Leaves the messaging service: no more chats or notifications arrive for
  // the user who was connected. Harmless when not connected.
  virtual void disconnect() = 0;
  // The same; `isReceivePush` false also stops push delivery.
  virtual void disconnect(bool isReceivePush) {
    (void)isReceivePush;
    disconnect();
  }
  // Ends every call the kit shows, ringing or running, as its end button
  // would: the other party is told (while the service still hears the
  // user), the media and the call's session end, the call screen closes.
  // Main thread.
  virtual void endCalls() {}
  // The user logs out: ends the account's calls (endCalls), leaves the
  // service without push delivery and forgets the account, so no token, no
  // user, no conversation, no unread count and no call of it remain until
  // the next connect (an invitation handed on before opens no screen).
  // Main thread.
  virtual void logout() {
    endCalls();
    disconnect(false);
  }
  // Unread messages of one conversation.
  virtual int64_t getUnreadCount(uint64_t conversationType, const std::string& targetId) {
    (void)conversationType;
    (void)targetId;
    return 0;
  }

  // --- receiving (see the kit's header for the fan-out) ---
  // Play the new-message sound for received messages (default on).
  std::atomic<bool> messageBeep{true};
  // Never schedule a local notification for received messages (default off).
  std::atomic<bool> messageNotDisturb{false};
  // Told of every received message (kept until replaced), on the messaging thread.
  virtual void setReceiveMessageDelegate(std::shared_ptr<LMIMReceiveMessageDelegate> delegate) { (void)delegate; }
  // Told of every connection status (kept until replaced), on the main loop.
  virtual void setConnectionStatusDelegate(std::shared_ptr<LMIMConnectionStatusDelegate> delegate) {
    (void)delegate;
  }
  // Called by the chat screens with themselves and a tapped portrait's user.
  virtual void setUserPortraitClickEvent(PortraitClick click) { (void)click; }
  // The app's state as the kit's sounds and notifications follow it.
  virtual void appEnterBackgroud() {}
  virtual void appEnterForegroud() {}
  // Opens the incoming-call screen from `presenter` (on the main loop) for a
  // call invitation sent less than 60 s ago while no call runs; nothing for
  // anything else. Any thread.
  virtual void invokeVoIPCall(const Screen& presenter, const std::shared_ptr<imlib::LMMessage>& message) {
    (void)presenter;
    (void)message;
  }

  // --- screens (main thread); completions run before the create... result
  // returns, and after the push for launch... ---
  virtual Screen createConversationList(Completion completion) { return none(completion); }
  virtual void launchConversationList(const Screen& presenter, Completion completion) { none(presenter, completion); }
  virtual Screen createPrivateChat(const std::string& userId, const std::string& title, Completion completion) {
    return none(userId, title, completion);
  }
  virtual void launchPrivateChat(const Screen& presenter, const std::string& userId, const std::string& title,
                                 Completion completion) {
    none(presenter, userId, title, completion);
  }
  virtual Screen createGroupChat(const std::string& groupId, const std::string& title, Completion completion) {
    return none(groupId, title, completion);
  }
  virtual void launchGroupChat(const Screen& presenter, const std::string& groupId, const std::string& title,
                               Completion completion) {
    none(presenter, groupId, title, completion);
  }
  virtual Screen createDiscussionChat(const std::string& discussionId, const std::string& title,
                                      Completion completion) {
    return none(discussionId, title, completion);
  }
  virtual Screen createCustomerService(const std::string& accountId, const std::string& title, Completion completion) {
    return none(accountId, title, completion);
  }
  virtual void launchCustomerServiceChat(const Screen& presenter, const std::string& accountId,
                                         const std::string& title, Completion completion) {
    none(presenter, accountId, title, completion);
  }

  // --- sending: each returns the message the client made for the send (none
  // for an empty target id or no content); `delegate` (may be none) hears
  // the send's progress and status with `object` ---
  std::shared_ptr<imlib::LMMessage> sendMessage(uint64_t conversationType, const std::string& targetId,
                                                std::shared_ptr<imlib::LMMessageContent> content,
                                                std::shared_ptr<imlib::LMSendMessageDelegate> delegate) {
    return send(conversationType, targetId, std::move(content), std::move(delegate), nullptr);
  }
  std::shared_ptr<imlib::LMMessage> sendTextMessage(uint64_t conversationType, const std::string& targetId,
                                                    std::shared_ptr<imlib::LMTextMessage> textMessage,
                                                    std::shared_ptr<imlib::LMSendMessageDelegate> delegate,
                                                    imlib::LMContext object) {
    return send(conversationType, targetId, std::move(textMessage), std::move(delegate), std::move(object));
  }
  std::shared_ptr<imlib::LMMessage> sendImageMessage(uint64_t conversationType, const std::string& targetId,
                                                     std::shared_ptr<imlib::LMImageMessage> imageMessage,
                                                     std::shared_ptr<imlib::LMSendMessageDelegate> delegate,
                                                     imlib::LMContext object) {
    return send(conversationType, targetId, std::move(imageMessage), std::move(delegate), std::move(object));
  }
  std::shared_ptr<imlib::LMMessage> sendVoiceMessage(uint64_t conversationType, const std::string& targetId,
                                                     std::shared_ptr<imlib::LMVoiceMessage> voiceMessage,
                                                     std::shared_ptr<imlib::LMSendMessageDelegate> delegate,
                                                     imlib::LMContext object) {
    return send(conversationType, targetId, std::move(voiceMessage), std::move(delegate), std::move(object));
  }
  std::shared_ptr<imlib::LMMessage> sendRichContentMessage(
      uint64_t conversationType, const std::string& targetId,
      std::shared_ptr<imlib::LMRichContentMessage> richContentMessage,
      std::shared_ptr<imlib::LMSendMessageDelegate> delegate, imlib::LMContext object) {
    return send(conversationType, targetId, std::move(richContentMessage), std::move(delegate), std::move(object));
  }
  std::shared_ptr<imlib::LMMessage> sendLocationMessage(uint64_t conversationType, const std::string& targetId,
                                                        std::shared_ptr<imlib::LMLocationMessage> locationMessage,
                                                        std::shared_ptr<imlib::LMSendMessageDelegate> delegate,
                                                        imlib::LMContext object) {
    return send(conversationType, targetId, std::move(locationMessage), std::move(delegate), std::move(object));
  }

  // --- groups and chat rooms ---
  virtual void syncGroups(const std::vector<imlib::LMGroup>& groups, LMDoneCallback completion,
                          LMCodeCallback error) {
    none(groups, completion, error);
  }
  virtual void joinGroup(const std::string& groupId, const std::string& groupName, LMDoneCallback completion,
                         LMCodeCallback error) {
    none(groupId, groupName, completion, error);
  }
  virtual void quitGroup(const std::string& groupId, LMDoneCallback completion, LMCodeCallback error) {
    none(groupId, completion, error);
  }
  virtual void joinChatRoom(const std::string& chatRoomId, int messageCount, LMDoneCallback completion,
                            LMCodeCallback error) {
    none(chatRoomId, messageCount, completion, error);
  }
  virtual void quitChatRoom(const std::string& chatRoomId, LMDoneCallback completion,
                            LMCodeCallback error) {
    none(chatRoomId, completion, error);
  }

  // --- stored conversations ---
  virtual std::vector<std::shared_ptr<imlib::LMConversation>> getConversationList(
      const std::vector<uint64_t>& conversationTypes) {
    return none(conversationTypes);
  }
  // True when the conversation was removed; then ConverationDidClearNotification
  // is posted on the calling thread.
  virtual bool removeConversation(uint64_t conversationType, const std::string& targetId) {
    return none(conversationType, targetId);
  }
  virtual bool clearMessages(uint64_t conversationType, const std::string& targetId) {
    return none(conversationType, targetId);
  }
  virtual bool setConversationToTop(uint64_t conversationType, const std::string& targetId, bool isTop) {
    return none(conversationType, targetId, isTop);
  }
  virtual bool clearConversations(const std::vector<uint64_t>& conversationTypes) { return none(conversationTypes); }

  // --- notification settings and blacklist ---
  virtual void getConversationNotificationStatus(uint64_t conversationType, const std::string& targetId,
                                                 LMStatusCallback completion, LMCodeCallback error) {
    none(conversationType, targetId, completion, error);
  }
  virtual void setConversationNotificationStatus(uint64_t conversationType, const std::string& targetId,
                                                 bool isBlocked, LMStatusCallback completion,
                                                 LMCodeCallback error) {
    none(conversationType, targetId, isBlocked, completion, error);
  }
  virtual void setConversationNotificationQuietHours(const std::string& startTime, int spanMins,
                                                     LMDoneCallback completion, LMCodeCallback error) {
    none(startTime, spanMins, completion, error);
  }
  virtual void removeConversationNotificationQuietHours(LMDoneCallback completion,
                                                        LMCodeCallback error) {
    none(completion, error);
  }
  virtual void getConversationNotificationQuietHours(LMQuietHoursCallback completion,
                                                     LMCodeCallback error) {
    none(completion, error);
  }
  virtual void addToBlacklist(const std::string& userId, LMDoneCallback completion,
                              LMCodeCallback error) {
    none(userId, completion, error);
  }
  virtual void removeFromBlacklist(const std::string& userId, LMDoneCallback completion,
                                   LMCodeCallback error) {
    none(userId, completion, error);
  }
  virtual void getBlacklistStatus(const std::string& userId, LMStatusCallback completion,
                                  LMCodeCallback error) {
    none(userId, completion, error);
  }
  virtual void getBlacklist(LMIdListCallback completion, LMCodeCallback error) {
    none(completion, error);
  }

 protected:
  // What every send operation forwards to.
  virtual std::shared_ptr<imlib::LMMessage> send(uint64_t conversationType, const std::string& targetId,
                                                 std::shared_ptr<imlib::LMMessageContent> content,
                                                 std::shared_ptr<imlib::LMSendMessageDelegate> delegate,
                                                 imlib::LMContext object) {
    return none(conversationType, targetId, content, delegate, object);
  }
  virtual void setUp(const std::string& appKey, const std::optional<Bytes>& deviceToken) = 0;
  virtual void setUserInfoFetcher(std::shared_ptr<LMIMUserInfoFetcherDelegagte> delegate, bool isCacheUserInfo) = 0;
  virtual void setFriendsFetcher(std::shared_ptr<LMIMFriendsFetcherDelegate> delegate) = 0;
  virtual void setSignedIn(std::optional<imlib::LMUserInfo> user) { (void)user; }
  virtual void providerChanged(const std::vector<std::string>& userIds) { (void)userIds; }
  virtual void connect(const std::string& token, ConnectSuccess completion, ConnectError error) = 0;
  virtual void setGroupInfoFetcher(std::shared_ptr<LMIMGroupInfoFetcherDelegate> delegate) { (void)delegate; }
  virtual void addMessageType(const imlib::LMContentType& type) { (void)type; }
  // The kit's chat screen. By default a placeholder page titled with the
  // target's name (LMChatPlaceholder.h), until a kit has chat screens.
  virtual std::shared_ptr<platform::ViewController> chatViewController(const LMChatScreenOptions& options);

 private:
  // What a kit without a service answers: nothing (an empty value of the
  // operation's result).
  struct Nothing {
    template <class T>
    operator T() const {
      return T{};
    }
  };
  template <class... Args>
  static Nothing none(const Args&...) {
    return {};
  }
};

}  // namespace imkit
