// LMChatClient: the messaging client as the chat screen and the picture
// preview use it: sending with a send listener, the stored history, drafts,
// deletes, read marks, the reconnection status, the discussion and
// chat-room operations and media downloads, with the client facade's
// arguments, results and threads. shared() forwards to the process's client
// facade (imlib/client) when the build has it; tests put a scripted one in
// its place.
//
// Listeners are held by the client until their request has ended (a send
// until its final status, a download until its end); they hold the screen
// only weakly, so a screen closed during a send or a download goes away and
// the late answers find nobody. The reconnection listener is not retained.
//
// Thread safety: every operation may be called from any thread; answers
// arrive on the client's threads (network, media transfer) or, for answers
// given at once, on the caller's.
#pragma once

#include <algorithm>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "imkit/facade/LMIMCallbacks.h"
#include "imlib/model/LMMessage.h"

namespace imkit {

class LMChatSendListener {
 public:
  virtual ~LMChatSendListener() = default;
  // Final: 0 delivered; 405, 21405, 22405 or 23405 sent but refused at the
  // other end (stored sent); else failed.
  virtual void responseSendMessageStatus(int64_t status, int64_t messageId) = 0;
  virtual void responseProgress(int progress, int64_t messageId) = 0;
  // An upload that ended in error (the status follows separately).
  virtual void responseError(int code, int64_t messageId) = 0;
};

class LMChatLateSendListener {
 public:
  virtual ~LMChatLateSendListener() = default;
  // A send whose listener heard 900 (no answer in time) was answered after
  // all, on the connection it went out on: the stored message reads sent
  // (status 0, or refused at the other end as for responseSendMessageStatus).
  virtual void lateSendMessageStatus(uint64_t conversationType, const std::string& targetId,
                                     int64_t status, int64_t messageId) = 0;
};

class LMChatDownloadListener {
 public:
  virtual ~LMChatDownloadListener() = default;
  virtual void responseProgress(int progress) = 0;
  virtual void responseSuccess(const std::string& localPath) = 0;
  virtual void responseError(int code) = 0;
};

class LMChatReconnectListener {
 public:
  virtual ~LMChatReconnectListener() = default;
  virtual void reconnectStatus(int status) = 0;
};

class LMChatClient {
 public:
  using Messages = std::vector<std::shared_ptr<imlib::LMMessage>>;
  virtual ~LMChatClient() = default;

