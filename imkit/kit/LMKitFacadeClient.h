// LMKitFacadeClient: the kit's client (LMKitClient) over the process's
// messaging facade, imlib::LMIMClient::sharedLMIMClient(). What the app
// hands the real kit:
//
//   LMIM::setFactory(LMIMKit::factory(std::make_shared<LMKitFacadeClient>()));
//
// Every operation forwards unchanged. The facade's delegates become the
// kit's listener calls through small bridges that hold the listener weakly:
// one per connect (the facade keeps it for the attempt and its later
// reconnect answers), one for the connection statuses (the facade retains
// it) and one for received messages, which the facade does not retain: this
// object keeps it, so messages stop reaching the kit when the kit is gone.
//
// Thread safety: as the facade; bridges answer on the client's threads.
#pragma once

#include <memory>

#include "imkit/kit/LMKitClient.h"

namespace imkit {

class LMKitFacadeClient final : public LMKitClient {
 public:
  LMKitFacadeClient();
  ~LMKitFacadeClient() override;

  void init(const std::string& appKey, const std::optional<Bytes>& deviceToken) override;
  void registerMessageType(const imlib::LMContentType& type) override;
  void connect(const std::optional<std::string>& token,
               std::weak_ptr<LMKitClientListener> listener) override;
  void disconnect(bool isReceivePush) override;
  void logout() override;
  void openStoreBeforeConnecting(const std::string& userId) override;
  void setDeviceToken(const Bytes& token) override;
  void setConnectionStatusListener(std::weak_ptr<LMKitClientListener> listener) override;
  void setReceiveMessageListener(std::weak_ptr<LMKitClientListener> listener) override;
  std::string currentUserId() override;
  int64_t lastConnectionCode() override;
  int64_t getTotalUnreadCount() override;
  int64_t getUnreadCount(uint64_t conversationType, const std::string& targetId) override;

  std::shared_ptr<imlib::LMMessage> sendMessage(
      uint64_t conversationType, const std::string& targetId,
      std::shared_ptr<imlib::LMMessageContent> content,
      std::shared_ptr<imlib::LMSendMessageDelegate> delegate, imlib::LMContext object) override;
  std::vector<std::shared_ptr<imlib::LMConversation>> getConversationList(
      const std::vector<uint64_t>& conversationTypes) override;
  bool removeConversation(uint64_t conversationType, const std::string& targetId) override;
  bool clearMessages(uint64_t conversationType, const std::string& targetId) override;
  bool setConversationToTop(uint64_t conversationType, const std::string& targetId,
                            bool isTop) override;
  bool clearConversations(const std::vector<uint64_t>& conversationTypes) override;

  void getConversationNotificationStatus(uint64_t conversationType, const std::string& targetId,
                                         LMStatusCallback completion,
                                         LMCodeCallback error) override;
  void setConversationNotificationStatus(uint64_t conversationType, const std::string& targetId,
                                         bool isBlocked, LMStatusCallback completion,
                                         LMCodeCallback error) override;
  void getDiscussion(const std::string& discussionId, LMDiscussionCallback completion,
                     LMCodeCallback error) override;
  void getUserInfo(const std::string& userId, LMUserInfoCallback completion,
                   LMCodeCallback error) override;
  void syncGroups(const std::vector<imlib::LMGroup>& groups, LMDoneCallback completion,
                  LMCodeCallback error) override;
  void joinGroup(const std::string& groupId, const std::optional<std::string>& groupName,
                 LMDoneCallback completion, LMCodeCallback error) override;
  void quitGroup(const std::string& groupId, LMDoneCallback completion,
                 LMCodeCallback error) override;
  void joinChatRoom(const std::string& chatRoomId, int messageCount, LMDoneCallback completion,
                    LMCodeCallback error) override;
  void quitChatRoom(const std::string& chatRoomId, LMDoneCallback completion,
                    LMCodeCallback error) override;
  void setConversationNotificationQuietHours(const std::optional<std::string>& startTime,
                                             int spanMins, LMDoneCallback completion,
                                             LMCodeCallback error) override;
  void removeConversationNotificationQuietHours(LMDoneCallback completion,
                                                LMCodeCallback error) override;
  void getConversationNotificationQuietHours(LMQuietHoursCallback completion,
                                             LMCodeCallback error) override;
  void addToBlacklist(const std::string& userId, LMDoneCallback completion,
                      LMCodeCallback error) override;
  void removeFromBlacklist(const std::string& userId, LMDoneCallback completion,
                           LMCodeCallback error) override;
  void getBlacklistStatus(const std::string& userId, LMStatusCallback completion,
                          LMCodeCallback error) override;
  void getBlacklist(LMIdListCallback completion, LMCodeCallback error) override;

 private:
  class Bridge;
  std::shared_ptr<Bridge> receiver_;
};

}  // namespace imkit
