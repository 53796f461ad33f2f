// LucloudClient: the messaging client's core. It holds the identity of the
// application and device, the token of the current connection and the id of
// the current user; it opens the KMTP channel of a connection and, when the
// server accepts it, opens the user's store; it turns connection events into
// status codes for the exception listener; it takes the server's publishes
// apart ("s_msg" stored and delivered, "s_ntf" starting pulls), schedules sync
// pulls (a worker thread with a 1 s tick starts one while connected when more
// than 180 s have passed since the last, and, while pushes wait for a pull
// that catches up, a pause after one ended without doing so) and makes one
// command per request.
//
// One client serves the process (the flat entry points make it once); tests
// may make more, each with its own store and channel set, and may run without
// the worker thread (then WorkerPass() plays one tick). Clients live in a
// shared_ptr: commands, the network thread and the store's threads (a
// message handed over to be stored and sent) hold it while they run, so the
// last owner may let go on any of them.
//
// Status codes of the core: 10001 the server accepted but the user's store did
// not open (also a CONNACK user id the store refuses as a directory name);
// 10002 a text too long for its field (never cut); 10004 a reconnection
// succeeded. 1001 (kicked), 3001 (no network) and 1003 (protocol error) mark
// the client not connected and every message still sending failed before the
// exception listener hears them.
//
// Connection epochs: every channel the client opens starts an epoch, and a
// disconnect ends it. A pull belongs to the epoch it was sent in; once that
// has ended (a logout, another user's connect) its answer hands nothing on,
// writes nothing to the store and leaves the pull state of the current epoch
// (the in-flight mark, the catch-up hold, held pushes) alone, and it starts
// no pull: a pull still delivering when the next connect is accepted stops
// before its next message. What a stopped sync pull stored but did not hand
// on goes to the same user's next sync pull, ahead of its own batch; another
// user's connection never hears it.
//
// Thread safety: every public method may be called from any thread. The
// connected flag, the last pull time, the pull-in-flight mark and the epoch
// are atomic; the texts (user id, token, chat-room id), the channel, its port
// and the epoch change under one lock; the queued notify time and the
// chat-room pull list have a lock each; listeners are called with no lock of
// the client held that senders take (the receive lock, the epoch lock and
// the chat-room pull's client lock are never taken by senders). Listener
// pointers belong to their makers and must stay alive until answered (or,
// for the message and exception listeners, replaced).
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <thread>
#include <vector>

#include "platform/core/PendingWork.h"
#include "protocol-stack/Sockets/connection/Channel.h"
#include "protocol-stack/lmsdk/Listeners.h"
#include "protocol-stack/lmsdk/LmMutex.h"
#include "protocol-stack/lmsdk/Records.h"
#include "protocol-stack/lmsdk/client/HandedMessages.h"
#include "protocol-stack/lmsdk/StatusCodes.h"
#include "protocol-stack/lmsdk/store/CMessageStore.h"
#include "protocol-stack/lmsdk/store/StorePaths.h"

namespace com::lucloud::sdk {
class DownStreamMessage;
}

namespace lmnet {
class ChannelSet;
class KmtpWork;
}  // namespace lmnet

namespace lmsdk {

struct AckedRequest;
class CChatMessageCommand;
class ConnectAttempt;
class EnvironmentCallback;
class KmtpPort;
struct PulledBatch;

// Status codes of the core: protocol-stack/lmsdk/StatusCodes.h.
inline constexpr char kParameterErrorText[] = "Parameter error!";

// Limits of the texts the client keeps (bytes, without the NUL); the user
// id's is the store's kMaxUserIdLength.
inline constexpr size_t kMaxNameLength = 254;  // app name, app id, device id, local path
inline constexpr size_t kMaxTokenLength = 511;
inline constexpr size_t kMaxStoreRootLength = 259;
inline constexpr size_t kMaxPathLength = 511;

// Seconds without a pull after which the worker pulls while connected.
inline constexpr int64_t kForcedPullSeconds = 180;
// Pause (the shared clock) after a sync pull that ended without catching up
// while pushes wait for one (a status other than 0 and 900, or a batch the
// store did not take whole), before the worker pulls again: the pause the
// channel takes before it reconnects. The retry comes at the worker's first
// tick past it.
inline constexpr std::chrono::seconds kPullRetryPause = lmnet::kReconnectPause;
// Pause between two delivered messages of a pull, milliseconds.
inline constexpr int64_t kDeliveryPauseMs = 10;

// One message as received: how it is stored and what the listener gets.
struct ReceivedMessage {
  bool valid = false;   // false: malformed (dropped, logged)
  bool store = false;   // the persistent flag says store it
  bool advancesSync = false;
  int64_t sendTime = 0;
  NewMessage row;
  CMessageInfo info;
  MessageKey key{};  // the message as the server sent it (HandedMessages.h)
};

class LucloudClient : public std::enable_shared_from_this<LucloudClient> {
 public:
  // `store`: the store the client opens users in (null: the process store),
  // shared through CMessageStore::Make(): the store's threads may hold the
  // client's last owner (StoreAndSendMessage), and so end the client there.
  static std::shared_ptr<LucloudClient> Make(std::shared_ptr<CMessageStore> store = nullptr,
                                             bool startWorker = true);
  ~LucloudClient();
  LucloudClient(const LucloudClient&) = delete;
  LucloudClient& operator=(const LucloudClient&) = delete;

