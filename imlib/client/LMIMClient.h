// LMIMClient: the messaging library's facade, through which the chat kit, the
// conversation lists and the call screens connect the user, send and receive
// messages, read and change conversations, and run discussion, group, chat
// room, blacklist, notification-setting, user and media operations.
//
// One instance per process (sharedLMIMClient()). Operations take and give the
// model records (imlib/model) and answer through delegates (LMDelegates.h) or
// callbacks. Each request makes one bridge (LMBridges.h) that turns the core's
// answer into those calls and then ends; three bridges live for the process
// (connection status, received messages, environment events).
//
// Set-up: init(appKey, deviceToken) once, with the documents directory as the
// core's local path and store root; it registers the eleven built-in content
// types and watches the application's background and foreground notifications
// and the network reachability. The device token's text is the CONNECT's
// client id: given none, the one saved under kDeviceTokenKey; with none saved
// either, a random one of the install's own, saved there (a login of the user
// from another client id puts this one off, 1001).
//
// Status codes that reach delegates and callbacks:
//   -1000  connect with an absent or empty token, or one with white space or a
//          line break at either end; answered at once, nothing else happens
//   0      success
//   2001-2009 the server refused the connection (CONNACK return code + 2000);
//          2003 also: no TCP connection; 2004 also: reconnect without a token
//   3002   navigation reply without status 200 (reported to connect as 2004)
//   3003, 3004, 3005, 902, 904, 5001  other navigation failures
//   900    no answer in time ("ack timeout"); 901 a frame could not be written
//   102    socket send timeout; 103 the TCP connection closed
//   903    a query answer without a body
//   1001   the server put the user off (status 6; no reconnect on later
//          network changes)
//   1002   the server ended the session for another reason (status -1)
//   1003   the server broke the protocol (status -1; no automatic reconnect)
//   3001   no ping answer, or a send without a connection (status 1, and a
//          reconnect); 3006 a ping could not be written (status -1, reconnect)
//   10000  no client yet; 10001 connected but the user's store did not open,
//          or a message to send could not be stored (it was not sent);
//   10002  a required argument is absent, or a content cannot be encoded;
//   10004  a reconnection succeeded (status 0)
//   101    (not a wire code) last connection status after a failed reconnect
// Connection statuses passed to LMConnectionStatusDelegate: 1 -> 5, 2 and 4 ->
// 4, 3 -> 3, 100/3001/9002 -> 1, 1001 -> 6, 2001/2002/2004 -> 9, 2003/3002 ->
// 8, 10004 -> 0, anything else -> -1. A connect made without a connect
// delegate (a reconnection) that succeeds is told as 0 too, once the user's
// profile has been asked for: nobody else would hear of it.
//
// Automatic reconnection: a connection lost for good (3001 or 3006 from the
// core: the channel's own four reconnections, a second apart, are used up; a
// send that found no connection) or a connect of the caller's that failed is
// made again by the facade, one attempt at a time, after pauses that double
// from 1 s up to 60 s (1, 2, 4 ... 60, 60 ...). Each attempt is one
// connection: the channel of a failed connect or attempt is let go rather
// than left to retry by itself. The pauses start again from 1 s once a
// connection is accepted (which also drops a pending attempt) or the network
// becomes reachable (which brings a pending attempt forward to 1 s); a send
// that finds no connection (or, before the first one, no store to take it)
// adds an attempt 1 s later, ahead of the pending one, which still comes at
// its time and after it the pauses go on as they would have (the user is
// waiting: a send never puts an attempt off, and only the user's own sends
// can add attempts). A
// refusal of the user by the service (2001-2009 but 2003, unavailable, and
// 2006, a redirect) stops the attempts: asked again it would refuse again;
// a connect, a change of network or a connection accepted later (the
// channel's own reconnection) starts them again. The reconnect status
// delegate hears the end of every automatic attempt. connect, disconnect and
// logout end the attempts; a later loss starts them again from 1 s. A user
// put off for his login on another device (1001) gets no attempt at all until
// he connects again himself. Only connect (an app's start, a login, the
// user's tap to connect again) moves the account to this device: the
// automatic attempts and the channel's own reconnections resume the
// connection that his last connect made, and the service puts them off when
// he chose another device since.
//
// Never logged: the token.
//
// Threads: operations run on the caller's thread (the main thread in the app)
// and return at once; store reads and writes happen before they return.
// Answers arrive on the network thread, a media transfer thread, or the
// caller's thread for answers given at once. The facade state that answers
// write (current user, connected flag, last status, refresh flag, the single
// bridges' delegates) is guarded: atomics, and a lock for the records.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "imlib/client/LMDelegates.h"
#include "imlib/model/LMConversation.h"
#include "imlib/model/LMGroup.h"
#include "imlib/model/LMImageMessage.h"
#include "imlib/model/LMMessage.h"
#include "imlib/model/LMUserInfo.h"
#include "platform/core/MainLoop.h"
#include "platform/core/NotificationCenter.h"

