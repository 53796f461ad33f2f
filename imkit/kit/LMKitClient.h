// LMKitClient: the messaging client as the chat kit uses it: exactly the
// operations of the client facade (imlib/client/LMIMClient.h) that the kit
// calls or forwards, with the facade's arguments, results and callback
// threads.
//
// The kit talks to the client only through this interface.
// LMKitClient::messagingClient() is the one that forwards to the process's
// LMIMClient; tests hand the kit a scripted one to play answers the local
// service cannot easily give (a failed lookup, a blocked conversation).
//
// Thread safety: as the client facade: every operation may be called from any
// thread; callbacks and delegate calls arrive on the client's threads.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "imlib/client/LMDelegates.h"
#include "imlib/model/LMConversation.h"
#include "imlib/model/LMGroup.h"
#include "imlib/model/LMMessage.h"

namespace imkit {

class LMKitClient {
 public:
  using Bytes = std::vector<uint8_t>;
  virtual ~LMKitClient() = default;

  // The client that forwards to imlib::LMIMClient::sharedLMIMClient().
  static std::shared_ptr<LMKitClient> messagingClient();

  // --- set-up and connection ---
  virtual void init(const std::string& appKey, const std::optional<Bytes>& deviceToken) = 0;
  virtual void registerMessageType(const imlib::LMContentType& type) = 0;
  virtual void connect(const std::optional<std::string>& token, std::shared_ptr<imlib::LMConnectDelegate> delegate) = 0;
  virtual void disconnect(bool isReceivePush) = 0;
  virtual void setDeviceToken(const Bytes& token) = 0;
  virtual void setConnectionStatusDelegate(std::shared_ptr<imlib::LMConnectionStatusDelegate> delegate) = 0;
  // Not retained.
  virtual void setReceiveMessageDelegate(std::weak_ptr<imlib::LMReceiveMessageDelegate> delegate) = 0;
  virtual int64_t getTotalUnreadCount() = 0;
  virtual int64_t getUnreadCount(uint64_t conversationType, const std::string& targetId) = 0;

  // --- messages and conversations ---
  virtual std::shared_ptr<imlib::LMMessage> sendMessage(uint64_t conversationType, const std::string& targetId,
                                                        std::shared_ptr<imlib::LMMessageContent> content,
                                                        std::shared_ptr<imlib::LMSendMessageDelegate> delegate,
                                                        imlib::LMContext object) = 0;
  virtual std::vector<std::shared_ptr<imlib::LMConversation>> getConversationList(
      const std::vector<uint64_t>& conversationTypes) = 0;
  virtual bool removeConversation(uint64_t conversationType, const std::string& targetId) = 0;
  virtual bool clearMessages(uint64_t conversationType, const std::string& targetId) = 0;
  virtual bool setConversationToTop(uint64_t conversationType, const std::string& targetId, bool isTop) = 0;
  virtual bool clearConversations(const std::vector<uint64_t>& conversationTypes) = 0;

  // --- lookups, groups, chat rooms, settings, blacklist ---
  virtual void getConversationNotificationStatus(uint64_t conversationType, const std::string& targetId,
                                                 imlib::LMStatusCallback completion,
                                                 imlib::LMCodeCallback error) = 0;
  virtual void setConversationNotificationStatus(uint64_t conversationType, const std::string& targetId,
                                                 bool isBlocked, imlib::LMStatusCallback completion,
                                                 imlib::LMCodeCallback error) = 0;
  virtual void getDiscussion(const std::string& discussionId, imlib::LMDiscussionCallback completion,
                             imlib::LMCodeCallback error) = 0;
  virtual void getUserInfo(const std::string& userId, imlib::LMUserInfoCallback completion,
                           imlib::LMCodeCallback error) = 0;
  virtual void syncGroups(const std::vector<imlib::LMGroup>& groups, imlib::LMDoneCallback completion,
                          imlib::LMCodeCallback error) = 0;
  virtual void joinGroup(const std::string& groupId, const std::optional<std::string>& groupName,
                         imlib::LMDoneCallback completion, imlib::LMCodeCallback error) = 0;
  virtual void quitGroup(const std::string& groupId, imlib::LMDoneCallback completion,
                         imlib::LMCodeCallback error) = 0;
  virtual void joinChatRoom(const std::string& chatRoomId, int messageCount, imlib::LMDoneCallback completion,
                            imlib::LMCodeCallback error) = 0;
  virtual void quitChatRoom(const std::string& chatRoomId, imlib::LMDoneCallback completion,
                            imlib::LMCodeCallback error) = 0;
  virtual void setConversationNotificationQuietHours(const std::optional<std::string>& startTime, int spanMins,
                                                     imlib::LMDoneCallback completion,
                                                     imlib::LMCodeCallback error) = 0;
  virtual void removeConversationNotificationQuietHours(imlib::LMDoneCallback completion,
                                                        imlib::LMCodeCallback error) = 0;
  virtual void getConversationNotificationQuietHours(imlib::LMQuietHoursCallback completion,
                                                     imlib::LMCodeCallback error) = 0;
  virtual void addToBlacklist(const std::string& userId, imlib::LMDoneCallback completion,
                              imlib::LMCodeCallback error) = 0;
  virtual void removeFromBlacklist(const std::string& userId, imlib::LMDoneCallback completion,
                                   imlib::LMCodeCallback error) = 0;
  virtual void getBlacklistStatus(const std::string& userId, imlib::LMStatusCallback completion,
                                  imlib::LMCodeCallback error) = 0;
  virtual void getBlacklist(imlib::LMIdListCallback completion, imlib::LMCodeCallback error) = 0;
};

}  // namespace imkit
