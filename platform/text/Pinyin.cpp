/*
 * Turns each Han character of a UTF-8 text into upper-case pinyin without tone marks and copies
 * every other character unchanged. Each thread builds two ICU transliterators once: Han-Latin for
 * the toned reading, then a rule set for plain ASCII. pinyinReading walks the text one code point
 * at a time and runs only Han pieces through both. If either transliterator failed to build, the
 * whole text comes back unchanged.
 */
#include "platform/text/Pinyin.h"

#include <memory>

#include <unicode/locid.h>
#include <unicode/translit.h>
#include <unicode/uscript.h>
#include <unicode/unistr.h>

namespace platform {

namespace {

struct Readers {
  std::unique_ptr<icu::Transliterator> han;
  std::unique_ptr<icu::Transliterator> plain;
};

// Han-Latin gives a toned reading ("lǚ"); ü becomes v, then the remaining
// tone marks go (Latin-ASCII).
Readers makeReaders() {
  Readers r;
  UErrorCode status = U_ZERO_ERROR;
  r.han.reset(icu::Transliterator::createInstance("Han-Latin", UTRANS_FORWARD, status));
  // A null reader makes the per-character test fail, so every character is copied as it is.
  if (U_FAILURE(status)) r.han.reset();
  status = U_ZERO_ERROR;
  UParseError parse;
  // The ü forms become v before Latin-ASCII runs, so the diaeresis is not simply dropped; this is
  // how "吕" ends as "LV".
  r.plain.reset(icu::Transliterator::createFromRules(
      "lm-pinyin-plain", icu::UnicodeString::fromUTF8("[üǖǘǚǜ] > v; [ÜǕǗǙǛ] > V; :: Latin-ASCII;"), UTRANS_FORWARD,
      parse, status));
  if (U_FAILURE(status)) r.plain.reset();
  return r;
}

}  // namespace

std::string pinyinReading(const std::string& text) {
  // Built on each thread's first call; the thread then keeps transliterating with its own
  // instances.
  thread_local Readers readers = makeReaders();
  const icu::UnicodeString source = icu::UnicodeString::fromUTF8(text);
  icu::UnicodeString out;
  for (int32_t i = 0; i < source.length();) {
    const UChar32 c = source.char32At(i);
    // moveIndex32 steps over a whole surrogate pair, so a supplementary Han character gives a
    // two-unit piece and is never split.
    const int32_t next = source.moveIndex32(i, 1);
    icu::UnicodeString piece(source, i, next - i);
    UErrorCode status = U_ZERO_ERROR;
    if (readers.han && readers.plain && uscript_getScript(c, &status) == USCRIPT_HAN && U_SUCCESS(status)) {
      readers.han->transliterate(piece);
      readers.plain->transliterate(piece);
      // Any space left in the reading is removed, so pieces join with nothing between them: "张三"
      // gives "ZHANGSAN".
      piece.findAndReplace(" ", "");
      // The root locale keeps upper-casing free of any language's special case rules.
      piece.toUpper(icu::Locale::getRoot());
    }
    out += piece;
    i = next;
  }
  std::string result;
  out.toUTF8String(result);
  return result;
}

}  // namespace platform
