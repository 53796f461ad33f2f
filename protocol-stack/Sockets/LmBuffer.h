// CLmBuffer: the growable byte buffer KMTP packets are built in.
//
// Writes append at the write position; when space runs out the capacity
// grows by the size needed plus 1024. u16/u32 are big-endian except
// WriteU16LE (only the CONNECT keep-alive). Strings are a u16 big-endian count
// and the bytes (an empty text is count 0; texts longer than 65535 bytes are
// cut to 65535).
//
// Thread safety: none; one builder.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace lmnet {

class CLmBuffer {
 public:
  explicit CLmBuffer(size_t capacity = 2048) { bytes_.reserve(capacity); }

  void WriteU8(uint8_t v) { bytes_.push_back(v); }
  void Clear() { bytes_.clear(); }
  void WriteU16(uint16_t v);
  void WriteU16LE(uint16_t v);
  void WriteU32(uint32_t v);
  void WriteString(std::string_view text);
  void WriteBytes(const void* bytes, size_t n);
  // Overwrites n bytes at offset; false (nothing written, "overflow here!"
  // logged) when they do not lie within what was written.
  bool Replace(size_t offset, size_t n, const void* bytes);
  // Applies the payload mask to everything written so far.
  void Mask();

  const uint8_t* Data() const { return bytes_.data(); }
  uint8_t* Data() { return bytes_.data(); }
  size_t Size() const { return bytes_.size(); }
  const std::vector<uint8_t>& Bytes() const { return bytes_; }

 private:
  std::vector<uint8_t> bytes_;
};

}  // namespace lmnet
