// The connection bridges: connect answers, connection status, received
// messages and environment events.
#include "imlib/client/LMBridges.h"
#include "imlib/client/LMIMClient.h"
#include "imlib/model/LMMessageMapper.h"
#include "platform/core/Console.h"
#include "protocol-stack/lmsdk/entry/ClientEntry.h"

namespace imlib {

namespace {
std::string Text(const char* s) { return s ? s : ""; }

constexpr char kStoreKeptAsideLine[] =
    "Error: the message store could not be read; a new one was started, the old file is kept "
    "unchanged at ";

std::optional<Bytes> BufferBytes(const lmsdk::CDataBuffer& b) {
  if (!b.Data()) return std::nullopt;
  return Bytes(b.Data(), b.Data() + b.Length());
}

std::string BufferText(const lmsdk::CDataBuffer& b) {
  return b.Data() ? std::string(b.Data(), b.Length()) : std::string();
}
}  // namespace

int64_t connectionStatusForCode(int32_t code) {
  switch (code) {
    case 1: return ConnectionStatus_WIFI;
    case 2:
    case 4: return ConnectionStatus_Cellular_3G_4G;
    case 3: return ConnectionStatus_Cellular_2G;
    case lmsdk::kStatusChannelFreed:
    case lmsdk::kStatusNetUnavailable:
    case 9002: return ConnectionStatus_NETWORK_UNAVAILABLE;
    case lmsdk::kStatusKick: return ConnectionStatus_KICKED_OFFLINE_BY_OTHER_CLIENT;
    case 2001:
    case 2002:
    case 2004: return ConnectionStatus_VALIDATE_INVALID;
    case lmsdk::kStatusServerUnavailable:
    case 3002: return ConnectionStatus_SERVER_INVALID;
    case lmsdk::kStatusReconnected: return ConnectionStatus_Connected;
    default: return ConnectionStatus_UNKNOWN;  // 1002, 1003, 3006, 10001 and the rest
  }
}

bool refusedByService(int64_t code) {
  constexpr int32_t kRedirected = 2006;  // followed by the channel itself
  return code > 2000 && code <= 2009 && code != lmsdk::kStatusServerUnavailable &&
         code != kRedirected;
}

// ---- LMConnectAckListener ----

void LMConnectAckListener::OnResponse(int32_t code, const char* text) {
  // Told before the answer: a screen the answer opens finds it said.
  if (std::string kept = lmsdk::TakeKeptDamagedStore(); !kept.empty()) {
    platform::consoleLog(kStoreKeptAsideLine + kept);
    platform::NotificationCenter::defaultCenter().post(kLMMessageStoreKeptAsideNotification, {}, kept);
  }
  auto& client = LMIMClient::sharedLMIMClient();
  client.setLastConnectionStatus(code == 0 ? 0 : 101);
  if (reconnectCallback_) reconnectCallback_(code);
  if (code == 0) {
    client.noteConnectionAccepted();
    userId_ = Text(text);
    client.adoptConnectedUser(userId_);
    client.askStoredUsersAgain();
    // Answered on this thread or later on the network thread; either way the
    // answer ends this bridge.
    lmsdk::GetUserInfo(userId_.c_str(), this, false);
    return;
  }
  if (delegate_) {
    client.setConnected(false);
    delegate_->responseConnectError(code == 3002 ? 2004 : code);
  }
  release();
}

void LMConnectAckListener::OnResponse(const char* /*userId*/, const char* name,
                                      const char* portraitUrl) {
  succeed(Text(name), Text(portraitUrl));
}

// A failed profile fetch still completes the connection: the caller hears of
// it with the user id; name and portrait stay unset, so the user's name reads
// as the "用户" + id fallback.
void LMConnectAckListener::OnError(int32_t /*code*/) { succeed(std::nullopt, std::nullopt); }

void LMConnectAckListener::succeed(const std::optional<std::string>& name,
                                   const std::optional<std::string>& portrait) {
  auto& client = LMIMClient::sharedLMIMClient();
  client.setCurrentUserProfile(name, portrait);
  if (delegate_) {
    client.setConnected(true);
    delegate_->responseConnectSuccess(userId_);
  } else {
    // A reconnection: the core tells its own reconnections (10004) but not a
    // connect it was asked for, and no delegate waits for this one, so the
    // status delegate would go on showing the connection lost.
    client.reportConnectionStatus(ConnectionStatus_Connected);
  }
  release();
}

// ---- LMExceptionListener ----

void LMExceptionListener::setDelegate(std::shared_ptr<LMConnectionStatusDelegate> delegate) {
  std::lock_guard lock(mutex_);
  delegate_ = std::move(delegate);
}

void LMExceptionListener::OnException(int32_t code, const char* /*text*/) {
  auto& client = LMIMClient::sharedLMIMClient();
  client.setLastConnectionStatus(code);
  if (code == lmsdk::kStatusNetUnavailable || code == lmsdk::kStatusPingError) client.scheduleReconnect();
  if (code == lmsdk::kStatusReconnected) {
    client.noteConnectionAccepted();
    client.askStoredUsersAgain();
  }
  // The channel's own reconnection was refused: no attempt of the facade's
  // is to follow it.
  if (refusedByService(code)) client.noteConnectionRefused();
  if (code == lmsdk::kStatusKick) client.noteConnectionPutOff();
  std::shared_ptr<LMConnectionStatusDelegate> delegate;
  {
    std::lock_guard lock(mutex_);
    delegate = delegate_;
  }
  if (delegate) delegate->responseConnectionStatus(connectionStatusForCode(code));
}

// ---- LMReceiveMessageListener ----

void LMReceiveMessageListener::setDelegate(std::weak_ptr<LMReceiveMessageDelegate> delegate,
                                           std::weak_ptr<void> object) {
  std::lock_guard lock(mutex_);
  delegate_ = std::move(delegate);
  object_ = std::move(object);
}

void LMReceiveMessageListener::OnReceive(lmsdk::CMessageInfo* info, int32_t left) {
  if (!info) return;
  auto message = std::make_shared<LMMessage>();
  message->conversationType = static_cast<uint64_t>(info->conversationType);
  message->targetId = BufferText(info->targetId);
  message->messageId = info->messageId;
  message->messageDirection = info->received ? MessageDirection_RECEIVE : MessageDirection_SEND;
  message->senderUserId = BufferText(info->senderUserId);
  message->receivedStatus = static_cast<uint64_t>(info->receivedStatus);
  message->sentStatus = static_cast<uint64_t>(info->sentStatus);
  message->receivedTime = info->receivedTime;
  message->sentTime = info->sentTime;
  message->objectName = BufferText(info->objectName);
  const auto data = BufferBytes(info->content);
  if (!message->objectName.empty()) {
    message->content =
        LMMessageMapper::sharedMapper().messageContentWithTypeIdentifier(message->objectName, data);
  } else {
    message->content = std::make_shared<LMMessageContent>();
    message->content->decodeWithData(data);
  }
  message->extra = BufferText(info->extra);

  LMIMClient::sharedLMIMClient().takeDiscussionNotice(*message);

  std::shared_ptr<LMReceiveMessageDelegate> delegate;
  LMContext object;
  {
    std::lock_guard lock(mutex_);
    delegate = delegate_.lock();
    object = object_.lock();
  }
  if (delegate) delegate->responseOnReceived(message, left, object);
}

// ---- LMEnvironmentChangeNotifyListener ----

void LMEnvironmentChangeNotifyListener::setCompletion(LMEnvironmentCallback completion) {
  std::lock_guard lock(mutex_);
  completion_ = std::move(completion);
}

void LMEnvironmentChangeNotifyListener::OnResponse(int32_t code, const char* attachment) {
  LMEnvironmentCallback completion;
  {
    std::lock_guard lock(mutex_);
    completion = completion_;
  }
  if (completion) {
    completion(code, attachment ? std::optional<std::string>(attachment) : std::nullopt);
  }
}

}  // namespace imlib
