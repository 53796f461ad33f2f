#include "protocol-stack/Sockets/KmtpCodec.h"

#include <cstring>

#include "platform/core/Utf8.h"
#include "protocol-stack/Sockets/SocketUtils.h"

namespace lmnet {

int EncodeRemainingLength(uint32_t value, uint8_t out[5]) {
  int n = 0;
  do {
    uint8_t digit = value & 0x7F;
    value >>= 7;
    if (value > 0) digit |= 0x80;
    out[n++] = digit;
  } while (value > 0 && n < 5);
  return n;
}

uint8_t CalcChecksum(uint8_t start, const uint8_t* bytes, size_t count) {
  for (size_t i = 0; i < count; ++i) start ^= bytes[i];
  return start;
}

void MaskPayload(uint8_t* bytes, size_t count) { CopyMasked(bytes, bytes, count, 0); }

void CopyMasked(uint8_t* dest, const uint8_t* src, size_t count, size_t offset) {
  // The mask repeats every 8 bytes: XOR 32 bytes at a time (two 16-byte
  // vectors of the mask turned to start at `offset`), then words, then bytes.
  using Block = uint8_t __attribute__((vector_size(16)));
  uint8_t turned[16];
  for (size_t k = 0; k < 16; ++k) turned[k] = kKmtpMask[(offset + k) & 7];
  Block mask;
  std::memcpy(&mask, turned, 16);
  size_t i = 0;
  for (; i + 32 <= count; i += 32) {
    Block a, b;
    std::memcpy(&a, src + i, 16);
    std::memcpy(&b, src + i + 16, 16);
    a ^= mask;
    b ^= mask;
    std::memcpy(dest + i, &a, 16);
    std::memcpy(dest + i + 16, &b, 16);
  }
  uint64_t word;
  std::memcpy(&word, turned, 8);  // i is a multiple of 8 here: the mask lines up
  for (; i + 8 <= count; i += 8) {
    uint64_t w;
    std::memcpy(&w, src + i, 8);
    w ^= word;
    std::memcpy(dest + i, &w, 8);
  }
  for (; i < count; ++i) dest[i] = src[i] ^ turned[i & 7];
}

uint8_t MakeHeader(int type, int qos) {
  if (qos < 0 || qos > 3) qos = 0;
  return static_cast<uint8_t>(((type & 0x0F) << 4) | (qos << 1));
}

std::vector<uint8_t> BuildFrame(uint8_t header, const uint8_t* payload, size_t size) {
  uint8_t len[5];
  int n = EncodeRemainingLength(static_cast<uint32_t>(size), len);
  std::vector<uint8_t> frame;
  frame.reserve(2 + n + size);
  frame.push_back(header);
  frame.push_back(CalcChecksum(header, len, n));
  frame.insert(frame.end(), len, len + n);
  size_t start = frame.size();
  if (size > 0) frame.insert(frame.end(), payload, payload + size);
  MaskPayload(frame.data() + start, size);
  return frame;
}

std::string MakeVersionStr() {
  // "iOS-" + info + "-1.4.6" within 127 characters: at most 117 of info,
  // cut at a UTF-8 character boundary.
  std::string info = DevInfoText();
  constexpr size_t kMaxInfo = 127 - 10;
  return "iOS-" + std::string(platform::utf8PrefixOfBytes(info, kMaxInfo)) + "-1.4.6";
}

}  // namespace lmnet
