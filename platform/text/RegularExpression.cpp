/*
 * Wraps a compiled ICU RegexPattern behind Impl, so the header carries no ICU types. make maps the
 * option bits to ICU flags and compiles the pattern. On failure it returns null and can fill in a
 * message. matches builds a fresh matcher on each call, so the compiled pattern is only read. It
 * reports every match with all its group ranges in UTF-16 units. wellFormedUtf8 round-trips text
 * through the same UTF-16 conversion that the matcher reads.
 */
#include "platform/text/RegularExpression.h"

#include <unicode/regex.h>
#include <unicode/unistr.h>

namespace platform {

struct RegularExpression::Impl {
  std::unique_ptr<icu::RegexPattern> pattern;
};

namespace {

// Each platform bit maps to one ICU flag, and bits above 64 are ignored. For example, options 65
// gives UREGEX_CASE_INSENSITIVE | UREGEX_UWORD.
uint32_t icuFlags(uint64_t options) {
  uint32_t flags = 0;
  if (options & RegularExpression::kCaseInsensitive) flags |= UREGEX_CASE_INSENSITIVE;
  if (options & RegularExpression::kAllowCommentsAndWhitespace) flags |= UREGEX_COMMENTS;
  if (options & RegularExpression::kIgnoreMetacharacters) flags |= UREGEX_LITERAL;
  if (options & RegularExpression::kDotMatchesLineSeparators) flags |= UREGEX_DOTALL;
  if (options & RegularExpression::kAnchorsMatchLines) flags |= UREGEX_MULTILINE;
  if (options & RegularExpression::kUseUnixLineSeparators) flags |= UREGEX_UNIX_LINES;
  if (options & RegularExpression::kUseUnicodeWordBoundaries) flags |= UREGEX_UWORD;
  return flags;
}

}  // namespace

RegularExpression::~RegularExpression() = default;

std::shared_ptr<RegularExpression> RegularExpression::make(const std::string& pattern, uint64_t options,
                                                           std::string* error) {
  UErrorCode status = U_ZERO_ERROR;
  UParseError parseError{};
  std::unique_ptr<icu::RegexPattern> compiled(icu::RegexPattern::compile(
      icu::UnicodeString::fromUTF8(pattern), icuFlags(options), parseError, status));
  if (U_FAILURE(status) || !compiled) {
    // The message is ICU's error name followed by the parse offset.
    if (error) *error = std::string(u_errorName(status)) + " at offset " + std::to_string(parseError.offset);
    return nullptr;
  }
  // Plain new is used because the constructor is private, which make_shared could not reach.
  std::shared_ptr<RegularExpression> out(new RegularExpression());
  out->pattern_ = pattern;
  out->options_ = options;
  out->impl_ = std::make_unique<Impl>();
  out->impl_->pattern = std::move(compiled);
  return out;
}

std::vector<TextCheckingResult> RegularExpression::matches(const std::string& text) const {
  std::vector<TextCheckingResult> out;
  icu::UnicodeString subject = icu::UnicodeString::fromUTF8(text);
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<icu::RegexMatcher> matcher(impl_->pattern->matcher(subject, status));
  if (U_FAILURE(status)) return out;
  int32_t groups = matcher->groupCount();
  // The loop stops at the first error, and any matches found before it are kept.
  while (matcher->find(status) && U_SUCCESS(status)) {
    TextCheckingResult r;
    r.type = kTextCheckingTypeRegularExpression;
    for (int32_t g = 0; g <= groups; ++g) {
      int32_t start = matcher->start(g, status);
      int32_t end = matcher->end(g, status);
      // A group that took no part has start -1. It is recorded as kTextNotFound with length 0, and
      // status is cleared so the other groups and the next find still run. For example, "(a)|(b)"
      // on "b" gives {0,1}, {kTextNotFound,0}, {0,1}.
      if (U_FAILURE(status) || start < 0) {
        r.ranges.push_back({kTextNotFound, 0});
        status = U_ZERO_ERROR;
      } else {
        r.ranges.push_back({static_cast<size_t>(start), static_cast<size_t>(end - start)});
      }
    }
    out.push_back(std::move(r));
  }
  return out;
}

std::string wellFormedUtf8(const std::string& text) {
  std::string out;
  // fromUTF8 replaces each ill-formed sequence with U+FFFD, and converting back writes that
  // character out.
  icu::UnicodeString::fromUTF8(text).toUTF8String(out);
  return out;
}

}  // namespace platform