  // ---- Set-up and connection ----

  // Upgrades the stores below store root + "/" + app id, keeps the texts,
  // starts the worker (once), switches verbose logging on when local path +
  // "/ovlin" exists. False (nothing kept) when a text is too long.
  bool Init(const std::string& appId, const std::string& appName, const std::string& deviceId,
            const std::string& localPath, const std::string& storeRoot);
  // Opens (or reuses) the channel for `token`; the answer reaches `listener`
  // on the network thread. An earlier unanswered listener is answered too:
  // with this attempt's answer when the token is the same, else at once with
  // 100 "channel was freed!". A token over 511 bytes: 10002 at once.
  // The connection's kind goes to the service in its CONNECT: a connect of
  // the user's own act (`automatic` false: an app's start, a login, a tap to
  // connect again) moves the account to this device; an automatic one (the
  // caller's reconnection after a loss) resumes the connection accepted
  // since the user's last connect and never takes the account from the
  // device he chose since (the service puts it off instead, 1001). Until a
  // connection is accepted after his connect, every connection, automatic or
  // the channel's own, is still his act.
  void Connect(const std::string& token, ConnectAckListener* listener, bool automatic = false);
  // Destroys the channel (`reason` tells the server whether to push). A
  // connect still waiting is answered 100 "channel was freed!" on the
  // caller's thread before this returns.
  void Disconnect(int reason);
  // The user logs out: disconnects without push delivery, forgets the token
  // and the user id and closes the user's store, so nothing of that account
  // is read or written until the next connect names a user again: the
  // answer of a connect it let go, however late, opens no store.
  void Logout();
  // Waits (up to `limit`) until every request written on the current
  // connection has its answer: before the process ends, so that what was
  // sent reaches the server and its result the store. False when some are
  // still waiting.
  bool FinishRequests(std::chrono::milliseconds limit);
  void SetConnected(bool connected);
  bool IsConnected() const { return connected_; }
  // Where the user's store file was kept when it could not be read as a
  // store (a new, empty store was opened in its place), once; "" when that
  // did not happen. Set before the connect that opened the store is
  // answered, so the answer's listener can tell the user.
  std::string TakeKeptDamagedStore();
  bool SetUserId(const std::string& userId);
  void RestoreSessionUser();
  // While no store is open (before a connection or a restored session names
  // the user, or after a logout), opens the store of the user the caller
  // expects (the one its login names), so that what he sends before the
  // first connection is stored, failed, and read back, also after a restart.
  // Writes no session row (only an accepted connection ties the token to a
  // user) and leaves the user id unset; the store of the user an accepted
  // connection names replaces it. False when nothing was opened: a store
  // open already, an id that cannot name a directory, a file that would not
  // open.
  bool OpenStoreBeforeConnecting(const std::string& userId);
  // The status callback of the session (network thread) and the core's own.
  void OnStatus(int code, const char* text);
  void ReportStatus(int code) { OnStatus(code, "连接通知"); }
  bool SetDeviceToken(const std::string& text);
  void SetDeviceInfo(const std::string& maker, const std::string& model,
                     const std::string& systemVersion, const std::string& network,
                     const std::string& carrier);
  bool RegisterMessageType(const std::string& objectName, uint32_t flags);
  // 0 when the name is not registered.
  uint32_t RegisteredFlags(const std::string& objectName) const;
  bool IsRegistered(const std::string& objectName) const;
  void SetMessageListener(MessageListener* listener) { messageListener_ = listener; }
  void SetExceptionListener(ExceptionListener* listener) { exceptionListener_ = listener; }
  // Where the late answers of sent messages go (see LateSendListener); none
  // drops them (the store is marked all the same).
  void SetLateSendListener(LateSendListener* listener) { lateSendListener_ = listener; }
  // Tells the late send listener, when there is one (a sent message's
  // command, once its late answer is committed). REQUIRES: the caller holds
  // the store file `file` (CMessageStore::HoldFile), so that the id names
  // the message of the file open while the listener hears it.
  void TellLateSend(int64_t messageId, int32_t status, int32_t conversationType,
                    const std::string& targetId, uint64_t file);
  void SetTimeOffset(int64_t ms) { timeOffset_ = ms; }
  int64_t TimeOffset() const { return timeOffset_; }
  void EnvironmentChangeNotify(int code, const char* attachment, int length,
                               EnvironmentChangeNotifyListener* listener);

