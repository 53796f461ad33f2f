// LMKitClient: the messaging client as the chat kit uses it: exactly the
// operations of the client facade (imlib/client/LMIMClient.h) that the kit
// calls or forwards, with the facade's arguments, results and callback
// threads.
//
// The kit talks to the client only through this interface and hears it
// through LMKitClientListener (connect results, connection statuses,
// received messages). LMKitFacadeClient forwards to the process's
// LMIMClient; tests also hand the kit a scripted one to play answers the
// local service cannot easily give (a failed lookup, a blocked
// conversation).
//
// Thread safety: as the client facade: every operation may be called from any
// thread; callbacks and delegate calls arrive on the client's threads.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "imkit/facade/LMIMCallbacks.h"
#include "imlib/model/LMConversation.h"
#include "imlib/model/LMGroup.h"
#include "imlib/model/LMMessage.h"

namespace imkit {

// What the client tells the kit, on the client's network thread.
class LMKitClientListener {
 public:
  virtual ~LMKitClientListener() = default;
  virtual void responseConnectSuccess(const std::string& userId) = 0;
  virtual void responseConnectError(int64_t code) = 0;
  virtual void responseConnectionStatus(int64_t status) = 0;
  // `left`: messages of the same batch still to come.
  virtual void responseOnReceived(const std::shared_ptr<imlib::LMMessage>& message, int left) = 0;
};

class LMKitClient {
 public:
  using Bytes = std::vector<uint8_t>;
  virtual ~LMKitClient() = default;

  // --- set-up and connection ---
  virtual void init(const std::string& appKey, const std::optional<Bytes>& deviceToken) = 0;
  virtual void registerMessageType(const imlib::LMContentType& type) = 0;
  // The outcome reaches `listener` (held weakly): connect success or error.
  virtual void connect(const std::optional<std::string>& token, std::weak_ptr<LMKitClientListener> listener) = 0;
  virtual void disconnect(bool isReceivePush) = 0;
  // Disconnects and forgets the account (token, user, store) until the next
  // connect. Main thread.
  virtual void logout() { disconnect(false); }
  virtual void setDeviceToken(const Bytes& token) = 0;
  // From now on every connection status reaches `listener` (held weakly).
  virtual void setConnectionStatusListener(std::weak_ptr<LMKitClientListener> listener) = 0;
  // From now on every received message reaches `listener` (held weakly).
  virtual void setReceiveMessageListener(std::weak_ptr<LMKitClientListener> listener) = 0;
  // Opens the store of the user the app signed in while no store is open
  // (before a connection names him), so what he sends is kept. Main thread.
  virtual void openStoreBeforeConnecting(const std::string& userId) { (void)userId; }
  // The connected user's id; "" before the first accepted connection.
  virtual std::string currentUserId() { return {}; }
  // The code behind the connection status being reported (2004 for a
  // reconnection the service refused with CONNACK 4), read on the thread
  // that reports it; 0 when not known.
  virtual int64_t lastConnectionCode() { return 0; }
  virtual int64_t getTotalUnreadCount() = 0;
  virtual int64_t getUnreadCount(uint64_t conversationType, const std::string& targetId) = 0;

  // --- messages and conversations ---
  // The message the client made for the send, or none (an empty target id
  // or no content). `delegate` (may be none) hears the send's progress and
  // status with `object`.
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
                                                 LMStatusCallback completion,
                                                 LMCodeCallback error) = 0;
  virtual void setConversationNotificationStatus(uint64_t conversationType, const std::string& targetId,
                                                 bool isBlocked, LMStatusCallback completion,
                                                 LMCodeCallback error) = 0;
  virtual void getDiscussion(const std::string& discussionId, LMDiscussionCallback completion,
                             LMCodeCallback error) = 0;
  virtual void getUserInfo(const std::string& userId, LMUserInfoCallback completion,
                           LMCodeCallback error) = 0;
  virtual void syncGroups(const std::vector<imlib::LMGroup>& groups, LMDoneCallback completion,
                          LMCodeCallback error) = 0;
  virtual void joinGroup(const std::string& groupId, const std::optional<std::string>& groupName,
                         LMDoneCallback completion, LMCodeCallback error) = 0;
  virtual void quitGroup(const std::string& groupId, LMDoneCallback completion,
                         LMCodeCallback error) = 0;
  virtual void joinChatRoom(const std::string& chatRoomId, int messageCount, LMDoneCallback completion,
                            LMCodeCallback error) = 0;
  virtual void quitChatRoom(const std::string& chatRoomId, LMDoneCallback completion,
                            LMCodeCallback error) = 0;
  virtual void setConversationNotificationQuietHours(const std::optional<std::string>& startTime, int spanMins,
                                                     LMDoneCallback completion,
                                                     LMCodeCallback error) = 0;
  virtual void removeConversationNotificationQuietHours(LMDoneCallback completion,
                                                        LMCodeCallback error) = 0;
  virtual void getConversationNotificationQuietHours(LMQuietHoursCallback completion,
                                                     LMCodeCallback error) = 0;
  virtual void addToBlacklist(const std::string& userId, LMDoneCallback completion,
                              LMCodeCallback error) = 0;
  virtual void removeFromBlacklist(const std::string& userId, LMDoneCallback completion,
                                   LMCodeCallback error) = 0;
  virtual void getBlacklistStatus(const std::string& userId, LMStatusCallback completion,
                                  LMCodeCallback error) = 0;
  virtual void getBlacklist(LMIdListCallback completion, LMCodeCallback error) = 0;
};

}  // namespace imkit
