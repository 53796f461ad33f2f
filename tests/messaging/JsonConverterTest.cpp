// JSON helpers: absent arguments, parse errors, compact writing.
#include <gtest/gtest.h>

#include "imlib/LMJSONConverter.h"

using imlib::LMJSONConverter;

// Each case goes through dictionaryWithJSONString. Only an array or an object gives a value. An
// absent text, bad or truncated JSON, a bare number and a bare string all give none.
TEST(LMJSONConverter, ReadsObjectsAndArraysOnly) {
  struct Case {
    std::optional<std::string> text;
    bool parsed;
    platform::JsonValue::Kind kind;
  } cases[] = {
      {std::nullopt, false, {}},
      {"not json", false, {}},
      {"{\"a\":", false, {}},
      {"42", false, {}},
      {"\"text\"", false, {}},
      {"[]", true, platform::JsonValue::Kind::Array},
      {"{\"content\":\"你好\"}", true, platform::JsonValue::Kind::Object},
  };
  for (const auto& c : cases) {
    auto got = LMJSONConverter::dictionaryWithJSONString(c.text);
    ASSERT_EQ(got.has_value(), c.parsed) << c.text.value_or("<absent>");
    if (got) {
      EXPECT_EQ(got->kind(), c.kind);
    }
  }
  // An empty array still gives a value, of size 0, rather than no value.
  EXPECT_EQ(LMJSONConverter::dictionaryWithJSONString("[]")->size(), 0u);
  EXPECT_EQ(LMJSONConverter::dictionaryWithJSONString("{\"content\":\"你好\"}")->text("content"),
            "你好");
}

TEST(LMJSONConverter, WritesCompactTextAndNothingForAbsent) {
  // Both an absent value and a default-built JsonValue write no text.
  EXPECT_FALSE(LMJSONConverter::jsonStringWithDictionary(std::nullopt));
  EXPECT_FALSE(LMJSONConverter::createJSONStringFromData(platform::JsonValue()));
  auto one = imlib::jsonObject("{ \"name\" :\n \"x\" }");
  ASSERT_TRUE(one);
  // The spaces and the newline inside the source object are gone from the written text.
  EXPECT_EQ(LMJSONConverter::jsonStringWithDictionary(one), "{\"name\":\"x\"}");
  auto nested = imlib::jsonObject("{\"a\": [1, 2, {\"b\": null}], \"c\": \"\\u4f60\"}");
  ASSERT_TRUE(nested);
  // Round trip: the written text reads back to the same text.
  auto text = LMJSONConverter::createJSONStringFromData(nested);
  ASSERT_TRUE(text);
  // The nested array and object are written on one line too.
  EXPECT_EQ(text->find('\n'), std::string::npos);
  EXPECT_EQ(LMJSONConverter::createJSONStringFromData(imlib::jsonObject(*text)), text);
}