  // ---- Receiving and sync ----

  // A server publish (network thread).
  void OnPublishArrived(const std::string& topic, const char* body, int length);
  // Reads a received message; stores nothing. A malformed one comes back
  // with valid false.
  ReceivedMessage ConvertMessage(const com::lucloud::sdk::DownStreamMessage& message,
                                 bool fromPull);
  // Hands the message to the listener when one is set and connected.
  void DeliverMessage(CMessageInfo& info, int32_t left);
  // A pull's reply (network thread): "pullMsg" when `syncPull`, else
  // "chrmPull" (then `cancelled` may stop the delivery). Stored in one
  // transaction, the sync time moved past it (sync pulls), each message not
  // handed on before delivered 10 ms apart; after a sync pull, the pushes
  // that waited for it follow once it has caught up. Runs under the receive
  // lock. Nothing of it happens once `epoch` (the pull's) has ended; a
  // delivery stops at the first message after that (a sync pull's rest is
  // kept untold for its user's next sync pull, which hands it on first).
  // True when pushes still wait after a batch that was read and stored
  // whole: the next pull is due at once.
  bool ReceivePulled(const std::string& replyBody, bool syncPull,
                     const std::atomic<bool>* cancelled, uint64_t epoch);
  // Hands one pulled message on (DeliverMessage) unless `epoch` has ended;
  // false when it has.
  bool DeliverInEpoch(CMessageInfo& info, int32_t left, uint64_t epoch);
  // After an accepted connect, until a sync pull has caught up: pushes wait
  // (see the receive path below).
  bool PushesWaitForPull() const { return pushesWait_; }
  void StartSync(bool force);
  void ResumeQueuedSync();
  // The newest queued notify time, taken out (0 when none).
  int64_t PopNotifyTime();
  void AddChatCommand(const std::shared_ptr<CChatMessageCommand>& command);
  void CancelChatCommand();
  void CancelChatCommand(const CChatMessageCommand* command);
  // End of a sync pull of `epoch` (every outcome): clears the in-flight
  // mark; the first pull after an accepted connect ends the connect's
  // catch-up. False, changing nothing, when `epoch` has ended: the pull's
  // end then leads to nothing more.
  bool EndSync(uint64_t epoch);
  // A sync pull ended without catching up while pushes wait for one: the
  // worker pulls again kPullRetryPause from now, unless a pull is in flight
  // then (its own end decides) or the pushes no longer wait.
  void RetryPullLater();
  bool PullInFlight() const { return pullInFlight_; }

  // ---- Worker ----

  // One tick of the worker: the 180-second rule, and a pull retry once due.
  void WorkerPass();
  void StopWorker();

  // ---- What commands use ----

  CMessageStore& Store() { return *store_; }
  const std::shared_ptr<CMessageStore>& StorePtr() const { return store_; }
  // The port a command sends through and the epoch it belongs to, read
  // together: a command sent on a channel belongs to that channel's epoch.
  struct EpochPort {
    std::shared_ptr<KmtpPort> port;
    uint64_t epoch = 0;
  };
  EpochPort PortInEpoch() const;
  // Whether `epoch` is the current one (see the header comment).
  bool IsCurrentEpoch(uint64_t epoch) const { return epoch_ == epoch; }
  std::string UserId() const;
  std::string Token() const;
  std::string ChatRoomId() const;
  void SetChatRoomId(const std::string& id);
  std::string LocalPath() const { return localPath_; }
  LmMutex& ClientLock() { return clientLock_; }
  std::shared_ptr<lmnet::KmtpWork> Channel() const;

  // ---- Requests (each makes one command and starts it) ----

