/*
 * Encodes and decodes signalling datagrams. The writer appends big-endian integers and
 * length-prefixed strings to a growable buffer; the reader walks a received buffer with a cursor
 * and returns nullopt instead of reading past the end.
 */
#include "protocol-stack/Voip/VoipPacket.h"

#include <cstring>

namespace lmvoip {

void VoipPacketWriter::PutRaw(const void* bytes, size_t n) {
  // Grows only when the free room is too small. For example, with capacity 2048 and 2040 bytes
  // used, a 10-byte write grows the capacity to 3082.
  if (buffer_.size() - used_ < n) buffer_.resize(buffer_.size() + n + kGrowthSlack);
  if (n > 0) std::memcpy(buffer_.data() + used_, bytes, n);
  used_ += n;
}

void VoipPacketWriter::PutU32(uint32_t value) {
  const uint8_t b[4] = {static_cast<uint8_t>(value >> 24), static_cast<uint8_t>(value >> 16),
                        static_cast<uint8_t>(value >> 8), static_cast<uint8_t>(value)};
  PutRaw(b, sizeof b);
}

bool VoipPacketWriter::PutString(std::string_view text) {
  // The length check comes before any write, so a rejected text leaves the writer unchanged.
  if (text.size() > kVoipMaxString) return false;
  const uint8_t length[2] = {static_cast<uint8_t>(text.size() >> 8), static_cast<uint8_t>(text.size())};
  PutRaw(length, sizeof length);
  PutRaw(text.data(), text.size());
  return true;
}

void VoipPacketReader::Attach(const void* data, size_t length) {
  data_ = static_cast<const uint8_t*>(data);
  length_ = data_ ? length : 0;
  cursor_ = 0;
}

std::optional<uint32_t> VoipPacketReader::GetU32() {
  if (remaining() < 4) {
    cursor_ = length_;
    return std::nullopt;
  }
  const uint8_t* p = data_ + cursor_;
  cursor_ += 4;
  return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | uint32_t{p[3]};
}

std::optional<std::string> VoipPacketReader::GetString() {
  if (remaining() < 2) {
    cursor_ = length_;
    return std::nullopt;
  }
  const size_t n = (size_t{data_[cursor_]} << 8) | data_[cursor_ + 1];
  cursor_ += 2;
  // A zero length is absent but has already been consumed, so reading continues with the next
  // field.
  if (n == 0) return std::nullopt;
  if (remaining() < n) {
    cursor_ = length_;
    return std::nullopt;
  }
  std::string out(reinterpret_cast<const char*>(data_ + cursor_), n);
  cursor_ += n;
  return out;
}

}  // namespace lmvoip
