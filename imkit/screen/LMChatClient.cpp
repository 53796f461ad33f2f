/*
 * Gives the chat screens an LMChatClient that forwards each call to the LMIMClient singleton and
 * turns its optional results into empty lists. Per-call send and download listeners are wrapped in
 * bridge delegates made for that call, while the late-send and reconnect listeners sit behind one
 * bridge each that lives as long as the client and is registered again on every set. One locked,
 * process-wide slot holds the shared client: it is made lazily and can be replaced with setShared.
 * storedMessage and sendHeld work only through the virtual getHistoryMessages and isSending, so
 * they also work for any client put in the slot.
 */
#include "imkit/screen/LMChatClient.h"

#include <mutex>

#include "imlib/client/LMIMClient.h"

namespace imkit {

namespace {

using imlib::LMIMClient;

// The facade's delegates over the screen's listeners.
class SendBridge : public imlib::LMSendMessageDelegate {
 public:
  // Made only for a non-null listener, so listener_ is never null; the facade's context argument
  // is dropped on each callback.
  explicit SendBridge(std::shared_ptr<LMChatSendListener> l) : listener_(std::move(l)) {}
  void responseSendMessageStatus(int64_t status, int64_t messageId, const imlib::LMContext&) override {
    listener_->responseSendMessageStatus(status, messageId);
  }
  void responseProgress(int percent, int64_t messageId, const imlib::LMContext&) override {
    listener_->responseProgress(percent, messageId);
  }
  void responseError(int code, int64_t messageId, const imlib::LMContext&) override {
    listener_->responseError(code, messageId);
  }

 private:
  std::shared_ptr<LMChatSendListener> listener_;
};

// The facade's late answers of sends, to the screens' listener.
class LateSendBridge : public imlib::LMLateSendDelegate {
 public:
  // The listener is copied under the lock and called after it is released, so a listener that
  // calls setLateSendListener from inside the callback does not block on this non-recursive mutex.
  void responseLateSendMessageStatus(int64_t status, int64_t messageId, uint64_t conversationType,
                                     const std::string& targetId) override {
    std::shared_ptr<LMChatLateSendListener> l;
    {
      std::lock_guard lock(mutex);
      l = listener;
    }
    // With no listener set, or after it is cleared with null, late answers are dropped.
    if (l) l->lateSendMessageStatus(conversationType, targetId, status, messageId);
  }
  // Guards `listener`, which setLateSendListener writes while the facade may be calling back.
  std::mutex mutex;
  std::shared_ptr<LMChatLateSendListener> listener;
};

class DownloadBridge : public imlib::LMDownloadMediaDelegate {
 public:
  // As with SendBridge, made only for a non-null listener, which it holds strongly until the
  // facade releases the bridge.
  explicit DownloadBridge(std::shared_ptr<LMChatDownloadListener> l) : listener_(std::move(l)) {}
  void responseProgress(int percent, const imlib::LMContext&) override { listener_->responseProgress(percent); }
  void responseSuccess(const std::string& path) override { listener_->responseSuccess(path); }
  void responseError(int code, const imlib::LMContext&) override { listener_->responseError(code); }

