/*
 * Stores header name/value pairs as owned strings in a vector, searched linearly by exact name and
 * walked with one shared cursor that First resets and Next advances.
 */
#include "protocol-stack/Sockets/connection/HeaderList.h"

#include <cstring>

namespace lmnet {

void CHeaderList::Add(const char* name, size_t nameLength, const char* value, size_t valueLength) {
  // A null pointer becomes an empty text and its length is ignored, so Add(nullptr, 5, ...) stores
  // an empty name without reading anything.
  entries_.emplace_back(std::string(name ? name : "", name ? nameLength : 0),
                        std::string(value ? value : "", value ? valueLength : 0));
}

void CHeaderList::Add(const std::string& name, const std::string& value) {
  entries_.emplace_back(name, value);
}

const char* CHeaderList::Find(const char* name) const {
  if (name == nullptr) return nullptr;
  for (const auto& [n, v] : entries_)
    if (n == name) return v.c_str();
  return nullptr;
}

bool CHeaderList::First(const char** name, const char** value) {
  cursor_ = 0;
  return Next(name, value);
}

bool CHeaderList::Next(const char** name, const char** value) {
  if (cursor_ >= entries_.size()) return false;
  const auto& entry = entries_[cursor_++];
  if (name) *name = entry.first.c_str();
  if (value) *value = entry.second.c_str();
  return true;
}

}  // namespace lmnet
