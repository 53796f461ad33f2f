/*
 * Builds the store's JSON answer in one rapidjson buffer. The constructor opens {"result":[, each
 * add call appends one row object and counts it, and finishInto closes the array and the object
 * and copies the text out. Every string goes through string(), which writes valid UTF-8 as it is
 * and repairs other text first, so the output stays valid UTF-8 whatever bytes the rows carry.
 */
#include "protocol-stack/lmsdk/store/StoreJson.h"

#include "platform/core/Utf8.h"

namespace lmsdk {

bool IsValidUtf8(std::string_view text) { return platform::isValidUtf8(text); }

std::string ValidUtf8(std::string_view text) { return platform::validUtf8(text); }

ResultRowsWriter::ResultRowsWriter() : writer_(buffer_) {
  writer_.StartObject();
  writer_.Key("result");
  writer_.StartArray();
}

// The check comes first so that valid text is written straight from the view. Only ill-formed text
// pays for building a repaired copy.
void ResultRowsWriter::string(std::string_view text) {
  if (platform::isValidUtf8(text)) {
    writer_.String(text.data(), static_cast<rapidjson::SizeType>(text.size()));
    return;
  }
  const std::string valid = ValidUtf8(text);
  writer_.String(valid.data(), static_cast<rapidjson::SizeType>(valid.size()));
}

void ResultRowsWriter::addMessage(const MessageRow& row) {
  writer_.StartObject();
  writer_.Key("id");
  writer_.Int64(row.id);
  writer_.Key("content");
  string(row.content);
  writer_.Key("push");
  string(row.push);
  writer_.Key("target_id");
  string(row.targetId);
  writer_.Key("message_direction");
  // The message row writes message_direction as a JSON boolean, while the conversation row writes
  // it as an integer.
  writer_.Bool(row.received);
  writer_.Key("read_status");
  writer_.Int(row.readStatus);
  writer_.Key("receive_time");
  // Message times are written as unsigned 64-bit numbers, so a stored -1 would come out as
  // 18446744073709551615. Conversation rows use Int64 instead.
  writer_.Uint64(static_cast<uint64_t>(row.receiveTime));
  writer_.Key("send_time");
  writer_.Uint64(static_cast<uint64_t>(row.sendTime));
  writer_.Key("object_name");
  string(row.objectName);
  writer_.Key("send_status");
  writer_.Int(row.sendStatus);
  writer_.Key("sender_user_id");
  string(row.senderUserId);
  writer_.Key("conversation_category");
  writer_.Int(row.category);
  writer_.Key("extra");
  string(row.extra);
  writer_.EndObject();
  ++rows_;
}

void ResultRowsWriter::addConversation(const Conversation& c, bool withDirection) {
  writer_.StartObject();
  writer_.Key("target_id");
  string(c.targetId);
  writer_.Key("last_message_id");
  writer_.Int64(c.lastMessageId);
  writer_.Key("conversation_title");
  string(c.conversationTitle);
  writer_.Key("unread_count");
  writer_.Int(c.unreadCount);
  writer_.Key("conversation_category");
  writer_.Int(c.category);
  writer_.Key("is_top");
  writer_.Int(c.isTop);
  writer_.Key("content");
  string(c.content);
  writer_.Key("push");
  string(c.push);
  // Only the single conversation's row carries message_direction, between push and read_status, so
  // the order of the other keys stays fixed.
  if (withDirection) {
    writer_.Key("message_direction");
    writer_.Int(c.messageDirection);
  }
  writer_.Key("read_status");
  writer_.Int(c.readStatus);
  writer_.Key("receive_time");
  writer_.Int64(c.receiveTime);
  writer_.Key("send_time");
  writer_.Int64(c.sendTime);
  writer_.Key("object_name");
  string(c.objectName);
  writer_.Key("send_status");
  writer_.Int(c.sendStatus);
  writer_.Key("sender_user_id");
  string(c.senderUserId);
  writer_.Key("sender_user_name");
  string(c.senderUserName);
  writer_.Key("draft_message");
  string(c.draftMessage);
  writer_.Key("sender_user_portrait");
  string(c.senderUserPortrait);
  writer_.Key("block_push");
  writer_.Int(c.blockPush);
  writer_.Key("group_status");
  writer_.Int(c.groupStatus);
  writer_.EndObject();
  ++rows_;
}

void ResultRowsWriter::finishInto(CDataBuffer& out) {
  writer_.EndArray();
  writer_.EndObject();
  // The length comes from GetSize, the byte count without a terminator, narrowed to 32 bits.
  out.Set(buffer_.GetString(), static_cast<uint32_t>(buffer_.GetSize()));
}

}  // namespace lmsdk
