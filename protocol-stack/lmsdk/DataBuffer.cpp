/*
 * Deep copies for CDataBuffer: each Set builds a new array of length plus one bytes, fills it and
 * then swaps it in, so Data() stays NUL-terminated.
 */
#include "protocol-stack/lmsdk/DataBuffer.h"

#include <cstring>

namespace lmsdk {

CDataBuffer& CDataBuffer::operator=(const CDataBuffer& other) {
  if (this == &other) return *this;
  if (other.data_) {
    Set(other.data_.get(), other.length_);
  } else {
    data_.reset();
    length_ = 0;
  }
  return *this;
}

void CDataBuffer::Set(const void* bytes, uint32_t length) {
  // The size_t cast keeps length + 1 from wrapping at the uint32_t maximum.
  auto fresh = std::make_unique<char[]>(static_cast<size_t>(length) + 1);
  if (length > 0 && bytes != nullptr) std::memcpy(fresh.get(), bytes, length);
  fresh[length] = '\0';
  data_ = std::move(fresh);
  length_ = length;
}

void CDataBuffer::Set(const char* text) {
  if (text == nullptr) return;
  Set(text, static_cast<uint32_t>(std::strlen(text)));
}

}  // namespace lmsdk