 private:
  std::shared_ptr<LMChatDownloadListener> listener_;
};

class ReconnectBridge : public imlib::LMReconnectStatusDelegate {
 public:
  // A listener that is already gone makes lock() return null, so the status is dropped instead of
  // reaching a closed screen.
  void reconnectStatus(int status) override {
    std::shared_ptr<LMChatReconnectListener> l;
    {
      std::lock_guard lock(mutex);
      l = listener.lock();
    }
    if (l) l->reconnectStatus(status);
  }
  std::mutex mutex;
  std::weak_ptr<LMChatReconnectListener> listener;
};

class FacadeClient : public LMChatClient {
 public:
  std::shared_ptr<imlib::LMMessage> sendMessage(uint64_t type, const std::string& target,
                                                std::shared_ptr<imlib::LMMessageContent> content,
                                                std::shared_ptr<LMChatSendListener> listener) override {
    std::shared_ptr<imlib::LMSendMessageDelegate> bridge;
    // A null listener means no bridge is made and null is passed on.
    if (listener) bridge = std::make_shared<SendBridge>(std::move(listener));
    return LMIMClient::sharedLMIMClient().sendMessage(type, target, std::move(content), bridge, nullptr);
  }
  std::shared_ptr<imlib::LMMessage> sendMessageAgain(
      uint64_t type, const std::string& target, std::shared_ptr<imlib::LMMessageContent> content,
      std::shared_ptr<LMChatSendListener> listener, const std::string& sendKey) override {
    std::shared_ptr<imlib::LMSendMessageDelegate> bridge;
    if (listener) bridge = std::make_shared<SendBridge>(std::move(listener));
    // Same path as sendMessage, but the facade's overload with a key is used; sendKeyOf gives the
    // key of an earlier message id.
    return LMIMClient::sharedLMIMClient().sendMessage(type, target, std::move(content), bridge,
                                                      nullptr, sendKey);
  }
  std::optional<std::string> sendKeyOf(int64_t messageId) override {
    return LMIMClient::sharedLMIMClient().sendKeyOf(messageId);
  }
  void setLateSendListener(std::shared_ptr<LMChatLateSendListener> listener) override {
    {
      std::lock_guard lock(late_->mutex);
      late_->listener = std::move(listener);
    }
    // The same bridge is registered each time; only its listener is swapped under the lock.
    LMIMClient::sharedLMIMClient().setLateSendDelegate(late_);
  }
  bool isSending(int64_t messageId) override { return LMIMClient::sharedLMIMClient().isSending(messageId); }
  std::shared_ptr<imlib::LMMessage> insertMessage(uint64_t type, const std::string& target,
                                                  const std::string& senderId,
                                                  std::shared_ptr<imlib::LMMessageContent> content) override {
    return LMIMClient::sharedLMIMClient().insertMessage(type, target, senderId, std::move(content));
  }
  Messages getLatestMessages(uint64_t type, const std::string& target, int count) override {
    // value_or turns a missing result into an empty list, so callers cannot tell a failed query
    // from an empty conversation.
    return LMIMClient::sharedLMIMClient().getLatestMessages(type, target, count).value_or(Messages{});
  }
  Messages peekLatestMessages(uint64_t type, const std::string& target, int count) override {
    return LMIMClient::sharedLMIMClient().peekLatestMessages(type, target, count).value_or(Messages{});
  }
  int markMessagesReadStep(uint64_t type, const std::string& target, int64_t upTo, int limit) override {
    return LMIMClient::sharedLMIMClient().markMessagesReadStep(type, target, upTo, limit);
  }
  Messages getHistoryMessages(uint64_t type, const std::string& target, int64_t oldest, int count) override {
    return LMIMClient::sharedLMIMClient().getHistoryMessages(type, target, oldest, count).value_or(Messages{});
  }
  bool deleteMessages(const std::vector<int64_t>& ids) override {
    return LMIMClient::sharedLMIMClient().deleteMessages(ids);
  }
  bool setMessageExtra(int64_t messageId, const std::string& value) override {
    return LMIMClient::sharedLMIMClient().setMessageExtra(messageId, value);
  }
  bool clearMessagesUnreadStatus(uint64_t type, const std::string& target) override {
    return LMIMClient::sharedLMIMClient().clearMessagesUnreadStatus(type, target);
  }
  std::optional<std::string> getTextMessageDraft(uint64_t type, const std::string& target) override {
    return LMIMClient::sharedLMIMClient().getTextMessageDraft(type, target);
  }
  bool saveTextMessageDraft(uint64_t type, const std::string& target,
                            const std::optional<std::string>& content) override {
    return LMIMClient::sharedLMIMClient().saveTextMessageDraft(type, target, content);
  }
  int64_t getTotalUnreadCount() override { return LMIMClient::sharedLMIMClient().getTotalUnreadCount(); }
  int64_t getTotalUnreadCountUpTo(int64_t atMost) override {
    // Forwards to the facade's getTotalUnreadCount overload that takes the cap.
    return LMIMClient::sharedLMIMClient().getTotalUnreadCount(atMost);
  }
  void setReconnectionStatusDelegate(std::weak_ptr<LMChatReconnectListener> listener) override {
    {
      std::lock_guard lock(reconnect_->mutex);
      reconnect_->listener = std::move(listener);
    }
    LMIMClient::sharedLMIMClient().setReconnectionStatusDelegate(reconnect_);
  }
  std::string getCurrentUserId() override { return LMIMClient::sharedLMIMClient().getCurrentUserInfo().userId(); }
  void getDiscussion(const std::string& id, LMDiscussionCallback completion, LMCodeCallback error) override {
    LMIMClient::sharedLMIMClient().getDiscussion(id, std::move(completion), std::move(error));
  }
  void joinChatRoom(const std::string& id, int count, LMDoneCallback completion, LMCodeCallback error) override {
    LMIMClient::sharedLMIMClient().joinChatRoom(id, count, std::move(completion), std::move(error));
  }
  void quitChatRoom(const std::string& id, LMDoneCallback completion, LMCodeCallback error) override {
    LMIMClient::sharedLMIMClient().quitChatRoom(id, std::move(completion), std::move(error));
  }
  void downloadMedia(uint64_t type, const std::string& target, int mediaType, const std::string& url,
                     std::shared_ptr<LMChatDownloadListener> listener) override {
    std::shared_ptr<imlib::LMDownloadMediaDelegate> bridge;
    if (listener) bridge = std::make_shared<DownloadBridge>(std::move(listener));
    LMIMClient::sharedLMIMClient().downloadMedia(type, target, mediaType, url, bridge, nullptr);
  }

