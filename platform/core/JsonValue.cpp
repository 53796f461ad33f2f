#include "platform/core/JsonValue.h"

#include <rapidjson/error/en.h>
#include <rapidjson/memorystream.h>
#include <rapidjson/reader.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstddef>
#include <limits>

namespace platform {

namespace {

// The C allocator (stateless) for every pool and stack of the parser: left
// to itself, rapidjson puts a new one on the heap for each of them.
rapidjson::CrtAllocator& cAllocator() {
  static rapidjson::CrtAllocator allocator;
  return allocator;
}

// Memory for reading one text: first a buffer of its own, then blocks that
// fit the text. The library's default first block (64 KiB) would be taken
// and given back again for every short text read (a message's content, a
// list row); short texts take nothing from the heap.
class TextSizedPool {
 public:
  explicit TextSizedPool(size_t textSize)
      : pool_(inline_, sizeof inline_, std::clamp<size_t>(textSize * 2, 1024, 64 * 1024), &cAllocator()) {}
  TextSizedPool(const TextSizedPool&) = delete;
  TextSizedPool& operator=(const TextSizedPool&) = delete;
  rapidjson::MemoryPoolAllocator<>& allocator() { return pool_; }

 private:
  alignas(std::max_align_t) char inline_[512];
  rapidjson::MemoryPoolAllocator<> pool_;
};

// A parsed text's document, its values in a pool that fits the text.
class ParsedText {
 public:
  explicit ParsedText(size_t textSize) : pool_(textSize), document_(&pool_.allocator(), 1024, &cAllocator()) {}
  rapidjson::Document& document() { return document_; }

 private:
  TextSizedPool pool_;
  rapidjson::Document document_;
};

int64_t saturatingInt(double d) {
  if (std::isnan(d)) return 0;
  if (d >= 9223372036854775807.0) return std::numeric_limits<int64_t>::max();
  if (d <= -9223372036854775808.0) return std::numeric_limits<int64_t>::min();
  return static_cast<int64_t>(d);  // cuts toward zero
}

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// Checks the decimal-number shape: [+-]? (digits [. digits?] | . digits).
bool isDecimalShape(std::string_view t) {
  size_t i = 0;
  if (i < t.size() && (t[i] == '+' || t[i] == '-')) ++i;
  size_t intDigits = 0, fracDigits = 0;
  while (i < t.size() && isDigit(t[i])) ++i, ++intDigits;
  if (i < t.size() && t[i] == '.') {
    ++i;
    while (i < t.size() && isDigit(t[i])) ++i, ++fracDigits;
  }
  return i == t.size() && intDigits + fracDigits > 0;
}

// Decimal place of the leading nonzero digit of a number text (0 for the
// ones, -1 for the tenths...), exponent included; 0 when every digit is 0.
// Tells an overflow from an underflow when a conversion is out of range.
int64_t leadingPlace(std::string_view t) {
  size_t i = (!t.empty() && (t[0] == '-' || t[0] == '+')) ? 1 : 0;
  size_t mantissaEnd = t.find_first_of("eE", i);
  if (mantissaEnd == std::string_view::npos) mantissaEnd = t.size();
  size_t point = t.find('.', i);
  if (point == std::string_view::npos || point > mantissaEnd) point = mantissaEnd;
  int64_t place = 0;
  bool found = false;
  for (size_t k = i; k < mantissaEnd; ++k) {
    if (k == point || t[k] == '0') continue;
    place = k < point ? static_cast<int64_t>(point - k) - 1 : -static_cast<int64_t>(k - point);
    found = true;
    break;
  }
  if (!found) return 0;
  int64_t exponent = 0;
  size_t e = mantissaEnd + 1;
  bool negative = e < t.size() && t[e] == '-';
  if (e < t.size() && (t[e] == '-' || t[e] == '+')) ++e;
  for (; e < t.size() && isDigit(t[e]) && exponent < 1000000000; ++e)
    exponent = exponent * 10 + (t[e] - '0');
  return place + (negative ? -exponent : exponent);
}

// The double of a decimal number text (JSON's number grammar, or the looser
// shape of parseDecimalNumber), correctly rounded; an overflow gives an
// infinity, an underflow a zero, each with its sign.
std::optional<double> decimalToDouble(std::string_view text) {
  bool negative = !text.empty() && text[0] == '-';
  std::string_view body = text.substr(!text.empty() && (text[0] == '-' || text[0] == '+'));
  double value = 0;
  auto [ptr, ec] = std::from_chars(body.data(), body.data() + body.size(), value);
  if (ec == std::errc::result_out_of_range)
    value = leadingPlace(text) > 0 ? std::numeric_limits<double>::infinity() : 0.0;
  else if (ec != std::errc() || ptr != body.data() + body.size())
    return std::nullopt;
  return negative ? -value : value;
}

// Passes the reader's events on to `Handler` (the document being built),
// stops the parse once arrays and objects nest deeper than kMaxJsonDepth, and
// turns number texts into numbers itself: integers that fit 64 bits stay
// integers, the rest become correctly rounded doubles. (The JSON library's own
// exact decimal reader misreads degenerate texts: "0e85" as 3.4e66, "7e-325"
// as NaN.)
template <class Handler>
class BoundedReader {
 public:
  explicit BoundedReader(Handler& next) : next_(next) {}

