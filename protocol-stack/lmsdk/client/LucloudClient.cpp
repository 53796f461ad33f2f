// LucloudClient: set-up, connection, status codes and the worker thread.
// Receiving and sync: LucloudClientReceive.cpp; requests:
// LucloudClientRequests.cpp.
#include "protocol-stack/lmsdk/client/LucloudClient.h"

#include "protocol-stack/Sockets/TcpSocket.h"

#include <algorithm>
#include <chrono>
#include <optional>
#include <utility>

#include "platform/core/Clock.h"
#include "protocol-stack/Sockets/connection/CLmSocket.h"
#include "protocol-stack/Sockets/connection/Channel.h"
#include "protocol-stack/lmsdk/FileUtil.h"
#include "protocol-stack/lmsdk/Md5.h"
#include "protocol-stack/lmsdk/VerboseLog.h"
#include "protocol-stack/lmsdk/client/KmtpPort.h"
#include "protocol-stack/lmsdk/client/MessageCommands.h"
#include "protocol-stack/lmsdk/store/CDatabase.h"

namespace lmsdk {

namespace {

constexpr char kStoreVersion[] = "1.1000";
// The reason of a disconnect after which the server sends no pushes (the
// facade's disconnect without push delivery).
constexpr int kDisconnectWithoutPush = 4;

std::string WithSlash(const std::string& path) {
  return !path.empty() && path.back() == '/' ? path : path + "/";
}

}  // namespace

// The answer path of one Connect: the session's CONNACK user id (Callme) and
// result (Error). Events of an attempt that is no longer the client's current
// one (a replaced channel being torn down) are ignored.
class ConnectAttempt final : public ICallback {
 public:
  explicit ConnectAttempt(std::weak_ptr<LucloudClient> client) : client_(std::move(client)) {}
  int Callme(const char* data, int length) override {
    if (data == nullptr || length <= 0 || data[0] == '\0') return 1;
    if (auto client = client_.lock())
      client->OnConnectUserId(*this, std::string(data, static_cast<size_t>(length)));
    return 1;
  }
  void Error(int status, const char* text) override {
    if (auto client = client_.lock()) client->OnConnectResult(*this, status, text ? text : "");
  }
  // A disconnect (a logout) or a connect on a new channel let this attempt
  // go: its answer opens no store. Never undone.
  void LetGo() { letGo_ = true; }
  bool LetGone() const { return letGo_; }

 private:
  std::weak_ptr<LucloudClient> client_;
  std::atomic<bool> letGo_{false};
};

// The answer path of environment events: every answer is a plain 0.
class EnvironmentCallback final : public ICallback {
 public:
  explicit EnvironmentCallback(EnvironmentChangeNotifyListener* listener) : listener_(listener) {}
  int Callme(const char*, int) override {
    if (listener_ != nullptr) listener_->OnResponse(0, nullptr);
    return 1;
  }
  void Error(int, const char*) override {
    if (listener_ != nullptr) listener_->OnResponse(0, nullptr);
  }

 private:
  EnvironmentChangeNotifyListener* listener_;
};

std::shared_ptr<LucloudClient> LucloudClient::Make(std::shared_ptr<CMessageStore> store,
                                                   bool startWorker) {
  if (!store) store = std::shared_ptr<CMessageStore>(&CMessageStore::Instance(), [](auto*) {});
  std::shared_ptr<LucloudClient> client(new LucloudClient(std::move(store), startWorker));
  std::weak_ptr<LucloudClient> weak = client;
  // What a run of the store's tasks publishes (the messages of one commit)
  // leaves in a few writes of the network thread, not a write each.
  client->store_->SetTellAround([](size_t count, const std::function<void()>& tasks) {
    if (count < 2) {
      tasks();
      return;
    }
    lmnet::TcpSocket::QueueWritesOnThisThread queued;
    tasks();
  });
  client->channels_ = lmnet::ChannelSet::Make(
      [weak](const std::shared_ptr<lmnet::KmtpWork>& channel, const char* topic, const char*,
             int, bool, const char* body, int length, int) {
        auto self = weak.lock();
        // Publishes of a channel the client let go are not its business.
        if (!self || self->Channel() != channel) return;
        self->OnPublishArrived(topic ? topic : "", body, length);
      },
      [weak](int code, const char* text) {
        if (auto self = weak.lock()) self->OnStatus(code, text);
      });
  return client;
}

LucloudClient::LucloudClient(std::shared_ptr<CMessageStore> store, bool startWorker)
    : store_(std::move(store)), ownWorker_(startWorker) {}

LucloudClient::~LucloudClient() {
  StopWorker();
  if (channels_) channels_->Destroy(4);
}

int64_t LucloudClient::SteadyNanoseconds() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(
             platform::Clock::shared()->now().time_since_epoch())
      .count();
}

