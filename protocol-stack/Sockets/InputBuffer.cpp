/*
 * A fixed-capacity ring queue: readPos_ and writePos_ wrap modulo the capacity and queued_ counts
 * the bytes from one to the other, so a full buffer has equal positions. Copies in and out split
 * into at most two memcpy calls at the storage's end, and emptying the queue resets both positions
 * to 0, giving Front and Span the longest contiguous run.
 */
#include "protocol-stack/Sockets/InputBuffer.h"

#include <algorithm>
#include <cstring>

namespace lmnet {

InputBuffer::InputBuffer(size_t capacity) : data_(capacity) {}

bool InputBuffer::Write(const void* bytes, size_t n) {
  if (n > Free()) return false;
  const auto* src = static_cast<const uint8_t*>(bytes);
  // Example: capacity 10, writePos_ 8, n 5: 2 bytes fill 8..9, 3 go to 0..2, and writePos_ becomes
  // 3.
  size_t first = std::min(n, data_.size() - writePos_);
  std::memcpy(data_.data() + writePos_, src, first);
  if (n > first) std::memcpy(data_.data(), src + first, n - first);
  writePos_ = (writePos_ + n) % data_.size();
  queued_ += n;
  return true;
}

bool InputBuffer::Read(void* dest, size_t& n) {
  if (n == 0) return false;
  size_t want = n;
  size_t take = std::min(n, queued_);
  if (dest != nullptr && take > 0) {
    auto* out = static_cast<uint8_t*>(dest);
    size_t first = std::min(take, data_.size() - readPos_);
    std::memcpy(out, data_.data() + readPos_, first);
    if (take > first) std::memcpy(out + first, data_.data(), take - first);
  }
  readPos_ = data_.empty() ? 0 : (readPos_ + take) % data_.size();
  queued_ -= take;
  if (queued_ == 0) readPos_ = writePos_ = 0;
  n = take;
  return take < want;
}

size_t InputBuffer::Peek(uint8_t* dest, size_t n) const {
  size_t take = std::min(n, queued_);
  size_t first = std::min(take, data_.size() - readPos_);
  if (first > 0) std::memcpy(dest, data_.data() + readPos_, first);
  if (take > first) std::memcpy(dest + first, data_.data(), take - first);
  return take;
}

const uint8_t* InputBuffer::Front(size_t& contiguous) const {
  contiguous = std::min(queued_, data_.size() - readPos_);
  return data_.data() + readPos_;
}

void InputBuffer::Drop(size_t n) {
  size_t take = std::min(n, queued_);
  readPos_ = data_.empty() ? 0 : (readPos_ + take) % data_.size();
  queued_ -= take;
  if (queued_ == 0) readPos_ = writePos_ = 0;
}

uint8_t* InputBuffer::Span(size_t offset, size_t n) {
  if (offset + n > queued_ || data_.empty()) return nullptr;
  const size_t at = (readPos_ + offset) % data_.size();
  // Queued bytes that wrap give null, e.g. capacity 10, readPos_ 8, offset 0, n 4.
  return at + n <= data_.size() ? data_.data() + at : nullptr;
}

void InputBuffer::Restore(size_t queued, size_t readPosition) {
  queued_ = queued;
  readPos_ = readPosition;
  writePos_ = data_.empty() ? 0 : (readPos_ + queued_) % data_.size();
}

void InputBuffer::Clear() {
  queued_ = readPos_ = writePos_ = 0;
  // The reader's partial packet goes too, so none outlives the bytes it was read from.
  pending_.reset();
}

}  // namespace lmnet
