#include "platform/text/DataDetector.h"

#include <algorithm>

#include "platform/core/Utf8.h"

namespace platform {

namespace {

// ASCII characters a URL may hold after its start.
constexpr const char* kUrlChars = R"([A-Za-z0-9\-._~%!$&'()*+,;=:@/?#\[\]])";
constexpr const char* kTopLevelDomains = "(?:com|net|org|cn|edu|gov|info|io|me|cc|tv|co)";

std::string linkPattern() {
  std::string label = R"([A-Za-z0-9](?:[A-Za-z0-9\-]*[A-Za-z0-9])?)";
  std::string rest = std::string(R"((?::\d{1,5})?(?:[/?#])") + kUrlChars + "*)?";
  return std::string("(?i:") +
         // Scheme and what follows.
         R"(\b(?:https?|ftp)://)" + kUrlChars + "+" +
         // www. and a host.
         R"(|\bwww\.)" + label + R"((?:\.)" + label + ")+" + rest +
         // A bare host with a known top-level domain.
         R"(|(?<![A-Za-z0-9@.\-_]))" + label + R"((?:\.)" + label + R"()*\.)" + kTopLevelDomains + R"(\b)" + rest +
         ")";
}

std::string numberPattern() {
  return R"((?:(?<![\w+])\+\d{1,3}[ \-]?|\b))"
         R"((?:1[3-9]\d(?:[ \-]?\d{4}){2})"
         R"(|0\d{2,3}[ \-]?\d{7,8})"
         R"(|[48]00[ \-]?\d{3}[ \-]?\d{4})"
         R"(|\d{7,12}))"
         R"(\b)";
}

// A link does not end in punctuation that closes the sentence around it.
TextRange trimLinkEnd(const std::u16string& text, TextRange r) {
  while (r.length > 0) {
    char16_t c = text[r.end() - 1];
    if (c == u'.' || c == u',' || c == u';' || c == u':' || c == u'!' || c == u'?' || c == u'\'' || c == u'"' ||
        c == u')' || c == u']')
      --r.length;
    else
      break;
  }
  return r;
}

}  // namespace

bool DataDetector::compile() const {
  if (compiled_) return (!(types_ & kTextCheckingTypeLink) || links_) && (!(types_ & kTextCheckingTypePhoneNumber) || numbers_);
  compiled_ = true;
  if (types_ & kTextCheckingTypeLink) links_ = RegularExpression::make(linkPattern(), options());
  if (types_ & kTextCheckingTypePhoneNumber) numbers_ = RegularExpression::make(numberPattern(), options());
  return compile();
}

bool DataDetector::valid() const { return compile(); }

std::vector<TextCheckingResult> DataDetector::matches(const std::string& text) const {
  std::vector<TextCheckingResult> found;
  if (!compile()) return found;
  if (links_) {
    std::u16string units = utf8ToUtf16(text);
    for (auto& m : links_->matches(text)) {
      TextRange r = trimLinkEnd(units, m.range());
      if (r.length > 0) found.push_back({kTextCheckingTypeLink, {r}, {}});
    }
  }
  if (numbers_)
    for (auto& m : numbers_->matches(text)) found.push_back({kTextCheckingTypePhoneNumber, {m.range()}, {}});
  // Text order; where a link and a number overlap, the one that starts
  // first (the link on a tie) stays.
  std::stable_sort(found.begin(), found.end(), [](const TextCheckingResult& a, const TextCheckingResult& b) {
    return a.range().location < b.range().location;
  });
  std::vector<TextCheckingResult> out;
  size_t end = 0;
  for (auto& r : found) {
    if (!out.empty() && r.range().location < end) continue;
    end = r.range().end();
    out.push_back(std::move(r));
  }
  return out;
}

}  // namespace platform
