/*
 * Builds messages in two ways. The constructor makes a new outgoing message: it looks up
 * objectName in the shared registry by the content's class name and stamps sentTime from the
 * shared clock. messageWithJSON maps a store row onto the fields and decodes the content through
 * decodeRowContent, which conversation rows also use.
 */
#include "imlib/model/LMMessage.h"

#include "imlib/model/ContentJson.h"
#include "imlib/model/LMMessageMapper.h"
#include "platform/core/Clock.h"

namespace imlib {

namespace {
using content_json::integer;

std::string rowText(const platform::JsonValue& row, std::string_view key) {
  return content_json::text(row, key).value_or("");
}
}  // namespace

LMMessage::LMMessage(uint64_t type, std::string target, uint64_t direction, int64_t id,
                     std::shared_ptr<LMMessageContent> body)
    : conversationType(type),
      targetId(std::move(target)),
      messageId(id),
      messageDirection(direction),
      content(std::move(body)) {
  // Without content, objectName stays "". The lookup goes by class name, so content of an
  // unregistered subclass also gives "".
  if (content) {
    objectName =
        LMMessageMapper::sharedMapper().messageTypeIdentifierForClass(content->contentType())
            .value_or("");
  }
  // This is the wall time at construction, taken from the shared clock, not the time the message
  // goes out.
  sentTime = platform::Clock::shared()->wallMillis();
}

std::shared_ptr<LMMessageContent> decodeRowContent(const std::string& objectName,
                                                   const platform::JsonValue& row) {
  // An empty name skips the registry, so a row that has "content" but no "object_name" gives no
  // content.
  if (objectName.empty()) return nullptr;
  std::optional<Bytes> data;
  // The text's bytes are copied as they are. A missing or non-string "content" leaves data absent,
  // and the mapper still passes it to decodeWithData, which gives an empty content of that type.
  if (const auto text = row.string("content")) data = Bytes(text->begin(), text->end());
  return LMMessageMapper::sharedMapper().messageContentWithTypeIdentifier(objectName, data);
}

std::shared_ptr<LMMessage> LMMessage::messageWithJSON(const platform::JsonValue& row) {
  auto m = std::make_shared<LMMessage>();
  m->conversationType = static_cast<uint64_t>(integer(row, "conversation_category"));
  m->targetId = rowText(row, "target_id");
  m->messageId = integer(row, "id");
  // Any true "message_direction" means RECEIVE and anything else SEND, so a missing key or 0 gives
  // SEND; the row stores a flag, not the enum values 1 and 2.
  m->messageDirection = row.truth("message_direction") ? MessageDirection_RECEIVE
                                                       : MessageDirection_SEND;
  m->senderUserId = rowText(row, "sender_user_id");
  // Cut to 32 bits and sign-extended, as in LMConversation.
  m->receivedStatus = static_cast<uint64_t>(static_cast<int32_t>(integer(row, "read_status")));
  m->sentStatus = static_cast<uint64_t>(static_cast<int32_t>(integer(row, "send_status")));
  m->receivedTime = integer(row, "receive_time");
  m->sentTime = integer(row, "send_time");
  m->objectName = rowText(row, "object_name");
  m->extra = rowText(row, "extra");
  m->content = decodeRowContent(m->objectName, row);
  return m;
}

}  // namespace imlib