namespace imlib {

class LMReachability;

// Whether a connect's code is the service refusing the user's login (a
// CONNACK refusal, 2000 + its return code, other than 3, the service away
// for now, and 6, a redirect the channel follows itself).
bool refusedByService(int64_t code);
class LMExceptionListener;
class LMReceiveMessageListener;
class LMEnvironmentChangeNotifyListener;
class LMLateSendListener;

inline constexpr const char* kDeviceTokenKey = "Lumora_SDK_DeviceToken";
inline constexpr const char* kSuspendDelayDateKey = "Lumora_SuspendDelayDate";

// Environment events handed to the core.
inline constexpr int kEnvironmentNetworkChanged = 101;
inline constexpr int kEnvironmentBackground = 102;
inline constexpr int kEnvironmentForeground = 103;
inline constexpr int kEnvironmentLongBackground = 107;

class LMIMClient {
 public:
  static LMIMClient& sharedLMIMClient();
  LMIMClient(const LMIMClient&) = delete;
  LMIMClient& operator=(const LMIMClient&) = delete;

  // ---- Set-up, connection, life cycle ----

  static void init(const std::string& appKey, const std::optional<std::vector<uint8_t>>& deviceToken);
  // Enters the type under its object name and hands name and flag to the core.
  static void registerMessageType(const LMContentType& type);
  static void connect(const std::optional<std::string>& token,
                      std::shared_ptr<LMConnectDelegate> delegate);
  // Connects again with the token of the last connect; nothing without one.
  static void reconnect(std::shared_ptr<LMConnectDelegate> delegate);
  static std::string getLibraryVersion() { return "1.3.4"; }

  // The user the caller's login names, before a connection names him: while
  // no store is open, opens that user's store, so that what he sends before
  // the first connection is stored (failed: no connection takes it) and read
  // back when its chat opens again, also after a restart. No session row is
  // written and the current user stays unset until a connection is accepted;
  // that connection's user and store replace these. False when nothing was
  // opened (an empty id, one that cannot name a directory, a store open
  // already).
  bool openStoreBeforeConnecting(const std::string& userId);
  // Reconnects with the saved token, automatically (the facade's own
  // attempts): not the user's act, so it never takes the account back from
  // another device he chose since (the service puts this one off, 1001);
  // the class form reconnect(delegate), the user's 确定, connects as his
  // act. Without a saved token callback(2004) at once.
  void reconnect(std::function<void(int)> callback);
  void disconnect(bool receivePush);
  void disconnect() { disconnect(true); }
  // The user logs out (main thread): disconnects without push delivery,
  // forgets the saved token and the current user and closes the store, so the
  // conversation list and the unread counts answer as with no store, a
  // reconnect has no token, and nothing of the account is read until the next
  // connect.
  void logout();
  void setDeviceToken(const std::vector<uint8_t>& token);
  std::optional<std::vector<uint8_t>> getDeviceToken() const;
  void setConnectionStatusDelegate(std::shared_ptr<LMConnectionStatusDelegate> delegate);
  // Not retained.
  void setReconnectionStatusDelegate(std::weak_ptr<LMReconnectStatusDelegate> delegate);
  void setEnviromentChangedListener(int code, const std::optional<std::string>& attachment,
                                    LMEnvironmentCallback completion);
  void setDeviceInfo();
  LMUserInfo getCurrentUserInfo() const;
  // 0 when the last connection status is 0, else 9.
  int getCurrentConnectionstatus() const;
  bool isConnected() const { return connected_.load(); }
  int64_t lastConnectionStatus() const { return lastConnectionStatus_.load(); }

