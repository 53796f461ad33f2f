// Every service request of the client core against a capturing port: the
// topic, target, qos and body bytes it sends, then what each answer does to
// the store and what the listener hears.
#include <gtest/gtest.h>

#include <functional>

#include "protocol-stack/lmsdk/Md5.h"
#include "protocol-stack/lmsdk/proto/messages.pb.h"
#include "tests/client/ClientFixture.h"

namespace {

namespace pb = com::lucloud::sdk;
using clienttest::ClientFixture;
using lmsdk::TargetEntry;

// Serializes a message to the bytes the port is expected to capture, so bodies are compared byte
// for byte with what the client sent.
std::string Bytes(const google::protobuf::MessageLite& m) { return m.SerializeAsString(); }

template <class M>
M Parse(const std::string& body) {
  // The result of ParseFromString is not checked, so a body that fails to parse shows up as
  // default field values in the assertions that follow.
  M m;
  m.ParseFromString(body);
  return m;
}

// Uses the client, port, store, answers, Row and Rows that ClientFixture provides; the helpers
// below only read or seed the store.
class ServiceCommandsTest : public ClientFixture {
 protected:
  // Lists the stored groups of category 3 as "id:name", ordered by id, so comparisons do not
  // depend on the order in which rows were written.
  std::vector<std::string> groupsInStore() {
    return Rows("SELECT group_id || ':' || group_name FROM LMT_GROUP WHERE category_id=3 "
                "ORDER BY group_id");
  }
  // Starts at -1, and the result of GetBlockPush is not checked, so a test sees -1 whenever the
  // store leaves the value untouched.
  int32_t blockPush(const char* target, int category) {
    int32_t value = -1;
    store->GetBlockPush(target, category, value);
    return value;
  }
  // Seeds a category 2 discussion named Trip with admin "me" and newline-separated members.
  // ASSERT_TRUE in a void helper returns only from the helper, so the calling test goes on after a
  // failed save.
  void saveDiscussion(const char* id, const char* members) {
    lmsdk::StoredGroupInfo d;
    d.groupId.Set(id);
    d.name.Set("Trip");
    d.adminId.Set("me");
    d.memberIds.Set(members);
    d.category = 2;
    ASSERT_TRUE(store->SaveDiscussionInfo(id, d));
  }
};

// Each case makes one request and checks the single capture it produces. No answer is given, so
// the listener must stay silent throughout.
TEST_F(ServiceCommandsTest, EachRequestSendsItsTopicTargetQosAndBody) {
  const TargetEntry users[] = {TargetEntry::Make("u1"), TargetEntry::Make("u2")};
  const TargetEntry groups[] = {TargetEntry::Make("g2", "Two"), TargetEntry::Make("g10", "Ten"),
                                TargetEntry::Make("a", "A")};
  // The three groups sort byte-wise to the ids a, g10, g2, so g10 comes before g2. Only the ids
  // enter the digest, not the names.
  pb::GroupHashInput hash;
  hash.set_userid("me");
  hash.set_grouphash(lmsdk::MD5Hex("ag10g2"));  // sorted by id, no separator
  pb::GroupInput oneGroup;
  auto* g = oneGroup.add_groups();
  g->set_groupid("g1");
  g->set_groupname("Builders");
  pb::ChrmInput chrm;
  chrm.set_placeholder(0);
  pb::CreateDiscussionInput create;
  create.set_channelname("Trip");
  pb::ChannelInvitationInput invite;
  invite.add_userids("u1");
  invite.add_userids("u2");
  pb::ChannelEvictionInput evict;
  evict.set_userid("u2");
  pb::RenameChannelInput rename;
  rename.set_channelname("New name");
  pb::ModifyPermissionInput permission;
  permission.set_invitestatus(1);
  pb::LeaveChannelInput leave;
  leave.set_placeholder(0);
  pb::ChannelInfoInput info;
  info.set_placeholder(0);
  pb::GetUserInfoInput user;
  user.set_placeholder(1);
  pb::Add2BlackListInput black;
  black.set_userid("u1");
  pb::QueryBlackListInput blackList;
  blackList.set_placeholder(0);
  // One body serves both block topics and both unblock topics for a target. The block or unblock
  // choice travels in the topic, not in the body.
  pb::BlockPushInput blockG1;
  blockG1.set_targetid("g1");
  pb::BlockPushInput blockU1;
  blockU1.set_targetid("u1");
  pb::AddUnpushPeriodInput quiet;
  quiet.set_starttime("22:00:00");
  quiet.set_spanmins(480);
  pb::DeleteUnpushPeriodInput quietOff;
  quietOff.set_placeholder(0);

  // The closure captures by reference, so it runs against the fixture's client and listener only
  // when the loop calls it.
  struct Case {
    const char* topic;
    const char* target;
    int qos;
    std::string body;
    std::function<void()> call;
  };
  // Every request reports to the same listener, so the final count covers all the cases.
  auto& a = answers;
  const TargetEntry g1 = TargetEntry::Make("g1", "Builders");
  // The table records the rules to keep. Group sync, creation and the quiet-hour topics carry an
  // empty target, while blacklist and block-push requests target "me". For BlockGroup and
  // GetBlockPush, conversation types 1, 5 and 6 pick the private topics and 2, 3 and 4 the group
  // ones. The 1 or 0 flag picks block or unblock.
  const Case cases[] = {
      {"uGcmpr", "", 0, Bytes(hash), [&] { client->SyncGroups(groups, 3, &a); }},
      {"joinGrp", "g1", 0, Bytes(oneGroup), [&] { client->JoinGroup(g1, &a); }},
      {"exitGrp", "g1", 0, Bytes(oneGroup), [&] { client->QuitGroup(g1, &a); }},
      {"joinChrm", "room1", 0, Bytes(chrm), [&] { client->JoinChatRoom("room1", 4, 10, &a); }},
      {"exitChrm", "room1", 0, Bytes(chrm), [&] { client->QuitChatRoom("room1", 4, &a); }},
      {"crDiz", "", 0, Bytes(create), [&] { client->CreateInviteDiscussion("Trip", users, 2, &a); }},
      {"invtDiz", "d1", 0, Bytes(invite), [&] { client->InviteMemberToDiscussion("d1", users, 2, &a); }},
      {"evctDiz", "d1", 1, Bytes(evict), [&] { client->RemoveMemberFromDiscussion("d1", "u2", &a); }},
      {"rename", "d1", 1, Bytes(rename), [&] { client->RenameDiscussion("d1", "New name", &a); }},
      {"pdOpen", "d1", 1, Bytes(permission), [&] { client->SetInviteStatus("d1", 1, &a); }},
      {"quitDiz", "d1", 0, Bytes(leave), [&] { client->QuitDiscussion("d1", &a); }},
      {"dizInf", "d1", 0, Bytes(info), [&] { client->GetDiscussionInfo("d1", 2, true, &a); }},
      {"userInf", "u1", 0, Bytes(user), [&] { client->GetUserInfo("u1", true, &a); }},
      {"addBlack", "me", 1, Bytes(black), [&] { client->addToBlacklist("u1", &a); }},
      {"rmBlack", "me", 1, Bytes(black), [&] { client->removeFromBlacklist("u1", &a); }},
      {"blackStat", "me", 1, Bytes(black), [&] { client->getBlacklistStatus("u1", &a); }},
      {"getBlack", "me", 1, Bytes(blackList), [&] { client->getBlacklist(&a); }},
      {"blkDPush", "me", 0, Bytes(blockG1), [&] { client->BlockGroup("g1", 3, 1, &a); }},
      {"unblkDPush", "me", 0, Bytes(blockG1), [&] { client->BlockGroup("g1", 2, 0, &a); }},
      {"blkPPush", "me", 0, Bytes(blockU1), [&] { client->BlockGroup("u1", 1, 1, &a); }},
      {"unblkPPush", "me", 0, Bytes(blockU1), [&] { client->BlockGroup("u1", 5, 0, &a); }},
      {"qryPPush", "me", 0, Bytes(blockU1), [&] { client->GetBlockPush("u1", 6, 1, &a); }},
      {"qryDPush", "me", 0, Bytes(blockG1), [&] { client->GetBlockPush("g1", 4, 1, &a); }},
      {"addUnpush", "", 1, Bytes(quiet), [&] { client->AddPushSetting("22:00:00", 480, &a); }},
      {"delUnpush", "", 1, Bytes(quietOff), [&] { client->RemovePushSetting(&a); }},
      {"qryUnpush", "", 1, Bytes(quietOff), [&] { client->QueryPushSetting(&a); }},
  };
  for (const auto& c : cases) {
    // Comparing the count before and after proves the call sent exactly one message: neither none,
    // nor a request followed by another.
    size_t before = port->Count();
    c.call();
    ASSERT_EQ(port->Count(), before + 1) << c.topic;
    // Taken by value so the later checks read a stable copy of the newest capture.
    auto sent = port->Sent().back();
    // Every service request here goes out as a non-publish message.
    EXPECT_FALSE(sent.publish) << c.topic;
    EXPECT_EQ(sent.topic, c.topic);
    EXPECT_EQ(sent.target, c.target) << c.topic;
    EXPECT_EQ(sent.qos, c.qos) << c.topic;
    EXPECT_EQ(sent.body, c.body) << c.topic;
  }
  EXPECT_EQ(answers.Count(), 0u) << "nothing is answered before the server answers";
}

TEST_F(ServiceCommandsTest, AcknowledgedRequestsChangeTheStoreOnlyOnSuccess) {
  // Seeds d1 with three members so that renames and membership changes can be seen in its row.
  saveDiscussion("d1", "me\nu1\nu2");
  const TargetEntry users[] = {TargetEntry::Make("u3")};
  // Failures first: nothing changes.
  client->RenameDiscussion("d1", "Renamed", &answers);
  // A nonzero status in the answer marks the rename as failed, and the removal on the next line
  // fails the same way.
  port->AnswerLast(5, 0, "\x08\x00");
  client->RemoveMemberFromDiscussion("d1", "u2", &answers);
  port->AnswerLast(5, 0, "\x08\x00");
  // Row joins the columns with '|'. The name and the newline-separated members are unchanged after
  // both failures.
  EXPECT_EQ(Row("SELECT group_name, member_ids FROM LMT_GROUP WHERE group_id='d1'"),
            "Trip|me\nu1\nu2");
  // Then the same with success, and the others of the family.
  client->RenameDiscussion("d1", "Renamed", &answers);
  port->AnswerLast(0, 0, "\x08\x00");
  client->RemoveMemberFromDiscussion("d1", "u2", &answers);
  port->AnswerLast(0, 0, "\x08\x00");
  client->InviteMemberToDiscussion("d1", users, 1, &answers);
  port->AnswerLast(0, 0, "\x08\x00");
  client->SetInviteStatus("d1", 1, &answers);
  port->AnswerLast(0, 0, "\x08\x00");
  // Traced: the rename gives "Renamed", removing u2 leaves me and u1, inviting u3 appends it after
  // them, and the permission request stores invite status 1.
  EXPECT_EQ(Row("SELECT group_name, member_ids, invite_status FROM LMT_GROUP WHERE group_id='d1'"),
            "Renamed|me\nu1\nu3|1");
  // Adds a conversation for d1 so that its removal by a successful quit can be observed.
  ASSERT_TRUE(store->AddConversation("d1", 2));
  client->QuitDiscussion("d1", &answers);
  port->AnswerLast(0, 0, "\x08\x00");
  EXPECT_FALSE(store->ConversationExists("d1", 2));
  // Both failures reach the listener through OnResponse with their status, not through OnError.
  // The five successes each report 0.
  EXPECT_EQ(answers.Lines(), (std::vector<std::string>{"OnResponse(5)", "OnResponse(5)",
                                                       "OnResponse(0)", "OnResponse(0)",
                                                       "OnResponse(0)", "OnResponse(0)",
                                                       "OnResponse(0)"}));
  // A query answered without a body reaches even the queries that read none.
  client->addToBlacklist("u1", &answers);
  port->AnswerLast(0);
  // The request was answered with status 0, yet the missing body turns the report into 903.
  EXPECT_EQ(answers.Last(), "OnResponse(903)");
}

TEST_F(ServiceCommandsTest, GroupSyncComparesHashesAndReplacesTheListWhenTheyDiffer) {
  const TargetEntry groups[] = {TargetEntry::Make("g2", "Two"), TargetEntry::Make("a", "A")};
  pb::GroupHashOutput same, differs, unknown;
  same.set_result(pb::GROUP_LIST_MATCHES);
  differs.set_result(pb::GROUP_LIST_DIFFERS);

  // First sync with two groups, answered with a matching hash.
  client->SyncGroups(groups, 2, &answers);
  port->AnswerLast(0, 0, Bytes(same) + "\x10\x01");  // an unknown field is ignored
  // A count of 1 means the matching answer sent no pGrps follow-up.
  EXPECT_EQ(port->Count(), 1u) << "equal hashes end the sync";
  EXPECT_EQ(answers.Last(), "OnResponse(0)");

  client->SyncGroups(groups, 2, &answers);
  port->AnswerLast(0, 0, "\x08\x02");  // result 2 is no GroupHashType: reads as equal
  EXPECT_EQ(port->Count(), 2u);

  // Seeds a group missing from the sync's list, to show that a replaced list drops it.
  ASSERT_TRUE(store->SaveGroupName("old", 3, "Old"));
  client->SyncGroups(groups, 2, &answers);
  port->AnswerLast(0, 0, Bytes(differs));
  // Four captures: the three uGcmpr requests plus the pGrps that the differing hash caused.
  ASSERT_EQ(port->Count(), 4u);
  // The pGrps body lists the groups sorted by id, so the input order g2, a goes out as a, g2.
  auto list = Parse<pb::GroupInput>(port->Sent().back().body);
  EXPECT_EQ(port->Sent().back().topic, "pGrps");
  ASSERT_EQ(list.groups_size(), 2);
  EXPECT_EQ(list.groups(0).groupid(), "a");
  EXPECT_EQ(list.groups(1).groupid(), "g2");
  // Only the acknowledgement of pGrps writes the store. The seeded "old" group is gone and only
  // the listed groups remain.
  port->AnswerLast(0, 0, "\x08\x00");
  EXPECT_EQ(groupsInStore(), (std::vector<std::string>{"a:A", "g2:Two"}));
  EXPECT_EQ(answers.Last(), "OnResponse(0)");

  // A null array with count 0 is accepted and still sends a request. It is left unanswered here.
  client->SyncGroups(nullptr, 0, &answers);
  EXPECT_EQ(Parse<pb::GroupHashInput>(port->Sent().back().body).grouphash(),
            lmsdk::MD5Hex("")) << "no groups: the digest of the empty text";
}

TEST_F(ServiceCommandsTest, JoiningAndQuittingGroups) {
  const TargetEntry g1 = TargetEntry::Make("g1", "Builders");
  // A successful join stores the group under its id and the name from the entry.
  client->JoinGroup(g1, &answers);
  port->AnswerLast(0, 0, "\x08\x00");
  EXPECT_EQ(groupsInStore(), (std::vector<std::string>{"g1:Builders"}));
  client->QuitGroup(g1, &answers);
  // The quit fails with status 21407. The row stays, and the listener still hears the status
  // through OnResponse.
  port->AnswerLast(21407, 0, "\x08\x00");
  EXPECT_EQ(groupsInStore(), (std::vector<std::string>{"g1:Builders"})) << "a failed quit";
  client->QuitGroup(g1, &answers);
  port->AnswerLast(0, 0, "\x08\x00");
  EXPECT_TRUE(groupsInStore().empty());
  EXPECT_EQ(answers.Lines(),
            (std::vector<std::string>{"OnResponse(0)", "OnResponse(21407)", "OnResponse(0)"}));
}

TEST_F(ServiceCommandsTest, CreateAndInvite) {
  const TargetEntry users[] = {TargetEntry::Make("u1"), TargetEntry::Make("u2")};
  pb::CreateDiscussionOutput created;
  created.set_channelid("d9");

  // A successful creation that carries a channel id chains an invitation into that id. The
  // listener stays silent until the invitation is answered.
  client->CreateInviteDiscussion("Trip", users, 2, &answers);
  port->AnswerLast(0, 0, Bytes(created));
  ASSERT_EQ(port->Count(), 2u);
  EXPECT_EQ(port->Sent()[1].topic, "invtDiz");
  EXPECT_EQ(port->Sent()[1].target, "d9");
  EXPECT_EQ(answers.Count(), 0u);
  port->AnswerLast(0, 0, "\x08\x00");
  // The listener hears the new discussion's id. The stored row has "me" as admin and as first
  // member, the invited users after, and invite status 0.
  EXPECT_EQ(answers.Last(), "OnResponse(d9)");
  EXPECT_EQ(Row("SELECT group_name, admin_id, member_ids, invite_status FROM LMT_GROUP "
                "WHERE group_id='d9' AND category_id=2"),
            "Trip|me|me\nu1\nu2|0");

  struct Case {
    const char* what;
    int status;
    std::string body;
    const char* heard;
  };
  // A refusal yields OnError with its status even when its body holds an id. A success without an
  // id yields 903.
  const Case failures[] = {
      {"refused", 22406, Bytes(created), "OnError(22406)"},
      // Accepted, but without the new discussion's id: nothing to invite into.
      {"no discussion id", 0, "\x10\x01", "OnError(903)"},
  };
  for (const auto& c : failures) {
    size_t before = port->Count();
    client->CreateInviteDiscussion(c.what, users, 2, &answers);
    port->AnswerLast(c.status, 0, c.body);
    // In both failures only the creation is sent, with no invitation after it.
    EXPECT_EQ(port->Count(), before + 1) << c.what << ": no invitation";
    EXPECT_EQ(answers.Last(), c.heard) << c.what;
  }
  // Neither failure stored a discussion, so d9 is still the only row.
  EXPECT_EQ(Rows("SELECT group_id FROM LMT_GROUP"), (std::vector<std::string>{"d9"}));

  client->CreateInviteDiscussion("Invite fails", users, 2, &answers);
  port->AnswerLast(0, 0, Bytes(created));
  // The creation succeeds but the chained invitation fails, and the listener hears that
  // invitation's status through OnError.
  port->AnswerLast(21407, 0, "\x08\x00");
  EXPECT_EQ(answers.Last(), "OnError(21407)");
}

TEST_F(ServiceCommandsTest, FetchingADiscussion) {
  pb::ChannelInfoOutput reply;
  reply.set_type(pb::DISCUSSION);
  reply.set_channelid("d1");
  reply.set_channelname("Trip");
  reply.set_adminid("u1");
  reply.add_memberids("u1");
  reply.add_memberids("me");
  reply.set_invitestatus(1);
  // With false and nothing stored yet, the request still goes to the server.
  client->GetDiscussionInfo("d1", 2, false, &answers);
  port->AnswerLast(0, 0, Bytes(reply));
  // Members reach the listener newline-joined in the order of the reply, here u1 and then me.
  EXPECT_EQ(answers.Last(), "OnResponse(d1,Trip,u1,u1\nme)");

  client->GetDiscussionInfo("d1", 2, false, &answers);
  // The same call with false is now answered from the store, so no second request is sent.
  EXPECT_EQ(port->Count(), 1u) << "answered from the store";
  EXPECT_EQ(answers.Last(), "OnResponse(d1,Trip,u1,u1\nme)");
  const auto title = [&] {
    return Rows("SELECT conversation_title FROM LMT_CONVERSATION WHERE target_id='d1' AND category_id=2");
  };
  // The first fetch also left the conversation for d1 titled with the discussion's name.
  EXPECT_EQ(title(), (std::vector<std::string>{"Trip"}));

  // Renamed by another member: the refetch a notice starts stores the new
  // name, the conversation's title with it.
  reply.set_channelname("Castle");
  // With true, a request is sent even though the discussion is stored.
  client->GetDiscussionInfo("d1", 2, true, &answers);
  EXPECT_EQ(port->Count(), 2u);
  port->AnswerLast(0, 0, Bytes(reply));
  EXPECT_EQ(answers.Last(), "OnResponse(d1,Castle,u1,u1\nme)");
  EXPECT_EQ(title(), (std::vector<std::string>{"Castle"}));

  client->GetDiscussionInfo("d1", 2, true, &answers);
  // A failed refetch reports through OnError, and the members stored by the earlier fetch stay as
  // they were.
  port->AnswerLast(21406, 0, "\x08\x00");
  EXPECT_EQ(answers.Last(), "OnError(21406)");
  EXPECT_EQ(store->GetMemberIds("d1", 2), (std::vector<std::string>{"u1"}));
}

TEST_F(ServiceCommandsTest, FetchingAUserAsksOnlyWhenTheStoredRowIsIncomplete) {
  pb::GetUserInfoOutput reply;
  reply.set_userid("u1");
  reply.set_username("Alice");
  reply.set_portraiturl("");
  // Nothing is stored for u1 yet, so the request is sent.
  client->GetUserInfo("u1", false, &answers);
  port->AnswerLast(0, 0, Bytes(reply));
  EXPECT_EQ(answers.Last(), "OnResponse(u1,Alice,)");

  // The stored row has an empty portrait, so this call asks the server again.
  client->GetUserInfo("u1", false, &answers);
  EXPECT_EQ(port->Count(), 2u) << "an empty portrait is asked for again";
  reply.set_portraiturl("http://img/u1.png");
  // Answering that second request stores the portrait, which completes the row.
  port->AnswerLast(0, 0, Bytes(reply));
  client->GetUserInfo("u1", false, &answers);
  EXPECT_EQ(port->Count(), 2u) << "a complete row answers from the store";
  EXPECT_EQ(answers.Last(), "OnResponse(u1,Alice,http://img/u1.png)");
  // With true, a request is sent despite the complete row. A nonzero status yields OnError.
  client->GetUserInfo("u1", true, &answers);
  port->AnswerLast(4, 0, "\x08\x00");
  EXPECT_EQ(answers.Last(), "OnError(4)");
}

TEST_F(ServiceCommandsTest, BlacklistAnswers) {
  pb::QueryBlackListOutput list;
  list.add_userids("a");
  list.add_userids("");
  list.add_userids("b");
  client->getBlacklist(&answers);
  port->AnswerLast(0, 0, Bytes(list));
  EXPECT_EQ(answers.Last(), "OnResponse(a)") << "the list stops at the first empty id";
  client->getBlacklist(&answers);
  // A reply without any ids is reported as "null".
  port->AnswerLast(0, 0, "\x10\x01");
  EXPECT_EQ(answers.Last(), "OnResponse(null)");
  client->getBlacklist(&answers);
  // With a nonzero status the unreadable body is never needed, and OnError carries the status.
  port->AnswerLast(3001, 0, "x");
  EXPECT_EQ(answers.Last(), "OnError(3001)");

  // Status 0 reports (0,0). Status 1 is reported as success with state 101. Other statuses pass
  // through with state 0.
  const std::pair<int, const char*> statuses[] = {
      {0, "OnResponse(0,0)"}, {1, "OnResponse(0,101)"}, {7, "OnResponse(7,0)"}};
  for (const auto& [status, heard] : statuses) {
    client->getBlacklistStatus("u1", &answers);
    port->AnswerLast(status, 0, "\x08\x00");
    EXPECT_EQ(answers.Last(), heard) << status;
  }
}

TEST_F(ServiceCommandsTest, QuietHours) {
  // The cases show that a missing start time reports as empty and a missing span as 0, whatever
  // field1 holds.
  pb::QueryUnpushPeriodOutput withStart, withoutStart, onlyField1;
  withStart.set_field1(0);
  withStart.set_starttime("23:00:00");
  withStart.set_spanmins(60);
  withoutStart.set_field1(0);
  withoutStart.set_spanmins(45);
  onlyField1.set_field1(1);
  const std::pair<std::string, const char*> cases[] = {
      {Bytes(withStart), "OnResponse(23:00:00,60)"},
      {Bytes(withoutStart), "OnResponse(,45)"},
      {Bytes(onlyField1), "OnResponse(,0)"},
  };
  for (const auto& [body, heard] : cases) {
    client->QueryPushSetting(&answers);
    port->AnswerLast(0, 0, body);
    EXPECT_EQ(answers.Last(), heard);
  }
  client->QueryPushSetting(&answers);
  // A nonzero status gives OnError, so the unreadable body plays no part.
  port->AnswerLast(900, 0, "x");
  EXPECT_EQ(answers.Last(), "OnError(900)");
}

TEST_F(ServiceCommandsTest, BlockingNotifications) {
  // Set and clear, per conversation kind.
  client->BlockGroup("g1", 3, 1, &answers);
  port->AnswerLast(0, 0, "\x08\x00");
  EXPECT_EQ(answers.Last(), "OnResponse(0,100)");
  EXPECT_EQ(blockPush("g1", 3), 100);
  client->BlockGroup("g1", 3, 0, &answers);
  // A failed unblock still reaches OnResponse, with its status and state 0.
  port->AnswerLast(5, 0, "\x08\x00");
  EXPECT_EQ(answers.Last(), "OnResponse(5,0)");
  EXPECT_EQ(blockPush("g1", 3), 100) << "a failed unblock changes nothing";
  client->BlockGroup("g1", 3, 0, &answers);
  port->AnswerLast(0, 0, "\x08\x00");
  // A successful unblock stores 1, not 0.
  EXPECT_EQ(blockPush("g1", 3), 1);

  // Queries: only the answers 0 and 1 settle the stored value.
  struct Case {
    int status;
    const char* heard;
    int32_t stored;
  };
  // Status 1 reports (0,100) and stores 100. Status 0 reports (0,0) and stores 1. Any other status
  // is reported with state 0 and keeps the stored 1 left by the status 0 case.
  const Case queries[] = {
      {1, "OnResponse(0,100)", 100},
      {0, "OnResponse(0,0)", 1},
      {900, "OnResponse(900,0)", 1},
      {3001, "OnResponse(3001,0)", 1},
      {7, "OnResponse(7,0)", 1},
  };
  for (const auto& q : queries) {
    client->GetBlockPush("u1", 1, 1, &answers);
    // Status 1 is given as a normal answer. The other statuses go through Fail on the index of the
    // newest capture.
    if (q.status == 1) {
      port->AnswerLast(q.status, 0, "\x08\x00");
    } else {
      port->Fail(port->Count() - 1, q.status, "x");
    }
    EXPECT_EQ(answers.Last(), q.heard) << q.status;
    EXPECT_EQ(blockPush("u1", 1), q.stored) << q.status;
  }

  // The cache: the current user's own value for an empty private target.
  size_t sent = port->Count();
  // With an empty private target and a 0 flag, the value stored for the current user "me" answers
  // the query. 100 reports as (0,100) and 1 as (0,0).
  ASSERT_TRUE(store->SetBlockPush("me", 1, 100));
  client->GetBlockPush("", 1, 0, &answers);
  EXPECT_EQ(answers.Last(), "OnResponse(0,100)");
  ASSERT_TRUE(store->SetBlockPush("me", 1, 1));
  client->GetBlockPush("", 1, 0, &answers);
  EXPECT_EQ(answers.Last(), "OnResponse(0,0)");
  EXPECT_EQ(port->Count(), sent) << "both answered from the store";
  // A target with no stored value is still asked of the server, even with the 0 flag.
  client->GetBlockPush("nobody-stored", 1, 0, &answers);
  EXPECT_EQ(port->Count(), sent + 1);
  EXPECT_EQ(port->Sent().back().topic, "qryPPush");

  // No topic serves a conversation type outside 1 to 6.
  client->BlockGroup("x", 9, 1, &answers);
  EXPECT_EQ(answers.Last(), "OnResponse(10002,0)");
  EXPECT_EQ(port->Count(), sent + 1) << "nothing sent";
}

// A request made in one user's session and answered after his logout and
// the next user's login: what the answer would settle belongs to the store
// file it was asked from, so it changes nothing of the next user's (the list
// sync would delete his groups that are not on the list, a quit the group of
// the same id) and the listener hears that the store closed.
TEST_F(ServiceCommandsTest, AnAnswerAfterTheNextUsersLoginLeavesHisStoreAlone) {
  pb::GroupHashOutput differs;
  differs.set_result(pb::GROUP_LIST_DIFFERS);
  const TargetEntry builders = TargetEntry::Make("g1", "Builders");
  struct Case {
    const char* what;
    // The closure stops at the request whose answer would write the store and leaves that request
    // pending.
    std::function<void()> ask;  // as "me", up to the answer that settles
  };
  const Case cases[] = {
      {"group list sync",
       [&] {
         // Getting the differing hash makes the sync send pGrps. The answer to pGrps would replace
         // the stored group list.
         client->SyncGroups(&builders, 1, &answers);
         port->AnswerLast(0, 0, Bytes(differs));
         ASSERT_EQ(port->Sent().back().topic, "pGrps");
       }},
      {"quit group (an acknowledged request)",
       [&] { client->QuitGroup(TargetEntry::Make("g7", "Seven"), &answers); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Logging out first makes each case start from a fresh login as "me".
    client->Logout();
    ASSERT_TRUE(client->SetUserId("me"));
    c.ask();
    client->Logout();
    ASSERT_TRUE(client->SetUserId("other"));  // as his accepted connection does
    // Gives the next user a group that a misapplied list replacement or quit would delete.
    ASSERT_TRUE(store->SaveGroupName("g7", 3, "Seven"));
    const size_t heard = answers.Count();

    // Answers the request still pending from the earlier session.
    port->AnswerLast(0, 0, "\x08\x00");
    EXPECT_EQ(answers.Count(), heard + 1);
    // The listener hears 10005 once, instead of the answer's status.
    EXPECT_EQ(answers.Last(), "OnResponse(10005)");
    // Reads the other user's store, which still holds only g7.
    EXPECT_EQ(Rows("SELECT group_id || ':' || group_name FROM LMT_GROUP WHERE category_id=3",
                   "other"),
              (std::vector<std::string>{"g7:Seven"}));
  }
}

TEST_F(ServiceCommandsTest, JoiningAChatRoomEmptiesItThenPullsItsMessages) {
  // Seeds one stored message in room1 so that the emptying done by the join can be observed.
  ASSERT_GT(store->InsertMessage("room1", 4, "LM:TxtMsg", "u1", "{\"old\":1}", nullptr, 1, 1, 30,
                                 0, 0),
            0);
  client->JoinChatRoom("room1", 4, 10, &answers);
  // The messages are removed when the join is sent, before any answer arrives.
  EXPECT_EQ(Row("SELECT COUNT(*) FROM LMT_MESSAGE WHERE target_id='room1'"), "0")
      << "emptied before the request";
  EXPECT_FALSE(store->ConversationExists("room1", 4));
  port->AnswerLast(0, 0, "\x08\x00");
  // A successful join records the current room and sends chrmPull for it, with time 0 and the
  // count given to the join.
  EXPECT_EQ(client->ChatRoomId(), "room1");
  ASSERT_EQ(port->Count(), 2u);
  auto pull = port->Sent().back();
  EXPECT_EQ(pull.topic, "chrmPull");
  EXPECT_EQ(pull.target, "room1");
  auto body = Parse<pb::ChrmPullMsg>(pull.body);
  EXPECT_EQ(body.time(), 0);
  EXPECT_EQ(body.count(), 10);
  // The join's listener hears 0 while the pull itself is still unanswered.
  EXPECT_EQ(answers.Last(), "OnResponse(0)");

  client->QuitChatRoom("room1", 4, &answers);
  port->AnswerLast(0, 0, "\x08\x00");
  // A successful quit clears the current room.
  EXPECT_EQ(client->ChatRoomId(), "");
  EXPECT_EQ(answers.Last(), "OnResponse(0)");

  client->JoinChatRoom("room2", 4, 5, &answers);
  // A failed join reaches OnResponse with its status and leaves the current room unset.
  port->AnswerLast(23406, 0, "\x08\x00");
  EXPECT_EQ(client->ChatRoomId(), "") << "a failed join joins nothing";
  EXPECT_EQ(answers.Last(), "OnResponse(23406)");
}

}  // namespace
