// The content registry: first registration of a name wins, a registration
// without a name is refused, types are told apart by their exact class, and
// lookups on another thread while types are registered stay consistent.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "imlib/model/LMBuiltInContentTypes.h"
#include "imlib/model/LMMessage.h"
#include "imlib/model/LMMessageMapper.h"
#include "imlib/model/LMNotificationMessages.h"
#include "imlib/model/LMTextMessage.h"

using namespace imlib;

namespace {

// A text subclass that names itself but was never registered.
class QuotedText : public LMTextMessage {
 public:
  // Built once on first use; names the class "QuotedText" with object name "App:Quote" and flag 3,
  // but nothing ever registers it.
  static const LMContentType& type() {
    static const LMContentType t = LMContentType::of<QuotedText>("QuotedText", "App:Quote", 3);
    return t;
  }
  // Answers its own type, so exact-class checks tell it apart from its parent.
  const LMContentType& contentType() const override { return type(); }
};

// A type that forgets to give an object name.
class Nameless : public LMMessageContent {
 public:
  static const LMContentType& type() {
    // The object name is nullopt, which the registry must refuse.
    static const LMContentType t = LMContentType::of<Nameless>("Nameless", std::nullopt, 3);
    return t;
  }
  const LMContentType& contentType() const override { return type(); }
};

// Copies the characters of the text into Bytes one byte each.
Bytes B(std::string_view s) { return Bytes(s.begin(), s.end()); }

}  // namespace

TEST(ContentRegistryTest, FirstRegistrationOfANameWinsAndNamelessOnesAreRefused) {
  auto& mapper = LMMessageMapper::sharedMapper();
  // Each call hands back the same shared instance.
  EXPECT_EQ(&mapper, &LMMessageMapper::sharedMapper());

  // The first claim of a name succeeds.
  EXPECT_TRUE(mapper.registerMessageType(LMTextMessage::type(), "LM:TxtMsg"));
  // A different class cannot take a name already held.
  EXPECT_FALSE(mapper.registerMessageType(LMInformationNotificationMessage::type(), "LM:TxtMsg"));
  // The same class and name again is also refused, reported as false.
  EXPECT_FALSE(mapper.registerMessageType(LMTextMessage::type(), "LM:TxtMsg")) << "a repeat";
  // The lookup still answers the first registration.
  EXPECT_EQ(mapper.messageClassWithTypeIdenfifier("LM:TxtMsg"), &LMTextMessage::type());

  // Both a missing name and an empty name are refused.
  EXPECT_FALSE(mapper.registerMessageType(Nameless::type(), Nameless::type().objectName));
  EXPECT_FALSE(mapper.registerMessageType(Nameless::type(), std::string()));
  // The only entry is "LM:TxtMsg"; neither Nameless refusal added one.
  EXPECT_EQ(mapper.messageTypeIdentifierMapping().size(), 1u) << "refusals enter nothing";
  EXPECT_FALSE(mapper.messageTypeIdentifierForClass(Nameless::type()));
}

TEST(ContentRegistryTest, LookupsByNameAndByExactClass) {
  auto& mapper = LMMessageMapper::sharedMapper();
  ASSERT_TRUE(mapper.registerMessageType(LMTextMessage::type(), "LM:TxtMsg"));

  EXPECT_EQ(mapper.messageTypeIdentifierForClass(LMTextMessage::type()), "LM:TxtMsg");
  // Class lookup is by exact type, so a subclass of a registered class has no name.
  EXPECT_FALSE(mapper.messageTypeIdentifierForClass(QuotedText::type()))
      << "a subclass does not take its parent's name";
  EXPECT_FALSE(mapper.messageTypeIdentifierForClass(LMInformationNotificationMessage::type()));

  // An unknown name makes no content at all.
  EXPECT_FALSE(mapper.messageContentWithTypeIdentifier("LM:Nobody", B(R"({"content":"x"})")));
  // Absent data still makes a fresh content of the registered class, with its content unset.
  auto empty = mapper.messageContentWithTypeIdentifier("LM:TxtMsg", std::nullopt);
  ASSERT_TRUE(exactContent<LMTextMessage>(empty));
  EXPECT_FALSE(exactContent<LMTextMessage>(empty)->content);
  auto decoded = exactContent<LMTextMessage>(
      mapper.messageContentWithTypeIdentifier("LM:TxtMsg", B(R"({"content":"hey"})")));
  ASSERT_TRUE(decoded);
  EXPECT_EQ(decoded->content, "hey");
  // A null class makes no content, even with valid bytes.
  EXPECT_FALSE(LMMessageMapper::messageContentWithClass(nullptr, B("{}")));

  // Exact identity: a subclass instance is a text for dynamic casts, not for
  // "exactly a text message".
  std::shared_ptr<LMMessageContent> quoted = std::make_shared<QuotedText>();
  EXPECT_TRUE(std::dynamic_pointer_cast<LMTextMessage>(quoted));
  // exactContent and isExactly compare the exact type, while dynamic_pointer_cast accepts the
  // subclass.
  EXPECT_FALSE(exactContent<LMTextMessage>(quoted));
  EXPECT_FALSE(quoted->isExactly(LMTextMessage::type()));
  EXPECT_TRUE(quoted->isExactly(QuotedText::type()));

  // The base answers no name and flag 3.
  EXPECT_FALSE(LMMessageContent::type().objectName);
  EXPECT_EQ(LMMessageContent::type().persistentFlag, 3u);
}

