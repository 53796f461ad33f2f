// LMIMClient: set-up, content-type registration, connection, device token and
// information, delegates, environment events, network changes and the
// application's background and foreground.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <utility>

#include "imlib/LMReachability.h"
#include "imlib/LMUtilities.h"
#include "imlib/client/LMBridges.h"
#include "imlib/client/LMIMClient.h"
#include "imlib/model/LMBuiltInContentTypes.h"
#include "imlib/model/LMMessageMapper.h"
#include "platform/core/Bundle.h"
#include "platform/core/Clock.h"
#include "platform/core/Digest.h"
#include "platform/core/Random.h"
#include "platform/core/UserDefaults.h"
#include "platform/ui/Application.h"
#include "protocol-stack/lmsdk/entry/ClientEntry.h"
#include "protocol-stack/lmsdk/store/StorePaths.h"

namespace imlib {

namespace {

constexpr int kTokenRefused = -1000;
constexpr int kNoSavedToken = 2004;
// Pauses before automatic reconnections: the first, and the longest the
// doubling reaches.
constexpr platform::Clock::Duration kFirstReconnectPause = std::chrono::seconds(1);
constexpr platform::Clock::Duration kLongestReconnectPause = std::chrono::seconds(60);
// The reason a failed attempt's channel is let go with (no session to end).
constexpr int kDisconnectKeepingPush = 2;
constexpr auto kBackgroundTick = std::chrono::seconds(1);
constexpr auto kBackgroundLimit = std::chrono::seconds(120);

LMExceptionListener& ExceptionBridge() {
  static auto* bridge = new LMExceptionListener();  // lives until the process ends
  return *bridge;
}
LMReceiveMessageListener& ReceiveBridge() {
  static auto* bridge = new LMReceiveMessageListener();
  return *bridge;
}
LMEnvironmentChangeNotifyListener& EnvironmentBridge() {
  static auto* bridge = new LMEnvironmentChangeNotifyListener();
  return *bridge;
}
LMLateSendListener& LateSendBridge() {
  static auto* bridge = new LMLateSendListener();
  return *bridge;
}

bool TrimmedEqual(const std::string& token) {
  const char* blanks = " \t\n\r\v\f";
  const size_t first = token.find_first_not_of(blanks);
  const size_t last = token.find_last_not_of(blanks);
  return first == 0 && last == token.size() - 1;
}

bool Reachable(int status) { return status >= 1 && status <= 4; }

void Ignore(int, const std::optional<std::string>&) {}

// A device token of this install's own, for an install the push service
// never gave one: the CONNECT's client id is the device the service tells
// apart (a login from another device puts this one off), so two installs
// must not share one, and the same install keeps it as a phone keeps its
// identity. Saved where a given token is, in the data directory's defaults;
// a token given later replaces it.
std::string MadeDeviceToken() {
  constexpr size_t kTokenBytes = 32;  // the length of a push service's token
  std::vector<uint8_t> bytes;
  while (bytes.size() < kTokenBytes) {
    const uint32_t r = platform::random32();
    for (int shift = 0; shift < 32; shift += 8) bytes.push_back(static_cast<uint8_t>(r >> shift));
  }
  std::string text = platform::hexLower(bytes);
  platform::UserDefaults::standard()->setString(kDeviceTokenKey, text);
  return text;
}

}  // namespace

LMIMClient& LMIMClient::sharedLMIMClient() {
  static LMIMClient* client = new LMIMClient();  // lives until the process ends
  return *client;
}

LMIMClient::LMIMClient() : reconnectPause_(kFirstReconnectPause) {
  reachability_ = LMReachability::reachabilityForInternetConnection();
  if (reachability_) {
    reachability_->startNotifier();
    lastNetworkStatus_ = reachability_->currentReachabilityStatus();
  }
  reachabilityObserver_ = platform::NotificationCenter::defaultCenter().addObserver(
      kNetworkReachabilityChangedNotification,
      [this](const platform::Notification&) { reachabilityChanged(); });
}

void LMIMClient::init(const std::string& appKey,
                      const std::optional<std::vector<uint8_t>>& deviceToken) {
  if (appKey.empty()) return;
  auto& client = sharedLMIMClient();
  std::string tokenText;
  if (deviceToken) {
    std::lock_guard lock(client.mutex_);
    client.deviceToken_ = deviceToken;
    tokenText = platform::hexLower(*deviceToken);
  } else {
    tokenText = platform::UserDefaults::standard()->string(kDeviceTokenKey).value_or("");
    if (tokenText.empty()) tokenText = MadeDeviceToken();
  }
  {
    std::lock_guard lock(client.mutex_);
    client.appKey_ = appKey;
  }
  const std::string documents = LMUtilities::applicationDocumentsDirectory();
  lmsdk::InitClient(appKey.c_str(), platform::Bundle::main().bundleIdentifier.c_str(),
                    tokenText.c_str(), documents.c_str(), documents.c_str());
  for (const LMContentType* type : builtInContentTypes()) registerMessageType(*type);
  lmsdk::SetLateSendListener(&LateSendBridge());

  if (!client.backgroundObserver_.active()) {
    auto& center = platform::NotificationCenter::defaultCenter();
    client.backgroundObserver_ = center.addObserver(
        platform::kApplicationDidEnterBackgroundNotification,
        [](const platform::Notification&) { sharedLMIMClient().handleAppSuspend(); });
    client.foregroundObserver_ = center.addObserver(
        platform::kApplicationWillEnterForegroundNotification,
        [](const platform::Notification&) { sharedLMIMClient().handleAppResume(); });
    client.terminateObserver_ = center.addObserver(
        platform::kApplicationWillTerminateNotification,
        [](const platform::Notification&) { sharedLMIMClient().handleAppTerminate(); });
  }
}

void LMIMClient::registerMessageType(const LMContentType& type) {
  LMMessageMapper::sharedMapper().registerMessageType(type, type.objectName);
  // A type without an object name cannot be told apart on the wire.
  if (type.objectName && !type.objectName->empty()) {
    lmsdk::RegisterMessageType(type.objectName->c_str(), type.persistentFlag);
  }
}

void LMIMClient::connect(const std::optional<std::string>& token,
                         std::shared_ptr<LMConnectDelegate> delegate) {
  if (!token || token->empty() || !TrimmedEqual(*token)) {
    if (delegate) delegate->responseConnectError(kTokenRefused);
    return;
  }
  auto& client = sharedLMIMClient();
  client.setDeviceInfo();
  {
    std::lock_guard lock(client.mutex_);
    client.savedToken_ = token;
  }
  // This connect's channel is not to be replaced; when it fails, the
  // automatic attempts take over (a refusal stops them).
  const uint64_t attempt = client.stopReconnecting(true);
  auto* bridge =
      LMBridgeKeeper::keep<LMConnectAckListener>(std::move(delegate), [attempt](int code) {
        platform::runOnMain(
            [attempt, code] { sharedLMIMClient().connectAttemptEnded(attempt, code, false); });
      });
  lmsdk::connectTo(token->c_str(), bridge);
}

bool LMIMClient::openStoreBeforeConnecting(const std::string& userId) {
  return !userId.empty() && lmsdk::OpenStoreBeforeConnecting(userId.c_str());
}

void LMIMClient::reconnect(std::shared_ptr<LMConnectDelegate> delegate) {
  auto& client = sharedLMIMClient();
  std::optional<std::string> token;
  {
    std::lock_guard lock(client.mutex_);
    token = client.savedToken_;
  }
  if (token) connect(token, std::move(delegate));
}

void LMIMClient::reconnect(std::function<void(int)> callback) {
  std::optional<std::string> token;
  {
    std::lock_guard lock(mutex_);
    token = savedToken_;
  }
  if (!token) {
    if (callback) callback(kNoSavedToken);
    return;
  }
  auto* bridge = LMBridgeKeeper::keep<LMConnectAckListener>(nullptr, std::move(callback));
  // Not the user's act: it resumes the connection his last connect made.
  lmsdk::reconnectTo(token->c_str(), bridge);
}

void LMIMClient::disconnect(bool receivePush) {
  stopReconnecting(false);
  lmsdk::disconnect(receivePush ? 2 : 4);
  connected_ = false;
}

void LMIMClient::logout() {
  stopReconnecting(false);
  {
    std::lock_guard lock(mutex_);
    savedToken_.reset();
    currentUser_ = LMUserInfo("", "", "");  // as before the first connect
  }
  forgetUsersAnswered();
  lmsdk::Logout();
  connected_ = false;
}

void LMIMClient::setDeviceToken(const std::vector<uint8_t>& token) {
  {
    std::lock_guard lock(mutex_);
    deviceToken_ = token;
  }
  const std::string text = platform::hexLower(token);
  platform::UserDefaults::standard()->setString(kDeviceTokenKey, text);
  lmsdk::SetDeviceToken(text.c_str());
}

std::optional<std::vector<uint8_t>> LMIMClient::getDeviceToken() const {
  std::lock_guard lock(mutex_);
  return deviceToken_;
}

void LMIMClient::setConnectionStatusDelegate(std::shared_ptr<LMConnectionStatusDelegate> delegate) {
  ExceptionBridge().setDelegate(delegate);
  {
    std::lock_guard lock(mutex_);
    statusDelegate_ = std::move(delegate);
  }
  lmsdk::SetExceptionListener(&ExceptionBridge());
}

void LMIMClient::setReconnectionStatusDelegate(std::weak_ptr<LMReconnectStatusDelegate> delegate) {
  std::lock_guard lock(mutex_);
  reconnectDelegate_ = std::move(delegate);
}

void LMIMClient::setEnviromentChangedListener(int code, const std::optional<std::string>& attachment,
                                              LMEnvironmentCallback completion) {
  EnvironmentBridge().setCompletion(std::move(completion));
  lmsdk::EnvironmentChangeNotify(code, attachment ? attachment->c_str() : nullptr,
                                 attachment ? static_cast<int32_t>(attachment->size()) : 0,
                                 &EnvironmentBridge());
}

void LMIMClient::setReceiveMessageDelegate(std::weak_ptr<LMReceiveMessageDelegate> delegate,
                                           std::weak_ptr<void> object) {
  ReceiveBridge().setDelegate(std::move(delegate), std::move(object));
  lmsdk::SetMessageListener(&ReceiveBridge());
}

void LMIMClient::setLateSendDelegate(std::weak_ptr<LMLateSendDelegate> delegate) {
  LateSendBridge().setDelegate(std::move(delegate));
  lmsdk::SetLateSendListener(&LateSendBridge());
}

void LMIMClient::setDeviceInfo() {
  const std::string model = LMUtilities::currentDeviceModel();
  const std::string system = LMUtilities::currentSystemVersion();
  const std::string network = LMUtilities::currentNetWork().value_or("");
  const std::string carrier = LMUtilities::currentCarrier();
  lmsdk::SetDeviceInfo("Apple", model.c_str(), system.c_str(), network.c_str(), carrier.c_str());
}

LMUserInfo LMIMClient::getCurrentUserInfo() const {
  std::lock_guard lock(mutex_);
  return currentUser_;
}

int LMIMClient::getCurrentConnectionstatus() const {
  return lastConnectionStatus_.load() == 0 ? 0 : 9;
}

bool LMIMClient::adoptConnectedUser(const std::string& userId) {
  bool otherUser = false;
  {
    std::lock_guard lock(mutex_);
    otherUser = !currentUser_.userId().empty() && currentUser_.userId() != userId;
    currentUser_.setUserId(userId);
  }
  if (otherUser) forgetUsersAnswered();  // his store is another
  const auto dir = imageCacheDirectory();
  if (!dir) return false;
  std::error_code ec;
  std::filesystem::create_directories(*dir, ec);  // a failure shows later, when a picture is written
  LMUtilities::excludeBackupKeyForURL(*dir);
  return true;
}

void LMIMClient::setCurrentUserProfile(const std::optional<std::string>& name,
                                       const std::optional<std::string>& portraitUri) {
  std::lock_guard lock(mutex_);
  // Rebuilt so that a part not given is unset, not the previous user's.
  LMUserInfo user;
  user.setUserId(currentUser_.userId());
  if (name) user.setName(*name);
  if (portraitUri) user.setPortraitUri(*portraitUri);
  currentUser_ = std::move(user);
}

std::optional<std::string> LMIMClient::imageCacheDirectory() const {
  const std::string id = getCurrentUserInfo().userId();
  // The id comes from the server: it must name one plain directory inside the
  // documents directory, as the store requires of its own directories.
  if (!lmsdk::IsValidUserDirectoryName(id)) return std::nullopt;
  return LMUtilities::applicationDocumentsDirectory() + "/" + id + "/LMImageCache";
}

// ---- Network changes ----

void LMIMClient::reachabilityChanged() {
  if (!reachability_) return;
  const int status = reachability_->currentReachabilityStatus();
  if (status == lastNetworkStatus_.load()) return;
  const bool reachable = Reachable(status);
  setEnviromentChangedListener(kEnvironmentNetworkChanged, reachable ? "1" : "0", Ignore);
  if (connected_.load())
    reportConnectionStatus(!reachable    ? ConnectionStatus_NETWORK_UNAVAILABLE
                           : status == 1 ? ConnectionStatus_WIFI
                           : status == 3 ? ConnectionStatus_Cellular_2G
                                         : ConnectionStatus_Cellular_3G_4G);
  if (reachable) {
    // Another network may be let in where the last one was refused. The
    // mark outlives a spell without any network: a refused first connect
    // (never connected) is asked again only here.
    const bool wasRefused = reconnectRefused_;
    reconnectRefused_ = false;
    // A network that comes back is worth trying at once: the pauses start
    // again, and a pending attempt comes 1 s from now.
    reconnectPause_ = kFirstReconnectPause;
    broughtForwardDue_.reset();
    const bool wanted = (connected_.load() || wasRefused) && lastConnectionStatus_.load() != 1001;
    if (wanted || reconnectPending_) {
      reconnectPending_ = false;
      armReconnect();
    }
  }
  lastNetworkStatus_ = status;
}

// ---- Automatic reconnection (main loop) ----

void LMIMClient::performDelayReconnect() {
  const uint64_t attempt = ++connects_;
  reconnectRunning_ = attempt;
  reconnect([attempt](int code) {
    auto& client = sharedLMIMClient();
    client.setLastConnectionStatus(code == 0 ? 0 : 101);
    // Queued before the delegate hears: what it does next finds the next
    // attempt armed.
    platform::runOnMain(
        [attempt, code] { sharedLMIMClient().connectAttemptEnded(attempt, code, true); });
    std::shared_ptr<LMReconnectStatusDelegate> delegate;
    {
      std::lock_guard lock(client.mutex_);
      delegate = client.reconnectDelegate_.lock();
    }
    if (delegate) delegate->reconnectStatus(code);
  });
}

void LMIMClient::connectAttemptEnded(uint64_t attempt, int code, bool automatic) {
  if (reconnectRunning_ != attempt) return;  // a connect, disconnect or logout came since
  reconnectRunning_ = 0;
  // Accepted (10001: without the user's store): the connection stays.
  if (code == 0 || code == lmsdk::kStatusStoreNotOpened) {
    reconnectPause_ = kFirstReconnectPause;
    broughtForwardDue_.reset();
    return;
  }
  // Let go by a disconnect or another connect: theirs to go on.
  if (code == lmsdk::kStatusChannelFreed) return;
  const bool current = connects_.load() == attempt;
  if (refusedByService(code)) {
    // Asked again, the service would refuse again: the attempts stop until
    // the user connects or the network changes. The user's own refused
    // connection is left as it is; an automatic one goes.
    reconnectRefused_ = true;
    broughtForwardDue_.reset();
    if (automatic && current) lmsdk::disconnect(kDisconnectKeepingPush);
    return;
  }
  // The failed attempt's channel would try again a second later by itself:
  // it goes, and the next attempt waits its pause.
  if (current) lmsdk::disconnect(kDisconnectKeepingPush);
  armReconnect();
}

void LMIMClient::armReconnect() {
  if (reconnectPending_ || reconnectRunning_ != 0 || reconnectRefused_ || putOff_) return;
  {
    std::lock_guard lock(mutex_);
    if (!savedToken_) return;
  }
  // A send brought the scheduled attempt forward: that attempt was an extra
  // one, and the scheduled one still comes at its time, its pause not spent.
  if (const auto due = std::exchange(broughtForwardDue_, std::nullopt)) {
    const auto now = platform::MainLoop::shared()->clock()->now();
    if (*due > now) {
      startReconnectTimer(*due - now);
      return;
    }
  }
  startReconnectTimer(reconnectPause_);
  reconnectPause_ = std::min(reconnectPause_ * 2, kLongestReconnectPause);
}

void LMIMClient::startReconnectTimer(platform::Clock::Duration pause) {
  auto loop = platform::MainLoop::shared();
  reconnectPending_ = true;
  reconnectDue_ = loop->clock()->now() + pause;
  reconnectTimer_ = platform::ScopedTimer(loop, loop->schedule(pause, [] {
                                            auto& client = sharedLMIMClient();
                                            client.reconnectPending_ = false;
                                            client.performDelayReconnect();
                                          }));
}

uint64_t LMIMClient::stopReconnecting(bool connecting) {
  const uint64_t attempt = ++connects_;
  platform::runOnMainNow([attempt, connecting] {
    auto& client = sharedLMIMClient();
    client.reconnectTimer_.cancel();
    client.reconnectPending_ = false;
    client.reconnectRunning_ = connecting ? attempt : 0;
    client.reconnectPause_ = kFirstReconnectPause;
    client.broughtForwardDue_.reset();
    client.reconnectRefused_ = false;
    client.putOff_ = false;
  });
  return attempt;
}

void LMIMClient::scheduleReconnect() {
  platform::runOnMain([] { sharedLMIMClient().armReconnect(); });
}

void LMIMClient::reconnectSoon() {
  platform::runOnMain([] {
    auto& client = sharedLMIMClient();
    if (!client.reconnectPending_) {
      client.armReconnect();
      return;
    }
    // Never later than it was due: a send must not push the attempt out.
    const auto soon = platform::MainLoop::shared()->clock()->now() + kFirstReconnectPause;
    if (client.reconnectDue_ <= soon) return;
    // The first send keeps the scheduled time; a later one finds it kept.
    if (!client.broughtForwardDue_) client.broughtForwardDue_ = client.reconnectDue_;
    client.startReconnectTimer(kFirstReconnectPause);
  });
}

void LMIMClient::noteConnectionAccepted() {
  platform::runOnMainNow([] {
    auto& client = sharedLMIMClient();
    client.reconnectPause_ = kFirstReconnectPause;
    client.reconnectTimer_.cancel();
    client.reconnectPending_ = false;
    client.broughtForwardDue_.reset();
    // A refusal before this acceptance no longer holds: a later loss is
    // tried again.
    client.reconnectRefused_ = false;
    client.putOff_ = false;
  });
}

void LMIMClient::noteConnectionPutOff() {
  platform::runOnMain([] {
    auto& client = sharedLMIMClient();
    client.putOff_ = true;
    client.reconnectTimer_.cancel();
    client.reconnectPending_ = false;
    client.broughtForwardDue_.reset();
  });
}

void LMIMClient::noteConnectionRefused() {
  platform::runOnMain([] {
    auto& client = sharedLMIMClient();
    client.reconnectRefused_ = true;
    client.reconnectTimer_.cancel();
    client.reconnectPending_ = false;
    client.broughtForwardDue_.reset();
  });
}

void LMIMClient::reportConnectionStatus(int64_t status) {
  std::shared_ptr<LMConnectionStatusDelegate> delegate;
  {
    std::lock_guard lock(mutex_);
    delegate = statusDelegate_;
  }
  if (delegate) delegate->responseConnectionStatus(status);
}

// ---- Background and foreground (main thread) ----

void LMIMClient::handleAppTerminate() {
  // As long as a request may wait for its answer before it counts as lost.
  constexpr int32_t kFinishLimitMs = 11000;
  (void)lmsdk::FinishRequests(kFinishLimitMs);
}

void LMIMClient::handleAppSuspend() {
  setEnviromentChangedListener(kEnvironmentBackground, std::nullopt, Ignore);
  appState_ = kEnvironmentBackground;
  platform::UserDefaults::standard()->setDate(kSuspendDelayDateKey,
                                              platform::Clock::shared()->wallNow());
  auto& app = platform::Application::shared();
  if (backgroundTaskValid_) app.endBackgroundTask(backgroundTask_);
  backgroundTask_ = app.beginBackgroundTask([] {
    auto& client = sharedLMIMClient();
    if (!client.backgroundTaskValid_) return;
    platform::Application::shared().endBackgroundTask(client.backgroundTask_);
    client.backgroundTaskValid_ = false;
  });
  backgroundTaskValid_ = true;
  startBackgroundWait();
}

// Every second, until 120 s have passed since the latest suspend; then, still in
// the background, event 107 (the connection then closes keeping push delivery)
// and a second later the background task ends.
void LMIMClient::startBackgroundWait() {
  auto loop = platform::MainLoop::shared();
  backgroundTimer_ = platform::ScopedTimer(
      loop, loop->schedule(
                kBackgroundTick,
                [] {
                  auto& client = sharedLMIMClient();
                  const auto since = platform::UserDefaults::standard()->date(kSuspendDelayDateKey);
                  const auto now = platform::Clock::shared()->wallNow();
                  if (since && now - *since < kBackgroundLimit) return;
                  if (client.appState_.load() != kEnvironmentForeground) {
                    client.setEnviromentChangedListener(kEnvironmentLongBackground, std::nullopt,
                                                        Ignore);
                  }
                  auto l = platform::MainLoop::shared();
                  client.backgroundTimer_ = platform::ScopedTimer(
                      l, l->schedule(kBackgroundTick, [] {
                        auto& c = sharedLMIMClient();
                        if (!c.backgroundTaskValid_) return;
                        platform::Application::shared().endBackgroundTask(c.backgroundTask_);
                        c.backgroundTaskValid_ = false;
                      }));
                },
                kBackgroundTick));
}

void LMIMClient::handleAppResume() {
  setEnviromentChangedListener(kEnvironmentForeground, std::nullopt, Ignore);
  appState_ = kEnvironmentForeground;
  if (backgroundTaskValid_) {
    platform::Application::shared().endBackgroundTask(backgroundTask_);
    backgroundTaskValid_ = false;
  }
}

}  // namespace imlib