  // The stored message with status sending (or failed while offline), or
  // none for an empty target id or no content. `listener` (may be none)
  // hears the outcome.
  virtual std::shared_ptr<imlib::LMMessage> sendMessage(uint64_t conversationType, const std::string& targetId,
                                                        std::shared_ptr<imlib::LMMessageContent> content,
                                                        std::shared_ptr<LMChatSendListener> listener) = 0;
  // As sendMessage, for a message sent in place of a failed one whose send
  // identity is `sendKey` (sendKeyOf): the messaging service knows it for
  // that message, and when it had taken that one already it acknowledges
  // this one without handing it on again.
  virtual std::shared_ptr<imlib::LMMessage> sendMessageAgain(
      uint64_t conversationType, const std::string& targetId,
      std::shared_ptr<imlib::LMMessageContent> content,
      std::shared_ptr<LMChatSendListener> listener, const std::string& sendKey) {
    (void)sendKey;
    return sendMessage(conversationType, targetId, std::move(content), std::move(listener));
  }
  // The send identity of the stored message `messageId`; none when it has
  // none.
  virtual std::optional<std::string> sendKeyOf(int64_t messageId) {
    (void)messageId;
    return std::nullopt;
  }
  // Where the late answers of sends go (held; none stops them).
  virtual void setLateSendListener(std::shared_ptr<LMChatLateSendListener> listener) {
    (void)listener;
  }
  // Whether this app's send of the stored message `messageId` still waits
  // for its answer, whichever screen sent it. A row stored "sending" whose
  // send is not open was left so by an app that ended first: it failed.
  // Once false, the store holds the send's outcome.
  virtual bool isSending(int64_t messageId) {
    (void)messageId;
    return false;
  }
  // The stored message `messageId` of the conversation as the store holds
  // it now; none when it holds no such message.
  virtual std::shared_ptr<imlib::LMMessage> storedMessage(uint64_t conversationType, const std::string& targetId,
                                                          int64_t messageId);
  // Why the stored message `message` must not be sent again although its
  // row may read failed: its send is still open (kOpen), or the store holds
  // it sent (kSent); sent again it would reach the peer twice.
  enum class SendHeld { kNo, kOpen, kSent };
  SendHeld sendHeld(const imlib::LMMessage& message);
  // Stored on this device only, never sent: from `senderId` (direction 1
  // and sent for the current user, else received); an id below 1 when the
  // store did not keep it; none for an empty target or sender id or no
  // content.
  virtual std::shared_ptr<imlib::LMMessage> insertMessage(uint64_t conversationType, const std::string& targetId,
                                                          const std::string& senderId,
                                                          std::shared_ptr<imlib::LMMessageContent> content) = 0;
  // Newest first; marks the whole conversation read.
  virtual Messages getLatestMessages(uint64_t conversationType, const std::string& targetId, int count) = 0;
  // Newest first, leaving every message's read state as it is.
  virtual Messages peekLatestMessages(uint64_t conversationType, const std::string& targetId, int count) = 0;
  // Marks at most `limit` messages with ids up to `upToMessageId` read: how
  // many it marked (fewer than `limit`: none is left), -1 on a failure.
  virtual int markMessagesReadStep(uint64_t conversationType, const std::string& targetId, int64_t upToMessageId,
                                   int limit) = 0;
  // Older than `oldestMessageId` (-1: the newest), newest first.
  virtual Messages getHistoryMessages(uint64_t conversationType, const std::string& targetId,
                                      int64_t oldestMessageId, int count) = 0;
  virtual bool deleteMessages(const std::vector<int64_t>& messageIds) = 0;
  // Keeps `value` as the stored message's local extra (never sent).
  virtual bool setMessageExtra(int64_t messageId, const std::string& value) = 0;
  virtual bool clearMessagesUnreadStatus(uint64_t conversationType, const std::string& targetId) = 0;
  // The conversation's draft ("" for none); none when it has no row.
  virtual std::optional<std::string> getTextMessageDraft(uint64_t conversationType, const std::string& targetId) = 0;
  // True once the store keeps it (none: ""). A draft makes a missing row,
  // and takes a row it made away again when emptied.
  virtual bool saveTextMessageDraft(uint64_t conversationType, const std::string& targetId,
                                    const std::optional<std::string>& content) = 0;
  virtual int64_t getTotalUnreadCount() = 0;
  // The total, counted no further than `atMost` (a badge that shows one
  // text for every number from 100 up needs no more than 100).
  virtual int64_t getTotalUnreadCountUpTo(int64_t atMost) {
    return std::min(getTotalUnreadCount(), atMost);
  }
  // Not retained; none clears it.
  virtual void setReconnectionStatusDelegate(std::weak_ptr<LMChatReconnectListener> listener) = 0;
  virtual std::string getCurrentUserId() = 0;
  virtual void getDiscussion(const std::string& discussionId, LMDiscussionCallback completion,
                             LMCodeCallback error) = 0;
  virtual void joinChatRoom(const std::string& chatRoomId, int messageCount, LMDoneCallback completion,
                            LMCodeCallback error) = 0;
  virtual void quitChatRoom(const std::string& chatRoomId, LMDoneCallback completion, LMCodeCallback error) = 0;
  // Media type 1: a picture.
  virtual void downloadMedia(uint64_t conversationType, const std::string& targetId, int mediaType,
                             const std::string& url, std::shared_ptr<LMChatDownloadListener> listener) = 0;

  static std::shared_ptr<LMChatClient> shared();
  // None restores the client facade.
  static void setShared(std::shared_ptr<LMChatClient> client);
};

}  // namespace imkit