  // `storeFile`: the store file (CMessageStore::Generation) the message was
  // saved in; once that has closed (a logout) nothing is published and the
  // listener hears kStatusStoreClosed. None: the file open now.
  void SendMessage(const std::string& targetId, int32_t conversationType, int32_t transferType,
                   const std::string& objectName, const std::string& content,
                   const char* pushContent, int64_t messageId, PublishAckListener* listener,
                   std::optional<uint64_t> storeFile = std::nullopt);
  // Stores `message` (the user's own, direction 0) and publishes it once its
  // row is committed, without waiting for that commit: the store's writer
  // commits every message handed over meanwhile together, and each is
  // published from the store's teller thread (CMessageStore::
  // InsertMessageThen). `stored` hears the store's result first: an id, or a
  // failure, after which nothing is published and `listener` hears nothing.
  // Then as SendMessage; the send belongs to the file the row went to: it is
  // published only while that file is open, and its answer lands there.
  // The message itself belongs to the file open at this call: when the
  // store has changed files by its commit, it fails.
  void StoreAndSendMessage(NewMessage message, int32_t transferType,
                           std::function<void(int64_t result)> stored,
                           PublishAckListener* listener);
  void GetUserInfo(const char* userId, bool fetchRemote, UserInfoListener* listener);
  void CreateInviteDiscussion(const std::string& name, const TargetEntry* userIds, int count,
                              CreateDiscussionListener* listener);
  void InviteMemberToDiscussion(const std::string& discussionId, const TargetEntry* userIds,
                                int count, PublishAckListener* listener);
  void QuitDiscussion(const std::string& discussionId, PublishAckListener* listener);
  void RemoveMemberFromDiscussion(const std::string& discussionId, const std::string& userId,
                                  PublishAckListener* listener);
  void RenameDiscussion(const std::string& discussionId, const std::string& name,
                        PublishAckListener* listener);
  void GetDiscussionInfo(const char* discussionId, int32_t conversationType, bool refresh,
                         DiscussionInfoListener* listener);
  void SetInviteStatus(const std::string& discussionId, int32_t status,
                       PublishAckListener* listener);
  void addToBlacklist(const std::string& userId, PublishAckListener* listener);
  void removeFromBlacklist(const std::string& userId, PublishAckListener* listener);
  void getBlacklistStatus(const std::string& userId, BizAckListener* listener);
  void getBlacklist(BlacklistInfoListener* listener);
  void BlockGroup(const char* targetId, int32_t conversationType, int32_t block,
                  BizAckListener* listener);
  void GetBlockPush(const char* targetId, int32_t conversationType, int32_t value,
                    BizAckListener* listener);
  void SyncGroups(const TargetEntry* groups, int count, PublishAckListener* listener);
  void JoinGroup(const TargetEntry& group, PublishAckListener* listener);
  void QuitGroup(const TargetEntry& group, PublishAckListener* listener);
  void JoinChatRoom(const std::string& chatRoomId, int32_t conversationType, int32_t count,
                    PublishAckListener* listener);
  void QuitChatRoom(const std::string& chatRoomId, int32_t conversationType,
                    PublishAckListener* listener);
  void AddPushSetting(const char* startTime, int32_t spanMinutes, PublishAckListener* listener);
  void RemovePushSetting(PublishAckListener* listener);
  void QueryPushSetting(PushSettingListener* listener);
  // Chat media (see MediaCommands.h): sends `length` bytes of media type
  // `mediaType` (1 image, 2 voice, 3 video) for the conversation, answering
  // the listener with the file's address; fetches the file at `url` into the
  // user's media cache, answering with its local path. Both copy what they
  // are given before they return. A send belongs to `storeFile` (the file its
  // message was saved in; none: the file open now): once that has closed it
  // sends nothing more and answers kStatusStoreClosed.
  void SendFileWithUrl(const std::string& targetId, int32_t conversationType, int32_t mediaType,
                       const char* data, int64_t length, ImageListener* listener,
                       std::optional<uint64_t> storeFile = std::nullopt);
  void DownFileWithUrl(const std::string& targetId, int32_t conversationType, int32_t mediaType,
                       const std::string& url, ImageListener* listener);

  // ---- Tests ----

