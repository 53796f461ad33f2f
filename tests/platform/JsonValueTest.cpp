/*
 * Checks the lenient JSON reader. JsonValue::parse turns text into an optional value and can fill
 * an error string. Typed readers (text, integer, number, truth, string, array, object) read either
 * a keyed member or the value itself, and a missing member, wrong container or index past the end
 * yields a null value whose readers give empty results. The tests also cover values kept after
 * their document is gone, serialize() reproducing compact input, nesting limited to kMaxJsonDepth,
 * and platform::readTopLevelStrings agreeing with parse-then-read.
 */
#include "platform/core/JsonValue.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

using platform::JsonValue;

namespace {

// Expected results of every reader for one value. Row has no column for object(): the test expects
// it only when the json text starts with '{'.
struct Row {
  const char* json;  // the value under "v"
  // Expected text("v"): null, arrays and objects give "", and numbers come back in short form, so
  // 12.0 reads "12" and 1e21 reads "1e+21".
  const char* text;
  // Expected integer("v"). Fractions truncate toward zero ("-12.9" gives -12), strings such as
  // "12a", " 12", "1e3" or "0x10" give 0, too-large values clamp to INT64_MAX, and true gives 1.
  int64_t integer;
  // Expected number("v"). It keeps the fraction and reads ".5" as 0.5, while 9007199254740993
  // comes back as 9007199254740992.0 because a double holds 53 bits.
  double number;
  // Expected truth("v"). For strings it is not numeric nonzero: the string "0.9" reads false while
  // the number 0.35 reads true.
  bool truth;
  // Whether string("v") gives a value. Only JSON strings do, so numbers and true never turn into
  // strings here.
  bool isString;
  bool isArray;
};

// One row per kind of value the community replies put where a page expects
// something else. The key "v" is read; "missing" reads an absent key.
const Row kRows[] = {
    // json                   text            integer  number  truth  str    arr
    {"\"abc\"",               "abc",          0,       0.0,    false, true,  false},
    {"\"\"",                  "",             0,       0.0,    false, true,  false},
    {"\"1234\"",              "1234",         1234,    1234.0, true,  true,  false},
    {"\"-17\"",               "-17",          -17,     -17.0,  true,  true,  false},
    {"\"+8\"",                "+8",           8,       8.0,    true,  true,  false},
    {"\"12.5\"",              "12.5",         12,      12.5,   true,  true,  false},
    {"\"-12.9\"",             "-12.9",        -12,     -12.9,  true,  true,  false},
    {"\".5\"",                ".5",           0,       0.5,    false, true,  false},
    {"\"12a\"",               "12a",          0,       0.0,    true,  true,  false},
    {"\" 12\"",               " 12",          0,       0.0,    true,  true,  false},
    {"\"1e3\"",               "1e3",          0,       0.0,    true,  true,  false},
    {"\"0x10\"",              "0x10",         0,       0.0,    false, true,  false},
    {"\"99999999999999999999\"", "99999999999999999999",
                              std::numeric_limits<int64_t>::max(), 1e20, true, true, false},
    {"\"-0007\"",             "-0007",        -7,      -7.0,   true,  true,  false},
    {"\"000\"",               "000",          0,       0.0,    false, true,  false},
    {"\"0.9\"",               "0.9",          0,       0.9,    false, true,  false},
    {"\"  yes\"",             "  yes",        0,       0.0,    true,  true,  false},
    {"\"True\"",              "True",         0,       0.0,    true,  true,  false},
    {"\"no\"",                "no",           0,       0.0,    false, true,  false},
    {"\"false\"",             "false",        0,       0.0,    false, true,  false},
    {"42",                    "42",           42,      42.0,   true,  false, false},
    {"-3",                    "-3",           -3,      -3.0,   true,  false, false},
    {"0",                     "0",            0,       0.0,    false, false, false},
    {"0.35",                  "0.35",         0,       0.35,   true,  false, false},
    {"12.0",                  "12",           12,      12.0,   true,  false, false},
    {"12.9",                  "12.9",         12,      12.9,   true,  false, false},
    {"-12.9",                 "-12.9",        -12,     -12.9,  true,  false, false},
    {"1e21",                  "1e+21",        std::numeric_limits<int64_t>::max(), 1e21, true, false, false},
    {"9007199254740993",      "9007199254740993", 9007199254740993LL, 9007199254740992.0, true, false, false},
    {"true",                  "true",         1,       1.0,    true,  false, false},
    {"false",                 "false",        0,       0.0,    false, false, false},
    {"null",                  "",             0,       0.0,    false, false, false},
    {"[1,2]",                 "",             0,       0.0,    false, false, true},
    {"{\"a\":1}",             "",             0,       0.0,    false, false, false},
};

// Wraps each row's value as member "v" of an object and compares every reader with the row.
TEST(JsonValueTest, LenientReadersFollowOneTableOfRules) {
  for (const auto& row : kRows) {
    std::string doc = std::string("{\"v\":") + row.json + "}";
    auto parsed = JsonValue::parse(doc);
    // Each row must parse, and the document is printed when one does not.
    ASSERT_TRUE(parsed) << doc;
    const JsonValue& v = *parsed;
    SCOPED_TRACE(doc);
    EXPECT_EQ(v.text("v"), row.text);
    EXPECT_EQ(v.integer("v"), row.integer);
    EXPECT_DOUBLE_EQ(v.number("v"), row.number);
    EXPECT_EQ(v.truth("v"), row.truth);
    EXPECT_EQ(v.string("v").has_value(), row.isString);
    EXPECT_EQ(v.array("v").has_value(), row.isArray);
    EXPECT_EQ(v.object("v").has_value(), std::string(row.json).front() == '{');
  }
}

// Each lookup that cannot succeed must give a null value whose readers all give their empty
// result, instead of failing.
TEST(JsonValueTest, MissingKeysAndWrongContainersReadAsEmpty) {
  auto v = JsonValue::parse(R"({"list":[{"id":7}],"n":5})");
  ASSERT_TRUE(v);
  // Absent member, member of a non-object, element of a non-array, index past the end.
  for (const JsonValue& x : {(*v)["missing"], (*v)["n"]["id"], (*v)["n"][0], (*v)["list"][3],
                             (*v)["list"]["id"]}) {
    // The five cases are an absent key, a member of a number, an index into a number, index 3 of a
    // one-element list, and a key into an array.
    EXPECT_TRUE(x.isNull());
    EXPECT_EQ(x.text(), "");
    EXPECT_EQ(x.integer(), 0);
    EXPECT_FALSE(x.truth());
    // array() and string() return optionals, so EXPECT_FALSE means no value.
    EXPECT_FALSE(x.array());
    EXPECT_FALSE(x.string());
  }
  // The same chain of lookups still reaches a present member: list[0].id is 7.
  EXPECT_EQ((*v)["list"][0].integer("id"), 7);
}

TEST(JsonValueTest, ValuesOutliveTheDocumentTheyCameFrom) {
  JsonValue row;
  {
    auto v = JsonValue::parse(R"({"dataObject":{"data":[{"talkTitle":"第一帖"}]}})");
    ASSERT_TRUE(v);
    // Copies a member of the document. The parsed v is destroyed at the closing brace, and row
    // must still read from it afterwards.
    row = (*v)["dataObject"]["data"][0];
  }
  EXPECT_EQ(row.text("talkTitle"), "第一帖");
  // Serializing the copied member gives only that object, compact, with the UTF-8 text kept as is.
  EXPECT_EQ(row.serialize(), R"({"talkTitle":"第一帖"})");
}

// Texts from a few bytes to well past one block of the document's pool:
// every value is kept, long strings included, and reads back whole.
TEST(JsonValueTest, DocumentsOfEverySizeKeepEveryValue) {
  // Member counts from none up to 3000, the largest passing one block of the document's pool.
  for (const int members : {0, 1, 20, 3000}) {
    SCOPED_TRACE(members);
    std::string text = "{";
    for (int i = 0; i < members; ++i) {
      if (i > 0) text += ",";
      // Member i is "keyI":["<i % 40 x's>",i], so i = 41 writes "key41":["x",41].
      text += "\"key" + std::to_string(i) + "\":[\"" + std::string(static_cast<size_t>(i % 40), 'x') +
              "\"," + std::to_string(i) + "]";
    }
    text += "}";
    const auto v = JsonValue::parse(text);
    ASSERT_TRUE(v);
    // size() counts the top-level members.
    EXPECT_EQ(v->size(), static_cast<size_t>(members));
    // The input has no whitespace, so the compact serialization must equal it byte for byte.
    EXPECT_EQ(v->serialize(), text);
  }
}

TEST(JsonValueTest, NonJsonTextIsRejectedWithADescription) {
  // Empty text, HTML, a truncated object, single quotes and a trailing comma must each fail with a
  // non-empty error.
  for (const char* bad : {"", "<html>500</html>", "{\"a\":", "{'a':1}", "[1,]"}) {
    std::string error;
    EXPECT_FALSE(JsonValue::parse(bad, &error)) << bad;
    EXPECT_FALSE(error.empty()) << bad;
  }
  // Whitespace around the top level is allowed, and the top need not be an object.
  EXPECT_TRUE(JsonValue::parse(" [] "));
}

TEST(JsonValueTest, DegenerateNumbersReadAsTheirValue) {
  struct Case {
    const char* json;
    double number;
    const char* text;
  } cases[] = {
      {"0e85", 0.0, "0"},          {"-7e-325", -0.0, "-0"},        {"7e-325", 0.0, "0"},
      {"1e-400", 0.0, "0"},        {"4.9e-324", 4.9e-324, "5e-324"}, {"0.35", 0.35, "0.35"},
      {"1.7976931348623157e308", 1.7976931348623157e308, "1.7976931348623157e+308"},
      {"-18446744073709551616", -18446744073709551616.0, "-18446744073709551616"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.json);
    auto v = JsonValue::parse(c.json);
    ASSERT_TRUE(v);
    // EXPECT_EQ treats -0.0 and 0.0 as equal, so the signbit check below is what shows "-7e-325"
    // underflowing to negative zero.
    EXPECT_EQ(v->number(), c.number);
    EXPECT_EQ(std::signbit(v->number()), std::signbit(c.number));
    // Text is the shortest form that reads back, so 4.9e-324 prints as "5e-324".
    EXPECT_EQ(v->text(), c.text);
    // Every serialized number must parse again, including the underflowed zeros and the largest
    // double.
    EXPECT_TRUE(JsonValue::parse(v->serialize())) << v->serialize();
  }
  // Underflow reads as zero, but overflow past the largest double is refused.
  EXPECT_FALSE(JsonValue::parse("1e400"));
  EXPECT_FALSE(JsonValue::parse("NaN")) << "only the user defaults file may hold NaN";
}

TEST(JsonValueTest, NestingIsBoundedAndNeverExhaustsTheStack) {
  // Builds levels opens, a 1, then levels closes, so levels 2 with "[" gives "[[1]]".
  auto nested = [](const std::string& open, const std::string& close, size_t levels) {
    std::string text;
    text.reserve(levels * (open.size() + close.size()) + 1);
    for (size_t i = 0; i < levels; ++i) text += open;
    text += "1";
    for (size_t i = 0; i < levels; ++i) text += close;
    return text;
  };
  // Deepest nesting parse accepts. One more level must be refused with an error.
  const size_t limit = platform::kMaxJsonDepth;
  struct Case {
    const char* name;
    std::string text;
    bool readable;
  } cases[] = {
      {"arrays at the limit", nested("[", "]", limit), true},
      {"objects at the limit", nested("{\"a\":", "}", limit), true},
      {"one level more", nested("[", "]", limit + 1), false},
      {"a hostile reply's 200000 levels", nested("[", "]", 200000), false},
      {"200000 unclosed levels", std::string(200000, '['), false},
      {"deep objects", nested("{\"a\":", "}", 200000), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::string error;
    auto value = JsonValue::parse(c.text, &error);
    // Acceptance must match the case's readable flag, and the parse error is printed when it does
    // not.
    EXPECT_EQ(value.has_value(), c.readable) << error;
    if (value) {
      // Accepted nesting at the limit must round-trip exactly.
      EXPECT_EQ(value->serialize(), c.text);
    } else {
      EXPECT_FALSE(error.empty());
    }
  }
  std::string error;
  ASSERT_FALSE(JsonValue::parse(nested("[", "]", limit + 1), &error));
  // The depth refusal names the cause in its message.
  EXPECT_NE(error.find("nested deeper than"), std::string::npos) << error;
}

// The document-free reader gives what parsing and reading each key gives,
// over the texts where the two could part: repeated and nested keys, values
// of other kinds, escapes, tops that are not objects, texts parse() refuses,
// strings longer than the reader's first buffer.
TEST(JsonValueTest, TopLevelStringsReadAsTheDocumentReadsThem) {
  const std::vector<std::string_view> keys = {"content", "extra"};
  // One level past kMaxJsonDepth, so parse refuses any text that contains it.
  const std::string deep = std::string(platform::kMaxJsonDepth + 1, '[') + "1" +
                           std::string(platform::kMaxJsonDepth + 1, ']');
  const std::string texts[] = {
      R"({"content":"hello","extra":"x"})",
      R"({"extra":"only extra"})",
      R"({})",
      R"({"content":"first","content":"second"})",
      R"({"content":7,"content":"a string after a number"})",
      R"({"content":null,"extra":true})",
      R"({"content":["a"],"extra":{"content":"nested"}})",
      R"({"a":{"content":"nested"},"content":"top"})",
      R"({"a":[{"extra":"in an array"}],"extra":"top"})",
      R"({"content":"\u4f60\u597d \"quoted\" \\ \n","extra":"\ud83d\ude00"})",
      R"({"content":"a\u0000b"})",
      R"({"content":"x","n":1e400})",
      R"({"content":"x","n":12345678901234567890123})",
      R"({"content":"x"} trailing)",
      R"({"content":"x")",
      R"(["content","x"])",
      R"("content")",
      R"(null)",
      "",
      R"({"content":"x","deep":)" + deep + "}",
      R"({"content":"x","nan":NaN})",
      // Strings longer than the reader's own first buffer.
      R"({"content":")" + std::string(5000, 'y') + R"(","extra":")" + std::string(70000, 'z') +
          R"("})",
      R"({"skipped":")" + std::string(3000, 's') + R"(","content":"after a long one"})",
  };
  for (const auto& text : texts) {
    SCOPED_TRACE(text.substr(0, 80));
    // Every slot starts with a value the reader must overwrite. This shows each slot being set to
    // a string or to nullopt even when the key is absent or the text is refused.
    std::vector<std::optional<std::string>> read(keys.size(), "left from before");
    const bool ok = platform::readTopLevelStrings(text, keys, read);
    const auto parsed = JsonValue::parse(text);
    // The reader succeeds exactly when parse succeeds with an object on top.
    ASSERT_EQ(ok, parsed && parsed->isObject());
    for (size_t i = 0; i < keys.size(); ++i) {
      // Each slot must equal what string() of the parsed member gives, which is nullopt for absent
      // or non-string members and nullopt for every slot on failure.
      EXPECT_EQ(read[i], ok ? (*parsed)[keys[i]].string() : std::nullopt);
    }
  }
}

}  // namespace
