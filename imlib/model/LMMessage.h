// LMMessage: one message as the messaging library hands it to the chat screens
// and takes it back from them, with the enumerations its fields use.
//
// A plain mutable record: whoever holds one may change it. The facade changes a
// sent message after making it (sender, status, store id, and for a picture the
// content's address after the upload), so it is passed as a shared_ptr.
// Texts are "" while unset. Times are milliseconds since 1970 (UTC).
//
// Thread safety: no lock; a message is filled on one thread and then handed on.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "imlib/model/LMMessageContent.h"
#include "platform/core/JsonValue.h"

namespace imlib {

enum LMConversationType : uint64_t {
  ConversationType_PRIVATE = 1,
  ConversationType_DISCUSSION = 2,
  ConversationType_GROUP = 3,
  ConversationType_CHATROOM = 4,
  ConversationType_CUSTOMERSERVICE = 5,
};

enum LMMessageDirection : uint64_t {
  MessageDirection_SEND = 1,
  MessageDirection_RECEIVE = 2,
};

enum LMSentStatus : uint64_t {
  SentStatus_SENDING = 10,
  SentStatus_FAILED = 20,
  SentStatus_SENT = 30,
  SentStatus_INSERTED = 40,  // inserted locally on behalf of another sender
};

enum LMReceivedStatus : uint64_t {
  ReceivedStatus_UNREAD = 0,
  ReceivedStatus_READ = 1,
  ReceivedStatus_LISTENED = 2,  // a voice message that was played
};

class LMMessage {
 public:
  // Every field 0 or unset.
  LMMessage() = default;
  // Sets the five given fields, objectName to the registered identifier of the
  // content's type ("" when that type was never registered) and sentTime to the
  // shared clock's wall time.
  LMMessage(uint64_t conversationType, std::string targetId, uint64_t direction,
            int64_t messageId, std::shared_ptr<LMMessageContent> content);

  // A message read from a store row ({"id":..,"content":..} as the store writes
  // it; a null value stands for no row). Missing keys give 0 or ""; number keys
  // also read decimal texts. The content is decoded through the shared registry
  // under "object_name": an unregistered name gives no content, a registered
  // one without "content" an empty content of its type. Never fails.
  static std::shared_ptr<LMMessage> messageWithJSON(const platform::JsonValue& row);

  uint64_t conversationType = 0;
  std::string targetId;
  int64_t messageId = 0;  // the store's row id; 0 when not stored
  uint64_t messageDirection = 0;
  std::string senderUserId;
  uint64_t receivedStatus = 0;
  uint64_t sentStatus = 0;
  int64_t receivedTime = 0;
  int64_t sentTime = 0;
  std::string objectName;
  std::shared_ptr<LMMessageContent> content;  // may be none
  std::string extra;
};

// The content decoded from a row's "content" text under `objectName` through
// the shared registry; none for an empty or unregistered object name.
std::shared_ptr<LMMessageContent> decodeRowContent(const std::string& objectName,
                                                   const platform::JsonValue& row);

}  // namespace imlib
