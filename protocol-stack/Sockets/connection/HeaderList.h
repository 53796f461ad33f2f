// CHeaderList: an ordered list of name/value texts with a read cursor; the
// extra request headers of the navigation request and the media transfer.
//
// Names compare case-sensitively. Iteration (First, then Next until false)
// yields the entries in insertion order.
//
// Thread safety: none; one owner at a time.
#pragma once

#include <cstddef>
#include <string>
#include <utility>
#include <vector>

namespace lmnet {

class CHeaderList {
 public:
  CHeaderList() = default;

  // Appends copies of the first `nameLength` bytes of `name` and the first
  // `valueLength` bytes of `value`.
  void Add(const char* name, size_t nameLength, const char* value, size_t valueLength);
  void Add(const std::string& name, const std::string& value);

  // The value of the first entry named `name`, or nullptr.
  const char* Find(const char* name) const;

  // Start / continue iterating; false when there is nothing (more).
  bool First(const char** name, const char** value);
  bool Next(const char** name, const char** value);

  size_t size() const { return entries_.size(); }

 private:
  std::vector<std::pair<std::string, std::string>> entries_;
  size_t cursor_ = 0;
};

}  // namespace lmnet
