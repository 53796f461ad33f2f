// Message schema: golden bytes of a few bodies, parse rules for defaults,
// unknown enum values and missing required fields, and a round trip of every
// message with all its fields set.
#include <gtest/gtest.h>

#include <functional>

#include "protocol-stack/lmsdk/proto/messages.pb.h"

using namespace com::lucloud::sdk;

namespace {
// Renders each byte as two uppercase hexadecimal digits, high nibble first, with single spaces
// between bytes, so results compare directly with the hand-written strings; for example the bytes
// 0xAC 0x02 become "AC 02", and an empty input gives an empty string.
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
// Packs each int into one char, keeping only its low byte, so a test can spell raw wire bytes
// inline, including values above 0x7F.
std::string Bin(std::initializer_list<int> bytes) {
  std::string s;
  for (int b : bytes) s.push_back(static_cast<char>(b));
  return s;
}
}  // namespace

// Fields set explicitly are written even when they hold zero or false, which is why SyncRequestMsg
// gives "08 00 10 00" rather than an empty body.
TEST(Schema, GoldenBodies) {
  SyncRequestMsg sync;
  sync.set_synctime(0);
  sync.set_field2(false);
  GetUserInfoInput user;
  user.set_placeholder(1);
  NotifyMsg notify;
  notify.set_time(300);  // setter order does not matter
  // The time 300 is the varint AC 02: the low seven bits 0x2C with the continuation bit give AC,
  // and 300 >> 7 = 2 gives 02.
  notify.set_type(1);
  // With only synctime set, the body is the single key 10 and the value 01, which places synctime
  // at field 2.
  DownStreamMessages onlySync;
  onlySync.set_synctime(1);
  UpStreamMessage up;
  // The empty pushcontent still appears as key 22 with length 00, so an empty string that was set
  // is sent rather than left out.
  up.set_persistentflag(3);
  up.set_objectname("LM:TxtMsg");
  up.set_content("{}");
  up.set_pushcontent("");
  GetQNupTokenInput token;
  token.set_type(IMAGE);
  LeaveChannelInput negative;
  // A negative int32 is written sign-extended to 64 bits, which takes the full ten varint bytes:
  // nine FF bytes, then 01.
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
  // The case name is streamed into each failure, so a mismatch names the body whose bytes drifted.
  for (const auto& c : cases) EXPECT_EQ(Hex(c.bytes), c.hex) << c.name;
  // Serializing the same message twice must give the same bytes; every golden comparison depends
  // on that.
  EXPECT_EQ(up.SerializeAsString(), up.SerializeAsString());
}

namespace {

// Bytes from hexadecimal pairs separated by spaces.
std::string FromHex(const char* hex) {
  std::string out;
  for (const char* p = hex; *p != '\0';) {
    if (*p == ' ') {
      ++p;
      continue;
    }
    // Each token is taken as exactly two characters and parsed in base 16, so the input must
    // consist only of two-digit pairs and spaces.
    out.push_back(static_cast<char>(std::stoi(std::string(p, 2), nullptr, 16)));
    p += 2;
  }
  return out;
}

// Each body the client builds, with the bytes that its field table gives,
// worked out by hand: key = field number << 3 | wire type (0 varint, 2
// length-delimited), then the varint or the length and the bytes. A field
// number or type that drifted in the schema changes these bytes.
template <class T>
std::string Body(const std::function<void(T&)>& fill) {
  T message;
  fill(message);
  // EXPECT rather than ASSERT, so a body that lacks a required field still returns its bytes and
  // the golden comparison reports as well; GetTypeName names the message at fault.
  EXPECT_TRUE(message.IsInitialized()) << message.GetTypeName();
  return message.SerializeAsString();
}

}  // namespace

