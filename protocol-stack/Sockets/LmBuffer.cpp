/*
 * Appends big-endian integers, length-counted strings and raw bytes to a byte vector, overwrites
 * bytes already written, and masks the whole vector in place, so a payload is written completely
 * before Mask.
 */
#include "protocol-stack/Sockets/LmBuffer.h"

#include <cstring>

#include "protocol-stack/Sockets/KmtpCodec.h"
#include "protocol-stack/lmsdk/VerboseLog.h"

namespace lmnet {

void CLmBuffer::WriteU16(uint16_t v) {
  bytes_.push_back(static_cast<uint8_t>(v >> 8));
  bytes_.push_back(static_cast<uint8_t>(v & 0xFF));
}

void CLmBuffer::WriteU16LE(uint16_t v) {
  bytes_.push_back(static_cast<uint8_t>(v & 0xFF));
  bytes_.push_back(static_cast<uint8_t>(v >> 8));
}

void CLmBuffer::WriteU32(uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8) bytes_.push_back(static_cast<uint8_t>(v >> shift));
}

void CLmBuffer::WriteString(std::string_view text) {
  // E.g. a 70000-byte text writes count 0xFFFF and then its first 65535 bytes.
  size_t n = text.size() > 0xFFFF ? 0xFFFF : text.size();
  WriteU16(static_cast<uint16_t>(n));
  WriteBytes(text.data(), n);
}

void CLmBuffer::WriteBytes(const void* bytes, size_t n) {
  // A null pointer or a zero length writes nothing, so an empty string writes only its count.
  if (n == 0 || bytes == nullptr) return;
  // E.g. capacity 2048, size 2000 and n 100 reserve 3172.
  if (bytes_.capacity() - bytes_.size() < n) bytes_.reserve(bytes_.capacity() + n + 1024);
  const auto* b = static_cast<const uint8_t*>(bytes);
  bytes_.insert(bytes_.end(), b, b + n);
}

bool CLmBuffer::Replace(size_t offset, size_t n, const void* bytes) {
  // Written as a subtraction so that offset + n cannot overflow.
  if (offset > bytes_.size() || n > bytes_.size() - offset) {
    LM_DEBUG("overflow here!");
    return false;
  }
  if (n > 0) std::memcpy(bytes_.data() + offset, bytes, n);
  return true;
}

void CLmBuffer::Mask() { MaskPayload(bytes_.data(), bytes_.size()); }

}  // namespace lmnet
