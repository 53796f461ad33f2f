// CDataBuffer: an owned byte buffer, always NUL-terminated once set.
//
// The out buffer of the flat entry points that answer with text (JSON rows, a
// draft) and the field type of the records that cross the listener
// interfaces. Copies are deep.
//
// Thread safety: none; one owner at a time.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace lmsdk {

class CDataBuffer {
 public:
  CDataBuffer() = default;
  CDataBuffer(const CDataBuffer& other) { *this = other; }
  CDataBuffer& operator=(const CDataBuffer& other);
  CDataBuffer(CDataBuffer&&) noexcept = default;
  CDataBuffer& operator=(CDataBuffer&&) noexcept = default;

  // Replaces the contents with `length` bytes and a trailing NUL.
  void Set(const void* bytes, uint32_t length);
  // With no text nothing changes; else Set(text, strlen(text)).
  void Set(const char* text);
  void Set(const std::string& text) { Set(text.data(), static_cast<uint32_t>(text.size())); }

  // The bytes (NUL-terminated), or nullptr when never set.
  const char* Data() const { return data_.get(); }
  uint32_t Length() const { return length_; }
  // The contents as text ("" when never set).
  std::string Str() const { return data_ ? std::string(data_.get(), length_) : std::string(); }

 private:
  std::unique_ptr<char[]> data_;
  uint32_t length_ = 0;
};

}  // namespace lmsdk