// Builds each request body the client sends with just the fields it sets; a changed field number,
// wire type or field order shows up as a hex mismatch labelled with the case name.
TEST(Schema, GoldenBytesOfEveryBodyTheClientSends) {
  struct Case {
    const char* name;
    std::string bytes;
    const char* hex;
  } cases[] = {
      // 1420000000000 = varint 80 F0 E1 F4 A9 29
      {"SyncRequestMsg", Body<SyncRequestMsg>([](auto& m) {
         m.set_synctime(1420000000000);
         m.set_field2(false);
       }),
       "08 80 F0 E1 F4 A9 29 10 00"},
      {"ChrmPullMsg", Body<ChrmPullMsg>([](auto& m) {
         m.set_time(0);
         m.set_count(50);
       }),
       "08 00 10 32"},
      {"UpStreamMessage", Body<UpStreamMessage>([](auto& m) {
         m.set_persistentflag(3);
         m.set_objectname("LM:TxtMsg");
         m.set_content("{\"content\":\"hi\"}");
         m.set_pushcontent("");
       }),
       "08 03 12 09 4C 4D 3A 54 78 74 4D 73 67 1A 10 7B 22 63 6F 6E 74 65 6E 74 22 3A 22 68 69 "
       "22 7D 22 00"},
      // A stored message's: its send identity (32 lowercase hexadecimal
      // digits) in field 5, key 5 << 3 | 2 = 2A, length 32 = 20.
      {"UpStreamMessage with its send identity", Body<UpStreamMessage>([](auto& m) {
         m.set_persistentflag(3);
         m.set_objectname("LM:TxtMsg");
         m.set_content("{}");
         m.set_pushcontent("");
         m.set_field5("0123456789abcdef0f1e2d3c4b5a6978");
       }),
       "08 03 12 09 4C 4D 3A 54 78 74 4D 73 67 1A 02 7B 7D 22 00 "
       "2A 20 30 31 32 33 34 35 36 37 38 39 61 62 63 64 65 66 "
       "30 66 31 65 32 64 33 63 34 62 35 61 36 39 37 38"},
      {"CreateDiscussionInput", Body<CreateDiscussionInput>([](auto& m) { m.set_channelname("讨论"); }),
       "0A 06 E8 AE A8 E8 AE BA"},
      {"ChannelInvitationInput", Body<ChannelInvitationInput>([](auto& m) {
         // Repeated strings are written as one key 0A per element, in the order they were added.
         m.add_userids("u1");
         m.add_userids("u2");
       }),
       "0A 02 75 31 0A 02 75 32"},
      {"LeaveChannelInput", Body<LeaveChannelInput>([](auto& m) { m.set_placeholder(0); }), "08 00"},
      {"ChannelEvictionInput", Body<ChannelEvictionInput>([](auto& m) { m.set_userid("u3"); }),
       "0A 02 75 33"},
      {"RenameChannelInput", Body<RenameChannelInput>([](auto& m) { m.set_channelname("new"); }),
       "0A 03 6E 65 77"},
      {"ModifyPermissionInput", Body<ModifyPermissionInput>([](auto& m) { m.set_invitestatus(1); }),
       "08 01"},
      {"ChannelInfoInput", Body<ChannelInfoInput>([](auto& m) { m.set_placeholder(0); }), "08 00"},
      {"GroupInput", Body<GroupInput>([](auto& m) {
         // Each group is a nested message under key 0A with length 09: 0A 02 g1 is four bytes and
         // 12 03 one is five.
         auto* one = m.add_groups();
         one->set_groupid("g1");
         one->set_groupname("one");
         auto* two = m.add_groups();
         two->set_groupid("g2");
         two->set_groupname("two");
       }),
       "0A 09 0A 02 67 31 12 03 6F 6E 65 0A 09 0A 02 67 32 12 03 74 77 6F"},
      // The MD5 of no group ids: "d41d8cd98f00b204e9800998ecf8427e".
      {"GroupHashInput", Body<GroupHashInput>([](auto& m) {
         m.set_userid("me");
         m.set_grouphash("d41d8cd98f00b204e9800998ecf8427e");
       }),
       "0A 02 6D 65 12 20 64 34 31 64 38 63 64 39 38 66 30 30 62 32 30 34 65 39 38 30 30 39 39 "
       "38 65 63 66 38 34 32 37 65"},
      {"GetUserInfoInput", Body<GetUserInfoInput>([](auto& m) { m.set_placeholder(1); }), "08 01"},
      {"GetQNupTokenInput", Body<GetQNupTokenInput>([](auto& m) { m.set_type(IMAGE); }), "08 01"},
      {"GetQNdownloadUrlInput", Body<GetQNdownloadUrlInput>([](auto& m) {
         m.set_type(IMAGE);
         m.set_key("k1");
       }),
       "08 01 12 02 6B 31"},
      {"Add2BlackListInput", Body<Add2BlackListInput>([](auto& m) { m.set_userid("u4"); }),
       "0A 02 75 34"},
      {"RemoveFromBlackListInput",
       Body<RemoveFromBlackListInput>([](auto& m) { m.set_userid("u4"); }), "0A 02 75 34"},
      {"BlackListStatusInput", Body<BlackListStatusInput>([](auto& m) { m.set_userid("u4"); }),
       "0A 02 75 34"},
      {"QueryBlackListInput", Body<QueryBlackListInput>([](auto& m) { m.set_placeholder(0); }),
       "08 00"},
      {"BlockPushInput", Body<BlockPushInput>([](auto& m) { m.set_targetid("t1"); }), "0A 02 74 31"},
      // 480 = varint E0 03
      {"AddUnpushPeriodInput", Body<AddUnpushPeriodInput>([](auto& m) {
         m.set_starttime("22:00:00");
         m.set_spanmins(480);
       }),
       "0A 08 32 32 3A 30 30 3A 30 30 10 E0 03"},
      {"DeleteUnpushPeriodInput",
       Body<DeleteUnpushPeriodInput>([](auto& m) { m.set_placeholder(0); }), "08 00"},
      {"QueryUnpushPeriodInput",
       Body<QueryUnpushPeriodInput>([](auto& m) { m.set_placeholder(0); }), "08 00"},
      {"ChrmInput", Body<ChrmInput>([](auto& m) { m.set_placeholder(0); }), "08 00"},
  };
  for (const auto& c : cases) EXPECT_EQ(Hex(c.bytes), c.hex) << c.name;
}