  // ---- Messages ----

  // None for an empty target id or no content. A picture (exactly an
  // LMImageMessage) is uploaded first. A message of a stored kind leaves only
  // once the store has taken it: when it has not, nothing is sent and the
  // delegate hears 10001 at once (responseError for a picture), the message
  // says failed. `sendKey`: for a message sent in place of a failed one, that
  // one's send identity (sendKeyOf), by which the messaging service knows
  // it for the message it may have taken already (it then acknowledges it
  // without handing it on again); none for a new message.
  std::shared_ptr<LMMessage> sendMessage(uint64_t conversationType, const std::string& targetId,
                                         std::shared_ptr<LMMessageContent> content,
                                         std::shared_ptr<LMSendMessageDelegate> delegate,
                                         LMContext object,
                                         const std::optional<std::string>& sendKey = std::nullopt);
  // As sendMessage without the upload, always stored.
  std::shared_ptr<LMMessage> sendNotification(uint64_t conversationType, const std::string& targetId,
                                              std::shared_ptr<LMMessageContent> content,
                                              std::shared_ptr<LMSendMessageDelegate> delegate,
                                              LMContext object);
  std::shared_ptr<LMMessage> sendStatus(uint64_t conversationType, const std::string& targetId,
                                        std::shared_ptr<LMMessageContent> content,
                                        std::shared_ptr<LMSendMessageDelegate> delegate,
                                        LMContext object);
  std::shared_ptr<LMMessage> uploadMediaFile(
      const std::string& targetId, uint64_t conversationType,
      std::shared_ptr<LMImageMessage> content, std::shared_ptr<LMSendMessageDelegate> delegate,
      LMContext object, const std::optional<std::string>& sendKey = std::nullopt);
  // Stored, not sent: direction 1 and status 30 for the current user, else 2 and 40.
  std::shared_ptr<LMMessage> insertMessage(uint64_t conversationType, const std::string& targetId,
                                           const std::string& senderId,
                                           std::shared_ptr<LMMessageContent> content);
  // Whether a send of this app for the open store's message `messageId` still
  // waits for its answer. Such a row reads "sending" because its answer is to
  // come; a row that reads "sending" with no send open was left so by an app
  // that ended before its answer (it failed). Once false, the store holds the
  // send's outcome. Any thread.
  bool isSending(int64_t messageId) const;
  // The send identity of the open store's message `messageId` (see
  // sendMessage); none when it has none (a message stored by an earlier
  // build, or not one of the user's sends).
  std::optional<std::string> sendKeyOf(int64_t messageId) const;
  // Hears the late answers of sent messages (see LMLateSendDelegate). Not
  // retained.
  void setLateSendDelegate(std::weak_ptr<LMLateSendDelegate> delegate);
  // Neither retained.
  void setReceiveMessageDelegate(std::weak_ptr<LMReceiveMessageDelegate> delegate,
                                 std::weak_ptr<void> object);

  std::optional<std::vector<std::shared_ptr<LMMessage>>> getHistoryMessages(
      uint64_t conversationType, const std::string& targetId, int64_t oldestMessageId, int count);
  std::optional<std::vector<std::shared_ptr<LMMessage>>> getHistoryMessages(
      uint64_t conversationType, const std::string& targetId, const std::string& objectName,
      int64_t oldestMessageId, int count);
  std::optional<std::vector<std::shared_ptr<LMMessage>>> getLatestMessages(
      uint64_t conversationType, const std::string& targetId, int count);
  // As getLatestMessages, leaving every message's read state as it is (for a
  // reader that marks them with markMessagesReadStep).
  std::optional<std::vector<std::shared_ptr<LMMessage>>> peekLatestMessages(
      uint64_t conversationType, const std::string& targetId, int count);
  // Marks at most `limit` messages of the conversation with ids up to
  // `upToMessageId` read, as reading its latest messages does: how many it
  // marked (fewer than `limit`: none is left), -1 on a failure.
  int32_t markMessagesReadStep(uint64_t conversationType, const std::string& targetId,
                               int64_t upToMessageId, int limit);
  bool deleteMessages(const std::vector<int64_t>& messageIds);
  bool clearMessages(uint64_t conversationType, const std::string& targetId);
  bool clearMessagesUnreadStatus(uint64_t conversationType, const std::string& targetId);
  bool setMessageExtra(int64_t messageId, const std::string& value);
  bool setMessageReceivedStatus(int64_t messageId, uint64_t receivedStatus);
  // Keeps the draft (none: ""), true once it is in the file: a draft makes
  // the conversation's row when it is missing, and an emptied one takes
  // such a row away again (lmsdk::CMessageStore::SetTextMessageDraft).
  bool saveTextMessageDraft(uint64_t conversationType, const std::string& targetId,
                            const std::optional<std::string>& content);
  std::optional<std::string> getTextMessageDraft(uint64_t conversationType,
                                                 const std::string& targetId);
  bool clearTextMessageDraft(uint64_t conversationType, const std::string& targetId);

