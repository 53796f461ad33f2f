#include "imlib/client/LMStoreRows.h"

#include <array>
#include <cstdint>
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

// A store row in about a third of its size (one text buffer instead of nine
// strings): what a conversation keeps to write its JSON form when asked.
class PackedRow {
 public:
  explicit PackedRow(const Conversation& row) {
    size_t length = 0;
    for (auto text : kTexts) length += (row.*text).size();
    texts_.reserve(length);
    for (size_t i = 0; i < kTexts.size(); ++i) {
      texts_ += row.*kTexts[i];
      ends_[i] = static_cast<uint32_t>(texts_.size());
    }
    for (size_t i = 0; i < kInt32s.size(); ++i) int32s_[i] = row.*kInt32s[i];
    for (size_t i = 0; i < kInt64s.size(); ++i) int64s_[i] = row.*kInt64s[i];
  }

  Conversation row() const {
    Conversation row;
    uint32_t start = 0;
    for (size_t i = 0; i < kTexts.size(); ++i) {
      row.*kTexts[i] = texts_.substr(start, ends_[i] - start);
      start = ends_[i];
    }
    for (size_t i = 0; i < kInt32s.size(); ++i) row.*kInt32s[i] = int32s_[i];
    for (size_t i = 0; i < kInt64s.size(); ++i) row.*kInt64s[i] = int64s_[i];
    return row;
  }

 private:
  std::string texts_;
  std::array<uint32_t, kTexts.size()> ends_{};  // end of each text in texts_
  std::array<int32_t, kInt32s.size()> int32s_{};
  std::array<int64_t, kInt64s.size()> int64s_{};
};

// `text` made valid UTF-8, taken rather than copied when it already is.
std::string TakeValidUtf8(std::string& text) {
  return lmsdk::IsValidUtf8(text) ? std::move(text) : lmsdk::ValidUtf8(text);
}

// The content type of an object name, remembering the last one looked up: a
// list's rows mostly share a few names, and each lookup takes the mapper's lock.
class ContentTypes {
 public:
  const LMContentType* of(const std::string& objectName) {
    if (!known_ || objectName != name_) {
      type_ = LMMessageMapper::sharedMapper().messageClassWithTypeIdenfifier(objectName);
      name_ = objectName;
      known_ = true;
    }
    return type_;
  }

 private:
  bool known_ = false;
  std::string name_;
  const LMContentType* type_ = nullptr;
};

// The conversation of `row`, whose texts it takes.
std::shared_ptr<LMConversation> takeConversation(Conversation& row, ContentTypes& types) {
  auto c = std::make_shared<LMConversation>();
  PackedRow packed(row);  // before the texts are taken
  c->conversationType = static_cast<uint64_t>(static_cast<int64_t>(row.category));
  c->targetId = TakeValidUtf8(row.targetId);
  c->conversationTitle = TakeValidUtf8(row.conversationTitle);
  c->unreadMessageCount = row.unreadCount;
  c->isTop = row.isTop != 0;
  c->receivedStatus = static_cast<uint64_t>(row.readStatus);
  c->sentStatus = static_cast<uint64_t>(row.sendStatus);
  c->receivedTime = row.receiveTime;
  c->sentTime = row.sendTime;
  c->draft = TakeValidUtf8(row.draftMessage);
  c->objectName = TakeValidUtf8(row.objectName);
  c->senderUserId = TakeValidUtf8(row.senderUserId);
  c->lastestMessageId = row.lastMessageId;
  if (!c->objectName.empty()) {
    std::optional<Bytes> content(std::in_place);
    if (lmsdk::IsValidUtf8(row.content)) {
      content->assign(row.content.begin(), row.content.end());
    } else {
      const std::string valid = lmsdk::ValidUtf8(row.content);
      content->assign(valid.begin(), valid.end());
    }
    c->lastestMessage = LMMessageMapper::messageContentWithClass(types.of(c->objectName), content);
  }
  c->setJsonDictMaker([packed = std::move(packed)] {
    lmsdk::ResultRowsWriter writer;
    writer.addConversation(packed.row(), false);
    lmsdk::CDataBuffer text;
    writer.finishInto(text);
    const auto rows = platform::JsonValue::parse(std::string_view(text.Data(), text.Length()));
    return rows ? (*rows)["result"][0] : platform::JsonValue();
  });
  return c;
}

}  // namespace

std::shared_ptr<LMConversation> conversationFromStoreRow(const Conversation& row) {
  Conversation copy = row;
  ContentTypes types;
  return takeConversation(copy, types);
}

std::vector<std::shared_ptr<LMConversation>> conversationsFromStoreRows(lmsdk::ConversationRows&& rows) {
  std::vector<std::shared_ptr<LMConversation>> out;
  out.reserve(rows.size());
  ContentTypes types;
  for (; !rows.empty(); rows.pop_front()) out.push_back(takeConversation(rows.front(), types));
  return out;
}

}  // namespace imlib
