/*
 * Computes SHA-256 digests through OpenSSL's EVP interface and renders byte sequences as
 * lower-case hexadecimal text.
 */
#include "platform/core/Digest.h"

#include <openssl/evp.h>

namespace platform {

void writeHexLower(std::span<const uint8_t> bytes, char* out) {
  static constexpr char kDigits[] = "0123456789abcdef";
  // The high nibble comes first: byte 0xA5 becomes "a5".
  for (uint8_t b : bytes) {
    *out++ = kDigits[b >> 4];
    *out++ = kDigits[b & 15];
  }
}

std::string hexLower(std::span<const uint8_t> bytes) {
  // The string is sized to two characters per byte, so writeHexLower fills it exactly.
  std::string out(bytes.size() * 2, '\0');
  writeHexLower(bytes, out.data());
  return out;
}

std::string hexLower(std::string_view bytes) {
  return hexLower(std::span(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()));
}

std::array<uint8_t, 32> sha256(std::span<const uint8_t> bytes) {
  std::array<uint8_t, 32> digest{};
  unsigned int length = 0;
  EVP_Digest(bytes.data(), bytes.size(), digest.data(), &length, EVP_sha256(), nullptr);
  return digest;
}

std::string sha256Hex(std::string_view text) {
  // The text's bytes are hashed as they are, without any conversion.
  return hexLower(sha256(std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size())));
}

}  // namespace platform
