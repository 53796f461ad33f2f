// TextCheckingResult: one thing found in a text by a regular expression or
// the data detector: its kind (the platform's text-checking type values)
// and its ranges in UTF-16 code units.
//
// Thread safety: a plain value.
#pragma once

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "platform/ui/TextMetrics.h"

namespace platform {

enum TextCheckingType : uint64_t {
  kTextCheckingTypeLink = 32,
  // A replacement: `replacementString` stands for the text in the range.
  kTextCheckingTypeReplacement = 256,
  kTextCheckingTypeRegularExpression = 1024,
  kTextCheckingTypePhoneNumber = 2048,
};

// The location of a range that matched nothing (a regular-expression group
// that took no part in the match).
inline constexpr size_t kTextNotFound = std::numeric_limits<size_t>::max();

struct TextCheckingResult {
  uint64_t type = 0;
  // The whole match first; a regular-expression match adds one range per
  // capture group (location kTextNotFound when the group took no part).
  std::vector<TextRange> ranges;
  std::string replacementString;

  TextRange range() const { return ranges.empty() ? TextRange{kTextNotFound, 0} : ranges.front(); }
  bool operator==(const TextCheckingResult&) const = default;
};

}  // namespace platform