  bool Null() { return next_.Null(); }
  bool Bool(bool b) { return next_.Bool(b); }
  bool Int(int i) { return next_.Int(i); }
  bool Uint(unsigned u) { return next_.Uint(u); }
  bool Int64(int64_t i) { return next_.Int64(i); }
  bool Uint64(uint64_t u) { return next_.Uint64(u); }
  bool Double(double d) { return next_.Double(d); }
  bool RawNumber(const char* s, rapidjson::SizeType n, bool) { return number({s, n}); }
  bool String(const char* s, rapidjson::SizeType n, bool copy) { return next_.String(s, n, copy); }
  bool Key(const char* s, rapidjson::SizeType n, bool copy) { return next_.Key(s, n, copy); }
  bool StartObject() { return enter() && next_.StartObject(); }
  bool EndObject(rapidjson::SizeType members) {
    --depth_;
    return next_.EndObject(members);
  }
  bool StartArray() { return enter() && next_.StartArray(); }
  bool EndArray(rapidjson::SizeType elements) {
    --depth_;
    return next_.EndArray(elements);
  }

  bool tooDeep() const { return tooDeep_; }

 private:
  bool enter() {
    if (++depth_ <= kMaxJsonDepth) return true;
    tooDeep_ = true;
    return false;
  }

  bool number(std::string_view t) {
    bool negative = !t.empty() && t[0] == '-';
    std::string_view digits = t.substr(negative ? 1 : 0);
    if (digits == "NaN") return next_.Double(std::numeric_limits<double>::quiet_NaN());
    if (digits == "Inf" || digits == "Infinity") {
      double inf = std::numeric_limits<double>::infinity();
      return next_.Double(negative ? -inf : inf);
    }
    if (digits.find_first_of(".eE") == std::string_view::npos) {
      uint64_t u = 0;
      auto [ptr, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), u);
      if (ec == std::errc() && ptr == digits.data() + digits.size()) {
        if (!negative) return next_.Uint64(u);
        if (u <= 9223372036854775808ULL)
          return next_.Int64(u == 9223372036854775808ULL ? std::numeric_limits<int64_t>::min()
                                                          : -static_cast<int64_t>(u));
      }
    }
    std::optional<double> d = decimalToDouble(t);
    // A number beyond the double range is not JSON that can be read.
    if (!d || std::isinf(*d)) return false;
    return next_.Double(*d);
  }

  Handler& next_;
  unsigned depth_ = 0;
  bool tooDeep_ = false;
};

}  // namespace

