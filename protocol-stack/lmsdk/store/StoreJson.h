// StoreJson: the JSON text that the store hands to the facade, the compact
// object {"result":[row,...]} with the keys of each row in a fixed order.
//
// Strings are written as stored, except that the text is always valid UTF-8:
// each ill-formed byte sequence (a stray byte, a cut sequence, an overlong
// form, a surrogate) becomes U+FFFD, so the reader on the other side never
// chokes on a row whatever bytes a peer left in the store. Quotation mark,
// reverse solidus and control characters are escaped.
//
// Thread safety: an instance belongs to one operation.
#pragma once

#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <cstdint>
#include <string>
#include <string_view>

#include "protocol-stack/lmsdk/DataBuffer.h"
#include "protocol-stack/lmsdk/store/Conversation.h"

namespace lmsdk {

// One stored message as a page row.
struct MessageRow {
  int64_t id = 0;
  std::string_view content;
  std::string_view push;
  std::string_view targetId;
  bool received = false;
  int32_t readStatus = 0;
  int64_t receiveTime = 0;
  int64_t sendTime = 0;
  std::string_view objectName;
  int32_t sendStatus = 0;
  std::string_view senderUserId;
  int32_t category = 0;
  std::string_view extra;
};

// `text` with every ill-formed UTF-8 sequence replaced by U+FFFD (the
// maximal-subpart rule: one U+FFFD per bad lead byte and the valid trail
// bytes that follow it).
std::string ValidUtf8(std::string_view text);
// True when `text` is valid UTF-8 as it is.
bool IsValidUtf8(std::string_view text);

class ResultRowsWriter {
 public:
  ResultRowsWriter();
  ResultRowsWriter(const ResultRowsWriter&) = delete;
  ResultRowsWriter& operator=(const ResultRowsWriter&) = delete;

  void addMessage(const MessageRow& row);
  // withDirection adds "message_direction" after "push" (the single
  // conversation's row).
  void addConversation(const Conversation& conversation, bool withDirection);

  int rows() const { return rows_; }
  // Closes the array and object and copies the text into `out`.
  void finishInto(CDataBuffer& out);

 private:
  void string(std::string_view text);

  rapidjson::StringBuffer buffer_;
  rapidjson::Writer<rapidjson::StringBuffer> writer_;
  int rows_ = 0;
};

}  // namespace lmsdk
