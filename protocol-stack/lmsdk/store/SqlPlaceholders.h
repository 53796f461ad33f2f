// Placeholder lists for IN clauses: every value of a list is bound as its own
// parameter, in chunks small enough for SQLite's parameter limit.
//
// Thread safety: pure functions; any thread.
#pragma once

#include <algorithm>
#include <cstddef>
#include <string>

namespace lmsdk {

// Values bound by one statement at most.
inline constexpr size_t kMaxBoundListSize = 500;

// "?,?,...,?" with `count` marks.
inline std::string SqlPlaceholders(size_t count) {
  std::string text;
  text.reserve(count * 2);
  for (size_t i = 0; i < count; ++i) text += i == 0 ? "?" : ",?";
  return text;
}

// Calls fn(first, count) for consecutive chunks of at most kMaxBoundListSize
// of `total` values; stops at the first chunk for which fn returns false.
template <typename Fn>
bool ForEachChunk(size_t total, Fn fn) {
  for (size_t first = 0; first < total; first += kMaxBoundListSize) {
    if (!fn(first, std::min(kMaxBoundListSize, total - first))) return false;
  }
  return true;
}

}  // namespace lmsdk
