/*
 * Supplies a process-wide messaging client object whose every operation goes straight to
 * imlib::LMIMClient. The set-up calls (init, registerMessageType, connect) use the facade's static
 * functions. All the others go through the shared instance that c() fetches on each call, so the
 * object holds no state of its own. messagingClient() builds one such object lazily and returns
 * that same shared pointer to every caller.
 */
#include "imkit/kit/LMKitClient.h"

#include "imlib/client/LMIMClient.h"

namespace imkit {

namespace {

// Each operation hands its arguments unchanged to the shared client facade.
class MessagingClient final : public LMKitClient {
 public:
  // Fetched afresh on every call rather than stored, so there is no member to keep in step with
  // the facade's shared instance.
  imlib::LMIMClient& c() { return imlib::LMIMClient::sharedLMIMClient(); }

  // Goes to the facade's static init rather than through c(). The device token is passed as given,
  // including an empty optional.
  void init(const std::string& appKey, const std::optional<Bytes>& deviceToken) override {
    imlib::LMIMClient::init(appKey, deviceToken);
  }
  void registerMessageType(const imlib::LMContentType& type) override { imlib::LMIMClient::registerMessageType(type); }
  // The delegate is moved into the static connect call and this object keeps no reference to it,
  // so its lifetime afterwards rests with the facade.
  void connect(const std::optional<std::string>& token, std::shared_ptr<imlib::LMConnectDelegate> delegate) override {
    imlib::LMIMClient::connect(token, std::move(delegate));
  }
  void disconnect(bool isReceivePush) override { c().disconnect(isReceivePush); }
  void setDeviceToken(const Bytes& token) override { c().setDeviceToken(token); }
  void setConnectionStatusDelegate(std::shared_ptr<imlib::LMConnectionStatusDelegate> delegate) override {
    c().setConnectionStatusDelegate(std::move(delegate));
  }
  // The weak delegate is passed on with an empty second argument built from {}. This object keeps
  // no strong reference, so how long the receiver is reached depends on its other owners.
  void setReceiveMessageDelegate(std::weak_ptr<imlib::LMReceiveMessageDelegate> delegate) override {
    c().setReceiveMessageDelegate(std::move(delegate), {});
  }
  // Unread counts come straight from the facade; nothing is cached or adjusted here.
  int64_t getTotalUnreadCount() override { return c().getTotalUnreadCount(); }
  int64_t getUnreadCount(uint64_t type, const std::string& targetId) override {
    return c().getUnreadCount(type, targetId);
  }

  // Returns whatever message the facade made, including a null pointer when it made none. Content,
  // delegate and context are moved through.
  std::shared_ptr<imlib::LMMessage> sendMessage(uint64_t type, const std::string& targetId,
                                                std::shared_ptr<imlib::LMMessageContent> content,
                                                std::shared_ptr<imlib::LMSendMessageDelegate> delegate,
                                                imlib::LMContext object) override {
    return c().sendMessage(type, targetId, std::move(content), std::move(delegate), std::move(object));
  }
  std::vector<std::shared_ptr<imlib::LMConversation>> getConversationList(
      const std::vector<uint64_t>& types) override {
    // The facade answers with an optional list, and an absent answer becomes an empty vector, so
    // callers cannot tell "no answer" from "no conversations".
    return c().getConversationList(types).value_or(std::vector<std::shared_ptr<imlib::LMConversation>>{});
  }
  // The bool results in this group are the facade's own success flags, returned untouched.
  bool removeConversation(uint64_t type, const std::string& targetId) override {
    return c().removeConversation(type, targetId);
  }
  bool clearMessages(uint64_t type, const std::string& targetId) override { return c().clearMessages(type, targetId); }
  bool setConversationToTop(uint64_t type, const std::string& targetId, bool isTop) override {
    return c().setConversationToTop(type, targetId, isTop);
  }
  bool clearConversations(const std::vector<uint64_t>& types) override { return c().clearConversations(types); }