bool parseJsonDocument(rapidjson::Document& document, std::string_view text, bool nanAndInf,
                       std::string* error) {
  constexpr unsigned kFlags =
      rapidjson::kParseIterativeFlag | rapidjson::kParseNumbersAsStringsFlag;
  rapidjson::MemoryStream bytes(text.data(), text.size());
  rapidjson::Reader reader(&cAllocator());
  bool tooDeep = false;
  auto generate = [&](rapidjson::Document& handler) {
    BoundedReader<rapidjson::Document> limited(handler);
    rapidjson::ParseResult result =
        nanAndInf ? reader.Parse<kFlags | rapidjson::kParseNanAndInfFlag>(bytes, limited)
                  : reader.Parse<kFlags>(bytes, limited);
    tooDeep = limited.tooDeep();
    return !result.IsError();
  };
  document.Populate(generate);
  if (!reader.HasParseError()) return true;
  if (error) {
    *error = tooDeep ? "JSON nested deeper than " + std::to_string(kMaxJsonDepth) + " levels"
                     : std::string("invalid JSON at offset ") +
                           std::to_string(reader.GetErrorOffset()) + ": " +
                           rapidjson::GetParseError_En(reader.GetParseErrorCode());
  }
  document.SetNull();
  return false;
}

namespace {

// Reader events in, the first string value of each wanted top-level key out.
class TopLevelStrings {
 public:
  // Fills values[i] with the value of keys[i]; both spans are as long.
  TopLevelStrings(std::span<const std::string_view> keys,
                  std::span<std::optional<std::string>> values)
      : keys_(keys), values_(values) {}

  bool Null() { return value(); }
  bool Bool(bool) { return value(); }
  bool Int(int) { return value(); }
  bool Uint(unsigned) { return value(); }
  bool Int64(int64_t) { return value(); }
  bool Uint64(uint64_t) { return value(); }
  bool Double(double) { return value(); }
  bool String(const char* s, rapidjson::SizeType n, bool) {
    if (depth_ == 1 && wanted_ >= 0) values_[static_cast<size_t>(wanted_)].emplace(s, n);
    return value();
  }
  bool Key(const char* s, rapidjson::SizeType n, bool) {
    wanted_ = -1;
    if (depth_ != 1) return true;
    const std::string_view key(s, n);
    for (size_t i = 0; i < keys_.size(); ++i) {
      const uint64_t bit = uint64_t{1} << i;
      if (keys_[i] != key || (seen_ & bit) != 0) continue;
      seen_ |= bit;  // a later member of the same name is not read
      wanted_ = static_cast<int>(i);
    }
    return true;
  }
  bool StartObject() {
    if (depth_ == 0) topIsObject_ = true;
    return enter();
  }
  bool EndObject(rapidjson::SizeType) { return leave(); }
  bool StartArray() { return enter(); }
  bool EndArray(rapidjson::SizeType) { return leave(); }

  bool topIsObject() const { return topIsObject_; }

 private:
  // A value ends the member whose key came before it.
  bool value() {
    if (depth_ == 1) wanted_ = -1;
    return true;
  }
  // An object or array is a value that opens a level.
  bool enter() {
    (void)value();
    ++depth_;
    return true;
  }
  bool leave() {
    --depth_;
    return true;
  }

  std::span<const std::string_view> keys_;
  std::span<std::optional<std::string>> values_;
  uint64_t seen_ = 0;  // bit i: a member named keys_[i] came
  unsigned depth_ = 0;
  int wanted_ = -1;  // index of the key whose value comes next, or -1
  bool topIsObject_ = false;
};

}  // namespace

bool readTopLevelStrings(std::string_view text, std::span<const std::string_view> keys,
                         std::span<std::optional<std::string>> values) {
  for (auto& value : values) value.reset();
  if (keys.size() > 64 || values.size() != keys.size()) return false;
  constexpr unsigned kFlags =
      rapidjson::kParseIterativeFlag | rapidjson::kParseNumbersAsStringsFlag;
  rapidjson::MemoryStream bytes(text.data(), text.size());
  // The parser's stack (its states and each string as it is read).
  TextSizedPool stack(text.size());
  rapidjson::GenericReader<rapidjson::UTF8<>, rapidjson::UTF8<>, rapidjson::MemoryPoolAllocator<>>
      reader(&stack.allocator(), 256);
  TopLevelStrings strings(keys, values);
  BoundedReader<TopLevelStrings> limited(strings);
  if (reader.Parse<kFlags>(bytes, limited).IsError() || !strings.topIsObject()) {
    for (auto& value : values) value.reset();
    return false;
  }
  return true;
}

