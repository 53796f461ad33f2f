/*
 * Makes and checks the kept password text. hashPassword draws a 16-byte random salt, runs
 * PBKDF2-HMAC-SHA256 for 100000 iterations to get a 32-byte digest, and joins scheme, count, hex
 * salt and hex digest with "$". passwordMatches splits a kept text with field, parses the count
 * and both hex fields, and derives again with the kept salt, the kept count and the kept digest's
 * length before comparing.
 */
#include "testpeers/community/Passwords.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <optional>
#include <vector>

#include "platform/core/Digest.h"

namespace testpeers {

namespace {

constexpr std::string_view kScheme = "pbkdf2-sha256";
constexpr int kIterations = 100000;
constexpr size_t kSaltBytes = 16;
constexpr size_t kDigestBytes = 32;
// What a kept text may ask for; more is refused rather than run.
constexpr int kMaxIterations = 10000000;

// Two hex digits per byte, either case, so "0aFF" gives {0x0a, 0xff}; empty or odd-length text, or
// a pair that is not two hex digits (the end check refuses "0g"), gives nullopt.
std::optional<std::vector<uint8_t>> fromHex(std::string_view hex) {
  if (hex.empty() || hex.size() % 2 != 0) return std::nullopt;
  std::vector<uint8_t> bytes(hex.size() / 2);
  for (size_t i = 0; i < bytes.size(); ++i) {
    auto [end, ec] = std::from_chars(hex.data() + 2 * i, hex.data() + 2 * i + 2, bytes[i], 16);
    if (ec != std::errc() || end != hex.data() + 2 * i + 2) return std::nullopt;
  }
  return bytes;
}

std::optional<std::vector<uint8_t>> derive(std::string_view password,
                                           const std::vector<uint8_t>& salt, int iterations,
                                           size_t length) {
  std::vector<uint8_t> out(length);
  if (PKCS5_PBKDF2_HMAC(password.data(), static_cast<int>(password.size()), salt.data(),
                        static_cast<int>(salt.size()), iterations, EVP_sha256(),
                        static_cast<int>(out.size()), out.data()) != 1)
    return std::nullopt;
  return out;
}

// The next "$"-separated field of `text` from `pos`.
std::string_view field(std::string_view text, size_t& pos) {
  // With no further "$" the field runs to the end and pos lands one past the text's size, which
  // callers test to learn that no field follows.
  const size_t end = std::min(text.find('$', pos), text.size());
  std::string_view f = text.substr(pos, end - pos);
  pos = end + 1;
  return f;
}

}  // namespace

std::string hashPassword(std::string_view password) {
  std::vector<uint8_t> salt(kSaltBytes);
  // An empty string is returned when no random salt or no digest could be made.
  if (RAND_bytes(salt.data(), static_cast<int>(salt.size())) != 1) return {};
  auto digest = derive(password, salt, kIterations, kDigestBytes);
  if (!digest) return {};
  return std::string(kScheme) + "$" + std::to_string(kIterations) + "$" + platform::hexLower(salt) +
         "$" + platform::hexLower(*digest);
}

bool passwordMatches(std::string_view kept, std::string_view password) {
  size_t pos = 0;
  // A kept text with no "$" after the scheme leaves pos past its end and is refused here.
  if (field(kept, pos) != kScheme || pos > kept.size()) return false;
  const std::string_view count = field(kept, pos);
  int iterations = 0;
  auto [end, ec] = std::from_chars(count.data(), count.data() + count.size(), iterations);
  // The count must be only digits and fall between 1 and kMaxIterations: "0", "12x" and "-5" are
  // all refused.
  if (ec != std::errc() || end != count.data() + count.size() || iterations < 1 ||
      iterations > kMaxIterations)
    return false;
  auto salt = fromHex(field(kept, pos));
  // The digest is the rest of the text, so its length, not kDigestBytes, sets how many bytes are
  // derived and compared.
  auto digest = pos <= kept.size() ? fromHex(kept.substr(pos)) : std::nullopt;
  if (!salt || !digest) return false;
  auto given = derive(password, *salt, iterations, digest->size());
  // CRYPTO_memcmp takes the same time wherever the bytes differ.
  return given && CRYPTO_memcmp(given->data(), digest->data(), digest->size()) == 0;
}

}  // namespace testpeers