  // ---- Conversations and counts ----

  std::optional<std::vector<std::shared_ptr<LMConversation>>> getConversationList(
      const std::vector<uint64_t>& conversationTypes);
  std::shared_ptr<LMConversation> getConversation(uint64_t conversationType,
                                                  const std::string& targetId);
  bool removeConversation(uint64_t conversationType, const std::string& targetId);
  bool clearConversations(const std::vector<uint64_t>& conversationTypes);
  bool setConversationToTop(uint64_t conversationType, const std::string& targetId, bool isTop);
  // With `atMost` of 0 or more, counts no further.
  int64_t getTotalUnreadCount(int64_t atMost = -1);
  int64_t getUnreadCount(uint64_t conversationType, const std::string& targetId);
  int64_t getUnreadCount(const std::vector<uint64_t>& conversationTypes);

  // ---- Discussions, groups, chat rooms, blacklist, settings, users, media ----

  void createDiscussion(const std::string& name, const std::vector<std::string>& userIdList,
                        std::shared_ptr<LMCreateDiscussionDelegate> delegate, LMContext object);
  void createDiscussion(const std::string& name, const std::vector<std::string>& userIdList,
                        LMDiscussionCallback completion, LMCodeCallback error);
  void addMemberToDiscussion(const std::string& discussionId,
                             const std::vector<std::string>& userIdList,
                             LMDiscussionCallback completion, LMCodeCallback error);
  void removeMemberFromDiscussion(const std::string& discussionId, const std::string& userId,
                                  LMDiscussionCallback completion, LMCodeCallback error);
  void quitDiscussion(const std::string& discussionId, LMDoneCallback completion,
                      LMCodeCallback error);
  void getDiscussion(const std::string& discussionId,
                     std::shared_ptr<LMGetDiscussionDelegate> delegate, LMContext object);
  void getDiscussion(const std::string& discussionId, LMDiscussionCallback completion,
                     LMCodeCallback error);
  void setDiscussionName(const std::string& discussionId, const std::optional<std::string>& name,
                         LMDoneCallback completion, LMCodeCallback error);
  void setDiscussionInviteStatus(const std::string& discussionId, bool isOpen,
                                 LMDoneCallback completion, LMCodeCallback error);
  void setConversationNotificationStatus(uint64_t conversationType, const std::string& targetId,
                                         bool isBlocked, LMStatusCallback completion,
                                         LMCodeCallback error);
  void getConversationNotificationStatus(uint64_t conversationType, const std::string& targetId,
                                         LMStatusCallback completion, LMCodeCallback error);
  void syncGroups(const std::vector<LMGroup>& groups, LMDoneCallback completion,
                  LMCodeCallback error);
  void joinGroup(const std::string& groupId, const std::optional<std::string>& groupName,
                 LMDoneCallback completion, LMCodeCallback error);
  void quitGroup(const std::string& groupId, LMDoneCallback completion, LMCodeCallback error);
  void joinChatRoom(const std::string& chatRoomId, int messageCount, LMDoneCallback completion,
                    LMCodeCallback error);
  void quitChatRoom(const std::string& chatRoomId, LMDoneCallback completion,
                    LMCodeCallback error);
  void addToBlacklist(const std::string& userId, LMDoneCallback completion, LMCodeCallback error);
  void removeFromBlacklist(const std::string& userId, LMDoneCallback completion,
                           LMCodeCallback error);
  void getBlacklistStatus(const std::string& userId, LMStatusCallback completion,
                          LMCodeCallback error);
  void getBlacklist(LMIdListCallback completion, LMCodeCallback error);
  void setConversationNotificationQuietHours(const std::optional<std::string>& startTime,
                                             int spanMins, LMDoneCallback completion,
                                             LMCodeCallback error);
  void removeConversationNotificationQuietHours(LMDoneCallback completion, LMCodeCallback error);
  void getConversationNotificationQuietHours(LMQuietHoursCallback completion,
                                             LMCodeCallback error);
  // A user: the store's whole row at once, else the service's answer (kept in
  // the store). A row kept before the current connection is asked of the
  // service again, once per connection: as each connection is accepted,
  // every user asked for since the user's store opened whose row is whole;
  // a user first asked for later on that connection, at that request. An
  // answer with another name or portrait than the row's is kept and posted
  // as kLMUserInfoChangedNotification.
  void getUserInfo(const std::string& userId, std::shared_ptr<LMGetUserInfoDelegate> delegate,
                   LMContext object);
  void getUserInfo(const std::string& userId, LMUserInfoCallback completion, LMCodeCallback error);
  void downloadMedia(uint64_t conversationType, const std::string& targetId, int mediaType,
                     const std::optional<std::string>& imageUrl,
                     std::shared_ptr<LMDownloadMediaDelegate> delegate, LMContext object);