// Parses hand-built server bodies and checks each decoded field, so field numbers that drift on
// the reading side fail here.
TEST(Schema, GoldenBytesOfEveryBodyTheClientReads) {
  NotifyMsg notify;
  // Key 08 gives type 1, and key 10 carries time in field 2 as the same six-byte varint the send
  // test uses.
  ASSERT_TRUE(notify.ParseFromString(FromHex("08 01 10 80 F0 E1 F4 A9 29")));
  EXPECT_EQ(notify.type(), 1);
  EXPECT_EQ(notify.time(), 1420000000000);

  // One group message (sender u1, channel g1, sent at 1420000000123 with
  // flags 0x31), then the sync time.
  DownStreamMessages down;
  // The outer key 0A with length 22 (34) wraps one DownStreamMessage: sender (4 bytes), type 3
  // (2), channel (4), object name (11), content (4), send time under key 30 (7) and flags under
  // key 38 (2) add up to 34; the trailing key 10 is synctime.
  ASSERT_TRUE(down.ParseFromString(FromHex(
      "0A 22 0A 02 75 31 10 03 1A 02 67 31 22 09 4C 4D 3A 54 78 74 4D 73 67 2A 02 7B 7D 30 FB "
      "F0 E1 F4 A9 29 38 31 10 FB F0 E1 F4 A9 29")));
  ASSERT_EQ(down.messages_size(), 1);
  const DownStreamMessage& m = down.messages(0);
  EXPECT_EQ(m.senderid(), "u1");
  // The value 03 under key 10 decodes to GROUP.
  EXPECT_EQ(m.type(), GROUP);
  EXPECT_EQ(m.channelid(), "g1");
  EXPECT_EQ(m.objectname(), "LM:TxtMsg");
  EXPECT_EQ(m.content(), "{}");
  EXPECT_EQ(m.sendtime(), 1420000000123);
  EXPECT_EQ(m.flags(), 0x31);
  EXPECT_EQ(down.synctime(), 1420000000123);

  CreateDiscussionOutput created;
  ASSERT_TRUE(created.ParseFromString(FromHex("0A 02 64 31")));
  EXPECT_EQ(created.channelid(), "d1");

  ChannelInfoOutput channel;
  // Keys 08 to 30 are fields 1 to 6; memberids repeats key 2A twice and keeps both entries in
  // order, and type value 2 decodes to DISCUSSION.
  ASSERT_TRUE(channel.ParseFromString(
      FromHex("08 02 12 02 64 31 1A 01 6E 22 01 61 2A 01 61 2A 01 62 30 01")));
  EXPECT_EQ(channel.type(), DISCUSSION);
  EXPECT_EQ(channel.channelid(), "d1");
  EXPECT_EQ(channel.channelname(), "n");
  EXPECT_EQ(channel.adminid(), "a");
  ASSERT_EQ(channel.memberids_size(), 2);
  EXPECT_EQ(channel.memberids(1), "b");
  EXPECT_EQ(channel.invitestatus(), 1);

  GroupHashOutput hash;
  // Value 1 decodes to GROUP_LIST_DIFFERS; the parse-rules test shows value 2 being rejected.
  ASSERT_TRUE(hash.ParseFromString(FromHex("08 01")));
  EXPECT_EQ(hash.result(), GROUP_LIST_DIFFERS);

  GetUserInfoOutput user;
  // The username is six UTF-8 bytes for two characters; string fields keep the raw bytes, so they
  // compare equal to the UTF-8 literal.
  ASSERT_TRUE(user.ParseFromString(FromHex(
      "0A 01 75 12 06 E5 90 8D E5 AD 97 1A 0E 68 74 74 70 3A 2F 2F 70 2F 31 2E 70 6E 67")));
  EXPECT_EQ(user.userid(), "u");
  EXPECT_EQ(user.username(), "名字");
  EXPECT_EQ(user.portraiturl(), "http://p/1.png");

  GetQNupTokenOutput token;
  // Field 1 (value 5) is read but not checked here; only the token in field 2 is.
  ASSERT_TRUE(token.ParseFromString(FromHex("08 05 12 01 74")));
  EXPECT_EQ(token.token(), "t");

  GetQNdownloadUrlOutput url;
  ASSERT_TRUE(url.ParseFromString(FromHex("0A 0B 68 74 74 70 3A 2F 2F 66 2F 6B 31")));
  EXPECT_EQ(url.url(), "http://f/k1");

  QueryBlackListOutput black;
  ASSERT_TRUE(black.ParseFromString(FromHex("0A 01 61 0A 01 62")));
  ASSERT_EQ(black.userids_size(), 2);
  EXPECT_EQ(black.userids(0), "a");
  EXPECT_EQ(black.userids(1), "b");

  QueryUnpushPeriodOutput period;
  // The value 3C under key 18 (field 3) decodes to a spanmins of 60.
  ASSERT_TRUE(period.ParseFromString(FromHex("08 00 12 08 32 32 3A 30 30 3A 30 30 18 3C")));
  EXPECT_EQ(period.starttime(), "22:00:00");
  EXPECT_EQ(period.spanmins(), 60);
}