std::optional<double> parseDecimalNumber(std::string_view text) {
  if (!isDecimalShape(text)) return std::nullopt;
  bool negative = false;
  if (text[0] == '+' || text[0] == '-') {
    negative = text[0] == '-';
    text.remove_prefix(1);
  }
  std::string body(text);
  if (body.front() == '.') body.insert(body.begin(), '0');
  if (body.back() == '.') body.pop_back();
  auto value = decimalToDouble(body);
  if (!value) return std::nullopt;
  return negative ? -*value : *value;
}

std::optional<int64_t> parseDecimalInteger(std::string_view text) {
  if (!isDecimalShape(text)) return std::nullopt;
  bool negative = false;
  size_t i = 0;
  if (text[0] == '+' || text[0] == '-') {
    negative = text[0] == '-';
    i = 1;
  }
  // Exact digit-by-digit accumulation so that long integers keep every digit.
  uint64_t magnitude = 0;
  bool overflow = false;
  const uint64_t limit = negative ? 9223372036854775808ULL : 9223372036854775807ULL;
  for (; i < text.size() && isDigit(text[i]); ++i) {
    unsigned d = static_cast<unsigned>(text[i] - '0');
    if (magnitude > (limit - d) / 10) {
      overflow = true;
      break;
    }
    magnitude = magnitude * 10 + d;
  }
  if (overflow) return negative ? std::numeric_limits<int64_t>::min()
                                : std::numeric_limits<int64_t>::max();
  if (negative) return magnitude == limit ? std::numeric_limits<int64_t>::min()
                                          : -static_cast<int64_t>(magnitude);
  return static_cast<int64_t>(magnitude);
}

bool textTruth(std::string_view t) {
  size_t i = 0;
  while (i < t.size() && (t[i] == ' ' || t[i] == '\t' || t[i] == '\n' || t[i] == '\r' ||
                          t[i] == '\v' || t[i] == '\f'))
    ++i;
  if (i < t.size() && (t[i] == '+' || t[i] == '-')) ++i;
  while (i < t.size() && t[i] == '0') ++i;
  if (i >= t.size()) return false;
  char c = t[i];
  return (c >= '1' && c <= '9') || c == 'Y' || c == 'y' || c == 'T' || c == 't';
}

std::string doubleText(double value) {
  char buf[64];
  auto [ptr, ec] = std::to_chars(buf, buf + sizeof buf, value);
  if (ec != std::errc()) return {};
  return std::string(buf, ptr);
}

std::optional<JsonValue> JsonValue::parse(std::string_view text, std::string* error) {
  auto parsed = std::make_shared<ParsedText>(text.size());
  if (!parseJsonDocument(parsed->document(), text, false, error)) return std::nullopt;
  std::shared_ptr<const rapidjson::Document> doc(parsed, &parsed->document());
  const rapidjson::Value* root = doc.get();
  return JsonValue(std::move(doc), root);
}

JsonValue JsonValue::adopt(rapidjson::Document&& document) {
  auto doc = std::make_shared<rapidjson::Document>(std::move(document));
  const rapidjson::Value* root = doc.get();
  return JsonValue(std::move(doc), root);
}

JsonValue::Kind JsonValue::kind() const {
  if (!value_) return Kind::Null;
  switch (value_->GetType()) {
    case rapidjson::kNullType: return Kind::Null;
    case rapidjson::kFalseType:
    case rapidjson::kTrueType: return Kind::Bool;
    case rapidjson::kNumberType: return Kind::Number;
    case rapidjson::kStringType: return Kind::String;
    case rapidjson::kArrayType: return Kind::Array;
    case rapidjson::kObjectType: return Kind::Object;
  }
  return Kind::Null;
}

