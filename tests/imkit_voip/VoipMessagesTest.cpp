// The call contents: what each writes (exact keys and JSON types), what it
// reads back, what it makes of bodies that are short of keys or no JSON, and
// the rebuild of an invitation from the raw JSON of a plain content.
#include <gtest/gtest.h>

#include <map>

#include "imkit/voip/LMVoipMessages.h"
#include "platform/core/JsonValue.h"

using namespace imkit;
using imlib::Bytes;

namespace {

Bytes B(std::string_view s) { return Bytes(s.begin(), s.end()); }
std::string S(const std::optional<Bytes>& b) { return b ? std::string(b->begin(), b->end()) : "<none>"; }

// Every member of the encoded object as its JSON text ("3", "\"a\"").
std::map<std::string, std::string> Members(const std::optional<Bytes>& bytes) {
  std::map<std::string, std::string> out;
  auto json = platform::JsonValue::parse(S(bytes));
  // A body that doesn't parse or isn't an object fails the test here, and the map comes back
  // empty.
  EXPECT_TRUE(json && json->isObject()) << S(bytes);
  if (!json) return out;
  // Each value is re-serialized, so strings keep their quotes and numbers don't: this tells 40001
  // written as a number apart from "40001" written as text.
  for (const auto& k : json->keys()) out[k] = (*json)[k].serialize();
  return out;
}

// Every field is set, both user names to empty strings, so every key has a known encoded value.
std::shared_ptr<LMVoipCallMessage> Invitation() {
  auto m = std::make_shared<LMVoipCallMessage>();
  m->sessionId = "s-42";
  m->ip = "127.0.0.1";
  m->port = 40001;
  m->controlPort = 40000;
  m->toId = "u10002";
  m->toUserName = "";
  m->fromId = "u10001";
  m->fromUserName = "";
  return m;
}

}  // namespace

TEST(VoipMessagesTest, TypesNameTheirWireKindAndAreNeitherStoredNorCounted) {
  struct Row {
    const imlib::LMContentType& type;
    const char* className;
    const char* objectName;
  } rows[] = {
      {LMVoipCallMessage::type(), "LMVoipCallMessage", "LM:VoipCallMsg"},
      {LMVoipAcceptMessage::type(), "LMVoipAcceptMessage", "LM:VoipAcceptMsg"},
      {LMVoipFinishMessage::type(), "LMVoipFinishMessage", "LM:VoipFinishMsg"},
  };
  for (const auto& r : rows) {
    EXPECT_EQ(r.type.className, r.className);
    EXPECT_EQ(r.type.objectName, r.objectName);
    // A persistent flag of 0 is what marks the type as neither stored nor counted.
    EXPECT_EQ(r.type.persistentFlag, 0u) << r.className;
    // The factory that decoding uses for the type must build exactly this class, not a base
    // content.
    auto made = r.type.make();
    ASSERT_TRUE(made);
    EXPECT_TRUE(made->isExactly(r.type)) << "the factory makes the class itself";
  }
}

TEST(VoipMessagesTest, InvitationWritesExactlyItsEightKeysAndReadsThemBack) {
  auto bytes = Invitation()->encode();
  // None of the values contains a space, so any space here would come from formatting.
  EXPECT_EQ(S(bytes).find(' '), std::string::npos) << "compact";
  // The ports are written as JSON numbers under remoteTransferPort and remoteControlPort, not
  // under their field names.
  EXPECT_EQ(Members(bytes), (std::map<std::string, std::string>{{"sessionId", "\"s-42\""},
                                                                {"ip", "\"127.0.0.1\""},
                                                                {"remoteTransferPort", "40001"},
                                                                {"remoteControlPort", "40000"},
                                                                {"toId", "\"u10002\""},
                                                                {"toUserName", "\"\""},
                                                                {"fromId", "\"u10001\""},
                                                                {"fromUserName", "\"\""}}));
  LMVoipCallMessage back;
  back.decodeWithData(bytes);
  EXPECT_EQ(back.sessionId, "s-42");
  EXPECT_EQ(back.ip, "127.0.0.1");
  EXPECT_EQ(back.port, 40001);
  EXPECT_EQ(back.controlPort, 40000);
  EXPECT_EQ(back.toId, "u10002");
  EXPECT_EQ(back.toUserName, "");
  EXPECT_EQ(back.fromId, "u10001");
  EXPECT_EQ(back.fromUserName, "");
  EXPECT_FALSE(back.rawJSONData) << "decoding keeps no raw bytes";

  // An invitation short of a text still writes every key.
  LMVoipCallMessage bare;
  // With no field set, every key is still written, and an unset text is written as an empty
  // string.
  EXPECT_EQ(Members(bare.encode()).size(), 8u);
  EXPECT_EQ(Members(bare.encode())["sessionId"], "\"\"");
}

