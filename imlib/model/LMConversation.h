// LMConversation: one conversation of the conversation list, with what its
// latest message says.
//
// A plain mutable record (texts "" while unset, times in milliseconds since
// 1970). jsonDict() gives the whole store row, so keys without a field of
// their own ("message_direction", "sender_user_name", ...) stay reachable: a
// conversation read from a JSON row keeps that row; one read from the store's
// rows directly keeps the row in a compact form and writes it when asked, so
// a long list holds no parsed document per conversation.
//
// Thread safety: no lock; filled on one thread and then handed on.
#pragma once

#include <cstdint>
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
  platform::JsonValue jsonDict() const { return write_ ? write_(source_.get()) : json_; }
  void setJsonDict(platform::JsonValue row) {
    json_ = std::move(row);
    source_ = nullptr;
    write_ = nullptr;
  }
  // write(source) gives the row each time jsonDict() is asked for; `source`
  // is the row in whatever form its maker keeps it (never changed after this
  // call; copies of the conversation share it). `write` must be safe to call
  // from any thread that reads the conversation.
  void setJsonDictSource(std::shared_ptr<const void> source,
                         platform::JsonValue (*write)(const void* source)) {
    json_ = platform::JsonValue();
    source_ = std::move(source);
    write_ = write;
  }

 private:
  platform::JsonValue json_;
  // The row's source and its writer: a std::function holding the source
  // would take an allocation of its own for every conversation of a list.
  std::shared_ptr<const void> source_;
  platform::JsonValue (*write_)(const void*) = nullptr;
};

}  // namespace imlib
