// Fuzz target: the JSON value reader on arbitrary text, then every lenient
// reader on every value of what it accepted, and writing it back; the reader
// of top-level strings must agree with it.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/JsonValue.h"

namespace {

void Walk(const platform::JsonValue& v) {
  (void)v.text();
  (void)v.string();
  (void)v.integer();
  (void)v.number();
  (void)v.truth();
  if (auto elements = v.array()) {
    for (const auto& e : *elements) Walk(e);
  }
  for (const auto& key : v.keys()) Walk(v[key]);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  auto value = platform::JsonValue::parse(text);
  // The document-free reader of top-level strings agrees with the document.
  const std::vector<std::string_view> keys = {"content", "extra"};
  std::optional<std::string> strings[2];
  const bool read = platform::readTopLevelStrings(text, keys, strings);
  if (read != (value && value->isObject())) __builtin_trap();
  for (size_t i = 0; read && i < keys.size(); ++i) {
    if (strings[i] != (*value)[keys[i]].string()) __builtin_trap();
  }
  if (!value) return 0;
  Walk(*value);
  std::string again = value->serialize();
  if (!platform::JsonValue::parse(again)) __builtin_trap();  // what it writes, it reads
  return 0;
}
