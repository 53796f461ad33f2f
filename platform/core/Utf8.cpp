/*
 * Decodes, encodes, validates and clips UTF-8 with ICU's macros. Every read goes through
 * Utf8Reader, so each function treats an ill-formed part as the same single U+FFFD.
 */
#include "platform/core/Utf8.h"

#include <unicode/utf16.h>
#include <unicode/utf8.h>

#include <cstdint>
#include <cstring>

namespace platform {

bool Utf8Reader::next(char32_t& cp) {
  if (offset_ >= text_.size()) return false;
  const auto* bytes = reinterpret_cast<const uint8_t*>(text_.data());
  auto i = static_cast<int32_t>(offset_);
  UChar32 c = 0;
  // U8_NEXT_OR_FFFD moves i past one code point or one maximal ill-formed part, giving U+FFFD for
  // the latter, so next() never stalls on bad bytes.
  U8_NEXT_OR_FFFD(bytes, i, static_cast<int32_t>(text_.size()), c);
  offset_ = static_cast<size_t>(i);
  cp = static_cast<char32_t>(c);
  return true;
}

size_t utf8SequenceLength(unsigned char lead) {
  if (!U8_IS_LEAD(lead)) return 1;
  // U8_IS_LEAD accepts only C2..F4, so E0..EF gives 3 and F0..F4 gives 4.
  return lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : 2;
}

std::u32string decodeUtf8(std::string_view text) {
  std::u32string out;
  out.reserve(text.size());
  Utf8Reader reader(text);
  for (char32_t cp = 0; reader.next(cp);) out.push_back(cp);
  return out;
}

std::string encodeUtf8(std::u32string_view codePoints) {
  std::string out;
  out.reserve(codePoints.size());
  for (char32_t cp : codePoints) {
    // U8_APPEND_UNSAFE assumes a scalar value, so surrogates and values past U+10FFFF are replaced
    // before it runs.
    const bool scalar = cp < 0xD800 || (cp > 0xDFFF && cp <= 0x10FFFF);
    const UChar32 c = scalar ? static_cast<UChar32>(cp) : 0xFFFD;
    uint8_t encoded[U8_MAX_LENGTH];
    int32_t n = 0;
    U8_APPEND_UNSAFE(encoded, n, c);
    out.append(reinterpret_cast<const char*>(encoded), static_cast<size_t>(n));
  }
  return out;
}

std::u16string utf8ToUtf16(std::string_view text) {
  std::u16string out;
  out.reserve(text.size());
  Utf8Reader reader(text);
  for (char32_t cp = 0; reader.next(cp);) {
    // Code points past U+FFFF take a surrogate pair: U+1F600 becomes D83D DE00.
    if (U16_LENGTH(cp) == 1) {
      out.push_back(static_cast<char16_t>(cp));
    } else {
      out.push_back(static_cast<char16_t>(U16_LEAD(cp)));
      out.push_back(static_cast<char16_t>(U16_TRAIL(cp)));
    }
  }
  return out;
}

bool isValidUtf8(std::string_view text) {
  const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
  const size_t size = text.size();
  const auto length = static_cast<int32_t>(size);
  size_t i = 0;
  while (i < size) {
    // ASCII, most of what is checked (ids, names, JSON), passes eight bytes
    // at a time and then byte by byte; the decoder reads the other code points.
    for (uint64_t word = 0; i + sizeof word <= size; i += sizeof word) {
      std::memcpy(&word, bytes + i, sizeof word);
      // The mask tests the high bit of all eight bytes; any set bit falls through to the byte loop
      // and the decoder.
      if ((word & 0x8080808080808080ULL) != 0) break;
    }
    while (i < size && bytes[i] < 0x80) ++i;
    if (i == size) break;
    auto at = static_cast<int32_t>(i);
    UChar32 c = 0;
    U8_NEXT(bytes, at, length, c);
    // U8_NEXT gives a negative value for an ill-formed part.
    if (c < 0) return false;
    i = static_cast<size_t>(at);
  }
  return true;
}

std::string validUtf8(std::string_view text) {
  if (isValidUtf8(text)) return std::string(text);
  // Decoding and re-encoding replaces each ill-formed part with U+FFFD.
  return encodeUtf8(decodeUtf8(text));
}

size_t codePointCount(std::string_view text) {
  size_t n = 0;
  Utf8Reader reader(text);
  for (char32_t cp = 0; reader.next(cp);) ++n;
  return n;
}

std::string_view utf8PrefixOfBytes(std::string_view text, size_t maxBytes) {
  if (text.size() <= maxBytes) return text;
  size_t end = 0;
  Utf8Reader reader(text);
  // Stops at the first code point whose end passes maxBytes: "aé" (3 bytes) with maxBytes 2 gives
  // "a".
  for (char32_t cp = 0; reader.next(cp) && reader.offset() <= maxBytes;) end = reader.offset();
  return text.substr(0, end);
}

std::string visibleText(std::string_view text, LineBreaks lineBreaks) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  auto hex = [](unsigned value, int digits) {
    std::string out(static_cast<size_t>(digits), '0');
    for (int k = digits - 1; k >= 0; --k, value >>= 4) out[static_cast<size_t>(k)] = kHex[value & 0xF];
    return out;
  };
  std::string out;
  out.reserve(text.size());
  Utf8Reader reader(text);
  for (size_t start = 0; start < text.size(); start = reader.offset()) {
    char32_t cp = 0;
    // Always succeeds because start is before the end; for an ill-formed part cp is U+FFFD and its
    // raw bytes are not copied.
    reader.next(cp);
    const std::string_view bytes = text.substr(start, reader.offset() - start);
    if (cp == U'\n') {
      out += lineBreaks == LineBreaks::Keep ? "\n" : "\\n";
    } else if (cp < 0x20 || cp == 0x7F) {
      // ESC (0x1B) becomes "\x1B".
      out += "\\x" + hex(cp, 2);
    } else if (cp >= 0x80 && cp <= 0x9F) {
      out += "\\u" + hex(cp, 4);
    } else if (cp == 0xFFFD) {
      // An ill-formed part reads as the one U+FFFD it is everywhere else.
      out += "\xEF\xBF\xBD";
    } else {
      out += bytes;
    }
  }
  return out;
}

}  // namespace platform