  // Every later command talks to `port` instead of the channel (a recording
  // fake); null restores the channel.
  void SetPortForTest(std::shared_ptr<KmtpPort> port);
  // Marks the client connected as an accepted connection would (no pull).
  void SetConnectedForTest(bool connected) { connected_ = connected; }
  // Makes pushes wait for a pull that catches up, as an accepted connection
  // does.
  void HoldPushesForTest() { pushesWait_ = true; }
  int64_t LastPullTime() const { return lastPullTime_; }
  // Runs `step` on the network thread when a connect's answer, found to be
  // the current attempt's, is about to open (or restore) its user's store;
  // set before the Connect it is for.
  void SetBeforeStoreOpensForTest(std::function<void()> step) { beforeStoreOpensForTest_ = std::move(step); }
  // Runs `step` on the answering thread when a send's answer (a late one
  // too) is about to reach the store (before it looks whether the store it
  // was sent from is still open); set before the answer it is for.
  void SetBeforeSendResultForTest(std::function<void()> step) {
    beforeSendResultForTest_ = std::move(step);
  }
  const std::function<void()>& BeforeSendResultForTest() const { return beforeSendResultForTest_; }

 private:
  friend class ConnectAttempt;
  LucloudClient(std::shared_ptr<CMessageStore> store, bool startWorker);

  void StartWorker();
  int64_t NowSeconds() const;
  static int64_t SteadyNanoseconds();
  // Starts a request answered by its status alone.
  void RunAcked(const AckedRequest& request);
  // Holds the epoch lock when `epoch` is current, else returns a lock that
  // holds nothing (without waiting for the lock, when the epoch had ended
  // already). The store of another user opens only under this lock, so a
  // step taken while it is held works on its own epoch's user, store and
  // connection.
  std::unique_lock<std::mutex> LockEpoch(uint64_t epoch);
  // The connection's events (network thread), from the current attempt only.
  void OnConnectUserId(const ConnectAttempt& attempt, const std::string& userId);
  void OnConnectResult(const ConnectAttempt& attempt, int code, const char* text);
  // Opens the store of `userId`, its directories made first (SetUserId and
  // OpenStoreBeforeConnecting).
  bool OpenUserStore(const std::string& userId);
  void MarkLost();
  // The catch-up hold: begun (true) unless held already, `wasAccepted` the
  // acceptance it cleared; accepted marks the connect answered with success;
  // a connect that joins an accepted attempt resumes waiting for its pull
  // (or ends the hold when that pull is over); ended at most once.
  bool BeginCatchUp(bool& wasAccepted);
  void ResumeCatchUp();
  void AcceptCatchUp();
  void EndCatchUp();
  void OnNotify(int type, int64_t time);
  void OnServerMessage(const char* body, int length);
  // Under the receive lock: the record and held pushes belong to the
  // current user (another user's connect starts them afresh).
  void ReceiveStateForUserLocked();
  // Under the receive lock: stores (when its kind is stored) and hands on
  // one pushed message, unless it was handed on before.
  void HandPushLocked(ReceivedMessage& r);
  // Under the receive lock, after a sync pull's batch was read and stored
  // whole and handed on: ends the wait of pushes once the pull has caught
  // up, handing on in arrival order those held pushes it did not bring.
  void ReleaseHeldPushesLocked(bool batchEmpty, const std::set<MessageKey>& pulledKeys);
  // Under the receive lock, with a sync pull's batch stored in the current
  // epoch: puts the untold messages (below) of the batch's user before the
  // batch's own; another user's are dropped.
  void PrependUntoldLocked(PulledBatch& batch);

  const std::shared_ptr<CMessageStore> store_;
  const bool ownWorker_;
  std::shared_ptr<lmnet::ChannelSet> channels_;

  // Fixed by Init.
  std::string appId_;
  std::string appName_;
  std::string localPath_;
  std::string storeRoot_;

  mutable std::mutex textMutex_;  // guards the texts below and the channel
  std::string deviceId_;
  std::string token_;
  std::string userId_;
  std::string chatRoomId_;
  std::string keptDamagedStore_;  // see TakeKeptDamagedStore
  std::shared_ptr<lmnet::KmtpWork> channel_;
  std::shared_ptr<KmtpPort> port_;
  std::shared_ptr<KmtpPort> testPort_;
  // The connection epoch: one more at every channel opened and every
  // disconnect; written with channel_ and port_, read anywhere.
  std::atomic<uint64_t> epoch_{0};

  std::mutex connectMutex_;  // the waiting connect listeners and attempt
  struct Waiting {
    ConnectAckListener* listener;
    std::string token;
  };
  std::vector<Waiting> waitingListeners_;
  std::shared_ptr<ConnectAttempt> attempt_;
  std::string connackUserId_;
  // The accepted answer of the current attempt (code, user id), once given.
  std::optional<std::pair<int, std::string>> answer_;

