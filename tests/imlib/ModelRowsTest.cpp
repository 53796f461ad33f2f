// Messages and conversations read from store rows: keys present, missing, of
// another JSON type, numbers as text; contents decoded by the registry.
#include <gtest/gtest.h>

#include <chrono>

#include "imlib/model/LMConversation.h"
#include "imlib/model/LMMessage.h"
#include "imlib/model/LMMessageMapper.h"
#include "imlib/model/LMTextMessage.h"
#include "imlib/model/LMUserInfo.h"
#include "platform/core/Clock.h"

using namespace imlib;
using platform::JsonValue;

namespace {

// Parses a row and records a nonfatal failure naming the text if it is not JSON; the default
// JsonValue then returned still goes through the model, so one bad literal cannot stop the other
// cases.
JsonValue Row(const std::string& text) {
  auto v = JsonValue::parse(text);
  EXPECT_TRUE(v) << text;
  return v.value_or(JsonValue());
}

class ModelRowsTest : public ::testing::Test {
 protected:
  // Registered before each test so rows naming "LM:TxtMsg" decode their content as LMTextMessage;
  // a name never registered, such as "LM:Unknown", is kept but gives no content.
  void SetUp() override {
    LMMessageMapper::sharedMapper().registerMessageType(LMTextMessage::type(), "LM:TxtMsg");
  }
};

}  // namespace

TEST_F(ModelRowsTest, MessageRows) {
  // Each case pairs a raw row with the checks for the message messageWithJSON builds from it.
  struct Case {
    const char* row;
    std::function<void(const LMMessage&)> check;
  } cases[] = {
      {R"({"id":7,"conversation_category":1,"target_id":"u2","message_direction":true,
           "sender_user_id":"u2","read_status":2,"send_status":30,"receive_time":1700000000123,
           "send_time":1700000000001,"object_name":"LM:TxtMsg","content":"{\"content\":\"hi\"}",
           "extra":"x"})",
       [](const LMMessage& m) {
         EXPECT_EQ(m.messageId, 7);
         EXPECT_EQ(m.conversationType, 1u);
         EXPECT_EQ(m.targetId, "u2");
         // The row's direction flag comes back shifted: true and 1 give 2, while 0 and a missing
         // key give 1, as the other cases check.
         EXPECT_EQ(m.messageDirection, 2u);
         EXPECT_EQ(m.senderUserId, "u2");
         EXPECT_EQ(m.receivedStatus, 2u);
         EXPECT_EQ(m.sentStatus, 30u);
         EXPECT_EQ(m.receivedTime, 1700000000123);
         EXPECT_EQ(m.sentTime, 1700000000001);
         EXPECT_EQ(m.extra, "x");
         // The content string is itself JSON; with the registered name it is decoded into an
         // LMTextMessage whose text is "hi".
         auto text = exactContent<LMTextMessage>(m.content);
         ASSERT_TRUE(text);
         EXPECT_EQ(text->content, "hi");
       }},
      {"null",  // no row at all
       [](const LMMessage& m) {
         // Even a JSON null yields a message: every field is zero or empty except the direction,
         // which defaults to 1.
         EXPECT_EQ(m.messageDirection, 1u);
         EXPECT_EQ(m.messageId, 0);
         EXPECT_EQ(m.conversationType, 0u);
         EXPECT_EQ(m.targetId, "");
         EXPECT_EQ(m.objectName, "");
         EXPECT_FALSE(m.content);
       }},
      {R"({"id":"12","message_direction":0,"read_status":"1","send_time":"1700000000999"})",
       [](const LMMessage& m) {
         // Text holding digits is read as a number, here "12" as 12 and "1700000000999" as the
         // full 64-bit time.
         EXPECT_EQ(m.messageId, 12) << "numbers given as text";
         EXPECT_EQ(m.messageDirection, 1u);
         EXPECT_EQ(m.receivedStatus, 1u);
         EXPECT_EQ(m.sentTime, 1700000000999);
       }},
      {R"({"message_direction":1,"object_name":"LM:Unknown","content":"{\"a\":1}"})",
       [](const LMMessage& m) {
         EXPECT_EQ(m.messageDirection, 2u);
         EXPECT_EQ(m.objectName, "LM:Unknown");
         EXPECT_FALSE(m.content) << "an unregistered name gives no content";
       }},
      {R"({"object_name":"LM:TxtMsg"})",
       [](const LMMessage& m) {
         // A registered name is enough to build content: with no content key the result is an
         // LMTextMessage whose text is empty.
         auto text = exactContent<LMTextMessage>(m.content);
         ASSERT_TRUE(text) << "a registered name without content: an empty content";
         EXPECT_FALSE(text->content);
       }},
      {R"({"object_name":"LM:TxtMsg","content":"no json","target_id":5,"id":{"a":1},"extra":null})",
       [](const LMMessage& m) {
         // Content that is not JSON still gives the registered type, and values of the wrong JSON
         // type (a number for target_id, an object for id, null for extra) read as if the key were
         // absent.
         ASSERT_TRUE(exactContent<LMTextMessage>(m.content));
         EXPECT_EQ(m.targetId, "") << "a number where text is expected is missing";
         EXPECT_EQ(m.messageId, 0);
         EXPECT_EQ(m.extra, "");
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.row);
    auto m = LMMessage::messageWithJSON(Row(c.row));
    ASSERT_TRUE(m);
    c.check(*m);
  }
}