int64_t LucloudClient::NowSeconds() const {
  return std::chrono::duration_cast<std::chrono::seconds>(
             platform::Clock::shared()->wallNow().time_since_epoch())
      .count();
}

bool LucloudClient::Init(const std::string& appId, const std::string& appName,
                         const std::string& deviceId, const std::string& localPath,
                         const std::string& storeRoot) {
  if (appId.size() > kMaxNameLength || appName.size() > kMaxNameLength ||
      deviceId.size() > kMaxNameLength || localPath.size() > kMaxNameLength ||
      storeRoot.size() > kMaxStoreRootLength)
    return false;
  CDatabase::UpgradeAll(WithSlash(storeRoot) + appId, kStoreVersion);
  appId_ = appId;
  appName_ = appName;
  localPath_ = localPath;
  storeRoot_ = storeRoot;
  {
    std::lock_guard lock(textMutex_);
    deviceId_ = deviceId;
  }
  if (ownWorker_) StartWorker();
  if (PathExists(localPath + "/ovlin")) SetVerboseLogging(true);
  return true;
}

// ---- connection ------------------------------------------------------------

void LucloudClient::Connect(const std::string& token, ConnectAckListener* listener,
                            bool automatic) {
  if (token.size() > kMaxTokenLength) {
    if (listener != nullptr) listener->OnResponse(kStatusParameterError, kParameterErrorText);
    return;
  }
  if (!automatic) acceptedSinceUserConnect_ = false;
  const bool resumes = automatic && acceptedSinceUserConnect_;
  // Begun before the channel exists: its answer may come at once.
  bool wasAccepted = false;
  const bool began = BeginCatchUp(wasAccepted);
  std::vector<ConnectAckListener*> refused;
  std::shared_ptr<ConnectAttempt> previous;
  auto attempt = std::make_shared<ConnectAttempt>(weak_from_this());
  {
    std::lock_guard lock(connectMutex_);
    for (auto it = waitingListeners_.begin(); it != waitingListeners_.end();) {
      if (it->token != token) {
        refused.push_back(it->listener);
        it = waitingListeners_.erase(it);
      } else {
        ++it;
      }
    }
    if (listener != nullptr) waitingListeners_.push_back({listener, token});
    previous = attempt_;
    attempt_ = attempt;
  }
  // Another user's attempt will never answer them.
  for (auto* l : refused) l->OnResponse(lmnet::kStatusChannelFreed, "channel was freed!");
  std::shared_ptr<lmnet::KmtpWork> channel;
  bool reused = false;
  {
    // The channel, its port and the epoch change together, and before the
    // new channel's answer can reach SetUserId (which takes this lock): a
    // command sent meanwhile goes out on the channel of the epoch it has.
    std::lock_guard lock(textMutex_);
    token_ = token;
    channel = channels_->Create(appName_, localPath_, deviceId_, appId_, token, attempt, resumes);
    reused = channel == channel_ && channel;
    if (!reused) ++epoch_;
    channel_ = channel;
    port_ = std::make_shared<ChannelPort>(channel);
  }
  std::optional<std::pair<int, std::string>> answerNow;
  if (reused) {
    // The channel made moments ago with this token goes on; its attempt
    // answers, or has answered already.
    std::lock_guard lock(connectMutex_);
    if (attempt_ == attempt) attempt_ = previous;
    auto it = std::find_if(waitingListeners_.begin(), waitingListeners_.end(),
                           [&](const Waiting& w) { return w.listener == listener; });
    if (answer_ && it != waitingListeners_.end()) {
      waitingListeners_.erase(it);
      answerNow = answer_;
    }
  } else {
    std::lock_guard lock(connectMutex_);
    answer_.reset();
    if (previous) previous->LetGo();
  }
  // A joined attempt carries its own catch-up (or is past it).
  if (reused && began) EndCatchUp();
  if (reused && wasAccepted) ResumeCatchUp();
  if (answerNow && listener != nullptr) listener->OnResponse(answerNow->first, answerNow->second.c_str());
}