 private:
  // Live for the process: the facade retains neither delegate.
  std::shared_ptr<ReconnectBridge> reconnect_ = std::make_shared<ReconnectBridge>();
  std::shared_ptr<LateSendBridge> late_ = std::make_shared<LateSendBridge>();
};

// Function-local statics are made on first use; since C++11 that setup is safe across threads.
std::mutex& slotMutex() {
  static std::mutex m;
  return m;
}
std::shared_ptr<LMChatClient>& slot() {
  static std::shared_ptr<LMChatClient> s;
  return s;
}

}  // namespace

std::shared_ptr<imlib::LMMessage> LMChatClient::storedMessage(uint64_t conversationType, const std::string& targetId,
                                                              int64_t messageId) {
  // Ids below 1 are not looked up and give null.
  if (messageId < 1) return nullptr;
  // The page that ends with it: the newest message older than the next id.
  auto page = getHistoryMessages(conversationType, targetId, messageId + 1, 1);
  // For example, messageId 42 asks for one message older than 43; if 42 was deleted, the page
  // holds 41 and the id check rejects it, so null is returned.
  if (page.empty() || !page.front() || page.front()->messageId != messageId) return nullptr;
  return page.front();
}

LMChatClient::SendHeld LMChatClient::sendHeld(const imlib::LMMessage& message) {
  // A message still in flight counts as kOpen before its stored status is read; after that, only a
  // stored SENT status gives kSent, and a failed or missing message gives kNo.
  if (message.messageId < 1) return SendHeld::kNo;
  if (isSending(message.messageId)) return SendHeld::kOpen;
  auto stored = storedMessage(message.conversationType, message.targetId, message.messageId);
  return stored && stored->sentStatus == imlib::SentStatus_SENT ? SendHeld::kSent : SendHeld::kNo;
}

std::shared_ptr<LMChatClient> LMChatClient::shared() {
  // The client is made on first use, and again after setShared(nullptr) has emptied the slot.
  std::lock_guard<std::mutex> lock(slotMutex());
  if (!slot()) slot() = std::make_shared<FacadeClient>();
  return slot();
}

void LMChatClient::setShared(std::shared_ptr<LMChatClient> client) {
  std::lock_guard<std::mutex> lock(slotMutex());
  // Callers that already took the old client keep it; only later shared() calls see the new one.
  slot() = std::move(client);
}

}  // namespace imkit
