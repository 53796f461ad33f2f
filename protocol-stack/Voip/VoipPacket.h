// VoipPacketWriter and VoipPacketReader: the byte layout of call signalling
// datagrams. Integers are big-endian; a string is a 16-bit byte length and
// that many bytes, no terminator (an absent or empty string is the length 0
// alone).
//
// Thread safety: none; one owner at a time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace lmvoip {

inline constexpr size_t kVoipMaxString = 0xFFFF;

// A growable buffer: 2048 bytes at first; a write of n bytes that does not fit
// the free room grows the capacity by n + 1024.
class VoipPacketWriter {
 public:
  static constexpr size_t kInitialCapacity = 2048;
  static constexpr size_t kGrowthSlack = 1024;

  VoipPacketWriter() : buffer_(kInitialCapacity) {}

  void PutRaw(const void* bytes, size_t n);
  void PutU32(uint32_t value);
  // False, and nothing written, for a text longer than kVoipMaxString bytes
  // (its length would not fit the length field).
  bool PutString(std::string_view text);

  const uint8_t* data() const { return buffer_.data(); }
  size_t size() const { return used_; }
  size_t capacity() const { return buffer_.size(); }
  std::string_view bytes() const { return {reinterpret_cast<const char*>(buffer_.data()), used_}; }

 private:
  std::vector<uint8_t> buffer_;  // size() is the capacity
  size_t used_ = 0;
};

// A cursor over one received datagram. No read goes past its end: a field
// that would is absent.
class VoipPacketReader {
 public:
  VoipPacketReader() = default;
  VoipPacketReader(const void* data, size_t length) { Attach(data, length); }
  void Attach(const void* data, size_t length);

  // The next four bytes; none (cursor at the end) when fewer remain.
  std::optional<uint32_t> GetU32();
  // The next string: none at the end of the datagram, for a length of 0
  // (the cursor moves past the length) or for a length running past the end
  // (the cursor moves to the end).
  std::optional<std::string> GetString();

  size_t remaining() const { return length_ - cursor_; }

 private:
  const uint8_t* data_ = nullptr;
  size_t length_ = 0;
  size_t cursor_ = 0;
};

}  // namespace lmvoip