void LucloudClient::Disconnect(int reason) {
  {
    std::lock_guard lock(textMutex_);
    channel_.reset();
    port_.reset();
    ++epoch_;
  }
  std::vector<Waiting> waiting;
  {
    std::lock_guard lock(connectMutex_);
    if (attempt_) attempt_->LetGo();
    attempt_.reset();
    answer_.reset();
    // The attempt they wait for is gone: no answer of its can reach them now.
    waiting.swap(waitingListeners_);
  }
  channels_->Destroy(static_cast<uint16_t>(reason));
  connected_ = false;
  lastPullTime_ = 0;
  store_->ResetSendingMessages();
  {
    std::lock_guard lock(notifyMutex_);
    queuedNotifyTime_ = 0;
  }
  EndCatchUp();
  // Answered, never dropped: a listener may hold its caller's state until its
  // answer comes.
  for (auto& w : waiting) w.listener->OnResponse(lmnet::kStatusChannelFreed, "channel was freed!");
}

void LucloudClient::Logout() {
  Disconnect(kDisconnectWithoutPush);
  // Under the lock an answered connect opens its store in: an answer that
  // comes after the Disconnect above finds its attempt let go and opens
  // nothing, and one opening now is closed behind it, so the account's
  // store never stays open and the next user's texts never land in it.
  std::lock_guard current(epochMutex_);
  {
    std::lock_guard lock(textMutex_);
    token_.clear();
    userId_.clear();
  }
  (void)store_->Close();
}

bool LucloudClient::FinishRequests(std::chrono::milliseconds limit) {
  auto channel = Channel();
  auto socket = channel ? channel->Socket() : nullptr;
  if (!socket) return true;
  return socket->AwaitWaiting([](const auto& waiting) { return waiting.empty(); }, limit);
}

void LucloudClient::SetConnected(bool connected) {
  connected_ = connected;
  lastPullTime_ = 0;
  if (!connected) store_->ResetSendingMessages();
}

void LucloudClient::MarkLost() {
  connected_ = false;
  lastPullTime_ = 0;
  store_->ResetSendingMessages();
  EndCatchUp();
}

bool LucloudClient::BeginCatchUp(bool& wasAccepted) {
  std::lock_guard lock(catchUpMutex_);
  wasAccepted = catchUpAccepted_;
  catchUpAccepted_ = false;
  if (catchUp_.held()) return false;
  catchUp_ = platform::PendingWork::begin();
  return true;
}

void LucloudClient::ResumeCatchUp() {
  // EndSync clears the in-flight mark before it takes this lock: a pull
  // that started after the acceptance and is no longer in flight has ended.
  std::lock_guard lock(catchUpMutex_);
  if (!catchUp_.held()) return;
  if (lastPullTime_ != 0 && !pullInFlight_) {
    catchUp_.reset();
    return;
  }
  catchUpAccepted_ = true;
}

void LucloudClient::AcceptCatchUp() {
  std::lock_guard lock(catchUpMutex_);
  if (catchUp_.held()) catchUpAccepted_ = true;
}

void LucloudClient::EndCatchUp() {
  std::lock_guard lock(catchUpMutex_);
  catchUpAccepted_ = false;
  catchUp_.reset();
}

bool LucloudClient::SetUserId(const std::string& userId) {
  std::string token;
  {
    std::lock_guard lock(textMutex_);
    userId_ = userId;
    token = token_;
  }
  LogLine(__LINE__, "*** SetUserId:[%s]\n", userId.c_str());
  if (!OpenUserStore(userId)) return false;
  store_->SaveSession(MD5Hex(token).c_str());
  return true;
}

bool LucloudClient::OpenStoreBeforeConnecting(const std::string& userId) {
  // The same lock as an answered connect around its open: whichever comes
  // second finds the other's store open.
  std::lock_guard current(epochMutex_);
  if (store_->IsOpen()) return false;
  return OpenUserStore(userId);
}

bool LucloudClient::OpenUserStore(const std::string& userId) {
  std::string cache = localPath_ + "/" + userId + "/Cache/";
  std::string base = storeRoot_ + "/" + appId_;
  std::string dir = base + "/" + userId + "/";
  // The id (the server's, or the caller's before a connection) names
  // directories: one the store would refuse ("..", "a/b", too long) must not
  // make any, not even the cache. The store's own refusal lets go of the
  // previous user's file, so nothing is written there for the new id.
  if (!IsValidUserDirectoryName(userId)) {
    LogLine(__LINE__, "user id refused as a directory name, nothing opened\n");
    (void)store_->Open(base.c_str(), userId.c_str());
    return false;
  }
  if (cache.size() > kMaxPathLength || dir.size() > kMaxPathLength) return false;
  if (!PathExists(cache)) MakeDirectories(cache, 0777);
  LogLine(__LINE__, "Database Dir %s\n", dir.c_str());
  if (!PathExists(dir)) MakeDirectories(dir, 0777);
  if (!store_->Open(base.c_str(), userId.c_str())) {
    // A file that is not a readable store was kept aside as it was: the
    // user starts with a new store and is told (TakeKeptDamagedStore).
    std::string kept = store_->TakeKeptDamagedFile();
    if (kept.empty() || !store_->Open(base.c_str(), userId.c_str())) return false;
    LogLine(__LINE__, "damaged store kept aside, a new one opened\n");
    std::lock_guard lock(textMutex_);
    keptDamagedStore_ = kept;
  }
  return true;
}