// Each parse is judged by its return value and by what the message holds afterwards, since a
// failed parse leaves in place the fields it had already read.
TEST(Schema, ParseRulesForDefaultsEnumsAndRequiredFields) {
  NotifyMsg notify;
  // The parse returns false, yet type() still reads the field's default of 0.
  EXPECT_FALSE(notify.ParseFromString(""));  // required type missing
  EXPECT_EQ(notify.type(), 0);

  // DownStreamMessage with type 7: the value is dropped, type reads 1, and the
  // required field counts as missing.
  DownStreamMessage down;
  // Bytes: sender u1, type 7 under key 10, objectname X, empty content, sendtime 5 and flags 0x11;
  // channelid is absent.
  std::string body = Bin({0x0A, 0x02, 'u', '1', 0x10, 0x07, 0x22, 0x01, 'X', 0x2A, 0x00, 0x30,
                          0x05, 0x38, 0x11});
  EXPECT_FALSE(down.ParseFromString(body));
  EXPECT_EQ(down.type(), PERSON);
  EXPECT_FALSE(down.has_type());
  EXPECT_EQ(down.senderid(), "u1");
  EXPECT_EQ(down.flags(), 0x11);

  GroupHashOutput hash;
  // Value 2 is not in the enum, so, like the type above, it is dropped, the required result counts
  // as missing, and result() falls back to GROUP_LIST_MATCHES.
  EXPECT_FALSE(hash.ParseFromString(Bin({0x08, 0x02})));
  EXPECT_EQ(hash.result(), GROUP_LIST_MATCHES);

  SyncRequestMsg sync;
  // synctime reads 5; the bool field2 receives the varint 127.
  ASSERT_TRUE(sync.ParseFromString(Bin({0x08, 0x05, 0x10, 0x7F})));
  EXPECT_TRUE(sync.field2());  // any non-zero varint is true

  // Unknown field numbers are skipped; truncated input fails but keeps what came first.
  GetUserInfoOutput info;
  // Key 48 is field 9 as a varint, which GetUserInfoOutput does not define; the empty username and
  // portraiturl under 12 and 1A are accepted.
  EXPECT_TRUE(info.ParseFromString(Bin({0x0A, 0x01, 'a', 0x12, 0x00, 0x1A, 0x00, 0x48, 0x01})));
  EXPECT_EQ(info.userid(), "a");
  // Key 12 claims nine bytes but only one follows, so the parse stops; userid reads "b" because
  // the parse clears the earlier "a" before reading.
  EXPECT_FALSE(info.ParseFromString(Bin({0x0A, 0x01, 'b', 0x12, 0x09, 'x'})));
  EXPECT_EQ(info.userid(), "b");

  QueryUnpushPeriodOutput period;
  // Only field 1 is present and the parse succeeds, so starttime and spanmins are optional;
  // spanmins reads its default of 0.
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
  // No memberids were added, yet the message serializes and parses back, so an empty repeated
  // field is accepted and returns as zero entries.
  ASSERT_TRUE(back.ParseFromString(channel.SerializeAsString()));
  EXPECT_EQ(back.memberids_size(), 0);

  // A repeated message field is initialised only when every element is.
  DownStreamMessages messages;
  messages.set_synctime(1);
  messages.add_messages()->set_senderid("only-sender");
  EXPECT_FALSE(messages.IsInitialized());
}

