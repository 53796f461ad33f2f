#include "protocol-stack/lmsdk/Md5.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>

#include "platform/core/Digest.h"

namespace lmsdk {

namespace {

// The algorithm, looked up once: naming it per digest (EVP_md5()) costs a
// search of the provider's store under the library's global lock on every
// digest, which every thread that builds packets would share.
const EVP_MD* Md5Algorithm() {
  static const EVP_MD* md = [] {
    const EVP_MD* fetched = EVP_MD_fetch(nullptr, "MD5", nullptr);
    return fetched != nullptr ? fetched : EVP_md5();
  }();
  return md;
}

}  // namespace

struct Md5::State {
  EVP_MD_CTX* ctx = EVP_MD_CTX_new();
  ~State() { EVP_MD_CTX_free(ctx); }
};

Md5::Md5() : state_(std::make_unique<State>()) { EVP_DigestInit_ex(state_->ctx, Md5Algorithm(), nullptr); }

Md5::Md5(const void* bytes, size_t n) : Md5() { Update(bytes, n); }

Md5::~Md5() = default;

void Md5::Update(const void* bytes, size_t n) {
  if (!hex_.empty() || n == 0) return;
  EVP_DigestUpdate(state_->ctx, bytes, n);
}

const std::string& Md5::HexDigest() {
  if (!hex_.empty()) return hex_;
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int len = 0;
  EVP_DigestFinal_ex(state_->ctx, digest, &len);
  hex_ = platform::hexLower(std::span<const uint8_t>(digest, len));
  return hex_;
}

std::array<unsigned char, 16> Md5Bytes(const void* bytes, size_t n) {
  std::array<unsigned char, 16> digest{};
  unsigned int len = 0;
  EVP_Digest(bytes, n, digest.data(), &len, Md5Algorithm(), nullptr);
  return digest;
}

std::string MD5Hex(std::string_view text) {
  Md5 md5(text.data(), text.size());
  return md5.HexDigest();
}

void ReleaseThreadDigestState() { OPENSSL_thread_stop(); }

}  // namespace lmsdk