TEST_F(ModelRowsTest, ConversationRows) {
  // Unlike messages, conversations need a JSON object: a default value and an array both give
  // nothing.
  EXPECT_FALSE(LMConversation::conversationWithProperties(JsonValue()));
  EXPECT_FALSE(LMConversation::conversationWithProperties(Row("[1]")));

  struct Case {
    const char* row;
    std::function<void(const LMConversation&)> check;
  } cases[] = {
      {R"({"target_id":"g1","last_message_id":44,"conversation_title":"Team","unread_count":3,
           "conversation_category":3,"is_top":1,"content":"{\"content\":\"yo\"}","read_status":0,
           "receive_time":5,"send_time":6,"object_name":"LM:TxtMsg","send_status":30,
           "sender_user_id":"u9","sender_user_name":"Nine","draft_message":"half",
           "message_direction":2,"block_push":1})",
       [](const LMConversation& c) {
         EXPECT_EQ(c.targetId, "g1");
         EXPECT_EQ(c.lastestMessageId, 44);
         EXPECT_EQ(c.conversationTitle, "Team");
         EXPECT_EQ(c.unreadMessageCount, 3);
         EXPECT_EQ(c.conversationType, 3u);
         EXPECT_TRUE(c.isTop);
         EXPECT_EQ(c.receivedTime, 5);
         EXPECT_EQ(c.sentTime, 6);
         EXPECT_EQ(c.sentStatus, 30u);
         EXPECT_EQ(c.senderUserId, "u9");
         // sender_user_name stays out of the field, yet jsonDict keeps the whole row, so it and
         // keys with no field at all, like block_push, are still readable.
         EXPECT_EQ(c.senderUserName, "") << "not read from the row";
         EXPECT_EQ(c.draft, "half");
         auto text = exactContent<LMTextMessage>(c.lastestMessage);
         ASSERT_TRUE(text);
         EXPECT_EQ(text->content, "yo");
         EXPECT_EQ(c.jsonDict().text("sender_user_name"), "Nine");
         EXPECT_EQ(c.jsonDict().integer("block_push"), 1);
       }},
      {R"({"content":"{\"content\":\"yo\"}","unread_count":"5","is_top":0})",
       [](const LMConversation& c) {
         // The latest message is decoded only through an object name; content alone is ignored.
         EXPECT_FALSE(c.lastestMessage) << "no object name, no latest content";
         EXPECT_EQ(c.unreadMessageCount, 5);
         EXPECT_FALSE(c.isTop);
         // jsonDict keeps the value as the row had it, as text, while the field holds the parsed
         // 5.
         EXPECT_EQ(c.jsonDict().text("unread_count"), "5");
       }},
      {R"({"object_name":"LM:Unregistered","content":"{}","draft_message":7})",
       [](const LMConversation& c) {
         EXPECT_EQ(c.objectName, "LM:Unregistered");
         EXPECT_FALSE(c.lastestMessage);
         EXPECT_EQ(c.draft, "");
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.row);
    auto conv = LMConversation::conversationWithProperties(Row(c.row));
    ASSERT_TRUE(conv);
    c.check(*conv);
  }
}

// The shared clock is replaced by a virtual one moved 1.5 s on, so the sentTime the constructor
// stamps can be compared exactly with that clock's wall time; the object name comes from the
// content's registered type.
TEST_F(ModelRowsTest, NewMessageIsStampedWithTheSharedClock) {
  auto clock = std::make_shared<platform::VirtualClock>();
  platform::Clock::setShared(clock);
  clock->advance(std::chrono::milliseconds(1500));
  LMMessage m(2, "d1", 1, 0, LMTextMessage::messageWithContent("x"));
  EXPECT_EQ(m.sentTime, clock->wallMillis());
  EXPECT_EQ(m.objectName, "LM:TxtMsg");
  EXPECT_EQ(m.conversationType, 2u);
}

TEST(UserInfoTest, NameFallsBackToTheIdUntilSet) {
  LMUserInfo user;
  user.setUserId("42");
  // Until a name is set, name() builds one from the user id, and hasName() shows it is not stored.
  EXPECT_EQ(user.name(), "用户42");
  EXPECT_FALSE(user.hasName()) << "the fallback is never stored";
  user.setName("Ann");
  EXPECT_EQ(user.name(), "Ann");
}
