// DataDetector: finds web links and phone numbers in text, with ICU
// regular expressions. Results come in text order, as kTextCheckingTypeLink
// (32) or kTextCheckingTypePhoneNumber (2048) results of one range each; a
// number inside a link belongs to the link.
//
// Links accepted (ASCII URL characters after the start; a trailing ".",
// ",", ";", ":", "!", "?", quote or closing bracket is not part of it):
//   - "http://", "https://" or "ftp://" and what follows, any letter case;
//   - "www." and a dotted host name, with an optional port, path, query and
//     fragment;
//   - a dotted host name ending in com, net, org, cn, edu, gov, info, io,
//     me, cc, tv or co (not right after "@", a letter, digit, "." or "-"),
//     with the same optional parts.
// Phone numbers accepted (standing alone: no digit or Latin letter right
// before or after):
//   - mobile: 11 digits starting with 13 to 19, optionally grouped 3-4-4 by
//     blanks or hyphens;
//   - fixed line: an area code of 3 or 4 digits starting with 0, an
//     optional blank or hyphen, then 7 or 8 digits;
//   - service lines: 400 or 800, then 3 and 4 digits, optionally grouped;
//   - any run of 7 to 12 digits;
//   - each of these after "+" and a country code of 1 to 3 digits with an
//     optional blank or hyphen.
// Dates such as 2015-06-01 are not numbers.
//
// options() are the regular-expression option bits (RegularExpression.h)
// its patterns are compiled with; a subclass may widen them. Patterns are
// compiled on first use.
//
// Thread safety: one detector on one thread at a time.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/text/RegularExpression.h"

namespace platform {

class DataDetector {
 public:
  // `types`: the kTextCheckingType bits to find (links, phone numbers).
  explicit DataDetector(uint64_t types) : types_(types) {}
  virtual ~DataDetector() = default;

  uint64_t checkingTypes() const { return types_; }
  virtual uint64_t options() const { return 0; }

  // False when a pattern would not compile (nothing is then found).
  bool valid() const;
  std::vector<TextCheckingResult> matches(const std::string& text) const;

 private:
  bool compile() const;
  uint64_t types_;
  mutable bool compiled_ = false;
  mutable std::shared_ptr<RegularExpression> links_;
  mutable std::shared_ptr<RegularExpression> numbers_;
};

}  // namespace platform