std::string LucloudClient::TakeKeptDamagedStore() {
  std::lock_guard lock(textMutex_);
  return std::exchange(keptDamagedStore_, std::string());
}

void LucloudClient::RestoreSessionUser() {
  std::string base = WithSlash(storeRoot_) + appId_;
  std::string name = CDatabase::FindSessionDirectory(base, MD5Hex(Token()));
  if (!name.empty()) SetUserId(name);
}

void LucloudClient::OnConnectUserId(const ConnectAttempt& attempt, const std::string& userId) {
  std::lock_guard lock(connectMutex_);
  if (attempt_.get() != &attempt) return;
  connackUserId_ = userId;
}

void LucloudClient::OnConnectResult(const ConnectAttempt& attempt, int code, const char* text) {
  std::string userId;
  {
    std::lock_guard lock(connectMutex_);
    if (attempt_.get() != &attempt) return;
    userId = connackUserId_;
  }
  if (beforeStoreOpensForTest_) beforeStoreOpensForTest_();
  bool opened = false;
  {
    // Between two steps of a pull of the epoch before, never during one: a
    // step that found its epoch current ends in the store it began in.
    std::lock_guard current(epochMutex_);
    // Looked at again under the lock: a disconnect or logout since the look
    // above let this attempt go, and its user's store must not open again.
    // (A connect that joins this attempt's channel does not let it go.)
    if (attempt.LetGone()) return;
    if (code != 0) {
      RestoreSessionUser();
    } else {
      opened = SetUserId(userId);
    }
  }
  bool first = code != 0 || std::string(text) == "0";
  std::pair<int, std::string> answer =
      code != 0 ? std::pair<int, std::string>{code, text}
                : std::pair<int, std::string>{opened ? 0 : kStatusStoreNotOpened, userId};
  std::vector<Waiting> waiting;
  {
    // Listeners that join this attempt later hear the same answer at once.
    std::lock_guard lock(connectMutex_);
    if (attempt_.get() != &attempt) return;
    waiting.swap(waitingListeners_);
    if (code == 0) answer_ = answer;
  }
  // Marked before anyone hears: a listener that sends at once must find the
  // client connected (and a refused one not).
  if (code == 0) acceptedSinceUserConnect_ = true;
  SetConnected(code == 0);
  // Accepted: the catch-up goes on until the first pull ends, which the
  // worker starts now rather than at its next tick.
  if (code == 0) {
    // Until a pull has caught up, pushes of messages newer than what waits
    // for it wait too.
    pushesWait_ = true;
    AcceptCatchUp();
    WakeWorker();
  }
  if (!waiting.empty() && first) {
    for (auto& w : waiting) w.listener->OnResponse(answer.first, answer.second.c_str());
  } else if (code != 0) {
    ReportStatus(code);
  } else {
    ReportStatus(opened ? kStatusReconnected : kStatusStoreNotOpened);
  }
  if (code != 0) EndCatchUp();
}

void LucloudClient::OnStatus(int code, const char* text) {
  if (code == 0) return;
  // Kicked, no network, or a peer that broke the protocol: the connection is
  // gone whatever the network thread does next. Marked before the listener
  // hears: it must find the client not connected and the sending messages
  // failed.
  if (code == lmnet::kStatusKick || code == lmnet::kStatusNetUnavailable ||
      code == lmnet::kStatusProtocolError)
    MarkLost();
  if (auto* listener = exceptionListener_.load()) listener->OnException(code, text ? text : "");
}

bool LucloudClient::SetDeviceToken(const std::string& text) {
  if (text.size() > kMaxNameLength) return false;
  std::lock_guard lock(textMutex_);
  deviceId_ = text;
  return true;
}

void LucloudClient::SetDeviceInfo(const std::string& maker, const std::string& model,
                                  const std::string& systemVersion, const std::string& network,
                                  const std::string& carrier) {
  lmnet::SetDevInfo(maker, model, systemVersion, network, carrier);
}

void LucloudClient::TellLateSend(int64_t messageId, int32_t status, int32_t conversationType,
                                 const std::string& targetId, uint64_t file) {
  if (LateSendListener* listener = lateSendListener_)
    listener->OnLateResponse(messageId, status, conversationType, targetId.c_str(), file);
}

