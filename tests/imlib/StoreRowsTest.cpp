// Conversations made straight from the store's rows against the same rows
// read through their JSON form: every field, the latest message and the
// whole row agree, odd rows included (ill-formed UTF-8, no object name, an
// unregistered type, a title and draft without messages, pinned rows).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "imlib/client/LMStoreRows.h"
#include "imlib/model/LMBuiltInContentTypes.h"
#include "imlib/model/LMConversation.h"
#include "imlib/model/LMMessageMapper.h"
#include "tests/store/StoreTestSupport.h"

namespace {

class StoreRowsTest : public storetest::StoreTest {
 protected:
  // Every built-in content type is registered under its own object name before the store opens, so
  // both reading paths decode the same set of types.
  void SetUp() override {
    StoreTest::SetUp();
    for (const auto* type : imlib::builtInContentTypes())
      imlib::LMMessageMapper::sharedMapper().registerMessageType(*type, type->objectName);
    ASSERT_TRUE(open());
  }
  void add(const char* target, int32_t category, const char* objectName, const char* content,
           int32_t direction, int64_t sendTime) {
    // Inserts one message from "sender-1" with the same time passed twice; direction 0 gets send
    // status 30 and any other direction 0, and the insert must return at least 1.
    ASSERT_GE(store_.InsertMessage(target, category, objectName, "sender-1", content, "push",
                                   direction, 1, direction == 0 ? 30 : 0, sendTime, sendTime),
              1);
  }
};

// Compares contents by their encoded bytes, with distinct markers for no content and a failed
// encode so those cases cannot match a real encoding.
std::string Encoded(const std::shared_ptr<imlib::LMMessageContent>& content) {
  if (!content) return "<none>";
  auto bytes = content->encode();
  return bytes ? std::string(bytes->begin(), bytes->end()) : "<not encoded>";
}

TEST_F(StoreRowsTest, RowsGiveTheConversationsTheirJsonFormGives) {
  add("text", 1, "LM:TxtMsg", "{\"content\":\"周末一起盖城堡\"}", 1, 1000);
  // Invalid UTF-8 bytes in the content; the draft set below carries a stray byte as well.
  add("broken", 1, "LM:TxtMsg", "{\"content\":\"bad \xC3\x28 bytes\"}", 0, 2000);
  add("image", 3, "LM:ImgMsg", "{\"imageUri\":\"http://127.0.0.1:1/a.jpg\"}", 1, 3000);
  add("unknown", 2, "LM:Unknown", "{}", 1, 4000);
  add("empty-type", 6, "", "plain", 1, 5000);
  // A conversation with only a title and a draft, no messages; it is the sixth row counted below.
  ASSERT_TRUE(store_.SetConversationTitle("titled", 1, "只有标题"));
  ASSERT_TRUE(store_.SetTextMessageDraft("titled", 1, "草稿 \xFF"));
  ASSERT_TRUE(store_.SetIsTop("image", 3, 1));
  lmsdk::StoredUserInfo sender;
  sender.userId.Set("sender-1");
  sender.name.Set("发送者");
  sender.portraitUrl.Set("http://127.0.0.1:1/p.png");
  ASSERT_TRUE(store_.SaveUserInfo("sender-1", sender));
  ASSERT_TRUE(store_.SetBlockPush("text", 1, 100));

  const int32_t types[] = {1, 2, 3, 6};
  lmsdk::ConversationRows rows;
  // Both calls take the same four categories; the row list and the JSON "result" array must come
  // back in the same order, since they are paired by index.
  ASSERT_TRUE(store_.GetConversations(types, 4, rows));
  lmsdk::CDataBuffer text;
  ASSERT_TRUE(store_.GetConversationList(types, 4, text));
  const auto json = platform::JsonValue::parse(std::string_view(text.Data(), text.Length()));
  ASSERT_TRUE(json);
  const platform::JsonValue jsonRows = (*json)["result"];
  ASSERT_EQ(rows.size(), 6u);
  ASSERT_EQ(jsonRows.size(), rows.size());

  // Each field is compared one by one, then the latest message's encoding, then the whole row
  // serialized, which also covers keys that have no field.
  for (size_t i = 0; i < rows.size(); ++i) {
    auto fromRow = imlib::conversationFromStoreRow(rows[i]);
    auto fromJson = imlib::LMConversation::conversationWithProperties(jsonRows[i]);
    ASSERT_TRUE(fromRow && fromJson);
    SCOPED_TRACE(fromJson->targetId);
    EXPECT_EQ(fromRow->conversationType, fromJson->conversationType);
    EXPECT_EQ(fromRow->targetId, fromJson->targetId);
    EXPECT_EQ(fromRow->conversationTitle, fromJson->conversationTitle);
    EXPECT_EQ(fromRow->unreadMessageCount, fromJson->unreadMessageCount);
    EXPECT_EQ(fromRow->isTop, fromJson->isTop);
    EXPECT_EQ(fromRow->receivedStatus, fromJson->receivedStatus);
    EXPECT_EQ(fromRow->sentStatus, fromJson->sentStatus);
    EXPECT_EQ(fromRow->receivedTime, fromJson->receivedTime);
    EXPECT_EQ(fromRow->sentTime, fromJson->sentTime);
    EXPECT_EQ(fromRow->draft, fromJson->draft);
    EXPECT_EQ(fromRow->objectName, fromJson->objectName);
    EXPECT_EQ(fromRow->senderUserId, fromJson->senderUserId);
    EXPECT_EQ(fromRow->lastestMessageId, fromJson->lastestMessageId);
    EXPECT_EQ(Encoded(fromRow->lastestMessage), Encoded(fromJson->lastestMessage));
    EXPECT_EQ(fromRow->jsonDict().serialize(), jsonRows[i].serialize());
  }
}

}  // namespace
