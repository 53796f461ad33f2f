// LMConversation: one conversation of the conversation list, with what its
// latest message says.
//
// A plain mutable record (texts "" while unset, times in milliseconds since
// 1970). jsonDict() gives the whole store row, so keys without a field of
// their own ("message_direction", "sender_user_name", ...) stay reachable: a
// conversation read from a JSON row keeps that row; one read from the store's
// rows directly keeps a maker that writes the row when asked, so a long list
// holds no parsed document per conversation.
//
// Thread safety: no lock; filled on one thread and then handed on.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "imlib/model/LMMessageContent.h"
#include "platform/core/JsonValue.h"

namespace imlib {

class LMConversation {
 public:
  // The conversation a store row describes; none when the row is no object.
  // Missing keys give 0, false or ""; number keys also read decimal texts.
  // lastestMessage is decoded under "object_name" through the shared registry
  // (none without an object name or for an unregistered one).
  static std::shared_ptr<LMConversation> conversationWithProperties(
      const platform::JsonValue& row);

  uint64_t conversationType = 0;
  std::string targetId;
  std::string conversationTitle;
  int64_t unreadMessageCount = 0;
  bool isTop = false;
  uint64_t receivedStatus = 0;  // of the latest message
  uint64_t sentStatus = 0;
  int64_t receivedTime = 0;
  int64_t sentTime = 0;
  std::string draft;
  std::string objectName;
  std::string senderUserId;
  std::string senderUserName;  // not filled from rows
  int64_t lastestMessageId = 0;
  std::shared_ptr<LMMessageContent> lastestMessage;

  // The store row (null when the conversation came from no row).
  platform::JsonValue jsonDict() const { return jsonMaker_ ? jsonMaker_() : json_; }
  void setJsonDict(platform::JsonValue row) {
    json_ = std::move(row);
    jsonMaker_ = nullptr;
  }
  // `make` gives the row each time jsonDict() is asked for; it must be safe
  // to call from any thread that reads the conversation.
  void setJsonDictMaker(std::function<platform::JsonValue()> make) {
    json_ = platform::JsonValue();
    jsonMaker_ = std::move(make);
  }

 private:
  platform::JsonValue json_;
  std::function<platform::JsonValue()> jsonMaker_;
};

}  // namespace imlib
