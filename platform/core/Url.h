// URL helpers: form encoding, strict percent-decoding and URL checks.
//
// Form encoding works on UTF-8 bytes: letters, digits and "-._~" stay, every
// other byte becomes "%XX" (upper-case hex), so "&", "=", "+", blanks and
// non-ASCII text are always escaped.
//
// Strict decoding refuses, rather than guesses: a "%" not followed by two hex
// digits, or a result that is not valid UTF-8, gives nothing.
//
// Thread safety: pure functions.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace platform {

using QueryItems = std::vector<std::pair<std::string, std::string>>;

std::string formUrlEncode(std::string_view text);
// "k1=v1&k2=v2", each name and value form-encoded, in the given order.
std::string formUrlEncode(const QueryItems& items);
// Decodes "%XX" escapes (and "+" as a blank when `plusIsSpace`).
std::optional<std::string> percentDecode(std::string_view text, bool plusIsSpace = false);
// Splits "a=1&b=2" into decoded pairs in order ("+" is a blank); pieces
// without "=" give an empty value; an undecodable piece is kept as it stands.
QueryItems parseFormEncoded(std::string_view text);

bool isValidUtf8(std::string_view text);

// The parts of an absolute URL "scheme://host[:port]/path?query#fragment".
struct UrlParts {
  std::string scheme;  // lower case
  std::string host;
  int port = 0;        // 0 when the URL gives none
  std::string path;    // "" or starting with "/"
  std::optional<std::string> query;     // text after "?", undecoded
  std::optional<std::string> fragment;  // text after "#", undecoded
};

// Parses an absolute URL with an authority ("scheme://..."). Gives nothing
// for text with blanks, control or non-ASCII characters, a bad "%" escape, a
// missing or malformed scheme, an empty host or a port outside 1-65535.
std::optional<UrlParts> parseUrl(std::string_view url);
bool isValidUrl(std::string_view url);
// Whether the URL is valid and its scheme is http or https.
bool isHttpUrl(std::string_view url);

// Appends form-encoded `items` to the query of `url`: after a trailing "?" or
// "&" directly, after other query text with "&", or with a new "?"; always
// before a "#fragment". No items: the URL unchanged.
std::string appendQuery(std::string_view url, const QueryItems& items);

}  // namespace platform
