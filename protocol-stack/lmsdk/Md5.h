// Md5: the MD5 digest (RFC 1321) as 32 lower-case hexadecimal digits.
//
// Input may be given in pieces; the first HexDigest() finalises the digest
// and later calls return the same text (Update after that is ignored).
//
// Thread safety: one object per thread; MD5Hex may run on any thread.
#pragma once

#include <array>
#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

namespace lmsdk {

class Md5 {
 public:
  Md5();
  Md5(const void* bytes, size_t n);
  ~Md5();
  Md5(const Md5&) = delete;
  Md5& operator=(const Md5&) = delete;

  void Update(const void* bytes, size_t n);
  const std::string& HexDigest();

 private:
  struct State;
  std::unique_ptr<State> state_;
  std::string hex_;
};

// The 16 bytes of the MD5 digest of `n` bytes (no text, no allocation of
// ours: for digests taken per packet).
std::array<unsigned char, 16> Md5Bytes(const void* bytes, size_t n);

// MD5 of the bytes of `text` as 32 lower-case hexadecimal digits.
std::string MD5Hex(std::string_view text);

// Frees the calling thread's digest-library state (its error queue) now
// rather than in the thread's exit destructors. A detached thread calls it
// before it reports itself finished: whoever waits for that report may end
// the process at once, and state still being torn down then reads as leaked.
void ReleaseThreadDigestState();

}  // namespace lmsdk
