/*
 * Turns libplist's tree into plain PropertyListValue copies. parsePropertyList picks the binary or
 * XML reader from the bytes themselves and owns the libplist root while convert walks it. convert
 * recurses through the tree and copies strings, numbers and Booleans as text. Any node type it
 * does not handle, or nesting past the depth limit, empties the whole result rather than returning
 * part of it.
 */
#include "platform/core/PropertyList.h"

#include <plist/plist.h>

#include <fstream>
#include <iterator>
#include <memory>

#include "platform/core/JsonValue.h"

namespace platform {

namespace {

struct PlistFree {
  void operator()(plist_t node) const { plist_free(node); }
};
using PlistOwner = std::unique_ptr<void, PlistFree>;

struct CharsFree {
  void operator()(char* p) const { free(p); }
};
using Chars = std::unique_ptr<char, CharsFree>;

// Property lists of resources are shallow; a deeper one is refused rather
// than followed down the stack.
constexpr int kMaxDepth = 32;
// Resources are small; anything larger is not one of them.
constexpr size_t kMaxBytes = 16u << 20;

// The root is depth 0, so nodes down to depth 32 are accepted; a deeper one returns nullopt, and
// every enclosing array or dictionary passes that up.
std::optional<PropertyListValue> convert(plist_t node, int depth) {
  if (!node || depth > kMaxDepth) return std::nullopt;
  PropertyListValue v;
  switch (plist_get_node_type(node)) {
    case PLIST_STRING: {
      char* raw = nullptr;
      plist_get_string_val(node, &raw);
      // Chars frees the library's allocated copy when this case's scope ends, after its contents
      // have been copied into text.
      Chars owned(raw);
      v.kind = PropertyListValue::Kind::String;
      v.text = raw ? raw : "";
      return v;
    }
    case PLIST_BOOLEAN: {
      uint8_t b = 0;
      plist_get_bool_val(node, &b);
      v.kind = PropertyListValue::Kind::Boolean;
      v.text = b ? "true" : "false";
      return v;
    }
    case PLIST_UINT: {
      uint64_t n = 0;
      plist_get_uint_val(node, &n);
      v.kind = PropertyListValue::Kind::Number;
      v.text = std::to_string(n);
      return v;
    }
    case PLIST_REAL: {
      double d = 0;
      plist_get_real_val(node, &d);
      v.kind = PropertyListValue::Kind::Number;
      v.text = doubleText(d);
      return v;
    }
    // Dates and data keep only their kind; their text stays empty.
    case PLIST_DATE:
      v.kind = PropertyListValue::Kind::Date;
      return v;
    case PLIST_DATA:
      v.kind = PropertyListValue::Kind::Data;
      return v;
    case PLIST_ARRAY: {
      v.kind = PropertyListValue::Kind::Array;
      const uint32_t n = plist_array_get_size(node);
      for (uint32_t i = 0; i < n; ++i) {
        auto item = convert(plist_array_get_item(node, i), depth + 1);
        if (!item) return std::nullopt;
        v.array.push_back(std::move(*item));
      }
      return v;
    }
    case PLIST_DICT: {
      v.kind = PropertyListValue::Kind::Dictionary;
      plist_dict_iter it = nullptr;
      plist_dict_new_iter(node, &it);
      // A dictionary whose iterator cannot be made comes back empty, not as a failure.
      if (!it) return v;
      for (;;) {
        char* key = nullptr;
        plist_t item = nullptr;
        plist_dict_next_item(node, it, &key, &item);
        // The key is owned before the end check, so it is freed on every pass, including the last
        // one, where item is null.
        Chars ownedKey(key);
        if (!item) break;
        auto converted = convert(item, depth + 1);
        if (!converted) {
          free(it);
          return std::nullopt;
        }
        // Entries are appended in the iterator's order; no key is looked up or merged here.
        v.dictionary.push_back({key ? key : "", std::move(*converted)});
      }
      free(it);
      return v;
    }
    default:
      return std::nullopt;
  }
}

}  // namespace

std::optional<PropertyListValue> parsePropertyList(const std::string& bytes) {
  // Empty input and input over 16 MiB never reach libplist, and the cap keeps every size cast to
  // uint32_t exact.
  if (bytes.empty() || bytes.size() > kMaxBytes) return std::nullopt;
  plist_t root = nullptr;
  if (plist_is_binary(bytes.data(), static_cast<uint32_t>(bytes.size())))
    plist_from_bin(bytes.data(), static_cast<uint32_t>(bytes.size()), &root);
  else
    plist_from_xml(bytes.data(), static_cast<uint32_t>(bytes.size()), &root);
  // root stays null when neither reader succeeds, and convert then returns nullopt; the owner
  // frees the tree only after convert has copied what it needs.
  PlistOwner owner(root);
  return convert(root, 0);
}

std::optional<PropertyListValue> readPropertyList(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  // Reads the whole file as raw bytes; the size limit is checked only afterwards, in
  // parsePropertyList.
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  return parsePropertyList(bytes);
}

}  // namespace platform
