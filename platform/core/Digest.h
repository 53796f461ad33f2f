// Digest: the app's one place for message digests (OpenSSL's EVP) and for
// bytes written as hexadecimal text.
//
// Thread safety: pure functions; any thread.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace platform {

// Two lower-case hexadecimal digits per byte, written to out[0, 2 * size).
void writeHexLower(std::span<const uint8_t> bytes, char* out);
std::string hexLower(std::span<const uint8_t> bytes);
std::string hexLower(std::string_view bytes);

std::array<uint8_t, 32> sha256(std::span<const uint8_t> bytes);
// The SHA-256 digest of the bytes of `text` as 64 lower-case hexadecimal digits.
std::string sha256Hex(std::string_view text);

}  // namespace platform
