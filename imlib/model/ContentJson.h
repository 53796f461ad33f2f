// Reading and writing the JSON forms of message contents (internal to the
// model).
//
// Reading: only bytes whose top level is a JSON object parse. A text key reads
// only a JSON string (any other JSON type counts as missing); a number key reads
// a number, or a string that holds a decimal number, and 0 otherwise.
// Writing: one compact object; an absent optional text writes no key.
//
// Thread safety: stateless helpers; a writer belongs to one thread.
#pragma once

#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "imlib/model/LMMessageContent.h"
#include "platform/core/JsonValue.h"

namespace imlib::content_json {

// The object the bytes hold, or none (absent bytes, no JSON, not an object).
std::optional<platform::JsonValue> parseObject(const std::optional<Bytes>& data);
// The text keys `keys` of the object `data` holds into `values` (as long as
// `keys`), read without building a document (what parseObject and text()
// give); false, with every value nothing, when `data` is no object.
bool texts(const std::optional<Bytes>& data, std::span<const std::string_view> keys,
           std::span<std::optional<std::string>> values);

std::optional<std::string> text(const platform::JsonValue& object, std::string_view key);
int64_t integer(const platform::JsonValue& object, std::string_view key);
double number(const platform::JsonValue& object, std::string_view key);

class ObjectWriter {
 public:
  ObjectWriter();
  void text(std::string_view key, const std::optional<std::string>& value);
  void integer(std::string_view key, int64_t value);
  void number(std::string_view key, double value);
  Bytes finish();

 private:
  rapidjson::StringBuffer buffer_;
  rapidjson::Writer<rapidjson::StringBuffer> writer_;
};

}  // namespace imlib::content_json
