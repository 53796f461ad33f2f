// Set-up, connection and connection status of the real kit.
#include "imkit/kit/LMIMKit.h"

#include "imkit/core/LMKitDataCenter.h"
#include "imkit/core/LMKitNotifications.h"
#include "imkit/core/LMKitUtility.h"
#include "imkit/core/LMMessageUtility.h"
#include "imkit/list/LMIncomingCall.h"
#include "imkit/voip/LMVoipManager.h"
#include "imkit/voip/LMVoipMessages.h"
#include "imkit/voip/LMVoipScreens.h"
#include "imkit/voip/VoipBaseViewController.h"
#include "imlib/client/LMIMClient.h"
#include "platform/core/MainLoop.h"
#include "platform/ui/Alerts.h"
#include "platform/ui/Application.h"
#include "protocol-stack/lmsdk/StatusCodes.h"

namespace imkit {

namespace {
// Told once when the messaging store could not be read (the console line
// names where the old file was kept).
constexpr char kStoreKeptAsideTitle[] = "聊天记录无法读取";
constexpr char kStoreKeptAsideText[] = "原记录文件已原样另存，聊天记录从现在重新开始。";
constexpr char kStoreKeptAsideButton[] = "知道了";

// Whether a failed connect reached the messaging service: it did when the
// service refused the user (a CONNACK refusal is 2000 + its code; 2003 is the
// service saying it is unavailable) or put them off, or when the failure was
// this side's own (10000 and above); every other failure (no navigation, no
// connection, no answer in time) did not.
bool connectReachedTheService(int64_t code) {
  if (code == lmsdk::kStatusKick || code >= lmsdk::kStatusNoClient) return true;
  return code > 2000 && code < 2100 && code != lmsdk::kStatusServerUnavailable;
}

// The user the calls and the chat screens take as "me".
void adoptConnectedUser(const std::string& userId) {
  LMVoipManager::sharedVoipManager().setCurrentUserId(userId);
  LMKitDataCenter::shareData().setCurrentUserId(userId);
}

// What the conversation list hears of a connect's answer: connected, no
// connection to the server when the service was not reached, or rejected
// when the service refused the login (`refusal`: the connect's code).
void tellConnectAnswer(bool reached, std::optional<int64_t> refusal = std::nullopt) {
  LMKitUtility::setMessagingPutOff(false);
  LMKitUtility::setMessagingReached(reached);
  LMKitUtility::setMessagingLoginRefused(refusal);
  const auto status = refusal    ? imlib::ConnectionStatus_VALIDATE_INVALID
                      : reached ? imlib::ConnectionStatus_Connected
                                : imlib::ConnectionStatus_SERVER_INVALID;
  platform::NotificationCenter::defaultCenter().post(KConnectionStateChangeNotification, {},
                                                     static_cast<int>(status));
}
}  // namespace

LMIMKit::LMIMKit(std::shared_ptr<LMKitClient> client) : client_(std::move(client)) {}

LMIMKit::~LMIMKit() = default;

LMIM::Factory LMIMKit::factory(std::shared_ptr<LMKitClient> client) {
  return [client]() -> std::shared_ptr<LMIM> { return std::make_shared<LMIMKit>(client); };
}

void LMIMKit::setUp(const std::string& appKey, const std::optional<Bytes>& deviceToken) {
  client_->init(appKey, deviceToken);
  LMVoipManager::sharedVoipManager().setCurrentAppKey(appKey);
  client_->registerMessageType(imlib::LMHandShakeMessage::type());
  client_->registerMessageType(imlib::LMSuspendMessage::type());
  client_->registerMessageType(LMVoipAcceptMessage::type());
  client_->registerMessageType(LMVoipCallMessage::type());
  client_->registerMessageType(LMVoipFinishMessage::type());
  LMKitUtility::setVoipRunning(false);
  registerVoipScreens();
  // Names no provider gives are the client's (a member of a discussion the
  // app does not know, say).
  std::weak_ptr<LMKitClient> client = client_;
  LMKitDataCenter::setClientUserLookup(
      [client](const std::string& userId, std::function<void(std::optional<imlib::LMUserInfo>)> answer) {
        auto c = client.lock();
        if (!c) return answer(std::nullopt);
        c->getUserInfo(
            userId, [answer](const imlib::LMUserInfo& user) { answer(user); },
            [answer](int) { answer(std::nullopt); });
      });
  setKitForegroundFlag(1);
  {
    std::lock_guard lock(mutex_);
    // Set-up may run again; the app-state observers are registered once.
    if (appStateObservers_.empty()) {
      std::weak_ptr<LMIMKit> weak = weak_from_this();
      auto& center = platform::NotificationCenter::defaultCenter();
      appStateObservers_.push_back(center.addObserver(platform::kApplicationDidEnterBackgroundNotification,
                                                      [weak](const platform::Notification&) {
                                                        if (auto self = weak.lock()) self->appEnterBackgroud();
                                                      }));
      appStateObservers_.push_back(center.addObserver(platform::kApplicationWillEnterForegroundNotification,
                                                      [weak](const platform::Notification&) {
                                                        if (auto self = weak.lock()) self->appEnterForegroud();
                                                      }));
      // The service named a user anew: what shows him asks again.
      appStateObservers_.push_back(
          center.addObserver(imlib::kLMUserInfoChangedNotification, [](const platform::Notification& n) {
            if (const auto* user = std::any_cast<imlib::LMUserInfo>(&n.object))
              LMKitDataCenter::userInfoChanged(user->userId(), *user);
          }));
      // The user hears once that the chats start anew, whatever screen is up.
      appStateObservers_.push_back(
          center.addObserver(imlib::kLMMessageStoreKeptAsideNotification, [](const platform::Notification&) {
            platform::runOnMain([] {
              platform::AlertView::make()->show(platform::AlertView::Kind::Warning, kStoreKeptAsideTitle,
                                                kStoreKeptAsideText, kStoreKeptAsideButton);
            });
          }));
    }
  }
  client_->setReceiveMessageListener(weak_from_this());
  // Statuses are posted for the conversation lists from the start, delegate
  // or not: a connection the service drops later shows the network bar.
  client_->setConnectionStatusListener(weak_from_this());
}

void LMIMKit::setSignedIn(std::optional<imlib::LMUserInfo> user) {
  // A text he sends before his first connection (the service away on a new
  // phone) is shown; it must be stored to show again.
  if (user && !user->userId().empty()) client_->openStoreBeforeConnecting(user->userId());
  LMKitDataCenter::shareData().setMainUser(std::move(user));
}

void LMIMKit::providerChanged(const std::vector<std::string>& userIds) {
  for (const auto& id : userIds) LMKitDataCenter::userInfoChanged(id, std::nullopt);
}

void LMIMKit::setUserInfoFetcher(std::shared_ptr<LMIMUserInfoFetcherDelegagte> delegate, bool) {
  // The flag asks for a user cache, which the kit does not keep.
  LMKitDataCenter::setUserInfoProvider(std::move(delegate));
}

void LMIMKit::setFriendsFetcher(std::shared_ptr<LMIMFriendsFetcherDelegate> delegate) {
  LMKitDataCenter::setFriendsProvider(std::move(delegate));
}

void LMIMKit::setGroupInfoFetcher(std::shared_ptr<LMIMGroupInfoFetcherDelegate> delegate) {
  LMKitDataCenter::setGroupInfoProvider(std::move(delegate));
}

void LMIMKit::addMessageType(const imlib::LMContentType& type) { client_->registerMessageType(type); }

void LMIMKit::setReceiveMessageDelegate(std::shared_ptr<LMIMReceiveMessageDelegate> delegate) {
  // Swapped under the lock; the one replaced goes when `delegate` does,
  // after the lock, so nothing of the app runs under it.
  std::lock_guard lock(mutex_);
  receiveDelegate_.swap(delegate);
}

void LMIMKit::setConnectionStatusDelegate(std::shared_ptr<LMIMConnectionStatusDelegate> delegate) {
  {
    std::lock_guard lock(mutex_);
    statusDelegate_.swap(delegate);  // the one replaced goes after the lock
  }
  client_->setConnectionStatusListener(weak_from_this());
}

void LMIMKit::setUserPortraitClickEvent(PortraitClick click) {
  LMKitDataCenter::shareData().setUserPortraitclickBlock(std::move(click));
}

void LMIMKit::appEnterBackgroud() { setKitForegroundFlag(0); }

void LMIMKit::appEnterForegroud() { setKitForegroundFlag(1); }

void LMIMKit::invokeVoIPCall(const Screen& presenter, const std::shared_ptr<imlib::LMMessage>& message) {
  if (!presenter || !message || !LMIncomingCall::isInvitation(*message)) return;
  if (LMKitUtility::getIsVoipRunningOrNot() || LMIncomingCall::ageOf(*message) >= 60) return;
  std::weak_ptr<platform::ViewController> weak = presenter;
  platform::runOnMain([weak, message] {
    if (auto p = weak.lock()) LMIncomingCall::present(p, message);
  });
}

void LMIMKit::setDeviceToken(const Bytes& token) { client_->setDeviceToken(token); }

int64_t LMIMKit::getTotalUnreadCount() { return client_->getTotalUnreadCount(); }

int64_t LMIMKit::getUnreadCount(uint64_t conversationType, const std::string& targetId) {
  return client_->getUnreadCount(conversationType, targetId);
}

void LMIMKit::disconnect(bool isReceivePush) {
  client_->disconnect(isReceivePush);
  platform::runOnMainNow([] { LMKitDataCenter::shareData().clearConversationControllers(); });
}

void LMIMKit::endCalls() { VoipBaseViewController::endEveryCall(); }

void LMIMKit::logout() {
  // Each call's end goes out while the user is still connected.
  endCalls();
  {
    std::lock_guard lock(mutex_);
    // A connect still waiting for its answer is the old account's.
    connectSuccess_ = nullptr;
    connectError_ = nullptr;
  }
  client_->logout();
  LMIncomingCall::accountEnded();
  // The next user's login is his own to be refused or put off.
  LMKitUtility::setMessagingLoginRefused(std::nullopt);
  LMKitUtility::setMessagingPutOff(false);
  LMVoipManager::sharedVoipManager().setConnectToken("");
  LMVoipManager::sharedVoipManager().setCurrentUserId("");
  LMKitDataCenter::shareData().setCurrentUserId("");
  LMKitDataCenter::shareData().clearConversationControllers();
  // Lists shown now read the closed store again: they empty.
  platform::NotificationCenter::defaultCenter().post(ConverationDidClearNotification);
}

void LMIMKit::connect(const std::string& token, ConnectSuccess completion, ConnectError error) {
  LMVoipManager::sharedVoipManager().setConnectToken(token);
  {
    std::lock_guard lock(mutex_);
    connectSuccess_ = std::move(completion);
    connectError_ = std::move(error);
  }
  client_->connect(token, weak_from_this());
}

void LMIMKit::responseConnectSuccess(const std::string& userId) {
  adoptConnectedUser(userId);
  std::weak_ptr<LMIMKit> weak = weak_from_this();
  platform::runOnMain([weak, userId] {
    auto self = weak.lock();
    if (!self) return;
    tellConnectAnswer(true);
    ConnectSuccess success;
    {
      std::lock_guard lock(self->mutex_);
      success = self->connectSuccess_;
    }
    if (success) success(userId);
  });
}

void LMIMKit::responseConnectError(int64_t code) {
  std::weak_ptr<LMIMKit> weak = weak_from_this();
  platform::runOnMain([weak, code] {
    auto self = weak.lock();
    if (!self) return;
    if (imlib::refusedByService(code))
      tellConnectAnswer(true, code);
    else if (!connectReachedTheService(code))
      tellConnectAnswer(false);
    ConnectError error;
    {
      std::lock_guard lock(self->mutex_);
      error = self->connectError_;
    }
    if (error) error(static_cast<int>(code));
  });
}

void LMIMKit::responseConnectionStatus(int64_t status) {
  // Connected without a connect answer: the client's own attempt after the
  // kit's connect failed (an app started without the service) names the
  // user only here.
  if (status == imlib::ConnectionStatus_Connected) {
    if (const std::string userId = client_->currentUserId(); !userId.empty())
      adoptConnectedUser(userId);
  }
  // A refused reconnection: its code is the client's as it reports it.
  std::optional<int64_t> refusal;
  if (status == imlib::ConnectionStatus_VALIDATE_INVALID) {
    const int64_t code = client_->lastConnectionCode();
    refusal = imlib::refusedByService(code) ? code : 0;
  }
  std::weak_ptr<LMIMKit> weak = weak_from_this();
  platform::runOnMain([weak, status, refusal] {
    auto self = weak.lock();
    if (!self) return;
    if (status == imlib::ConnectionStatus_SERVER_INVALID || status == imlib::ConnectionStatus_Connected) {
      LMKitUtility::setMessagingReached(status == imlib::ConnectionStatus_Connected);
      LMKitUtility::setMessagingLoginRefused(std::nullopt);
      LMKitUtility::setMessagingPutOff(false);
    }
    if (refusal) {
      LMKitUtility::setMessagingReached(true);
      LMKitUtility::setMessagingLoginRefused(refusal);
      LMKitUtility::setMessagingPutOff(false);
    }
    if (status == imlib::ConnectionStatus_KICKED_OFFLINE_BY_OTHER_CLIENT) {
      // Put off, the user's calls here end as a logout ends them, before
      // anything tells him (the alert comes over the screen under the
      // call). Nothing he sends goes out any more: the service tells each
      // other party, so the screens close without the finish message. An
      // invitation handed on before rings for nobody.
      LMKitUtility::setMessagingPutOff(true);
      LMIncomingCall::accountEnded();
      VoipBaseViewController::endEveryCall(false);
    }
    platform::NotificationCenter::defaultCenter().post(KConnectionStateChangeNotification, {},
                                                       static_cast<int>(status));
    std::shared_ptr<LMIMConnectionStatusDelegate> delegate;
    {
      std::lock_guard lock(self->mutex_);
      delegate = self->statusDelegate_;
    }
    if (delegate) delegate->responseConnectionStatus(status);
  });
}

std::optional<std::string> LMIMKit::formatPhraseByRules(const imlib::LMMessage& message) {
  return LMMessageUtility::localizedDescription(message.content);
}

}  // namespace imkit
