/*
 * Builds one conversation-list entry from a store row. The whole row is kept through setJsonDict,
 * and each known key is copied into its field. The latest message's content is decoded under
 * "object_name" through the same decodeRowContent that LMMessage uses.
 */
#include "imlib/model/LMConversation.h"

#include "imlib/model/ContentJson.h"
#include "imlib/model/LMMessage.h"

namespace imlib {

namespace {
using content_json::integer;

std::string rowText(const platform::JsonValue& row, std::string_view key) {
  return content_json::text(row, key).value_or("");
}
}  // namespace

std::shared_ptr<LMConversation> LMConversation::conversationWithProperties(
    const platform::JsonValue& row) {
  if (!row.isObject()) return nullptr;
  auto c = std::make_shared<LMConversation>();
  // The row is kept before the fields are read, so jsonDict() still reaches keys that have no
  // field of their own; setJsonDict also drops any earlier source writer.
  c->setJsonDict(row);
  c->conversationType = static_cast<uint64_t>(integer(row, "conversation_category"));
  c->targetId = rowText(row, "target_id");
  c->conversationTitle = rowText(row, "conversation_title");
  c->unreadMessageCount = integer(row, "unread_count");
  c->isTop = row.truth("is_top");
  // The stored value is cut to 32 bits and then sign-extended, so -1 becomes 0xFFFFFFFFFFFFFFFF
  // and 30 stays 30; the sent status below works the same way.
  c->receivedStatus = static_cast<uint64_t>(static_cast<int32_t>(integer(row, "read_status")));
  c->sentStatus = static_cast<uint64_t>(static_cast<int32_t>(integer(row, "send_status")));
  c->receivedTime = integer(row, "receive_time");
  c->sentTime = integer(row, "send_time");
  c->draft = rowText(row, "draft_message");
  c->objectName = rowText(row, "object_name");
  c->senderUserId = rowText(row, "sender_user_id");
  c->lastestMessageId = integer(row, "last_message_id");
  c->lastestMessage = decodeRowContent(c->objectName, row);
  return c;
}

}  // namespace imlib
