// URL helpers, the app's one place for URL text: percent-escaping, form
// encoding, strict percent-decoding, schemes, URL checks and resolving a
// reference against a page.
//
// Escaping works on UTF-8 bytes: a byte that is not kept becomes "%XX"
// (upper-case hex). Form encoding keeps letters, digits and "-._~", so "&",
// "=", "+", blanks and non-ASCII text are always escaped.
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

// `text` with every byte for which `keep` is false percent-escaped.
std::string percentEscape(std::string_view text, bool (*keep)(unsigned char byte));
// `text` made fit to stand as a URL: the bytes that never may (non-ASCII,
// controls, blanks and "\"<>\\^`{|}") escaped; everything else, "%"
// included, stays, so a URL already escaped stays as it is.
std::string escapeUrlText(std::string_view text);

std::string formUrlEncode(std::string_view text);
// "k1=v1&k2=v2", each name and value form-encoded, in the given order.
std::string formUrlEncode(const QueryItems& items);
// Decodes "%XX" escapes (and "+" as a blank when `plusIsSpace`).
std::optional<std::string> percentDecode(std::string_view text, bool plusIsSpace = false);
// Splits "a=1&b=2" into decoded pairs in order ("+" is a blank); pieces
// without "=" give an empty value; an undecodable piece is kept as it stands.
QueryItems parseFormEncoded(std::string_view text);

// The parts of an absolute URL "scheme://host[:port]/path?query#fragment".
struct UrlParts {
  std::string scheme;  // lower case
  std::string host;
  int port = 0;        // 0 when the URL gives none
  std::string path;    // "" or starting with "/"
  std::optional<std::string> query;     // text after "?", undecoded
  std::optional<std::string> fragment;  // text after "#", undecoded
};

// The scheme of `url` in lower case ("TEL:123" gives "tel"): a letter, then
// letters, digits, "+", "-" or ".", up to the first ":". "" when it has none.
std::string urlScheme(std::string_view url);
// `text` with ASCII letters in lower case (schemes and hosts compare so).
std::string asciiLowercase(std::string_view text);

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

// `reference` resolved against the absolute http(s) URL `base`: a reference
// with a scheme stays as it is; "//host/..." takes the base's scheme; "/p"
// the base's origin; "?q" the base's path; anything else the base's
// directory. Empty when `base` is not absolute.
std::string resolveUrl(const std::string& base, const std::string& reference);
// "scheme://host[:port]" of an absolute URL (scheme lower case), "" when it
// has none.
std::string urlOrigin(const std::string& url);

}  // namespace platform
