/*
 * Parses, escapes and combines URLs as plain strings. parseUrl checks every byte against the RFC
 * 3986 character set and for well-formed percent escapes. It then cuts the text into scheme,
 * fragment, query, path and host, drops any user info, and reads the port. isValidUrl, isHttpUrl,
 * urlOrigin and resolveUrl are all built on parseUrl. Escaping is one routine whose keep rule is
 * passed in. Decoding refuses bad escapes and results that are not valid UTF-8.
 */
#include "platform/core/Url.h"

#include <cctype>

#include "platform/core/Utf8.h"

namespace platform {

namespace {

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

bool isUnreserved(unsigned char c) {
  return std::isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~';
}

// Characters allowed anywhere in a URL's text (RFC 3986 unreserved, reserved and "%").
bool isUrlChar(unsigned char c) {
  if (isUnreserved(c)) return true;
  switch (c) {
    case ':': case '/': case '?': case '#': case '[': case ']': case '@':
    case '!': case '$': case '&': case '\'': case '(': case ')': case '*':
    case '+': case ',': case ';': case '=': case '%':
      return true;
    default:
      return false;
  }
}

}  // namespace

std::string percentEscape(std::string_view text, bool (*keep)(unsigned char byte)) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(text.size());
  for (unsigned char c : text) {
    if (keep(c)) {
      out.push_back(static_cast<char>(c));
    } else {
      out.push_back('%');
      // High nibble first, in upper case: a space, 0x20, becomes "%20".
      out.push_back(kHex[c >> 4]);
      out.push_back(kHex[c & 15]);
    }
  }
  return out;
}

std::string escapeUrlText(std::string_view text) {
  return percentEscape(text, [](unsigned char c) {
    // Printable ASCII is kept except the quote, angle brackets, backslash, caret, backtick, braces
    // and bar; spaces, controls and non-ASCII bytes are escaped.
    return c > 0x20 && c < 0x80 && std::string_view("\"<>\\^`{|}").find(static_cast<char>(c)) == std::string_view::npos;
  });
}

// Only unreserved bytes pass: "a b&c" becomes "a%20b%26c", and a space is never written as "+".
std::string formUrlEncode(std::string_view text) { return percentEscape(text, isUnreserved); }

std::string formUrlEncode(const QueryItems& items) {
  std::string out;
  for (const auto& [name, value] : items) {
    if (!out.empty()) out.push_back('&');
    out += formUrlEncode(name);
    out.push_back('=');
    out += formUrlEncode(value);
  }
  return out;
}

std::optional<std::string> percentDecode(std::string_view text, bool plusIsSpace) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c == '%') {
      // A "%" needs two more characters, so "%4" or a trailing "%" fails the whole decode.
      if (i + 2 >= text.size()) return std::nullopt;
      int hi = hexValue(text[i + 1]), lo = hexValue(text[i + 2]);
      if (hi < 0 || lo < 0) return std::nullopt;
      out.push_back(static_cast<char>(hi * 16 + lo));
      i += 2;
    } else if (c == '+' && plusIsSpace) {
      out.push_back(' ');
    } else {
      out.push_back(c);
    }
  }
  // Escapes can produce any byte, so the result is refused unless it is valid UTF-8.
  if (!isValidUtf8(out)) return std::nullopt;
  return out;
}

QueryItems parseFormEncoded(std::string_view text) {
  QueryItems items;
  size_t start = 0;
  // Using <= lets a trailing "&" or an empty text produce one empty piece, which is skipped; start
  // then passes the end and the loop stops.
  while (start <= text.size()) {
    size_t end = text.find('&', start);
    if (end == std::string_view::npos) end = text.size();
    std::string_view piece = text.substr(start, end - start);
    if (!piece.empty()) {
      size_t eq = piece.find('=');
      std::string_view name = piece.substr(0, eq);
      std::string_view value = eq == std::string_view::npos ? std::string_view() : piece.substr(eq + 1);
      // A part that fails to decode is kept as written, so "a=%zz" gives the value "%zz"; a piece
      // without "=" gets an empty value.
      items.emplace_back(percentDecode(name, true).value_or(std::string(name)),
                         percentDecode(value, true).value_or(std::string(value)));
    }
    start = end + 1;
  }
  return items;
}

std::string urlScheme(std::string_view url) {
  const size_t colon = url.find(':');
  // A scheme must start with a letter and end at the first colon; "1ab:x" and ":x" give an empty
  // scheme.
  if (colon == std::string_view::npos || colon == 0 || !std::isalpha(static_cast<unsigned char>(url[0]))) return {};
  for (size_t i = 1; i < colon; ++i) {
    const unsigned char c = static_cast<unsigned char>(url[i]);
    if (!std::isalnum(c) && c != '+' && c != '-' && c != '.') return {};
  }
  return asciiLowercase(url.substr(0, colon));
}

