/*
 * Converts between JSON text and platform::JsonValue: parsing keeps only an object or array at the
 * top, and writing gives none for an absent or null value.
 */
#include "imlib/LMJSONConverter.h"

namespace imlib {

std::optional<platform::JsonValue> jsonObject(const std::string& text) {
  auto parsed = platform::JsonValue::parse(text);
  // Scalar text such as 42 or "x" gives none, the same as text that fails to parse.
  if (!parsed || !(parsed->isObject() || parsed->isArray())) return std::nullopt;
  return parsed;
}

std::optional<platform::JsonValue> LMJSONConverter::dictionaryWithJSONString(
    const std::optional<std::string>& text) {
  if (!text) return std::nullopt;
  return jsonObject(*text);
}

std::optional<std::string> LMJSONConverter::jsonStringWithDictionary(
    const std::optional<platform::JsonValue>& dictionary) {
  return createJSONStringFromData(dictionary);
}

std::optional<std::string> LMJSONConverter::createJSONStringFromData(
    const std::optional<platform::JsonValue>& dictionary) {
  if (!dictionary || dictionary->isNull()) return std::nullopt;
  return dictionary->serialize();
}

}  // namespace imlib
