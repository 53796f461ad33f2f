// RegularExpression: ICU regular expressions over UTF-8 text, with results
// in UTF-16 code units (see TextChecking.h).
//
// Options are the platform's regular-expression option bits: 1 case
// insensitive, 2 comments and white space allowed, 4 the pattern is a
// literal, 8 "." matches line separators, 16 "^" and "$" match at lines,
// 32 only "\n" ends a line, 64 Unicode word boundaries for "\b" (so that a
// number between two Chinese characters stands alone).
//
// ICU's matcher keeps its backtracking on the heap, never on the call
// stack; how long a match takes is the pattern's business: write patterns
// whose failures cost at most a line (atomic groups, see the users).
//
// Thread safety: a made expression is immutable and may be used from any
// thread.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/text/TextChecking.h"

namespace platform {

class RegularExpression {
 public:
  enum Option : uint64_t {
    kCaseInsensitive = 1,
    kAllowCommentsAndWhitespace = 2,
    kIgnoreMetacharacters = 4,
    kDotMatchesLineSeparators = 8,
    kAnchorsMatchLines = 16,
    kUseUnixLineSeparators = 32,
    kUseUnicodeWordBoundaries = 64,
  };

  // None when the pattern does not compile (`error` then says why).
  static std::shared_ptr<RegularExpression> make(const std::string& pattern, uint64_t options,
                                                 std::string* error = nullptr);
  ~RegularExpression();
  RegularExpression(const RegularExpression&) = delete;
  RegularExpression& operator=(const RegularExpression&) = delete;

  const std::string& pattern() const { return pattern_; }
  uint64_t options() const { return options_; }
  // Every match of the whole text, left to right and not overlapping, as
  // results of type kTextCheckingTypeRegularExpression with one range for
  // the match and one per capture group.
  std::vector<TextCheckingResult> matches(const std::string& text) const;

  struct Impl;

 private:
  RegularExpression() = default;
  std::string pattern_;
  uint64_t options_ = 0;
  std::unique_ptr<Impl> impl_;
};

// `text` with every ill-formed UTF-8 sequence replaced by U+FFFD, which is
// how the matchers read it: on the result, the UTF-16 positions of results
// and of TextMetrics agree.
std::string wellFormedUtf8(const std::string& text);

}  // namespace platform