bool LucloudClient::RegisterMessageType(const std::string& objectName, uint32_t flags) {
  std::lock_guard lock(typesMutex_);
  registeredTypes_[objectName] = flags;
  return true;
}

uint32_t LucloudClient::RegisteredFlags(const std::string& objectName) const {
  std::lock_guard lock(typesMutex_);
  auto it = registeredTypes_.find(objectName);
  return it == registeredTypes_.end() ? 0 : it->second;
}

bool LucloudClient::IsRegistered(const std::string& objectName) const {
  std::lock_guard lock(typesMutex_);
  return registeredTypes_.count(objectName) != 0;
}

void LucloudClient::EnvironmentChangeNotify(int code, const char* attachment, int length,
                                            EnvironmentChangeNotifyListener* listener) {
  std::shared_ptr<EnvironmentCallback> callback;
  {
    std::lock_guard lock(envMutex_);
    if (!environmentCallback_) environmentCallback_ = std::make_shared<EnvironmentCallback>(listener);
    callback = environmentCallback_;
  }
  lmnet::NotifyEnvironmentChange(Channel(), code, attachment, length, callback);
}

// ---- what commands use -----------------------------------------------------

LucloudClient::EpochPort LucloudClient::PortInEpoch() const {
  std::lock_guard lock(textMutex_);
  return {testPort_ ? testPort_ : port_, epoch_};
}

std::unique_lock<std::mutex> LucloudClient::LockEpoch(uint64_t epoch) {
  // Looked at before the lock too: a pull of an ended epoch never waits for
  // the next connect to open its user's store.
  if (epoch_ != epoch) return std::unique_lock<std::mutex>(epochMutex_, std::defer_lock);
  std::unique_lock lock(epochMutex_);
  if (epoch_ != epoch) lock.unlock();
  return lock;
}

std::shared_ptr<lmnet::KmtpWork> LucloudClient::Channel() const {
  std::lock_guard lock(textMutex_);
  return channel_;
}

std::string LucloudClient::UserId() const {
  std::lock_guard lock(textMutex_);
  return userId_;
}

std::string LucloudClient::Token() const {
  std::lock_guard lock(textMutex_);
  return token_;
}

std::string LucloudClient::ChatRoomId() const {
  std::lock_guard lock(textMutex_);
  return chatRoomId_;
}

void LucloudClient::SetChatRoomId(const std::string& id) {
  std::lock_guard lock(textMutex_);
  chatRoomId_ = id;
}

void LucloudClient::SetPortForTest(std::shared_ptr<KmtpPort> port) {
  std::lock_guard lock(textMutex_);
  testPort_ = std::move(port);
}

// ---- the worker ------------------------------------------------------------

void LucloudClient::StartWorker() {
  std::lock_guard lock(worker_->mutex);
  if (worker_->started) return;
  worker_->started = true;
  // The thread shares only the worker's state; it holds the client just for
  // the length of a pass, so the client may end at any time.
  std::thread([state = worker_, weak = weak_from_this()] {
    auto clock = platform::Clock::shared();
    std::unique_lock lock(state->mutex);
    while (!state->stop) {
      lock.unlock();
      if (auto self = weak.lock()) self->WorkerPass();
      lock.lock();
      clock->waitFor(lock, state->cv, std::chrono::seconds(1),
                     [&] { return state->stop || state->wake; });
      state->wake = false;
    }
    lock.unlock();
    lmsdk::ReleaseThreadDigestState();
    lock.lock();
    state->ended = true;
    state->cv.notify_all();
  }).detach();
}

void LucloudClient::WakeWorker() {
  std::lock_guard lock(worker_->mutex);
  worker_->wake = true;
  worker_->cv.notify_all();
}

void LucloudClient::StopWorker() {
  std::unique_lock lock(worker_->mutex);
  worker_->stop = true;
  worker_->cv.notify_all();
}

void LucloudClient::WorkerPass() {
  if (!connected_) return;
  if (NowSeconds() - lastPullTime_ > kForcedPullSeconds) {
    StartSync(true);
    return;
  }
  int64_t due = pullRetryAt_;
  if (due == 0 || SteadyNanoseconds() < due || !pullRetryAt_.compare_exchange_strong(due, 0))
    return;
  // A pull in flight now ends on its own and asks for the next retry when
  // it must; a forced start here would replace it.
  if (pushesWait_ && !pullInFlight_) StartSync(false);
}

void LucloudClient::RetryPullLater() {
  pullRetryAt_ = SteadyNanoseconds() +
                 std::chrono::duration_cast<std::chrono::nanoseconds>(kPullRetryPause).count();
}

}  // namespace lmsdk
