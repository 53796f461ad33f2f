/*
 * Reads and writes the JSON text that message contents are kept as bytes in. Reading accepts only
 * bytes whose top level is an object. texts() pulls top-level strings straight from the text,
 * while parseObject gives a document for text(), integer() and number(). ObjectWriter builds one
 * object in its own string buffer: the constructor opens it, each key call appends one member, and
 * finish() closes it and returns the bytes, so finish() comes after every key.
 */
#include "imlib/model/ContentJson.h"

#include <cmath>

namespace imlib::content_json {

namespace {
// A view over the bytes without a copy; it stays valid only while `data` lives.
std::string_view AsText(const Bytes& data) {
  return {reinterpret_cast<const char*>(data.data()), data.size()};
}
}  // namespace

std::optional<platform::JsonValue> parseObject(const std::optional<Bytes>& data) {
  if (!data) return std::nullopt;
  auto parsed = platform::JsonValue::parse(AsText(*data));
  // Valid JSON that is an array, a string or a number counts as no object.
  if (!parsed || !parsed->isObject()) return std::nullopt;
  return parsed;
}

bool texts(const std::optional<Bytes>& data, std::span<const std::string_view> keys,
           std::span<std::optional<std::string>> values) {
  // Absent bytes clear every value, so nothing from an earlier read is left in `values`.
  if (!data) {
    for (auto& value : values) value.reset();
    return false;
  }
  return platform::readTopLevelStrings(AsText(*data), keys, values);
}

std::optional<std::string> text(const platform::JsonValue& object, std::string_view key) {
  return object.string(key);
}

namespace {
// Numbers and decimal-number strings only: a Boolean or anything else is 0.
bool numeric(const platform::JsonValue& v) {
  // A string passes this check, and JsonValue is left to turn it into a number.
  return v.kind() == platform::JsonValue::Kind::Number || v.isString();
}
}  // namespace

int64_t integer(const platform::JsonValue& object, std::string_view key) {
  const auto v = object[key];
  return numeric(v) ? v.integer() : 0;
}

double number(const platform::JsonValue& object, std::string_view key) {
  const auto v = object[key];
  return numeric(v) ? v.number() : 0;
}

// writer_ is bound to buffer_, which is declared before it and so is built first.
ObjectWriter::ObjectWriter() : writer_(buffer_) { writer_.StartObject(); }

void ObjectWriter::text(std::string_view key, const std::optional<std::string>& value) {
  // An absent text writes neither the key nor a value.
  if (!value) return;
  writer_.Key(key.data(), static_cast<rapidjson::SizeType>(key.size()));
  writer_.String(value->data(), static_cast<rapidjson::SizeType>(value->size()));
}

void ObjectWriter::integer(std::string_view key, int64_t value) {
  writer_.Key(key.data(), static_cast<rapidjson::SizeType>(key.size()));
  writer_.Int64(value);
}

void ObjectWriter::number(std::string_view key, double value) {
  writer_.Key(key.data(), static_cast<rapidjson::SizeType>(key.size()));
  // JSON has no NaN or infinity; the writer would leave the key without a value.
  writer_.Double(std::isfinite(value) ? value : 0.0);
}

Bytes ObjectWriter::finish() {
  writer_.EndObject();
  // Exactly GetSize() bytes are copied, so the result has no terminating zero.
  const char* s = buffer_.GetString();
  return Bytes(s, s + buffer_.GetSize());
}

}  // namespace imlib::content_json
