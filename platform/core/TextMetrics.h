// TextMetrics: lengths of UTF-8 text as the screens count them.
//
// utf16Length() counts UTF-16 code units (what text fields limit and what
// ranges index); graphemeCount() counts user-perceived characters (an emoji
// with modifiers, or a letter with combining marks, is one);
// terminalColumns() the columns a terminal gives the text;
// lastGraphemeStart() where the last user-perceived character begins (what
// a Backspace takes back). Invalid UTF-8
// bytes count as one replacement character each, and text that is cut or
// spliced comes back with them replaced.
//
// Thread safety: pure functions.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace platform {

size_t utf16Length(std::string_view utf8);
size_t graphemeCount(std::string_view utf8);
// The byte offset at which the last user-perceived character of `utf8`
// begins (ICU's grapheme clusters: "e👍🏽" gives 1, "a👨‍👩‍👧" 1, "🇨🇳🇯🇵" 8),
// 0 for an empty text. An invalid byte is a character of its own. Looks
// back from the end only: the cost does not grow with the text.
size_t lastGraphemeStart(std::string_view utf8);
// The columns a terminal's cursor moves over as it shows `utf8`: two for an
// East Asian wide or fullwidth character (截, a fullwidth "Ａ"), none for a
// combining mark, a format character or a control, one for anything else.
size_t terminalColumns(std::string_view utf8);

// The longest start of `utf8` of at most `maxUnits` UTF-16 units that splits
// no character (a surrogate pair stays whole or goes); `utf8` as it is when
// it fits.
std::string utf16Prefix(std::string_view utf8, size_t maxUnits);
// The first `count` code points of `utf8`; `utf8` as it is when it has no more.
std::string codePointPrefix(std::string_view utf8, size_t count);
// `utf8` with its UTF-16 units [location, location + length) replaced by
// `replacement`; the range is cut to the text, and a bound inside a
// surrogate pair moves to the pair's end.
std::string replacingUtf16Range(std::string_view utf8, size_t location, size_t length, std::string_view replacement);

}  // namespace platform