TEST(ContentRegistryTest, NewMessageTakesTheNameOnlyOnceItsTypeIsRegistered) {
  // The message's object name comes from the registry when the message is built: before
  // registration it is empty.
  auto before = std::make_shared<LMMessage>(1, "u2", 1, 0, LMTextMessage::messageWithContent("a"));
  EXPECT_EQ(before->objectName, "");
  ASSERT_TRUE(LMMessageMapper::sharedMapper().registerMessageType(LMTextMessage::type(), "LM:TxtMsg"));
  auto after = std::make_shared<LMMessage>(1, "u2", 1, 0, LMTextMessage::messageWithContent("a"));
  // Built after registration, the message carries the registered name.
  EXPECT_EQ(after->objectName, "LM:TxtMsg");
  EXPECT_EQ(after->targetId, "u2");
  EXPECT_EQ(after->messageDirection, 1u);
  EXPECT_EQ(after->sentStatus, 0u);
}

// Object names are wire names and flags decide storage: one typo loses messages.
TEST(ContentRegistryTest, BuiltInTypesAnswerTheirWireNamesAndFlags) {
  // The wire name and flag of each built-in type, in the order builtInContentTypes lists them.
  const std::pair<const char*, uint32_t> expected[] = {
      {"LM:TxtMsg", 3},     {"LM:ImgMsg", 3},  {"LM:VcMsg", 3},      {"LM:DizNtf", 1},
      {"LM:ImgTextMsg", 3}, {"LM:GrpNtf", 1},  {"LM:ContactNtf", 1}, {"LM:ProfileNtf", 1},
      {"LM:CmdNtf", 1},     {"LM:InfoNtf", 1}, {"LM:LBSMsg", 3}};
  const auto types = builtInContentTypes();
  // The count check also shows the status, hand-shake and suspend types are not in the built-in
  // list.
  ASSERT_EQ(types.size(), std::size(expected));
  for (size_t i = 0; i < types.size(); ++i) {
    EXPECT_EQ(types[i]->objectName, expected[i].first) << types[i]->className;
    EXPECT_EQ(types[i]->persistentFlag, expected[i].second) << types[i]->className;
    // Each type's factory must make an object of exactly that type which answers the same type
    // instance.
    auto made = types[i]->make();
    EXPECT_TRUE(made->isExactly(*types[i])) << types[i]->className;
    EXPECT_EQ(&made->contentType(), types[i]) << types[i]->className;
  }
  // The signal types, checked apart from the list, all carry flag 0.
  const std::tuple<const LMContentType*, const char*, uint32_t> signals[] = {
      {&LMStatusMessage::type(), "LM:StatusMessage", 0},
      {&LMHandShakeMessage::type(), "LM:HsMsg", 0},
      {&LMSuspendMessage::type(), "LM:SpMsg", 0}};
  for (const auto& [type, name, flag] : signals) {
    EXPECT_EQ(type->objectName, name);
    EXPECT_EQ(type->persistentFlag, flag);
  }
}

// The network thread decodes received messages while the main thread
// registers the call screens' types.
TEST(ContentRegistryThreadsTest, LookupsWhileRegistering) {
  auto& mapper = LMMessageMapper::sharedMapper();
  ASSERT_TRUE(mapper.registerMessageType(LMTextMessage::type(), "LM:TxtMsg"));
  // Tells the reader thread when to stop.
  std::atomic<bool> done{false};
  // Counts reader lookups that produced a correctly decoded text.
  std::atomic<int> decoded{0};
  // Keeps decoding and reading the mapping while the main thread registers.
  std::thread reader([&] {
    while (!done.load()) {
      auto c = exactContent<LMTextMessage>(
          mapper.messageContentWithTypeIdentifier("LM:TxtMsg", B(R"({"content":"x"})")));
      if (c && c->content == "x") decoded.fetch_add(1);
      (void)mapper.messageTypeIdentifierForClass(LMInformationNotificationMessage::type());
      (void)mapper.messageTypeIdentifierMapping();
    }
  });
  for (int i = 0; i < 2000; ++i) {
    // Each name is new, so every registration of the same class under it is accepted.
    mapper.registerMessageType(LMInformationNotificationMessage::type(), "App:Kind" + std::to_string(i));
  }
  while (decoded.load() == 0) std::this_thread::yield();
  done = true;
  reader.join();
  EXPECT_GT(decoded.load(), 0);
  // 2001 entries: "LM:TxtMsg" plus the 2000 new names.
  EXPECT_EQ(mapper.messageTypeIdentifierMapping().size(), 2001u);
}
