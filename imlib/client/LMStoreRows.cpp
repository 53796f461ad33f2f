#include "imlib/client/LMStoreRows.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "imlib/model/LMMessageMapper.h"
#include "protocol-stack/lmsdk/store/StoreJson.h"

namespace imlib {

namespace {

using lmsdk::Conversation;

// The fields of a store row, by kind; together they are all of them.
constexpr std::array kTexts = {&Conversation::targetId,         &Conversation::conversationTitle,
                               &Conversation::draftMessage,     &Conversation::content,
                               &Conversation::push,             &Conversation::objectName,
                               &Conversation::senderUserId,     &Conversation::senderUserName,
                               &Conversation::senderUserPortrait};
constexpr std::array kInt32s = {&Conversation::category,    &Conversation::isTop,
                                &Conversation::unreadCount, &Conversation::messageDirection,
                                &Conversation::readStatus,  &Conversation::sendStatus,
                                &Conversation::blockPush,   &Conversation::groupStatus};
constexpr std::array kInt64s = {&Conversation::lastMessageId, &Conversation::receiveTime,
                                &Conversation::sendTime, &Conversation::lastTime};

// A store row in about a third of its size, in one block of memory: its
// numbers, the end of each of its texts, then the texts one after another.
// What a conversation keeps to write its JSON form when asked. The header is
// copied in and out whole, so the block needs no alignment of its own.
class PackedRow {
 public:
  static std::shared_ptr<const char[]> pack(const Conversation& row) {
    Header header;
    uint32_t end = 0;
    for (size_t i = 0; i < kTexts.size(); ++i) {
      end += static_cast<uint32_t>((row.*kTexts[i]).size());
      header.ends[i] = end;
    }
    for (size_t i = 0; i < kInt32s.size(); ++i) header.int32s[i] = row.*kInt32s[i];
    for (size_t i = 0; i < kInt64s.size(); ++i) header.int64s[i] = row.*kInt64s[i];
    auto block = std::make_shared_for_overwrite<char[]>(sizeof header + end);
    std::memcpy(block.get(), &header, sizeof header);
    char* texts = block.get() + sizeof header;
    for (auto text : kTexts) texts = std::copy((row.*text).begin(), (row.*text).end(), texts);
    return block;
  }

  static Conversation unpack(const char* block) {
    Header header;
    std::memcpy(&header, block, sizeof header);
    const char* texts = block + sizeof header;
    Conversation row;
    uint32_t start = 0;
    for (size_t i = 0; i < kTexts.size(); ++i) {
      row.*kTexts[i] = std::string(texts + start, header.ends[i] - start);
      start = header.ends[i];
    }
    for (size_t i = 0; i < kInt32s.size(); ++i) row.*kInt32s[i] = header.int32s[i];
    for (size_t i = 0; i < kInt64s.size(); ++i) row.*kInt64s[i] = header.int64s[i];
    return row;
  }

 private:
  struct Header {
    std::array<int64_t, kInt64s.size()> int64s;
    std::array<int32_t, kInt32s.size()> int32s;
    std::array<uint32_t, kTexts.size()> ends;  // end of each text after the header
  };
};

// The JSON form of the row packed in `block`, as the store writes it.
platform::JsonValue PackedRowJson(const void* block) {
  lmsdk::ResultRowsWriter writer;
  writer.addConversation(PackedRow::unpack(static_cast<const char*>(block)), false);
  lmsdk::CDataBuffer text;
  writer.finishInto(text);
  const auto rows = platform::JsonValue::parse(std::string_view(text.Data(), text.Length()));
  return rows ? (*rows)["result"][0] : platform::JsonValue();
}

// `from` made valid UTF-8 into `to`, taken rather than copied when it already is.
void TakeValidUtf8(std::string& from, std::string& to) {
  if (lmsdk::IsValidUtf8(from)) {
    to = std::move(from);
  } else {
    to = lmsdk::ValidUtf8(from);
  }
}

// What the rows of one list share while they are made: the content type of
// the last object name looked up (a list's rows mostly share a few names, and
// each lookup takes the mapper's lock) and the buffer a content is decoded
// from (its bytes are only read while decoding).
class ListMaking {
 public:
  const LMContentType* typeOf(const std::string& objectName) {
    if (!known_ || objectName != name_) {
      type_ = LMMessageMapper::sharedMapper().messageClassWithTypeIdenfifier(objectName);
      name_ = objectName;
      known_ = true;
    }
    return type_;
  }

  // `text` made valid UTF-8, as bytes, in the shared buffer.
  const std::optional<Bytes>& contentBytes(const std::string& text) {
    if (lmsdk::IsValidUtf8(text)) {
      content_->assign(text.begin(), text.end());
    } else {
      const std::string valid = lmsdk::ValidUtf8(text);
      content_->assign(valid.begin(), valid.end());
    }
    return content_;
  }

 private:
  bool known_ = false;
  std::string name_;
  const LMContentType* type_ = nullptr;
  std::optional<Bytes> content_{std::in_place};
};

// The conversation of `row`, whose texts it takes.
std::shared_ptr<LMConversation> takeConversation(Conversation& row, ListMaking& making) {
  auto c = std::make_shared<LMConversation>();
  auto packed = PackedRow::pack(row);  // before the texts are taken
  c->conversationType = static_cast<uint64_t>(static_cast<int64_t>(row.category));
  TakeValidUtf8(row.targetId, c->targetId);
  TakeValidUtf8(row.conversationTitle, c->conversationTitle);
  c->unreadMessageCount = row.unreadCount;
  c->isTop = row.isTop != 0;
  c->receivedStatus = static_cast<uint64_t>(row.readStatus);
  c->sentStatus = static_cast<uint64_t>(row.sendStatus);
  c->receivedTime = row.receiveTime;
  c->sentTime = row.sendTime;
  TakeValidUtf8(row.draftMessage, c->draft);
  TakeValidUtf8(row.objectName, c->objectName);
  TakeValidUtf8(row.senderUserId, c->senderUserId);
  c->lastestMessageId = row.lastMessageId;
  if (!c->objectName.empty()) {
    c->lastestMessage = LMMessageMapper::messageContentWithClass(making.typeOf(c->objectName),
                                                                 making.contentBytes(row.content));
  }
  c->setJsonDictSource(std::move(packed), &PackedRowJson);
  return c;
}

}  // namespace

std::shared_ptr<LMConversation> conversationFromStoreRow(const Conversation& row) {
  Conversation copy = row;
  ListMaking making;
  return takeConversation(copy, making);
}

std::vector<std::shared_ptr<LMConversation>> conversationsFromStoreRows(lmsdk::ConversationRows&& rows) {
  std::vector<std::shared_ptr<LMConversation>> out;
  out.reserve(rows.size());
  ListMaking making;
  for (; !rows.empty(); rows.pop_front()) out.push_back(takeConversation(rows.front(), making));
  return out;
}

}  // namespace imlib