std::string asciiLowercase(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

std::optional<UrlParts> parseUrl(std::string_view url) {
  for (size_t i = 0; i < url.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(url[i]);
    if (!isUrlChar(c)) return std::nullopt;
    if (c == '%' && (i + 2 >= url.size() || hexValue(url[i + 1]) < 0 || hexValue(url[i + 2]) < 0))
      return std::nullopt;
  }
  UrlParts parts;
  parts.scheme = urlScheme(url);
  if (parts.scheme.empty()) return std::nullopt;
  std::string_view rest = url.substr(parts.scheme.size() + 1);
  // Only URLs with an authority are accepted: "mailto:a@b" fails here.
  if (rest.substr(0, 2) != "//") return std::nullopt;
  rest.remove_prefix(2);

  // The fragment is cut off before the query is looked for, so a "?" after "#" stays in the
  // fragment.
  if (size_t hash = rest.find('#'); hash != std::string_view::npos) {
    parts.fragment = std::string(rest.substr(hash + 1));
    rest = rest.substr(0, hash);
  }
  if (size_t q = rest.find('?'); q != std::string_view::npos) {
    parts.query = std::string(rest.substr(q + 1));
    rest = rest.substr(0, q);
  }
  size_t slash = rest.find('/');
  std::string_view authority = rest.substr(0, slash);
  if (slash != std::string_view::npos) parts.path = std::string(rest.substr(slash));
  // User info up to the last "@" is dropped and not kept in parts.
  if (size_t at = authority.rfind('@'); at != std::string_view::npos) authority.remove_prefix(at + 1);

  std::string_view host = authority, port;
  bool hasPort = false;
  // A bracketed host keeps its brackets and may be followed only by ":port"; colons inside the
  // brackets are never taken as a port.
  if (!authority.empty() && authority.front() == '[') {
    size_t close = authority.find(']');
    if (close == std::string_view::npos) return std::nullopt;
    host = authority.substr(0, close + 1);
    std::string_view after = authority.substr(close + 1);
    if (!after.empty()) {
      if (after.front() != ':') return std::nullopt;
      port = after.substr(1);
      hasPort = true;
    }
  } else if (size_t pc = authority.find(':'); pc != std::string_view::npos) {
    host = authority.substr(0, pc);
    port = authority.substr(pc + 1);
    hasPort = true;
  }
  if (host.empty()) return std::nullopt;
  parts.host = std::string(host);
  if (hasPort) {
    // At most five digits keeps p well within int range before the range test, which refuses "0"
    // and "65536".
    if (port.empty() || port.size() > 5) return std::nullopt;
    int p = 0;
    for (char c : port) {
      if (!std::isdigit(static_cast<unsigned char>(c))) return std::nullopt;
      p = p * 10 + (c - '0');
    }
    if (p < 1 || p > 65535) return std::nullopt;
    parts.port = p;
  }
  return parts;
}

bool isValidUrl(std::string_view url) { return parseUrl(url).has_value(); }

bool isHttpUrl(std::string_view url) {
  auto parts = parseUrl(url);
  return parts && (parts->scheme == "http" || parts->scheme == "https");
}

std::string appendQuery(std::string_view url, const QueryItems& items) {
  if (items.empty()) return std::string(url);
  std::string_view fragment;
  if (size_t hash = url.find('#'); hash != std::string_view::npos) {
    fragment = url.substr(hash);
    url = url.substr(0, hash);
  }
  std::string out(url);
  size_t q = out.find('?');
  if (q == std::string::npos) out.push_back('?');
  else if (out.back() != '?' && out.back() != '&') out.push_back('&');
  out += formUrlEncode(items);
  out += fragment;
  return out;
}

std::string urlOrigin(const std::string& url) {
  auto parts = parseUrl(url);
  if (!parts) return {};
  std::string origin = parts->scheme + "://" + parts->host;
  // port 0 means none was written, so the origin carries a port only when the URL has one.
  if (parts->port != 0) origin += ":" + std::to_string(parts->port);
  return origin;
}

std::string resolveUrl(const std::string& base, const std::string& reference) {
  // A reference with its own scheme ("ios:", "http:") stands as written.
  if (!urlScheme(reference).empty()) return reference;
  auto parts = parseUrl(base);
  if (!parts) return {};
  std::string origin = urlOrigin(base);
  // The reference's first characters decide what it keeps of the base: "//" keeps the scheme, "/"
  // the origin, "?" origin and path, "#" origin, path and query.
  if (reference.rfind("//", 0) == 0) return parts->scheme + ":" + reference;
  if (reference.rfind("/", 0) == 0) return origin + reference;
  if (reference.rfind("?", 0) == 0) return origin + parts->path + reference;
  if (reference.rfind("#", 0) == 0) return origin + parts->path + (parts->query ? "?" + *parts->query : "") + reference;
  std::string dir = parts->path.substr(0, parts->path.rfind('/') + 1);
  if (dir.empty()) dir = "/";
  return origin + dir + reference;
}

}  // namespace platform
