// Utf8: the one reader of UTF-8 text. Every code point read from UTF-8 in
// the app comes from here (or from ICU's own UTF-8 conversion, which reads by
// the same rules), so every path counts ill-formed text alike.
//
// Ill-formed input: each maximal ill-formed part (a cut-short sequence, a
// stray continuation byte, an overlong form, an encoded surrogate, a value
// past U+10FFFF) reads as one U+FFFD. "\xC3" "A" reads as U+FFFD "A",
// "\xE4\xB8" "AB" as U+FFFD "AB", the overlong "\xC0\xAF" as two U+FFFD.
//
// Thread safety: pure functions; a Utf8Reader belongs to one thread.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace platform {

// Walks UTF-8 text one code point at a time, with the bytes each one spans.
class Utf8Reader {
 public:
  explicit Utf8Reader(std::string_view text) : text_(text) {}
  // Reads the next code point (U+FFFD for an ill-formed part) into `cp` and
  // moves past it; false at the end of the text.
  bool next(char32_t& cp);
  // The byte offset of the next code point (the text's size at the end).
  size_t offset() const { return offset_; }

 private:
  std::string_view text_;
  size_t offset_ = 0;
};

std::u32string decodeUtf8(std::string_view text);
// UTF-8 of `codePoints`; a surrogate or a value past U+10FFFF is written as
// U+FFFD.
std::string encodeUtf8(std::u32string_view codePoints);
// The UTF-16 code units of `text`.
std::u16string utf8ToUtf16(std::string_view text);
bool isValidUtf8(std::string_view text);
// `text` with every ill-formed part replaced by U+FFFD (as it is when valid).
std::string validUtf8(std::string_view text);
size_t codePointCount(std::string_view text);
// How many bytes the character that byte `lead` starts spans when it is
// well-formed (2 to 4 for a lead byte the reader above takes); 1 for a byte
// that starts no longer character (ASCII, a continuation byte, C0, C1, F5..FF).
size_t utf8SequenceLength(unsigned char lead);
// The longest start of `text` of at most `maxBytes` bytes that ends on a
// code point boundary (a boundary as the reader sees it).
std::string_view utf8PrefixOfBytes(std::string_view text, size_t maxBytes);

// How visibleText writes a line break (U+000A).
enum class LineBreaks {
  Keep,    // as it is: the text is printed line by line
  Escape,  // as the two characters "\n": the text stays on one line
};

// `text` as a terminal may show it, whoever wrote it: nothing in the result
// can act on the terminal (move the cursor, clear it, retitle the window,
// ring the bell). Every C0 control (U+0000..U+001F) but the line break, DEL
// (U+007F) and every C1 control (U+0080..U+009F) is written as a visible
// escape ("\x1B", "\x7F", "\u009B"); each ill-formed part is written as
// the one U+FFFD the reader above makes of it, as the screen shows it (a
// stray byte such as 0x9B, which a terminal may take for a control, never
// reaches it); everything else, Chinese text and emoji included, is copied
// as it is. The result is well-formed UTF-8, and text already visible comes
// back unchanged, so passing a text twice is harmless. The one escaping of
// text on its way to a terminal: what is stored keeps its bytes.
std::string visibleText(std::string_view text, LineBreaks lineBreaks = LineBreaks::Keep);

}  // namespace platform
