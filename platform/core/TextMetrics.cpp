/*
 * Measures and cuts UTF-8 text by converting it to an ICU UTF-16 UnicodeString, which replaces
 * invalid bytes. Grapheme clusters come from ICU's root-locale character break iterator, and
 * terminal widths from ICU character properties. Only lastGraphemeStart works on the UTF-8 bytes
 * in place. When ICU cannot set up its iterator, it falls back to the last code point's offset
 * found by Utf8Reader.
 */
#include "platform/core/TextMetrics.h"

#include <unicode/brkiter.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/utext.h>

#include <algorithm>
#include <memory>

#include "platform/core/Utf8.h"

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
  // If ICU cannot create the iterator, f is never called, so graphemeCount then gives 0.
  if (U_FAILURE(status)) return;
  it->setText(text);
  // After first(), each next() yields one cluster's end index, so f runs once per cluster; an
  // empty text yields none.
  it->first();
  for (int32_t end = it->next(); end != icu::BreakIterator::DONE; end = it->next())
    if (!f(end)) return;
}

std::string toUtf8(const icu::UnicodeString& s) {
  std::string out;
  s.toUTF8String(out);
  return out;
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

size_t lastGraphemeStart(std::string_view utf8) {
  if (utf8.empty()) return 0;
  // ICU reads the UTF-8 in place (its indexes are byte offsets), and the
  // iterator steps back from the end with its reverse rules.
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<UText, decltype(&utext_close)> text(
      utext_openUTF8(nullptr, utf8.data(), static_cast<int64_t>(utf8.size()), &status), utext_close);
  std::unique_ptr<icu::BreakIterator> it(
      icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
  if (U_SUCCESS(status)) it->setText(text.get(), status);
  if (U_SUCCESS(status)) {
    it->last();
    // previous() from the end lands on the last cluster's start as a byte offset; for "e👍🏽" that
    // is 1.
    const int32_t start = it->previous();
    if (start != icu::BreakIterator::DONE) return static_cast<size_t>(start);
  }
  // Without ICU's rules: the last code point.
  Utf8Reader reader(utf8);
  size_t start = 0;
  // Decodes forward and records each code point's start offset; the last one recorded is the
  // answer: "ab" gives 1.
  for (char32_t cp = 0; reader.offset() < utf8.size(); reader.next(cp)) start = reader.offset();
  return start;
}

size_t terminalColumns(std::string_view utf8) {
  size_t columns = 0;
  Utf8Reader reader(utf8);
  for (char32_t cp = 0; reader.next(cp);) {
    const auto category = static_cast<UCharCategory>(u_charType(static_cast<UChar32>(cp)));
    // Marks, format characters and controls take no column, so "e" followed by a combining accent
    // counts 1.
    if (category == U_NON_SPACING_MARK || category == U_ENCLOSING_MARK || category == U_FORMAT_CHAR ||
        category == U_CONTROL_CHAR)
      continue;
    const auto width = u_getIntPropertyValue(static_cast<UChar32>(cp), UCHAR_EAST_ASIAN_WIDTH);
    // Every other code point counts 1, including those of ambiguous width, so "截a" gives 3.
    columns += width == U_EA_WIDE || width == U_EA_FULLWIDTH ? 2 : 1;
  }
  return columns;
}

std::string utf16Prefix(std::string_view utf8, size_t maxUnits) {
  const icu::UnicodeString text = fromUtf8(utf8);
  // Lengths are in UTF-16 units, so an emoji outside the Basic Multilingual Plane counts 2 toward
  // maxUnits.
  if (static_cast<size_t>(text.length()) <= maxUnits) return std::string(utf8);
  // At a trailing surrogate the cut moves back to its pair's start.
  return toUtf8(text.tempSubString(0, text.getChar32Start(static_cast<int32_t>(maxUnits))));
}

std::string codePointPrefix(std::string_view utf8, size_t count) {
  const icu::UnicodeString text = fromUtf8(utf8);
  if (static_cast<size_t>(text.countChar32()) <= count) return std::string(utf8);
  // moveIndex32 turns the code-point count into a UTF-16 index: two code points of "a😀b" end at
  // index 3.
  return toUtf8(text.tempSubString(0, text.moveIndex32(0, static_cast<int32_t>(count))));
}

std::string replacingUtf16Range(std::string_view utf8, size_t location, size_t length, std::string_view replacement) {
  const icu::UnicodeString text = fromUtf8(utf8);
  const size_t units = static_cast<size_t>(text.length());
  // getChar32Limit moves an index inside a surrogate pair to just after the pair. For "a😀b",
  // location 2 and length 1 give begin 3 and end 4, so only "b" is replaced.
  const int32_t begin = text.getChar32Limit(static_cast<int32_t>(std::min(location, units)));
  const int32_t end =
      text.getChar32Limit(static_cast<int32_t>(std::min(static_cast<size_t>(begin) + std::min(length, units), units)));
  return toUtf8(text.tempSubString(0, begin)) + std::string(replacement) + toUtf8(text.tempSubString(end));
}

}  // namespace platform
