// Conversations, users, groups, members, the sync time and the session row,
// and the JSON rows of the conversation queries.
#include <gtest/gtest.h>

#include "tests/store/StoreTestSupport.h"

namespace {

using lmsdk::CDataBuffer;
using lmsdk::Conversation;
using lmsdk::StoredGroupInfo;
using lmsdk::StoredUserInfo;
using lmsdk::TargetEntry;
using storetest::Rows;
using Lines = std::vector<std::string>;
using namespace std::chrono_literals;

class StoreConversations : public storetest::StoreTest {
 protected:
  // Each test opens the store for user "me"; rows() reads that user's file through a separate
  // connection.
  void SetUp() override {
    StoreTest::SetUp();
    ASSERT_TRUE(open("me"));
  }
  Lines rows(const std::string& sql) { return Rows(fileOf("me"), sql); }
  // Stores an incoming text message with send status 30 and the given send time. A positive return
  // is the new message id, which the tests assert.
  int64_t receive(const char* target, int32_t category, const char* sender, const char* content,
                  int64_t sendTime) {
    return store_.InsertMessage(target, category, "LM:TxtMsg", sender, content, nullptr, 1, 0, 30,
                                0, sendTime);
  }
  static StoredUserInfo user(const char* id, const char* name, const char* portrait) {
    StoredUserInfo info;
    info.userId.Set(id);
    info.name.Set(name);
    info.portraitUrl.Set(portrait);
    return info;
  }
  // Runs the JSON conversation query for the given categories, 1 to 5 by default, and returns the
  // buffer's text.
  std::string list(std::vector<int32_t> categories = {1, 2, 3, 4, 5}) {
    CDataBuffer out;
    store_.GetConversationList(categories.data(), static_cast<int32_t>(categories.size()), out);
    return out.Str();
  }
};

// A store with one conversation of each kind the list shows differently.
TEST_F(StoreConversations, TheListGivesExactRowsInListOrder) {
  // The saved user gives this private row its sender name and portrait, and its stored block value
  // of 100 is listed as is.
  ASSERT_TRUE(store_.SaveUserInfo("alice", user("alice", "Alice", "http://a")));
  ASSERT_TRUE(store_.SetBlockPush("alice", 1, 100));
  ASSERT_GT(receive("alice", 1, "alice", "{\"content\":\"hi\"}", 1000), 0);
  // Two incoming messages give an unread count of 2; the later one, sent at 3000, supplies
  // last_message_id and content.
  const int64_t aliceLast = receive("alice", 1, "alice", "{\"content\":\"again\"}", 3000);

  ASSERT_TRUE(store_.SaveGroupName("g1", 3, "Builders"));
  ASSERT_TRUE(store_.SetBlockPush("g1", 3, 1));
  const int64_t groupLast = receive("g1", 3, "bob", "{\"content\":\"in group\"}", 2000);
  // Pinning puts this group first even though its send time of 2000 is older than others.
  ASSERT_TRUE(store_.SetIsTop("g1", 3, 1));

  StoredGroupInfo discussion;
  discussion.groupId.Set("d1");
  discussion.name.Set("Chat \"quoted\"");
  // The discussion has no messages, and the quotes in its name come out escaped in the JSON.
  ASSERT_TRUE(store_.SaveDiscussionInfo("d1", discussion));

  ASSERT_TRUE(store_.SetBlockPush("desk", 5, 100));
  // The category 5 conversation is stored with block value 100 but is listed with 0.
  const int64_t deskLast = receive("desk", 5, "desk", "{\"content\":\"service\"}", 2500);

  // Advancing the virtual clock 5 ms moves the outgoing message's time from …250, the receive time
  // of the earlier messages, to …255.
  clock_->advance(5ms);
  // A zero send time takes the current time (…255), which places this row above every other
  // unpinned one. Its send status 10 and push text are listed as given.
  const int64_t mine = store_.InsertMessage("carol", 1, "LM:TxtMsg", "me", "{\"content\":\"out\"}",
                                            "push!", 0, 1, 10, 0, 0);
  // The newline in the draft is escaped as \n in the JSON.
  ASSERT_TRUE(store_.SetTextMessageDraft("carol", 1, "draft\n"));

  // Worked order: the pinned group first, then by time descending: the outgoing message (…255),
  // the discussion's last time (…600000), the private row at 3000, and the reception row at 2500.
  EXPECT_EQ(
      list(),
      "{\"result\":["
      // Pinned first.
      "{\"target_id\":\"g1\",\"last_message_id\":" + std::to_string(groupLast) +
          ",\"conversation_title\":\"Builders\",\"unread_count\":1,\"conversation_category\":3,"
          "\"is_top\":1,\"content\":\"{\\\"content\\\":\\\"in group\\\"}\",\"push\":\"\","
          "\"read_status\":0,\"receive_time\":1767225600250,\"send_time\":2000,"
          "\"object_name\":\"LM:TxtMsg\",\"send_status\":30,\"sender_user_id\":\"bob\","
          "\"sender_user_name\":\"\",\"draft_message\":\"\",\"sender_user_portrait\":\"\","
          "\"block_push\":0,\"group_status\":0},"
      // Then the newest: my message still being sent.
      "{\"target_id\":\"carol\",\"last_message_id\":" + std::to_string(mine) +
          ",\"conversation_title\":\"\",\"unread_count\":0,\"conversation_category\":1,"
          "\"is_top\":0,\"content\":\"{\\\"content\\\":\\\"out\\\"}\",\"push\":\"push!\","
          "\"read_status\":0,\"receive_time\":1767225600255,\"send_time\":1767225600255,"
          "\"object_name\":\"LM:TxtMsg\",\"send_status\":10,\"sender_user_id\":\"me\","
          "\"sender_user_name\":\"\",\"draft_message\":\"draft\\n\",\"sender_user_portrait\":\"\","
          "\"block_push\":0,\"group_status\":0},"
      // A discussion without messages sorts by its last time.
      "{\"target_id\":\"d1\",\"last_message_id\":-1,\"conversation_title\":\"Chat "
      "\\\"quoted\\\"\",\"unread_count\":0,\"conversation_category\":2,\"is_top\":0,"
      "\"content\":\"\",\"push\":\"\",\"read_status\":0,\"receive_time\":0,"
      "\"send_time\":1767225600000,\"object_name\":\"\",\"send_status\":0,"
      "\"sender_user_id\":\"\",\"sender_user_name\":\"\",\"draft_message\":\"\","
      "\"sender_user_portrait\":\"\",\"block_push\":0,\"group_status\":0},"
      "{\"target_id\":\"alice\",\"last_message_id\":" + std::to_string(aliceLast) +
          ",\"conversation_title\":\"\",\"unread_count\":2,\"conversation_category\":1,"
          "\"is_top\":0,\"content\":\"{\\\"content\\\":\\\"again\\\"}\",\"push\":\"\","
          "\"read_status\":0,\"receive_time\":1767225600250,\"send_time\":3000,"
          "\"object_name\":\"LM:TxtMsg\",\"send_status\":30,\"sender_user_id\":\"alice\","
          "\"sender_user_name\":\"Alice\",\"draft_message\":\"\","
          "\"sender_user_portrait\":\"http://a\",\"block_push\":100,\"group_status\":0},"
      // Reception conversations never report push blocking.
      "{\"target_id\":\"desk\",\"last_message_id\":" + std::to_string(deskLast) +
          ",\"conversation_title\":\"\",\"unread_count\":1,\"conversation_category\":5,"
          "\"is_top\":0,\"content\":\"{\\\"content\\\":\\\"service\\\"}\",\"push\":\"\","
          "\"read_status\":0,\"receive_time\":1767225600250,\"send_time\":2500,"
          "\"object_name\":\"LM:TxtMsg\",\"send_status\":30,\"sender_user_id\":\"desk\","
          "\"sender_user_name\":\"\",\"draft_message\":\"\",\"sender_user_portrait\":\"\","
          "\"block_push\":0,\"group_status\":0}"
      "]}");

  // Only the types asked for; the aggregate group conversation never.
  EXPECT_EQ(list({2}).rfind("{\"result\":[{\"target_id\":\"d1\"", 0), 0u);
  // The aggregate group target never appears in a group listing.
  EXPECT_EQ(list({3}).find(lmsdk::kAggregateGroupTarget), std::string::npos);

  // One conversation: the same row with the message direction after "push".
  CDataBuffer one;
  // GetConversation writes the same result wrapper holding one row, with message_direction
  // inserted after push; this row reports direction 1.
  ASSERT_TRUE(store_.GetConversation("alice", 1, one));
  EXPECT_NE(one.Str().find("\"push\":\"\",\"message_direction\":1,\"read_status\":0"),
            std::string::npos);
  // The aggregate group target is still found under category 3, with its own title.
  ASSERT_TRUE(store_.GetConversation(lmsdk::kAggregateGroupTarget, 3, one));
  EXPECT_NE(one.Str().find("\"conversation_title\":\"我的群组\""), std::string::npos);
  // A missing conversation returns false and overwrites the buffer with an empty result, replacing
  // the earlier row.
  EXPECT_FALSE(store_.GetConversation("nobody", 1, one));
  EXPECT_EQ(one.Str(), "{\"result\":[]}");
}

// Asked for more types than one query binds, the list is still one list in
// order: pinned first, then newer; ties by target, then type.
TEST_F(StoreConversations, TheListIsInOrderHoweverManyTypesAreAsked) {
  // Worked order: p at 50 is pinned and so comes first, then n at 300 and m at 200. The three at
  // 100 are ordered by target and then by category: a/1, a/2, b/1.
  ASSERT_GT(receive("b", 1, "x", "b", 100), 0);
  ASSERT_GT(receive("a", 2, "x", "a2", 100), 0);
  ASSERT_GT(receive("a", 1, "x", "a1", 100), 0);
  ASSERT_GT(receive("m", 2, "x", "m", 200), 0);
  ASSERT_GT(receive("n", 550, "x", "n", 300), 0);
  ASSERT_GT(receive("p", 599, "x", "p", 50), 0);
  ASSERT_TRUE(store_.SetIsTop("p", 599, 1));

  std::vector<int32_t> many;
  for (int32_t type = 1; type <= 600; ++type) many.push_back(type);
  // The short request lists its types out of order, so the order has to come from the rows rather
  // than from the request.
  const std::vector<int32_t> few = {599, 1, 2, 550};
  for (const auto& types : {few, many}) {
    SCOPED_TRACE(types.size());
    lmsdk::ConversationRows out;
    ASSERT_TRUE(store_.GetConversations(types.data(), static_cast<int32_t>(types.size()), out));
    Lines order;
    for (const Conversation& c : out) order.push_back(c.targetId + "/" + std::to_string(c.category));
    EXPECT_EQ(order, (Lines{"p/599", "n/550", "m/2", "a/1", "a/2", "b/1"}));
  }
}

TEST_F(StoreConversations, EmptyAndRefusedListQueries) {
  CDataBuffer out;
  out.Set("untouched");
  // Null categories with a count of 0 return false and leave the buffer untouched.
  EXPECT_FALSE(store_.GetConversationList(nullptr, 0, out));
  EXPECT_EQ(out.Str(), "untouched");
  const int32_t privateOnly[] = {1};
  // A valid request with nothing to list also returns false, but it writes the empty result.
  EXPECT_FALSE(store_.GetConversationList(privateOnly, 1, out));
  EXPECT_EQ(out.Str(), "{\"result\":[]}");

  // A store that was never opened refuses both queries without writing to the buffer.
  lmsdk::CMessageStore closed;
  out.Set("untouched");
  EXPECT_FALSE(closed.GetConversationList(privateOnly, 1, out));
  EXPECT_FALSE(closed.GetConversation("x", 1, out));
  EXPECT_EQ(out.Str(), "untouched");
}

TEST_F(StoreConversations, ConversationOrder) {
  // Sets only the fields the ordering compares: pinned flag, last message id, send time and last
  // time.
  auto make = [](int32_t top, int64_t lastId, int64_t sendTime, int64_t lastTime) {
    Conversation c;
    c.isTop = top;
    c.lastMessageId = lastId;
    c.sendTime = sendTime;
    c.lastTime = lastTime;
    return c;
  };
  const struct {
    const char* name;
    Conversation first, second;
  } before[] = {
      {"pinned before newer", make(1, 1, 10, 0), make(0, 1, 99, 0)},
      {"newer message first", make(0, 1, 20, 0), make(0, 1, 10, 0)},
      {"no message: its last time counts", make(0, -1, 0, 30), make(0, 1, 20, 99)},
      {"among pinned, newer first", make(1, -1, 0, 50), make(1, 1, 40, 0)},
  };
  for (const auto& c : before) {
    SCOPED_TRACE(c.name);
    // Each pair must be ordered one way only: first before second, and never the reverse.
    EXPECT_TRUE(c.first < c.second);
    EXPECT_FALSE(c.second < c.first);
  }
  // a's message was sent at 10, and b has no message but a last time of 10. Both compare at 10
  // with the same pin state, so neither comes before the other.
  const Conversation a = make(0, 1, 10, 5), b = make(0, -1, 0, 10);
  EXPECT_FALSE(a < b);
  EXPECT_FALSE(b < a);
}

TEST_F(StoreConversations, RowsTitlesDraftsAndRemoval) {
  // A title makes a missing conversation; an empty draft does not.
  ASSERT_TRUE(store_.SetConversationTitle("t", 1, "Title"));
  ASSERT_TRUE(store_.SetTextMessageDraft("missing", 1, ""));
  // Only the titled row exists, with its last_time taken from the clock.
  EXPECT_EQ(rows("SELECT target_id,conversation_title,last_time FROM LMT_CONVERSATION"),
            Lines{"t|Title|1767225600000"});
  CDataBuffer draft;
  draft.Set("untouched");
  // A missing conversation returns false and leaves the buffer untouched.
  EXPECT_FALSE(store_.GetTextMessageDraft("missing", 1, draft));
  EXPECT_EQ(draft.Str(), "untouched");
  // An existing row without a draft returns true with an empty text.
  EXPECT_TRUE(store_.GetTextMessageDraft("t", 1, draft));
  EXPECT_EQ(draft.Str(), "");
  EXPECT_FALSE(store_.AddConversation(nullptr, 1));

  // Removing a conversation keeps its messages but they stop counting.
  ASSERT_GT(receive("t", 1, "p", "a", 1), 0);
  // After removal the message stays in the file, stored with read_status 1 and extra_column1 1.
  ASSERT_TRUE(store_.RemoveConversation("t", 1));
  EXPECT_FALSE(store_.ConversationExists("t", 1));
  EXPECT_EQ(rows("SELECT read_status,extra_column1 FROM LMT_MESSAGE"), Lines{"1|1"});

  // Clearing by type takes conversations and messages of those types only.
  ASSERT_GT(receive("p", 1, "p", "b", 2), 0);
  ASSERT_GT(receive("g", 3, "p", "c", 3), 0);
  const int32_t groups[] = {3};
  // Only the category 3 conversation and its message go. A count of 0 is refused with false. The t
  // and p messages remain.
  EXPECT_TRUE(store_.ClearConversations(groups, 1));
  EXPECT_FALSE(store_.ClearConversations(groups, 0));
  EXPECT_EQ(rows("SELECT target_id FROM LMT_CONVERSATION"), Lines{"p"});
  EXPECT_EQ(rows("SELECT target_id FROM LMT_MESSAGE ORDER BY id"), (Lines{"t", "p"}));
}

// A draft is kept for every conversation typed in: one without a row gets
// one (listed, with the draft), and a row the draft alone made goes again
// when the draft is emptied, unless something else holds it by then.
TEST_F(StoreConversations, ADraftKeepsItsConversationRowUntilItIsEmptied) {
  using Step = std::function<void(const char* target, int32_t category)>;
  // The steps are: nothing; received, which stores a message with a rising send time; and
  // deletedWithHistory, which stores a message and then removes the row, leaving history without a
  // row.
  const Step nothing = [](const char*, int32_t) {};
  int64_t sendTime = 1000;
  const Step received = [&](const char* target, int32_t category) {
    ASSERT_GT(receive(target, category, "peer", "{\"content\":\"hi\"}", ++sendTime), 0);
  };
  const Step deletedWithHistory = [&](const char* target, int32_t category) {
    received(target, category);
    ASSERT_TRUE(store_.RemoveConversation(target, category));
  };
  struct Case {
    const char* name;
    int32_t category;
    Step before;  // before the draft
    Step after;   // between the draft and its clearing
    bool hadRow;  // before the draft
    bool staysEmptied;
  };
  // hadRow is checked before the draft is set. staysEmptied says whether a row with an empty draft
  // remains after clearing. By this table, a message, a title or a pin keeps the row, while a
  // saved user name does not.
  const Case cases[] = {
      {"no row", 1, nothing, nothing, false, false},
      {"row deleted, history kept", 1, deletedWithHistory, nothing, false, false},
      {"a discussion without a row", 2, nothing, nothing, false, false},
      {"a group without a row", 3, nothing, nothing, false, false},
      {"row of the messages", 1, received, nothing, true, true},
      {"made by a title", 2,
       [&](const char* t, int32_t c) { ASSERT_TRUE(store_.SetConversationTitle(t, c, "Team")); },
       nothing, true, true},
      {"a message stored after the draft", 1, deletedWithHistory, received, false, true},
      {"titled after the draft", 2, nothing,
       [&](const char* t, int32_t c) { ASSERT_TRUE(store_.SetConversationTitle(t, c, "Team")); },
       false, true},
      {"pinned after the draft", 1, nothing,
       [&](const char* t, int32_t c) { ASSERT_TRUE(store_.SetIsTop(t, c, 1)); }, false, true},
      {"the peer's name saved after the draft", 1, nothing,
       [&](const char* t, int32_t) { ASSERT_TRUE(store_.SaveUserInfo(t, user(t, "Peer", ""))); },
       false, false},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case uses a fresh target t1, t2 and so on, so no case sees rows from another.
    const std::string target = "t" + std::to_string(++n);
    const std::string inFile = "SELECT draft_message FROM LMT_CONVERSATION WHERE target_id='" +
                               target + "' AND category_id=" + std::to_string(c.category);
    c.before(target.c_str(), c.category);
    ASSERT_EQ(store_.ConversationExists(target.c_str(), c.category), c.hadRow);
    // The unread count is taken before the draft so the draft can be shown to leave it unchanged.
    const int32_t unread = store_.GetUnreadCount(target.c_str(), c.category);

    // True only once the draft is in the file; listed with it, its history
    // (a deleted row's) counting as unread no more than before.
    ASSERT_TRUE(store_.SetTextMessageDraft(target.c_str(), c.category, "没写完"));
    EXPECT_EQ(rows(inFile), Lines{"没写完"});
    CDataBuffer draft;
    EXPECT_TRUE(store_.GetTextMessageDraft(target.c_str(), c.category, draft));
    EXPECT_EQ(draft.Str(), "没写完");
    // Only the case's own category is listed, and the row must appear there carrying the draft.
    const std::string listed = list({c.category});
    const auto row = listed.find("{\"target_id\":\"" + target + "\"");
    ASSERT_NE(row, std::string::npos) << listed;
    EXPECT_NE(listed.find("\"draft_message\":\"没写完\"", row), std::string::npos) << listed;
    EXPECT_EQ(store_.GetUnreadCount(target.c_str(), c.category), unread);
    c.after(target.c_str(), c.category);

    // Emptied: the row goes or stays; its messages stay as they are.
    const std::string messagesSql =
        "SELECT id,read_status,extra_column1 FROM LMT_MESSAGE WHERE target_id='" + target + "'";
    // The case's messages are read before clearing so they can be shown to be unchanged
    // afterwards.
    const Lines messages = rows(messagesSql);
    EXPECT_TRUE(store_.SetTextMessageDraft(target.c_str(), c.category, ""));
    // If staysEmptied, one row with an empty draft remains; otherwise the row is gone.
    EXPECT_EQ(rows(inFile), c.staysEmptied ? Lines{""} : Lines{});
    EXPECT_EQ(rows(messagesSql), messages);
  }
}

TEST_F(StoreConversations, IdsWithQuotesAreValuesEverywhere) {
  // The id mixes quotes with SQL text. It must round-trip through save, block, insert, list and
  // the existence check, which holds only if each one passes it as a bound value.
  const char* odd = "o'brien\"); DROP TABLE LMT_USER; --";
  ASSERT_TRUE(store_.SaveUserInfo(odd, user(odd, "O'Brien", "http://o")));
  ASSERT_TRUE(store_.SetBlockPush(odd, 1, 100));
  ASSERT_GT(receive(odd, 1, odd, "hi", 5), 0);
  const std::string json = list({1});
  EXPECT_NE(json.find("\"sender_user_name\":\"O'Brien\""), std::string::npos) << json;
  EXPECT_NE(json.find("\"sender_user_portrait\":\"http://o\",\"block_push\":100"),
            std::string::npos);
  EXPECT_TRUE(store_.UserExists(odd));
}

TEST_F(StoreConversations, UsersAndPushBlocking) {
  StoredUserInfo out;
  out.name.Set("untouched");
  // An unknown user returns true and leaves the output untouched; a null id returns false.
  EXPECT_TRUE(store_.GetUserInfo("stranger", &out));
  EXPECT_EQ(out.name.Str(), "untouched");
  EXPECT_FALSE(store_.GetUserInfo(nullptr, &out));

  ASSERT_GT(receive("ann", 1, "ann", "hi", 1), 0);
  ASSERT_TRUE(store_.SaveUserInfo("ann", user("ann", "Ann", "http://ann")));
  // The second save replaces the first one's name and portrait.
  ASSERT_TRUE(store_.SaveUserInfo("ann", user("ann", "Ann B", "http://ann2")));
  EXPECT_TRUE(store_.GetUserInfo("ann", &out));
  EXPECT_EQ(out.userId.Str() + "|" + out.name.Str() + "|" + out.portraitUrl.Str(),
            "ann|Ann B|http://ann2");
  // The private conversation takes the user's name as its title.
  EXPECT_EQ(rows("SELECT conversation_title FROM LMT_CONVERSATION"), Lines{"Ann B"});

  // Push blocking is answered as stored; unknown users and groups answer false.
  const struct {
    const char* target;
    int32_t category;
    int32_t value;
  } settings[] = {{"ann", 1, 1}, {"desk", 5, 100}, {"g", 3, 100}, {"d", 2, 1}};
  for (const auto& s : settings) {
    SCOPED_TRACE(s.target);
    // Each target and category reads back the value that was stored for it.
    ASSERT_TRUE(store_.SetBlockPush(s.target, s.category, s.value));
    int32_t value = -7;
    EXPECT_TRUE(store_.GetBlockPush(s.target, s.category, value));
    EXPECT_EQ(value, s.value);
  }
  int32_t value = -7;
  // An unknown target, and a known group asked for under category 2, both return false and leave
  // the -7 sentinel in place.
  EXPECT_FALSE(store_.GetBlockPush("nobody", 1, value));
  EXPECT_FALSE(store_.GetBlockPush("g", 2, value));
  EXPECT_EQ(value, -7);
}

TEST_F(StoreConversations, GroupRecordsAndMembers) {
  StoredGroupInfo info;
  info.groupId.Set("d1");
  info.name.Set("Trip");
  info.adminId.Set("me");
  // Member ids are stored as one newline-separated text.
  info.memberIds.Set("me\nann");
  info.inviteStatus = 0;
  ASSERT_TRUE(store_.SaveDiscussionInfo("d1", info));
  StoredGroupInfo read;
  ASSERT_TRUE(store_.GetDiscussionInfo("d1", read));
  EXPECT_EQ(read.name.Str() + "|" + read.adminId.Str() + "|" + read.memberIds.Str(),
            "Trip|me|me\nann");
  // SaveDiscussionInfo stores category 2, so the same id is not found as a group under category 3.
  EXPECT_EQ(read.category, 2);
  EXPECT_EQ(read.inviteStatus, 0);
  EXPECT_FALSE(store_.GetGroupInfo("d1", 3, read));

  ASSERT_TRUE(store_.RenameDiscussion("d1", "Trip 2"));
  EXPECT_EQ(rows("SELECT conversation_title FROM LMT_CONVERSATION WHERE target_id='d1'"),
            Lines{"Trip 2"});
  // Setting the invite status of an unknown id creates a category 2 row for it.
  ASSERT_TRUE(store_.SetInviteStatus("d2", 1));  // makes the discussion row
  EXPECT_EQ(rows("SELECT group_id,category_id,invite_status FROM LMT_GROUP WHERE group_id='d2'"),
            Lines{"d2|2|1"});

  // Adding keeps the stored order and appends each new id once.
  ASSERT_TRUE(store_.AddDiscussionMembers("d1", {"zed", "ann", "bob", "zed"}));
  // Worked example: the stored ids are me, ann. Adding zed, ann, bob, zed skips ann, who is
  // already present, and adds zed once, giving me, ann, zed, bob with a count of 4.
  EXPECT_EQ(store_.GetMemberIds("d1", 2), (Lines{"me", "ann", "zed", "bob"}));
  EXPECT_EQ(rows("SELECT member_count FROM LMT_GROUP WHERE group_id='d1'"), Lines{"4"});
  // Removing leaves the rest sorted by their bytes.
  ASSERT_TRUE(store_.RemoveDiscussionMembers("d1", {"ann", "nobody"}));
  // The unknown id is ignored. Removing ann re-sorts the rest by bytes: bob, me, zed.
  EXPECT_EQ(store_.GetMemberIds("d1", 2), (Lines{"bob", "me", "zed"}));
  // LeaveGroup takes out the store's own user, "me".
  ASSERT_TRUE(store_.LeaveGroup("d1", 2));
  EXPECT_EQ(store_.GetMemberIds("d1", 2), (Lines{"bob", "zed"}));
  ASSERT_TRUE(store_.RemoveDiscussionMembers("d1", {"bob", "zed"}));
  // Removing the last members leaves an empty id text and a count of 0.
  EXPECT_EQ(rows("SELECT member_ids,member_count FROM LMT_GROUP WHERE group_id='d1'"),
            Lines{"|0"});
}

TEST_F(StoreConversations, SyncingGroupsKeepsExactlyTheServersList) {
  ASSERT_TRUE(store_.SaveGroupName("g1", 3, "One"));
  ASSERT_TRUE(store_.SaveGroupName("g2", 3, "Two"));
  ASSERT_TRUE(store_.SaveGroupName("d1", 2, "Discussion"));
  ASSERT_GT(receive("g1", 3, "p", "in g1", 1), 0);

  // The synced list replaces the category 3 groups: g1 goes even though it has a message, g2 is
  // renamed, and g3 is added. The category 2 discussion stays. The conversation titles follow the
  // same changes.
  ASSERT_TRUE(store_.SyncGroups({TargetEntry::Make("g2", "Two renamed"), TargetEntry::Make("g3", "Three")}));
  EXPECT_EQ(rows("SELECT group_id,category_id,group_name FROM LMT_GROUP ORDER BY group_id"),
            (Lines{"d1|2|Discussion", "g2|3|Two renamed", "g3|3|Three"}));
  EXPECT_EQ(rows("SELECT target_id,conversation_title FROM LMT_CONVERSATION WHERE target_id "
                 "LIKE '_%' AND category_id IN (2,3) AND target_id NOT LIKE '2764%' ORDER BY 1"),
            (Lines{"d1|Discussion", "g2|Two renamed", "g3|Three"}));

  ASSERT_TRUE(store_.JoinGroups({TargetEntry::Make("g4", "Four")}));
  // Join adds g4. Quit removes g3 and still succeeds with an unknown id.
  ASSERT_TRUE(store_.QuitGroups({TargetEntry::Make("g3"), TargetEntry::Make("never")}));
  EXPECT_EQ(rows("SELECT group_id FROM LMT_GROUP ORDER BY group_id"), (Lines{"d1", "g2", "g4"}));

  // An empty list removes every group but no discussion.
  ASSERT_TRUE(store_.SyncGroups({}));
  EXPECT_EQ(rows("SELECT group_id FROM LMT_GROUP"), Lines{"d1"});
  // g2's conversation goes with its group.
  EXPECT_FALSE(store_.ConversationExists("g2", 3));
}

TEST_F(StoreConversations, TheSyncTimeOnlyGrows) {
  int64_t time = -1;
  // With nothing stored, the call returns false and leaves the time untouched.
  EXPECT_FALSE(store_.GetSyncTime(time));
  EXPECT_EQ(time, -1);
  const struct {
    int64_t set;
    bool stored;
    int64_t after;
  } steps[] = {{100, true, 100}, {100, false, 100}, {50, false, 100}, {200, true, 200}};
  for (const auto& s : steps) {
    EXPECT_EQ(store_.SetSyncTime(s.set), s.stored) << s.set;
    ASSERT_TRUE(store_.GetSyncTime(time));
    EXPECT_EQ(time, s.after);
  }
  // The time is kept in one row keyed by the user.
  EXPECT_EQ(rows("SELECT user_id,sync_time FROM LMT_SYNC"), Lines{"me|200"});

  lmsdk::CMessageStore closed;
  // A store that was never opened still answers true, with a time of 0.
  EXPECT_TRUE(closed.GetSyncTime(time));
  EXPECT_EQ(time, 0);
}

// The row is written when the session changes, not again for the same one
// (every failed connect saves the session it restores: flash wear).
TEST_F(StoreConversations, TheSessionRowIsWrittenOnlyWhenItChanges) {
  ASSERT_TRUE(store_.SaveSession("first"));
  // The row holds the user, 1, the session and the write time from the clock (…250).
  EXPECT_EQ(rows("SELECT * FROM LMT_SESSION"), Lines{"me|1|first|1767225600250"});
  clock_->advance(2s);
  ASSERT_TRUE(store_.SaveSession("first"));
  // The same session two seconds later leaves the row as it was, with its time still …250.
  EXPECT_EQ(rows("SELECT * FROM LMT_SESSION"), Lines{"me|1|first|1767225600250"}) << "written again";
  ASSERT_TRUE(store_.SaveSession("second"));
  // A different session rewrites the row with the current time, two seconds later (…602250).
  EXPECT_EQ(rows("SELECT * FROM LMT_SESSION"), Lines{"me|1|second|1767225602250"});
}

}  // namespace
