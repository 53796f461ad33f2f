#include "platform/core/TextMetrics.h"

#include <unicode/brkiter.h>
#include <unicode/unistr.h>

#include <memory>

namespace platform {

namespace {

icu::UnicodeString fromUtf8(std::string_view s) {
  return icu::UnicodeString::fromUTF8(icu::StringPiece(s.data(), static_cast<int32_t>(s.size())));
}

// Calls f(boundaryIndex) for each grapheme end; stops when f returns false.
template <class F>
void forEachGraphemeEnd(const icu::UnicodeString& text, F f) {
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<icu::BreakIterator> it(
      icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
  if (U_FAILURE(status)) return;
  it->setText(text);
  it->first();
  for (int32_t end = it->next(); end != icu::BreakIterator::DONE; end = it->next())
    if (!f(end)) return;
}

}  // namespace

size_t utf16Length(std::string_view utf8) { return static_cast<size_t>(fromUtf8(utf8).length()); }

size_t graphemeCount(std::string_view utf8) {
  size_t n = 0;
  forEachGraphemeEnd(fromUtf8(utf8), [&](int32_t) {
    ++n;
    return true;
  });
  return n;
}

}  // namespace platform