  // A connect and its first catch-up, as work the screen waits for
  // (platform::PendingWork): held from Connect until a refusing answer, or
  // until the first pull after an accepting one has delivered its messages;
  // a disconnect or a lost connection ends it too.
  std::mutex catchUpMutex_;
  platform::PendingWork::Hold catchUp_;
  bool catchUpAccepted_ = false;

  std::atomic<bool> connected_{false};
  // A connection was accepted since the user's last own connect: automatic
  // connects from here on resume it (see Connect).
  std::atomic<bool> acceptedSinceUserConnect_{false};
  std::atomic<int64_t> lastPullTime_{0};
  std::atomic<bool> pullInFlight_{false};
  // When a pull retry is due (RetryPullLater): the shared clock's now(), in
  // nanoseconds since its epoch; 0 for none. Cleared by every pull started.
  std::atomic<int64_t> pullRetryAt_{0};
  std::atomic<int64_t> timeOffset_{0};
  std::atomic<MessageListener*> messageListener_{nullptr};
  std::atomic<ExceptionListener*> exceptionListener_{nullptr};
  std::atomic<LateSendListener*> lateSendListener_{nullptr};

  std::mutex notifyMutex_;
  int64_t queuedNotifyTime_ = 0;  // the newest notify time seen during a pull

  std::mutex chatMutex_;
  std::vector<std::weak_ptr<CChatMessageCommand>> chatCommands_;

  // The receive path. The server sends a user's messages in one order (its
  // mailbox: pushes while connected, pulls from the sync time after a
  // loss), and the store's ids must follow it: chat pages read and page by
  // id. After a connect is accepted the service pushes new messages at once
  // while older ones still wait for the pull, so until a sync pull has
  // caught up (it brought the oldest held push, or came back empty with
  // none held) every push is held in arrival order; even one that would
  // move the sync time: the session acknowledges a push before it is
  // handled, so "everything before it was acknowledged" does not mean
  // stored (a process killed while pushes were held). Pushes the pull
  // brought are dropped, the rest then handed on in order. Every handing on, pushed or pulled, runs under
  // receiveMutex_ (two network threads never interleave: a replaced
  // channel may still deliver) and is checked against `handed_`. The lock
  // is held while the listener runs; nothing a sender needs takes it.
  std::mutex receiveMutex_;
  // The epoch lock (see LockEpoch): taken inside receiveMutex_ by each step
  // of a pull (storing the batch, each hand-on, releasing held pushes, its
  // end), by an answered connect around opening the user's store (with its
  // attempt checked again inside), by OpenStoreBeforeConnecting and by
  // Logout around closing the store. It is never held across a pause of a
  // delivery, so a connect waits at most for one step of a pull of the
  // epoch before. Taken before connectMutex_ and textMutex_, never inside.
  std::mutex epochMutex_;
  std::atomic<bool> pushesWait_{false};
  std::string receiveUser_;                  // whose record and held pushes these are
  std::vector<ReceivedMessage> heldPushes_;  // in arrival order
  HandedMessages handed_;
  // A sync pull's messages stored but not handed on because the connection
  // ended between two of them (a logout, a reconnect after a network
  // change): the sync time is past them, so only this brings them to the
  // listener. Handed on, in order, at the start of the next sync pull of
  // `untoldUser_` in a current epoch, before that pull's own batch; that
  // pull's hold, in-flight mark and sync time stay its own.
  std::string untoldUser_;
  std::vector<CMessageInfo> untold_;
  std::vector<MessageKey> untoldKeys_;

  mutable std::mutex typesMutex_;
  std::map<std::string, uint32_t> registeredTypes_;

  LmMutex clientLock_;
  std::function<void()> beforeStoreOpensForTest_;
  std::function<void()> beforeSendResultForTest_;

  std::mutex envMutex_;
  std::shared_ptr<EnvironmentCallback> environmentCallback_;

  struct WorkerState {
    std::mutex mutex;
    std::condition_variable_any cv;
    bool started = false;
    bool stop = false;
    bool ended = false;
    bool wake = false;  // run a pass now rather than at the next tick
  };
  // Has the worker run a pass at once (a connection was just accepted: its
  // first pull need not wait for the next tick).
  void WakeWorker();
  const std::shared_ptr<WorkerState> worker_ = std::make_shared<WorkerState>();
};

}  // namespace lmsdk