  // ---- For the bridges (any thread) ----

  // The send of message `messageId` of the store file `file` (lmsdk::StoreFile)
  // has begun: its bridge is made and waits for the answer. It ends when that
  // bridge has its final answer (the store holds it by then), before any
  // delegate hears of it: a screen told the answer never finds it open.
  void sendBegan(uint64_t file, int64_t messageId);
  void sendEnded(uint64_t file, int64_t messageId);

  // Refetches a discussion from the server (refresh 1).
  void refetchDiscussion(const std::string& discussionId, LMDiscussionCallback success,
                         LMCodeCallback error);
  void setLastConnectionStatus(int64_t status) { lastConnectionStatus_.store(status); }
  void setConnected(bool on) { connected_.store(on); }
  void setDiscussionRefresh() { discussionRefresh_.store(true); }
  // A discussion notice was received (`message` carries one): a rename's new
  // name becomes the stored name and title at once, so the conversation
  // reads it even when the refetch fails (the service away, or this user no
  // longer a member); then the discussion is refetched, and the next
  // delegate-form getDiscussion asks the server too.
  void takeDiscussionNotice(const LMMessage& message);
  // The connection-status delegate, if any, hears `status`.
  void reportConnectionStatus(int64_t status);
  // The connection is lost: an automatic reconnection follows after the
  // current pause, unless one is pending or running already.
  void scheduleReconnect();
  // A send found no connection: the user waits on it, so an attempt comes
  // after the first pause (1 s) rather than at the end of a long one; the
  // attempt that was pending still comes when it was due should the early
  // one fail, and the pauses after it are as they would have been.
  void reconnectSoon();
  // A connection was accepted: pauses from 1 s again, none pending, and no
  // earlier refusal holds back the attempts after a later loss.
  void noteConnectionAccepted();
  // A connection of the store's user was accepted (after adoptConnectedUser,
  // or the channel's own reconnection): the users answered from the store
  // are asked of the service again (see getUserInfo).
  void askStoredUsersAgain();
  // The service refused the user on a reconnection: no attempt follows
  // until the user connects or the network changes.
  void noteConnectionRefused();
  // The service put the user off for his login on another device (1001): no
  // automatic attempt at all, neither a send's nor a network change's, until
  // the user's own connect (each attempt would put the other device off in
  // turn).
  void noteConnectionPutOff();
  // Fills the current user's id (on an accepted connection) and creates its
  // image cache directory. False when the id cannot name a directory.
  bool adoptConnectedUser(const std::string& userId);
  // The connected user's profile; none for a failed fetch, so that name()
  // falls back to "用户" + the user id.
  void setCurrentUserProfile(const std::optional<std::string>& name,
                             const std::optional<std::string>& portraitUri);
  // "<documents>/<user id>/LMImageCache"; none while the id is unusable.
  std::optional<std::string> imageCacheDirectory() const;

  // ---- Platform notifications (public for the notification centre) ----

