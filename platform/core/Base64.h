// Base64: the app's one Base64 codec (RFC 4648, standard alphabet, "="
// padding, no line breaks when encoding).
//
// base64Decode() is strict: the length is a multiple of 4, padding only at
// the end ("==" or "="), the unused bits of the last character zero, and no
// character outside the alphabet; anything else gives nothing. It reads what
// this app writes itself (the defaults file).
//
// base64DecodeLenient() reads the texts peers put in message contents: white
// space and "=" are skipped wherever they stand and the padding may be
// missing; a character outside the alphabet (or non-ASCII), or one lone
// character left at the end, gives nothing.
//
// Thread safety: pure functions.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

std::string base64Encode(std::span<const uint8_t> bytes);
std::optional<std::vector<uint8_t>> base64Decode(std::string_view text);
std::optional<std::vector<uint8_t>> base64DecodeLenient(std::string_view text);

}  // namespace platform
