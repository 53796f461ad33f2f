/*
 * Converts between bytes and standard-alphabet Base64 text. The encoder works in 24-bit groups;
 * the strict and the lenient decoder share the reverse table kValues and the byte assembler
 * appendGroup.
 */
#include "platform/core/Base64.h"

#include <array>

namespace platform {

namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
// 0xFF can never be a six-bit value, so it marks bytes outside the alphabet, '=' included.
constexpr uint8_t kNone = 0xFF;

// The value of each byte as a Base64 character, kNone when it is none.
constexpr std::array<uint8_t, 256> kValues = [] {
  std::array<uint8_t, 256> values{};
  values.fill(kNone);
  for (uint8_t i = 0; i < 64; ++i) values[static_cast<unsigned char>(kAlphabet[i])] = i;
  return values;
}();

uint8_t valueOf(char c) { return kValues[static_cast<unsigned char>(c)]; }

// Appends the bytes of `count` (2 to 4) six-bit values.
void appendGroup(std::vector<uint8_t>& out, const uint8_t* v, int count) {
  // The uint8_t casts drop the shifted-out high bits. Example: values 19, 22, 5, 46 ("TWFu") give
  // 0x4D, 0x61, 0x6E.
  out.push_back(static_cast<uint8_t>((v[0] << 2) | (v[1] >> 4)));
  if (count > 2) out.push_back(static_cast<uint8_t>((v[1] << 4) | (v[2] >> 2)));
  if (count > 3) out.push_back(static_cast<uint8_t>((v[2] << 6) | v[3]));
}

}  // namespace

std::string base64Encode(std::span<const uint8_t> bytes) {
  std::string out;
  // Example: 5 bytes reserve (5 + 2) / 3 * 4 = 8 characters.
  out.reserve((bytes.size() + 2) / 3 * 4);
  size_t i = 0;
  // The condition i + 2 < size stops before a partial group; the remaining 1 or 2 bytes are padded
  // below.
  for (; i + 2 < bytes.size(); i += 3) {
    const uint32_t n = (uint32_t{bytes[i]} << 16) | (uint32_t{bytes[i + 1]} << 8) | bytes[i + 2];
    for (int shift = 18; shift >= 0; shift -= 6) out.push_back(kAlphabet[(n >> shift) & 63]);
  }
  const size_t left = bytes.size() - i;
  if (left > 0) {
    const uint32_t n = (uint32_t{bytes[i]} << 16) | (left == 2 ? uint32_t{bytes[i + 1]} << 8 : 0);
    out.push_back(kAlphabet[(n >> 18) & 63]);
    out.push_back(kAlphabet[(n >> 12) & 63]);
    // Example: the single byte 0x4D gives "TQ==".
    out.push_back(left == 2 ? kAlphabet[(n >> 6) & 63] : '=');
    out.push_back('=');
  }
  return out;
}

std::optional<std::vector<uint8_t>> base64Decode(std::string_view text) {
  if (text.size() % 4 != 0) return std::nullopt;
  std::vector<uint8_t> out;
  out.reserve(text.size() / 4 * 3);
  for (size_t at = 0; at < text.size(); at += 4) {
    const bool last = at + 4 == text.size();
    // Only the last group can have padding; an "=" in any earlier group fails below as a character
    // outside the alphabet.
    const int padding = !last ? 0 : text[at + 3] != '=' ? 0 : text[at + 2] == '=' ? 2 : 1;
    uint8_t v[4] = {};
    for (int k = 0; k < 4 - padding; ++k)
      if ((v[k] = valueOf(text[at + static_cast<size_t>(k)])) == kNone) return std::nullopt;
    // The bits past the last byte are zero in the one encoding of it.
    if ((padding == 2 && (v[1] & 0x0F) != 0) || (padding == 1 && (v[2] & 0x03) != 0)) return std::nullopt;
    appendGroup(out, v, 4 - padding);
  }
  return out;
}

std::optional<std::vector<uint8_t>> base64DecodeLenient(std::string_view text) {
  std::vector<uint8_t> out;
  out.reserve(text.size() / 4 * 3 + 2);
  uint8_t group[4];
  int filled = 0;
  for (char c : text) {
    if (c == '=' || c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v') continue;
    if ((group[filled] = valueOf(c)) == kNone) return std::nullopt;
    if (++filled == 4) {
      appendGroup(out, group, 4);
      filled = 0;
    }
  }
  // One leftover character holds only six bits, which is less than a byte.
  if (filled == 1) return std::nullopt;
  // Two leftover characters give one byte, and three give two.
  if (filled > 1) appendGroup(out, group, filled);
  return out;
}

}  // namespace platform