  void reachabilityChanged();
  void performDelayReconnect();
  void handleAppSuspend();
  void handleAppResume();
  // The app is about to end: the sends written so far are given time to be
  // answered, so that they reach the server and their results the store.
  void handleAppTerminate();

 private:
  LMIMClient();
  void startBackgroundWait();
  // Automatic reconnection, main loop only.
  void armReconnect();
  void startReconnectTimer(platform::Clock::Duration pause);
  // Ends the automatic attempts and starts the pauses again from 1 s (any
  // thread); with `connecting`, the caller's connect is the attempt under
  // way. Its connect number.
  uint64_t stopReconnecting(bool connecting);
  // The connect `attempt` (an automatic one, or the caller's) was answered.
  void connectAttemptEnded(uint64_t attempt, int code, bool automatic);
  // A message to send could not be stored (no store of the user's yet).
  void storeRefusedASend();
  // The store's whole row of the user, or none.
  static std::optional<LMUserInfo> storedUser(const std::string& userId);
  // A request for the user is about to be made: he counts as answered from
  // this store, and, while connected and not asked on this connection yet, as
  // asked on it. Returns his whole stored row when that row is to be asked of
  // the service again (after the request), else none; the store is read only
  // then, once per user and connection.
  std::optional<LMUserInfo> noteUserAsked(const std::string& userId);
  // Asks the service for the user of `stored`; another answer is posted.
  void askServiceAgain(const LMUserInfo& stored);
  // Another user's store, or none: nobody was answered from it yet.
  void forgetUsersAnswered();
  std::shared_ptr<LMMessage> sendStored(uint64_t conversationType, const std::string& targetId,
                                        std::shared_ptr<LMMessageContent> content,
                                        std::shared_ptr<LMSendMessageDelegate> delegate,
                                        LMContext object, bool alwaysStore,
                                        const std::optional<std::string>& sendKey = std::nullopt);

  mutable std::mutex mutex_;  // guards the records below; never held while calling out
  std::optional<std::string> appKey_;
  std::optional<std::string> savedToken_;
  std::optional<std::vector<uint8_t>> deviceToken_;
  LMUserInfo currentUser_{"", "", ""};
  std::shared_ptr<LMConnectionStatusDelegate> statusDelegate_;
  std::weak_ptr<LMReconnectStatusDelegate> reconnectDelegate_;
  std::shared_ptr<LMReachability> reachability_;
  // Users asked for since the current user's store opened, and those asked
  // of the service on the current connection (getUserInfo).
  std::set<std::string> usersAnswered_;
  std::set<std::string> usersAskedOnConnection_;
  // Sends waiting for their answer, as (store file, message id): an id names
  // one row only in its file, and a logged-out user's late answers end his.
  std::set<std::pair<uint64_t, int64_t>> openSends_;

  std::atomic<bool> connected_{false};
  std::atomic<int64_t> lastConnectionStatus_{0};
  std::atomic<bool> discussionRefresh_{false};
  std::atomic<int> appState_{kEnvironmentForeground};
  std::atomic<int> lastNetworkStatus_{0};

  // Main-thread only.
  platform::ObserverToken backgroundObserver_;
  platform::ObserverToken foregroundObserver_;
  platform::ObserverToken terminateObserver_;
  platform::ObserverToken reachabilityObserver_;
  platform::ScopedTimer reconnectTimer_;  // the pending automatic reconnection
  bool reconnectPending_ = false;          // reconnectTimer_ set and not fired
  platform::Clock::TimePoint reconnectDue_{};  // when reconnectTimer_ fires (main loop's clock)
  // When the attempt that a send brought forward was due; it is still made
  // then if the early one fails.
  std::optional<platform::Clock::TimePoint> broughtForwardDue_;
  uint64_t reconnectRunning_ = 0;          // the attempt under way (its connect number), 0 none
  platform::Clock::Duration reconnectPause_;  // before the next automatic attempt
  bool reconnectRefused_ = false;             // the service refused the user: no attempts
  bool putOff_ = false;                       // put off for another device: no attempts
  // Counts connects, disconnects and logouts (any thread): an automatic
  // attempt that is no longer the latest of them leaves the channel alone.
  std::atomic<uint64_t> connects_{0};
  platform::ScopedTimer backgroundTimer_;
  uint64_t backgroundTask_ = 0;
  bool backgroundTaskValid_ = false;
};

}  // namespace imlib