namespace {

// Checks one message type end to end: fill must set every required field, the bytes must parse
// back and serialize again identically, and name must be the exact message name because it is
// compared with the full type name in package com.lucloud.sdk.
template <class T>
void RoundTrip(const char* name, const std::function<void(T&)>& fill) {
  T original;
  fill(original);
  ASSERT_TRUE(original.IsInitialized()) << name << ": " << original.InitializationErrorString();
  std::string bytes = original.SerializeAsString();
  // The serialized length must match ByteSizeLong, the size the message computes for itself.
  ASSERT_EQ(bytes.size(), original.ByteSizeLong()) << name;
  T copy;
  ASSERT_TRUE(copy.ParseFromArray(bytes.data(), static_cast<int>(bytes.size()))) << name;
  // Equal bytes after the second serialization show that no field was lost, altered or reordered
  // on the way through the parser.
  EXPECT_EQ(copy.SerializeAsString(), bytes) << name;
  EXPECT_EQ(copy.GetTypeName(), std::string("com.lucloud.sdk.") + name);
}

// Sets every DownStreamMessage field so it passes IsInitialized; the sender is a parameter so that
// the elements of a list differ.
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

// Runs RoundTrip over the message types, with values chosen to stress the encoding: a negative
// time, a 41-bit sync time, binary content with zero bytes, and multi-byte UTF-8 text.
TEST(Schema, EveryMessageRoundTrips) {
  // A time of -5 checks that a negative value survives the sign-extended ten-byte varint.
  RoundTrip<NotifyMsg>("NotifyMsg", [](auto& m) { m.set_type(2); m.set_time(-5); });
  // 1 << 40 needs 41 bits, so its varint takes six bytes, more than any 32-bit value needs.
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
    // The content holds zero bytes, so it is built with an explicit length; a string literal alone
    // would stop at the first zero.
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
  // Captures fillChannel by reference, so the nested channel is filled exactly as in the
  // ChannelInfoOutput case above.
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
  // VIDEO and, below, AUDIO cover enum values other than the IMAGE used in the golden tests.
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