  // Asynchronous: the facade invokes completion or error on its own threads after this returns.
  // Both callbacks are moved on unchanged.
  void getConversationNotificationStatus(uint64_t type, const std::string& targetId,
                                         imlib::LMStatusCallback completion, imlib::LMCodeCallback error) override {
    c().getConversationNotificationStatus(type, targetId, std::move(completion), std::move(error));
  }
  void setConversationNotificationStatus(uint64_t type, const std::string& targetId, bool isBlocked,
                                         imlib::LMStatusCallback completion, imlib::LMCodeCallback error) override {
    c().setConversationNotificationStatus(type, targetId, isBlocked, std::move(completion), std::move(error));
  }
  void getDiscussion(const std::string& id, imlib::LMDiscussionCallback completion,
                     imlib::LMCodeCallback error) override {
    c().getDiscussion(id, std::move(completion), std::move(error));
  }
  void getUserInfo(const std::string& userId, imlib::LMUserInfoCallback completion,
                   imlib::LMCodeCallback error) override {
    c().getUserInfo(userId, std::move(completion), std::move(error));
  }
  void syncGroups(const std::vector<imlib::LMGroup>& groups, imlib::LMDoneCallback completion,
                  imlib::LMCodeCallback error) override {
    c().syncGroups(groups, std::move(completion), std::move(error));
  }
  void joinGroup(const std::string& groupId, const std::optional<std::string>& groupName,
                 imlib::LMDoneCallback completion, imlib::LMCodeCallback error) override {
    c().joinGroup(groupId, groupName, std::move(completion), std::move(error));
  }
  void quitGroup(const std::string& groupId, imlib::LMDoneCallback completion, imlib::LMCodeCallback error) override {
    c().quitGroup(groupId, std::move(completion), std::move(error));
  }
  void joinChatRoom(const std::string& id, int messageCount, imlib::LMDoneCallback completion,
                    imlib::LMCodeCallback error) override {
    c().joinChatRoom(id, messageCount, std::move(completion), std::move(error));
  }
  void quitChatRoom(const std::string& id, imlib::LMDoneCallback completion, imlib::LMCodeCallback error) override {
    c().quitChatRoom(id, std::move(completion), std::move(error));
  }
  // startTime and spanMins reach the facade unchecked, and an absent startTime is forwarded as
  // absent.
  void setConversationNotificationQuietHours(const std::optional<std::string>& startTime, int spanMins,
                                             imlib::LMDoneCallback completion, imlib::LMCodeCallback error) override {
    c().setConversationNotificationQuietHours(startTime, spanMins, std::move(completion), std::move(error));
  }
  void removeConversationNotificationQuietHours(imlib::LMDoneCallback completion,
                                                imlib::LMCodeCallback error) override {
    c().removeConversationNotificationQuietHours(std::move(completion), std::move(error));
  }
  void getConversationNotificationQuietHours(imlib::LMQuietHoursCallback completion,
                                             imlib::LMCodeCallback error) override {
    c().getConversationNotificationQuietHours(std::move(completion), std::move(error));
  }
  void addToBlacklist(const std::string& userId, imlib::LMDoneCallback completion,
                      imlib::LMCodeCallback error) override {
    c().addToBlacklist(userId, std::move(completion), std::move(error));
  }
  void removeFromBlacklist(const std::string& userId, imlib::LMDoneCallback completion,
                           imlib::LMCodeCallback error) override {
    c().removeFromBlacklist(userId, std::move(completion), std::move(error));
  }
  void getBlacklistStatus(const std::string& userId, imlib::LMStatusCallback completion,
                          imlib::LMCodeCallback error) override {
    c().getBlacklistStatus(userId, std::move(completion), std::move(error));
  }
  void getBlacklist(imlib::LMIdListCallback completion, imlib::LMCodeCallback error) override {
    c().getBlacklist(std::move(completion), std::move(error));
  }
};

}  // namespace

// A function-local static, created on the first call (initialisation is thread-safe in C++11) and
// never replaced, so every caller shares one MessagingClient for the life of the process.
std::shared_ptr<LMKitClient> LMKitClient::messagingClient() {
  static auto client = std::make_shared<MessagingClient>();
  return client;
}

}  // namespace imkit