// Each case gives the expected sessionId (nullopt: left unset) and ports. Ports default to 0 when
// absent or of the wrong type, and decimal text is accepted. 4294967297 is 2^32 + 1; kept to its
// low 32 bits it reads as 1.
TEST(VoipMessagesTest, InvitationBodiesShortOfKeysOrNotJson) {
  struct Case {
    const char* body;
    std::optional<std::string> sessionId;
    int32_t port, controlPort;
  } cases[] = {
      {R"({"sessionId":"s","ip":"1.2.3.4"})", "s", 0, 0},              // both ports missing
      {R"({"sessionId":"s","remoteControlPort":9})", "s", 0, 9},      // transfer port missing
      {R"({"sessionId":"s","remoteTransferPort":"77"})", "s", 77, 0},  // a port as decimal text
      {R"({"sessionId":5,"remoteTransferPort":true})", std::nullopt, 0, 0},  // wrong JSON types
      {R"({"remoteTransferPort":4294967297})", std::nullopt, 1, 0},    // read as 32 bits
      {"not json", std::nullopt, 0, 0},
      {R"(["sessionId","s"])", std::nullopt, 0, 0},
      {"", std::nullopt, 0, 0},
  };
  for (const auto& c : cases) {
    // Labels any failure with the body of its case.
    SCOPED_TRACE(c.body);
    LMVoipCallMessage m;
    m.decodeWithData(B(c.body));
    EXPECT_EQ(m.sessionId, c.sessionId);
    EXPECT_EQ(m.port, c.port);
    EXPECT_EQ(m.controlPort, c.controlPort);
    EXPECT_FALSE(m.rawJSONData);
  }
  LMVoipCallMessage junk;
  // A truncated body leaves every text field unset, with no partial read of ip.
  junk.decodeWithData(B("{\"ip\":"));
  EXPECT_FALSE(junk.ip || junk.toId || junk.fromId || junk.toUserName || junk.fromUserName);
  LMVoipCallMessage none;
  // No data at all leaves the fields unset.
  none.decodeWithData(std::nullopt);
  EXPECT_FALSE(none.sessionId);
}

TEST(VoipMessagesTest, AcceptanceAndFinish) {
  auto accept = std::make_shared<LMVoipAcceptMessage>();
  // An unset toId is left out, not written as null.
  EXPECT_EQ(S(accept->encode()), "{}");
  accept->toId = "u10001";
  EXPECT_EQ(S(accept->encode()), R"({"toId":"u10001"})");
  LMVoipAcceptMessage acceptBack;
  acceptBack.decodeWithData(accept->encode());
  EXPECT_EQ(acceptBack.toId, "u10001");

  LMVoipFinishMessage finish;
  finish.finishState = 1;
  // Without a toId, finish_state is left out too, even though finishState is set.
  EXPECT_EQ(S(finish.encode()), "{}") << "no toId: neither key";
  finish.toId = "u10002";
  EXPECT_EQ(Members(finish.encode()),
            (std::map<std::string, std::string>{{"toId", "\"u10002\""}, {"finish_state", "1"}}));
  LMVoipFinishMessage finishBack;
  finishBack.decodeWithData(finish.encode());
  EXPECT_EQ(finishBack.toId, "u10002");
  EXPECT_EQ(finishBack.finishState, 1u);

  // A body that isn't JSON, an array, or a toId that isn't a string leaves toId unset and
  // finishState 0, for both contents.
  for (const char* body : {"nonsense", "[]", "{\"toId\":3}"}) {
    SCOPED_TRACE(body);
    LMVoipAcceptMessage a;
    a.decodeWithData(B(body));
    EXPECT_FALSE(a.toId);
    LMVoipFinishMessage f;
    f.decodeWithData(B(body));
    EXPECT_FALSE(f.toId);
    EXPECT_EQ(f.finishState, 0u);
  }
}

// An invitation that reached the kit as a plain content keeps its bytes in
// rawJSONData; the incoming-call paths parse those and rebuild the invitation
// from the object.
TEST(VoipMessagesTest, InvitationRebuiltFromThePlainContentsRawJson) {
  auto plain = std::make_shared<imlib::LMMessageContent>();
  plain->decodeWithData(Invitation()->encode());
  ASSERT_TRUE(plain->rawJSONData);
  auto object = platform::JsonValue::parse(S(plain->rawJSONData));
  ASSERT_TRUE(object);
  // The rebuild takes the fields from the parsed object, not from the raw bytes.
  auto rebuilt = LMVoipCallMessage::messageWithProperties(*object);
  EXPECT_TRUE(rebuilt->isExactly(LMVoipCallMessage::type()));
  // Equal encodings show that every field came back with the same value and key order.
  EXPECT_EQ(S(rebuilt->encode()), S(Invitation()->encode()));

  auto finish = LMVoipFinishMessage::messageWithProperties(
      *platform::JsonValue::parse(R"({"toId":"u1","finish_state":1})"));
  EXPECT_EQ(finish->toId, "u1");
  EXPECT_EQ(finish->finishState, 1u);
  EXPECT_EQ(LMVoipAcceptMessage::messageWithProperties(*platform::JsonValue::parse(R"({"toId":"u9"})"))->toId, "u9");
  // A default JsonValue is not an object, so the rebuilt invitation has every field unset.
  EXPECT_FALSE(LMVoipCallMessage::messageWithProperties(platform::JsonValue())->sessionId) << "no object, no fields";
}
