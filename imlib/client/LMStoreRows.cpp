#include "imlib/client/LMStoreRows.h"

#include <string_view>

#include "imlib/model/LMMessageMapper.h"
#include "protocol-stack/lmsdk/store/StoreJson.h"

namespace imlib {

std::shared_ptr<LMConversation> conversationFromStoreRow(lmsdk::Conversation&& stored) {
  auto row = std::make_shared<const lmsdk::Conversation>(std::move(stored));
  auto c = std::make_shared<LMConversation>();
  c->conversationType = static_cast<uint64_t>(static_cast<int64_t>(row->category));
  c->targetId = lmsdk::ValidUtf8(row->targetId);
  c->conversationTitle = lmsdk::ValidUtf8(row->conversationTitle);
  c->unreadMessageCount = row->unreadCount;
  c->isTop = row->isTop != 0;
  c->receivedStatus = static_cast<uint64_t>(row->readStatus);
  c->sentStatus = static_cast<uint64_t>(row->sendStatus);
  c->receivedTime = row->receiveTime;
  c->sentTime = row->sendTime;
  c->draft = lmsdk::ValidUtf8(row->draftMessage);
  c->objectName = lmsdk::ValidUtf8(row->objectName);
  c->senderUserId = lmsdk::ValidUtf8(row->senderUserId);
  c->lastestMessageId = row->lastMessageId;
  if (!c->objectName.empty()) {
    const std::string content = lmsdk::ValidUtf8(row->content);
    c->lastestMessage = LMMessageMapper::sharedMapper().messageContentWithTypeIdentifier(
        c->objectName, Bytes(content.begin(), content.end()));
  }
  c->setJsonDictMaker([row] {
    lmsdk::ResultRowsWriter writer;
    writer.addConversation(*row, false);
    lmsdk::CDataBuffer text;
    writer.finishInto(text);
    const auto rows = platform::JsonValue::parse(std::string_view(text.Data(), text.Length()));
    return rows ? (*rows)["result"][0] : platform::JsonValue();
  });
  return c;
}

}  // namespace imlib
