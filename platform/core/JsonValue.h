// JsonValue: a read-only view of parsed JSON, with the lenient readers that
// pages use on community replies.
//
// A JsonValue shares ownership of the document it came from, so it can be
// copied freely and kept after the reply that carried it is gone. Looking up a
// missing key or index gives a null value, never an error, so chains such as
// reply["dataObject"]["list"].integer("page") are always safe.
//
// Lenient reading rules (the contract every page relies on):
//   text()    a string unchanged; a number as its decimal text; a Boolean as
//             "true" or "false"; "" for anything else (null, array, object,
//             missing key).
//   string()  the string, present only for a JSON string.
//   integer() a number or a Boolean (true 1, false 0); a string that is wholly
//             a decimal number gives that number; 0 for anything else.
//   number()  as integer(), but keeps the fraction (a double).
//   truth()   a Boolean unchanged; a number true unless 0; a string true when,
//             after leading blanks, an optional sign and leading zeros, it goes
//             on with a digit 1-9 or one of Y y T t; false for anything else.
//   array()   present only for a JSON array; object() only for a JSON object.
//
// Decisions on the edges (fixed here once; JsonValueTest holds the table):
//   - A "decimal number" text is an optional sign, digits with an optional
//     fraction (".5", "12.", "12.5"), nothing else: no blanks, no exponent, no
//     hex, no "inf"/"nan". "1e3" and " 12" read as 0.
//   - A number with a fraction read as an integer is cut toward zero: 12.9 and
//     "12.9" give 12, -12.9 gives -12.
//   - Values beyond the signed 64-bit range saturate at its ends.
//   - The decimal text of a number with a fraction is the shortest text that
//     reads back as the same double: 0.35 -> "0.35", 12.0 -> "12",
//     1e21 -> "1e+21". Integers print as their digits.
//
// Nesting: arrays and objects nested deeper than kMaxJsonDepth make a text
// unreadable (parse() returns nothing). The reader never recurses on the
// caller's stack, so no text can exhaust it, and the bound keeps every later
// walk of a value (writing, copying) shallow.
//
// Thread safety: a JsonValue is immutable; copies may be read from any thread.
#pragma once

#include <rapidjson/document.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// Deepest nesting of arrays and objects that the JSON readers accept: replies
// and settings files nest a handful of levels.
inline constexpr unsigned kMaxJsonDepth = 256;

// Parses a complete JSON text into `document` without recursion, refusing
// nesting deeper than kMaxJsonDepth. `nanAndInf` also accepts the NaN and
// Infinity words (the user defaults file may hold them). Returns false when
// the text is unreadable; `error`, when given, then says why.
bool parseJsonDocument(rapidjson::Document& document, std::string_view text, bool nanAndInf,
                       std::string* error = nullptr);

// The string members `keys` (at most 64 names; with more, nothing is read)
// of a JSON text's top-level object, read without building a document:
// values[i] becomes the value of the first member named keys[i] when that
// value is a string, else nothing (as parse() and then string() of that member
// give). `values` is as long as `keys`. False, with every value nothing, when
// parse() would refuse the text or its top level is not an object (or the
// spans are not as stated).
bool readTopLevelStrings(std::string_view text, std::span<const std::string_view> keys,
                         std::span<std::optional<std::string>> values);

class JsonValue {
 public:
  enum class Kind { Null, Bool, Number, String, Array, Object };

  // The null value.
  JsonValue() = default;

  // Parses a complete JSON text (any value at the top). Returns nothing when
  // the text is not JSON; `error`, when given, then receives a description.
  static std::optional<JsonValue> parse(std::string_view text, std::string* error = nullptr);
  // Takes over a document built with RapidJSON.
  static JsonValue adopt(rapidjson::Document&& document);

  Kind kind() const;
  bool isNull() const { return kind() == Kind::Null; }
  bool isObject() const { return kind() == Kind::Object; }
  bool isArray() const { return kind() == Kind::Array; }
  bool isString() const { return kind() == Kind::String; }

  // The member named `key` of an object; null when absent or not an object.
  JsonValue operator[](std::string_view key) const;
  // The element at `index` of an array; null when out of range or not an array.
  JsonValue operator[](size_t index) const;
  JsonValue operator[](int index) const { return (*this)[static_cast<size_t>(index < 0 ? -1 : index)]; }
  // Elements of an array or members of an object; 0 otherwise.
  size_t size() const;
  // Member names of an object in document order.
  std::vector<std::string> keys() const;
  bool has(std::string_view key) const;

  // Lenient readers of this value (rules above).
  std::string text() const;
  std::optional<std::string> string() const;
  int64_t integer() const;
  double number() const;
  bool truth() const;
  std::optional<std::vector<JsonValue>> array() const;
  std::optional<JsonValue> object() const;

  // The same readers applied to the member `key`.
  std::string text(std::string_view key) const { return (*this)[key].text(); }
  std::optional<std::string> string(std::string_view key) const { return (*this)[key].string(); }
  int64_t integer(std::string_view key) const { return (*this)[key].integer(); }
  double number(std::string_view key) const { return (*this)[key].number(); }
  bool truth(std::string_view key) const { return (*this)[key].truth(); }
  std::optional<std::vector<JsonValue>> array(std::string_view key) const {
    return (*this)[key].array();
  }
  std::optional<JsonValue> object(std::string_view key) const { return (*this)[key].object(); }

  // Compact JSON text of this value ("null" for the null value).
  std::string serialize() const;

  // The underlying RapidJSON value, or nullptr for the null value.
  const rapidjson::Value* raw() const { return value_; }

 private:
  JsonValue(std::shared_ptr<const rapidjson::Document> doc, const rapidjson::Value* value)
      : doc_(std::move(doc)), value_(value) {}

  std::shared_ptr<const rapidjson::Document> doc_;
  const rapidjson::Value* value_ = nullptr;
};

// Reads `text` as a decimal number by the rule above. Returns nothing when it
// is not one. Shared with other lenient readers of texts (the user defaults).
std::optional<double> parseDecimalNumber(std::string_view text);
// Integer value of a decimal-number text, cut toward zero, saturating.
std::optional<int64_t> parseDecimalInteger(std::string_view text);
// The truth rule for texts.
bool textTruth(std::string_view text);
// Shortest round-trip decimal text of a double (integral values without ".0").
std::string doubleText(double value);

}  // namespace platform
