/*
 * Implements the kit's client over the shared imlib::LMIMClient, and each operation forwards its
 * arguments to the facade. A nested Bridge turns the facade's connect, connection-status and
 * receive delegate calls into LMKitClientListener calls. A fresh Bridge is made whenever a
 * listener is given. connect and setConnectionStatusListener hand theirs to the facade and keep
 * nothing. setReceiveMessageListener also stores its bridge in receiver_, the only state this
 * object holds.
 */
#include "imkit/kit/LMKitFacadeClient.h"

#include "imlib/client/LMIMClient.h"

namespace imkit {

namespace {

// Looked up on every call, so each instance operation reaches whichever facade sharedLMIMClient
// returns at that moment.
imlib::LMIMClient& facade() {
  return imlib::LMIMClient::sharedLMIMClient();
}

}  // namespace

// Turns the facade's delegate calls into the kit's listener calls. The
// listener is fixed at construction, so the bridge needs no lock; a listener
// that is gone hears nothing.
class LMKitFacadeClient::Bridge final : public imlib::LMConnectDelegate,
                                        public imlib::LMConnectionStatusDelegate,
                                        public imlib::LMReceiveMessageDelegate {
 public:
  // The weak pointer is never held strongly between calls. Each delegate call locks it anew, so a
  // listener destroyed between two calls silently stops hearing.
  explicit Bridge(std::weak_ptr<LMKitClientListener> listener) : listener_(std::move(listener)) {}

  void responseConnectSuccess(const std::string& userId) override {
    // The shared_ptr from lock() keeps the listener alive for the length of the forwarded call,
    // even if its last other owner lets go meanwhile.
    if (auto l = listener_.lock()) l->responseConnectSuccess(userId);
  }
  void responseConnectError(int64_t code) override {
    if (auto l = listener_.lock()) l->responseConnectError(code);
  }
  void responseConnectionStatus(int64_t status) override {
    if (auto l = listener_.lock()) l->responseConnectionStatus(status);
  }
  // The facade's context argument is dropped, because the listener's responseOnReceived takes only
  // the message and the count still to come.
  void responseOnReceived(const std::shared_ptr<imlib::LMMessage>& message, int left,
                          const imlib::LMContext&) override {
    if (auto l = listener_.lock()) l->responseOnReceived(message, left);
  }

 private:
  // const: the listener cannot be swapped after construction, so changing a listener always means
  // making a new Bridge.
  const std::weak_ptr<LMKitClientListener> listener_;
};

// receiver_ starts empty, so this object keeps no receive bridge until setReceiveMessageListener
// is called.
LMKitFacadeClient::LMKitFacadeClient() = default;

LMKitFacadeClient::~LMKitFacadeClient() = default;

void LMKitFacadeClient::init(const std::string& appKey, const std::optional<Bytes>& deviceToken) {
  imlib::LMIMClient::init(appKey, deviceToken);
}

void LMKitFacadeClient::registerMessageType(const imlib::LMContentType& type) {
  imlib::LMIMClient::registerMessageType(type);
}

void LMKitFacadeClient::connect(const std::optional<std::string>& token,
                                std::weak_ptr<LMKitClientListener> listener) {
  // Each connect makes its own Bridge and gives the facade the only shared reference, since this
  // object keeps none. The bridge lives as long as the facade holds it, and a listener gone by
  // then is skipped.
  imlib::LMIMClient::connect(token, std::make_shared<Bridge>(std::move(listener)));
}

void LMKitFacadeClient::disconnect(bool isReceivePush) {
  facade().disconnect(isReceivePush);
}

// Replaces the interface default, which only disconnects without push, with the facade's own
// logout.
void LMKitFacadeClient::logout() { facade().logout(); }

void LMKitFacadeClient::openStoreBeforeConnecting(const std::string& userId) {
  (void)facade().openStoreBeforeConnecting(userId);
}

void LMKitFacadeClient::setDeviceToken(const Bytes& token) {
  facade().setDeviceToken(token);
}

void LMKitFacadeClient::setConnectionStatusListener(std::weak_ptr<LMKitClientListener> listener) {
  // A new Bridge is made per call and handed to the facade as a shared_ptr, with no copy kept
  // here. The previous bridge lives on only while the facade still holds it.
  facade().setConnectionStatusDelegate(std::make_shared<Bridge>(std::move(listener)));
}

void LMKitFacadeClient::setReceiveMessageListener(std::weak_ptr<LMKitClientListener> listener) {
  // receiver_ is what keeps this bridge alive. The facade is given it with an empty second
  // argument but, as the header states, does not retain it, so resetting receiver_ ends delivery
  // to the listener.
  auto bridge = std::make_shared<Bridge>(std::move(listener));
  facade().setReceiveMessageDelegate(bridge, {});
  // Replaced only after the facade holds the new one, so no message falls
  // between two bridges.
  receiver_ = std::move(bridge);
}

std::string LMKitFacadeClient::currentUserId() {
  // Read from the facade's current user info on every call with nothing cached, so the result
  // follows whatever user the facade reports at that moment.
  return facade().getCurrentUserInfo().userId();
}

// Returns the facade's lastConnectionStatus with no translation of its values.
int64_t LMKitFacadeClient::lastConnectionCode() { return facade().lastConnectionStatus(); }

int64_t LMKitFacadeClient::getTotalUnreadCount() {
  return facade().getTotalUnreadCount();
}

int64_t LMKitFacadeClient::getUnreadCount(uint64_t conversationType, const std::string& targetId) {
  return facade().getUnreadCount(conversationType, targetId);
}

std::shared_ptr<imlib::LMMessage> LMKitFacadeClient::sendMessage(
    uint64_t conversationType, const std::string& targetId,
    std::shared_ptr<imlib::LMMessageContent> content,
    std::shared_ptr<imlib::LMSendMessageDelegate> delegate, imlib::LMContext object) {
  // Whatever message pointer the facade makes, null included, is returned as is.
  return facade().sendMessage(conversationType, targetId, std::move(content), std::move(delegate),
                              std::move(object));
}

std::vector<std::shared_ptr<imlib::LMConversation>> LMKitFacadeClient::getConversationList(
    const std::vector<uint64_t>& conversationTypes) {
  // An absent list from the facade becomes an empty vector.
  return facade()
      .getConversationList(conversationTypes)
      .value_or(std::vector<std::shared_ptr<imlib::LMConversation>>{});
}

bool LMKitFacadeClient::removeConversation(uint64_t conversationType, const std::string& targetId) {
  return facade().removeConversation(conversationType, targetId);
}

bool LMKitFacadeClient::clearMessages(uint64_t conversationType, const std::string& targetId) {
  return facade().clearMessages(conversationType, targetId);
}

bool LMKitFacadeClient::setConversationToTop(uint64_t conversationType, const std::string& targetId,
                                             bool isTop) {
  return facade().setConversationToTop(conversationType, targetId, isTop);
}

bool LMKitFacadeClient::clearConversations(const std::vector<uint64_t>& conversationTypes) {
  return facade().clearConversations(conversationTypes);
}

void LMKitFacadeClient::getConversationNotificationStatus(uint64_t conversationType,
                                                          const std::string& targetId,
                                                          LMStatusCallback completion,
                                                          LMCodeCallback error) {
  // From here down every operation is asynchronous and moves both callbacks into the facade, which
  // invokes them on its own threads. Nothing here reposts them.
  facade().getConversationNotificationStatus(conversationType, targetId, std::move(completion),
                                             std::move(error));
}

void LMKitFacadeClient::setConversationNotificationStatus(uint64_t conversationType,
                                                          const std::string& targetId,
                                                          bool isBlocked,
                                                          LMStatusCallback completion,
                                                          LMCodeCallback error) {
  facade().setConversationNotificationStatus(conversationType, targetId, isBlocked,
                                             std::move(completion), std::move(error));
}

void LMKitFacadeClient::getDiscussion(const std::string& discussionId,
                                      LMDiscussionCallback completion, LMCodeCallback error) {
  facade().getDiscussion(discussionId, std::move(completion), std::move(error));
}

void LMKitFacadeClient::getUserInfo(const std::string& userId, LMUserInfoCallback completion,
                                    LMCodeCallback error) {
  facade().getUserInfo(userId, std::move(completion), std::move(error));
}

void LMKitFacadeClient::syncGroups(const std::vector<imlib::LMGroup>& groups,
                                   LMDoneCallback completion, LMCodeCallback error) {
  facade().syncGroups(groups, std::move(completion), std::move(error));
}

void LMKitFacadeClient::joinGroup(const std::string& groupId,
                                  const std::optional<std::string>& groupName,
                                  LMDoneCallback completion, LMCodeCallback error) {
  facade().joinGroup(groupId, groupName, std::move(completion), std::move(error));
}

void LMKitFacadeClient::quitGroup(const std::string& groupId, LMDoneCallback completion,
                                  LMCodeCallback error) {
  facade().quitGroup(groupId, std::move(completion), std::move(error));
}

void LMKitFacadeClient::joinChatRoom(const std::string& chatRoomId, int messageCount,
                                     LMDoneCallback completion, LMCodeCallback error) {
  facade().joinChatRoom(chatRoomId, messageCount, std::move(completion), std::move(error));
}

void LMKitFacadeClient::quitChatRoom(const std::string& chatRoomId, LMDoneCallback completion,
                                     LMCodeCallback error) {
  facade().quitChatRoom(chatRoomId, std::move(completion), std::move(error));
}

void LMKitFacadeClient::setConversationNotificationQuietHours(
    const std::optional<std::string>& startTime, int spanMins, LMDoneCallback completion,
    LMCodeCallback error) {
  // An absent startTime is passed through as absent, and the span is not checked here.
  facade().setConversationNotificationQuietHours(startTime, spanMins, std::move(completion),
                                                 std::move(error));
}

void LMKitFacadeClient::removeConversationNotificationQuietHours(LMDoneCallback completion,
                                                                 LMCodeCallback error) {
  facade().removeConversationNotificationQuietHours(std::move(completion), std::move(error));
}

void LMKitFacadeClient::getConversationNotificationQuietHours(LMQuietHoursCallback completion,
                                                              LMCodeCallback error) {
  facade().getConversationNotificationQuietHours(std::move(completion), std::move(error));
}

void LMKitFacadeClient::addToBlacklist(const std::string& userId, LMDoneCallback completion,
                                       LMCodeCallback error) {
  facade().addToBlacklist(userId, std::move(completion), std::move(error));
}

void LMKitFacadeClient::removeFromBlacklist(const std::string& userId, LMDoneCallback completion,
                                            LMCodeCallback error) {
  facade().removeFromBlacklist(userId, std::move(completion), std::move(error));
}

void LMKitFacadeClient::getBlacklistStatus(const std::string& userId, LMStatusCallback completion,
                                           LMCodeCallback error) {
  facade().getBlacklistStatus(userId, std::move(completion), std::move(error));
}

void LMKitFacadeClient::getBlacklist(LMIdListCallback completion, LMCodeCallback error) {
  facade().getBlacklist(std::move(completion), std::move(error));
}

}  // namespace imkit
