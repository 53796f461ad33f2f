// JSON helpers of the messaging facade and the message contents: JSON text to
// objects and back, with fixed results for absent arguments and parse errors.
//
// Only a JSON object or array at the top counts as a parsed object (what the
// facade reads: store rows and content bodies); any other text gives none.
// Writing is compact: no line breaks or indentation.
//
// Thread safety: stateless; any thread.
#pragma once

#include <optional>
#include <string>

#include "platform/core/JsonValue.h"

namespace imlib {

// The object or array that `text` holds, or none when it is not one.
std::optional<platform::JsonValue> jsonObject(const std::string& text);

class LMJSONConverter {
 public:
  // None for an absent text, else jsonObject(text).
  static std::optional<platform::JsonValue> dictionaryWithJSONString(
      const std::optional<std::string>& text);
  // createJSONStringFromData(dictionary).
  static std::optional<std::string> jsonStringWithDictionary(
      const std::optional<platform::JsonValue>& dictionary);
  // None for an absent (or null) argument, else its compact JSON text.
  static std::optional<std::string> createJSONStringFromData(
      const std::optional<platform::JsonValue>& dictionary);
};

}  // namespace imlib
