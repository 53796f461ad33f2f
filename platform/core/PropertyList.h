// PropertyList: reading the app's property-list resources (XML or binary),
// through libplist, as a small tree of values: dictionaries (keys in the
// file's order), arrays, strings, and the scalars as text.
//
// Thread safety: every function may be called from any thread; values are
// plain copies.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace platform {

struct PropertyListValue {
  enum class Kind { String, Number, Boolean, Date, Data, Array, Dictionary };
  Kind kind = Kind::String;
  // Strings as stored; numbers and Booleans as their text ("12", "1.5",
  // "true"); empty for other kinds.
  std::string text;
  std::vector<PropertyListValue> array;
  // One key and its value; defined below, once this type is complete.
  struct Entry;
  std::vector<Entry> dictionary;

  bool isString() const { return kind == Kind::String; }
  bool isArray() const { return kind == Kind::Array; }
  bool isDictionary() const { return kind == Kind::Dictionary; }
};

struct PropertyListValue::Entry {
  std::string key;
  PropertyListValue value;
};

// The property list in the file at `path`; none when the file is missing,
// unreadable or not a property list.
std::optional<PropertyListValue> readPropertyList(const std::filesystem::path& path);
// The same from the bytes of a file.
std::optional<PropertyListValue> parsePropertyList(const std::string& bytes);

}  // namespace platform