JsonValue JsonValue::operator[](std::string_view key) const {
  if (!value_ || !value_->IsObject()) return {};
  auto it = value_->FindMember(
      rapidjson::Value(rapidjson::StringRef(key.data(), static_cast<rapidjson::SizeType>(key.size()))));
  if (it == value_->MemberEnd()) return {};
  return JsonValue(doc_, &it->value);
}

JsonValue JsonValue::operator[](size_t index) const {
  if (!value_ || !value_->IsArray() || index >= value_->Size()) return {};
  return JsonValue(doc_, &(*value_)[static_cast<rapidjson::SizeType>(index)]);
}

size_t JsonValue::size() const {
  if (!value_) return 0;
  if (value_->IsArray()) return value_->Size();
  if (value_->IsObject()) return value_->MemberCount();
  return 0;
}

std::vector<std::string> JsonValue::keys() const {
  std::vector<std::string> out;
  if (!value_ || !value_->IsObject()) return out;
  for (auto it = value_->MemberBegin(); it != value_->MemberEnd(); ++it)
    out.emplace_back(it->name.GetString(), it->name.GetStringLength());
  return out;
}

bool JsonValue::has(std::string_view key) const {
  if (!value_ || !value_->IsObject()) return false;
  return value_->FindMember(rapidjson::Value(rapidjson::StringRef(
             key.data(), static_cast<rapidjson::SizeType>(key.size())))) != value_->MemberEnd();
}

std::string JsonValue::text() const {
  if (!value_) return {};
  const auto& v = *value_;
  if (v.IsString()) return std::string(v.GetString(), v.GetStringLength());
  if (v.IsBool()) return v.GetBool() ? "true" : "false";
  if (v.IsInt64()) return std::to_string(v.GetInt64());
  if (v.IsUint64()) return std::to_string(v.GetUint64());
  if (v.IsNumber()) return doubleText(v.GetDouble());
  return {};
}

std::optional<std::string> JsonValue::string() const {
  if (!value_ || !value_->IsString()) return std::nullopt;
  return std::string(value_->GetString(), value_->GetStringLength());
}

int64_t JsonValue::integer() const {
  if (!value_) return 0;
  const auto& v = *value_;
  if (v.IsBool()) return v.GetBool() ? 1 : 0;
  if (v.IsInt64()) return v.GetInt64();
  if (v.IsUint64()) return std::numeric_limits<int64_t>::max();
  if (v.IsNumber()) return saturatingInt(v.GetDouble());
  if (v.IsString()) return parseDecimalInteger({v.GetString(), v.GetStringLength()}).value_or(0);
  return 0;
}

double JsonValue::number() const {
  if (!value_) return 0.0;
  const auto& v = *value_;
  if (v.IsBool()) return v.GetBool() ? 1.0 : 0.0;
  if (v.IsNumber()) return v.GetDouble();
  if (v.IsString()) return parseDecimalNumber({v.GetString(), v.GetStringLength()}).value_or(0.0);
  return 0.0;
}

bool JsonValue::truth() const {
  if (!value_) return false;
  const auto& v = *value_;
  if (v.IsBool()) return v.GetBool();
  if (v.IsInt64()) return v.GetInt64() != 0;
  if (v.IsUint64()) return true;
  if (v.IsNumber()) return v.GetDouble() != 0.0;
  if (v.IsString()) return textTruth({v.GetString(), v.GetStringLength()});
  return false;
}

std::optional<std::vector<JsonValue>> JsonValue::array() const {
  if (!value_ || !value_->IsArray()) return std::nullopt;
  std::vector<JsonValue> out;
  out.reserve(value_->Size());
  for (const auto& e : value_->GetArray()) out.push_back(JsonValue(doc_, &e));
  return out;
}

std::optional<JsonValue> JsonValue::object() const {
  if (!value_ || !value_->IsObject()) return std::nullopt;
  return *this;
}

std::string JsonValue::serialize() const {
  if (!value_) return "null";
  rapidjson::StringBuffer buffer;
  rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
  value_->Accept(writer);
  return std::string(buffer.GetString(), buffer.GetSize());
}

}  // namespace platform
