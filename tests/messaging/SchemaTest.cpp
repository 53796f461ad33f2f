// Message schema: golden bytes of a few bodies, parse rules for defaults,
// unknown enum values and missing required fields, and a round trip of every
// message with all its fields set.
#include <gtest/gtest.h>

#include <functional>

#include "protocol-stack/lmsdk/proto/messages.pb.h"

using namespace com::lucloud::sdk;

namespace {
std::string Hex(const std::string& bytes) {
  static const char* digits = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : bytes) {
    if (!out.empty()) out += ' ';
    out += digits[c >> 4];
    out += digits[c & 15];
  }
  return out;
}
std::string Bin(std::initializer_list<int> bytes) {
  std::string s;
  for (int b : bytes) s.push_back(static_cast<char>(b));
  return s;
}
}  // namespace

TEST(Schema, GoldenBodies) {
  SyncRequestMsg sync;
  sync.set_synctime(0);
  sync.set_field2(false);
  GetUserInfoInput user;
  user.set_placeholder(1);
  NotifyMsg notify;
  notify.set_time(300);  // setter order does not matter
  notify.set_type(1);
  DownStreamMessages onlySync;
  onlySync.set_synctime(1);
  UpStreamMessage up;
  up.set_persistentflag(3);
  up.set_objectname("LM:TxtMsg");
  up.set_content("{}");
  up.set_pushcontent("");
  GetQNupTokenInput token;
  token.set_type(IMAGE);
  LeaveChannelInput negative;
  negative.set_placeholder(-1);

  struct Case {
    const char* name;
    std::string bytes;
    const char* hex;
  } cases[] = {
      {"SyncRequestMsg 0", sync.SerializeAsString(), "08 00 10 00"},
      {"GetUserInfoInput", user.SerializeAsString(), "08 01"},
      {"NotifyMsg", notify.SerializeAsString(), "08 01 10 AC 02"},
      {"DownStreamMessages", onlySync.SerializeAsString(), "10 01"},
      {"UpStreamMessage", up.SerializeAsString(),
       "08 03 12 09 4C 4D 3A 54 78 74 4D 73 67 1A 02 7B 7D 22 00"},
      {"GetQNupTokenInput", token.SerializeAsString(), "08 01"},
      {"negative int32", negative.SerializeAsString(), "08 FF FF FF FF FF FF FF FF FF 01"},
  };
  for (const auto& c : cases) EXPECT_EQ(Hex(c.bytes), c.hex) << c.name;
  EXPECT_EQ(up.SerializeAsString(), up.SerializeAsString());
}

TEST(Schema, ParseRulesForDefaultsEnumsAndRequiredFields) {
  NotifyMsg notify;
  EXPECT_FALSE(notify.ParseFromString(""));  // required type missing
  EXPECT_EQ(notify.type(), 0);

  // DownStreamMessage with type 7: the value is dropped, type reads 1, and the
  // required field counts as missing.
  DownStreamMessage down;
  std::string body = Bin({0x0A, 0x02, 'u', '1', 0x10, 0x07, 0x22, 0x01, 'X', 0x2A, 0x00, 0x30,
                          0x05, 0x38, 0x11});
  EXPECT_FALSE(down.ParseFromString(body));
  EXPECT_EQ(down.type(), PERSON);
  EXPECT_FALSE(down.has_type());
  EXPECT_EQ(down.senderid(), "u1");
  EXPECT_EQ(down.flags(), 0x11);

  GroupHashOutput hash;
  EXPECT_FALSE(hash.ParseFromString(Bin({0x08, 0x02})));
  EXPECT_EQ(hash.result(), GROUP_LIST_MATCHES);

  SyncRequestMsg sync;
  ASSERT_TRUE(sync.ParseFromString(Bin({0x08, 0x05, 0x10, 0x7F})));
  EXPECT_TRUE(sync.field2());  // any non-zero varint is true

  // Unknown field numbers are skipped; truncated input fails but keeps what came first.
  GetUserInfoOutput info;
  EXPECT_TRUE(info.ParseFromString(Bin({0x0A, 0x01, 'a', 0x12, 0x00, 0x1A, 0x00, 0x48, 0x01})));
  EXPECT_EQ(info.userid(), "a");
  EXPECT_FALSE(info.ParseFromString(Bin({0x0A, 0x01, 'b', 0x12, 0x09, 'x'})));
  EXPECT_EQ(info.userid(), "b");

  QueryUnpushPeriodOutput period;
  ASSERT_TRUE(period.ParseFromString(Bin({0x08, 0x01})));
  EXPECT_FALSE(period.has_starttime());
  EXPECT_EQ(period.spanmins(), 0);

  ChannelInfoOutput channel;
  channel.set_type(DISCUSSION);
  channel.set_channelid("d1");
  channel.set_channelname("n");
  channel.set_adminid("a");
  channel.set_invitestatus(0);
  ChannelInfoOutput back;
  ASSERT_TRUE(back.ParseFromString(channel.SerializeAsString()));
  EXPECT_EQ(back.memberids_size(), 0);

  // A repeated message field is initialised only when every element is.
  DownStreamMessages messages;
  messages.set_synctime(1);
  messages.add_messages()->set_senderid("only-sender");
  EXPECT_FALSE(messages.IsInitialized());
}

namespace {

template <class T>
void RoundTrip(const char* name, const std::function<void(T&)>& fill) {
  T original;
  fill(original);
  ASSERT_TRUE(original.IsInitialized()) << name << ": " << original.InitializationErrorString();
  std::string bytes = original.SerializeAsString();
  ASSERT_EQ(bytes.size(), original.ByteSizeLong()) << name;
  T copy;
  ASSERT_TRUE(copy.ParseFromArray(bytes.data(), static_cast<int>(bytes.size()))) << name;
  EXPECT_EQ(copy.SerializeAsString(), bytes) << name;
  EXPECT_EQ(copy.GetTypeName(), std::string("com.lucloud.sdk.") + name);
}

void FillDown(DownStreamMessage& m, const std::string& sender) {
  m.set_senderid(sender);
  m.set_type(GROUP);
  m.set_channelid("g1");
  m.set_objectname("LM:TxtMsg");
  m.set_content("{\"content\":\"你好\"}");
  m.set_sendtime(1420000000000);
  m.set_flags(0x31);
}

}  // namespace

TEST(Schema, EveryMessageRoundTrips) {
  RoundTrip<NotifyMsg>("NotifyMsg", [](auto& m) { m.set_type(2); m.set_time(-5); });
  RoundTrip<SyncRequestMsg>("SyncRequestMsg", [](auto& m) { m.set_synctime(1l << 40); m.set_field2(true); });
  RoundTrip<ChrmPullMsg>("ChrmPullMsg", [](auto& m) { m.set_time(7); m.set_count(50); });
  RoundTrip<DownStreamMessages>("DownStreamMessages", [](auto& m) {
    FillDown(*m.add_messages(), "a");
    FillDown(*m.add_messages(), "b");
    m.set_synctime(99);
  });
  RoundTrip<DownStreamMessage>("DownStreamMessage", [](auto& m) { FillDown(m, "s"); });
  RoundTrip<UpStreamMessage>("UpStreamMessage", [](auto& m) {
    m.set_persistentflag(3);
    m.set_objectname("LM:ImgMsg");
    m.set_content(std::string("\0\1\2", 3));
    m.set_pushcontent("push");
    m.set_field5("f5");
  });
  RoundTrip<CreateDiscussionInput>("CreateDiscussionInput", [](auto& m) { m.set_channelname("讨论组"); });
  RoundTrip<CreateDiscussionOutput>("CreateDiscussionOutput", [](auto& m) { m.set_channelid("d1"); });
  RoundTrip<ChannelInvitationInput>("ChannelInvitationInput", [](auto& m) {
    m.add_userids("u1");
    m.add_userids("u2");
  });
  RoundTrip<LeaveChannelInput>("LeaveChannelInput", [](auto& m) { m.set_placeholder(0); });
  RoundTrip<ChannelEvictionInput>("ChannelEvictionInput", [](auto& m) { m.set_userid("u3"); });
  RoundTrip<RenameChannelInput>("RenameChannelInput", [](auto& m) { m.set_channelname("new"); });
  RoundTrip<ModifyPermissionInput>("ModifyPermissionInput", [](auto& m) { m.set_invitestatus(1); });
  RoundTrip<ChannelInfoInput>("ChannelInfoInput", [](auto& m) { m.set_placeholder(0); });
  auto fillChannel = [](ChannelInfoOutput& m) {
    m.set_type(DISCUSSION);
    m.set_channelid("d1");
    m.set_channelname("n");
    m.set_adminid("a");
    m.add_memberids("a");
    m.add_memberids("b");
    m.set_invitestatus(1);
  };
  RoundTrip<ChannelInfoOutput>("ChannelInfoOutput", fillChannel);
  RoundTrip<ChannelInfosInput>("ChannelInfosInput", [](auto& m) { m.set_field1(1); m.set_field2(2); });
  RoundTrip<ChannelInfosOutput>("ChannelInfosOutput", [&](auto& m) {
    fillChannel(*m.add_channels());
    m.set_field2(3);
  });
  RoundTrip<GroupInfo>("GroupInfo", [](auto& m) { m.set_groupid("g"); m.set_groupname("G"); });
  RoundTrip<GroupInput>("GroupInput", [](auto& m) {
    auto* g = m.add_groups();
    g->set_groupid("g1");
    g->set_groupname("one");
  });
  RoundTrip<GroupHashInput>("GroupHashInput", [](auto& m) {
    m.set_userid("u");
    m.set_grouphash("d41d8cd98f00b204e9800998ecf8427e");
  });
  RoundTrip<GroupHashOutput>("GroupHashOutput", [](auto& m) { m.set_result(GROUP_LIST_DIFFERS); });
  RoundTrip<MemberInfo>("MemberInfo", [](auto& m) {
    m.set_field1("1");
    m.set_field2("2");
    m.set_field3("3");
    m.set_field4("4");
  });
  RoundTrip<GroupMembersInput>("GroupMembersInput", [](auto& m) { m.set_field1(1); m.set_field2(2); });
  RoundTrip<GroupMembersOutput>("GroupMembersOutput", [](auto& m) {
    auto* x = m.add_members();
    x->set_field1("a");
    x->set_field2("b");
    x->set_field3("c");
    x->set_field4("d");
    m.set_field2(1);
  });
  RoundTrip<GroupOutput>("GroupOutput", [](auto& m) { m.set_field1(1); });
  RoundTrip<GetUserInfoInput>("GetUserInfoInput", [](auto& m) { m.set_placeholder(1); });
  RoundTrip<GetUserInfoOutput>("GetUserInfoOutput", [](auto& m) {
    m.set_userid("u");
    m.set_username("名字");
    m.set_portraiturl("http://img.example/p.png");
  });
  RoundTrip<GetSessionIdInput>("GetSessionIdInput", [](auto& m) { m.set_field1(1); });
  RoundTrip<GetSessionIdOutput>("GetSessionIdOutput", [](auto& m) { m.set_field1(2); });
  RoundTrip<GetQNupTokenInput>("GetQNupTokenInput", [](auto& m) { m.set_type(VIDEO); });
  RoundTrip<GetQNupTokenOutput>("GetQNupTokenOutput", [](auto& m) { m.set_field1(5); m.set_token("t"); });
  RoundTrip<GetQNdownloadUrlInput>("GetQNdownloadUrlInput", [](auto& m) {
    m.set_type(AUDIO);
    m.set_key("image/jpeg/LM-2015-03-05_1_2");
  });
  RoundTrip<GetQNdownloadUrlOutput>("GetQNdownloadUrlOutput", [](auto& m) { m.set_url("http://x/y"); });
  RoundTrip<Add2BlackListInput>("Add2BlackListInput", [](auto& m) { m.set_userid("u"); });
  RoundTrip<RemoveFromBlackListInput>("RemoveFromBlackListInput", [](auto& m) { m.set_userid("u"); });
  RoundTrip<BlackListStatusInput>("BlackListStatusInput", [](auto& m) { m.set_userid("u"); });
  RoundTrip<QueryBlackListInput>("QueryBlackListInput", [](auto& m) { m.set_placeholder(0); });
  RoundTrip<QueryBlackListOutput>("QueryBlackListOutput", [](auto& m) {
    m.add_userids("a");
    m.add_userids("b");
  });
  RoundTrip<BlockPushInput>("BlockPushInput", [](auto& m) { m.set_targetid("t"); });
  RoundTrip<AddUnpushPeriodInput>("AddUnpushPeriodInput", [](auto& m) {
    m.set_starttime("22:00:00");
    m.set_spanmins(480);
  });
  RoundTrip<DeleteUnpushPeriodInput>("DeleteUnpushPeriodInput", [](auto& m) { m.set_placeholder(0); });
  RoundTrip<QueryUnpushPeriodInput>("QueryUnpushPeriodInput", [](auto& m) { m.set_placeholder(0); });
  RoundTrip<QueryUnpushPeriodOutput>("QueryUnpushPeriodOutput", [](auto& m) {
    m.set_field1(0);
    m.set_starttime("22:00:00");
    m.set_spanmins(60);
  });
  RoundTrip<ChrmInput>("ChrmInput", [](auto& m) { m.set_placeholder(0); });
  RoundTrip<ChrmOutput>("ChrmOutput", [](auto& m) { m.set_field1(0); });
}
