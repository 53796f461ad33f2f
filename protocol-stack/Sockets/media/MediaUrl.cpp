/*
 * Splits an http URL into host, port and path in one forward pass, refusing it at the first byte
 * out of form. The parts are built in a local MediaUrl and reach the caller only after every check
 * has passed.
 */
#include "protocol-stack/Sockets/media/MediaUrl.h"

#include <strings.h>

namespace lmnet {

namespace {

bool IsHostChar(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
         c == '-';
}

bool IsPathChar(char c) {
  auto byte = static_cast<unsigned char>(c);
  return byte > 0x20 && byte != 0x7F;
}

}  // namespace

bool SplitMediaUrl(const std::string& url, MediaUrl& out) {
  constexpr const char kScheme[] = "http://";
  constexpr size_t kSchemeLength = sizeof kScheme - 1;
  if (url.size() < kSchemeLength || strncasecmp(url.c_str(), kScheme, kSchemeLength) != 0)
    return false;
  size_t pos = kSchemeLength;
  size_t hostEnd = pos;
  while (hostEnd < url.size() && IsHostChar(url[hostEnd])) ++hostEnd;
  if (hostEnd == pos || hostEnd - pos > kMaxMediaHostLength) return false;
  MediaUrl parts;
  parts.host = url.substr(pos, hostEnd - pos);
  pos = hostEnd;
  if (pos < url.size() && url[pos] == ':') {
    ++pos;
    uint32_t port = 0;
    size_t digits = 0;
    // At most six digits keep the running value within uint32_t, so the range check below sees the
    // true number: "08080" reads as 8080, while "0" and "65536" fail.
    while (pos < url.size() && url[pos] >= '0' && url[pos] <= '9' && digits < 6) {
      port = port * 10 + static_cast<uint32_t>(url[pos] - '0');
      ++pos;
      ++digits;
    }
    if (digits == 0 || port == 0 || port > 65535) return false;
    parts.port = static_cast<uint16_t>(port);
  }
  if (pos < url.size() && url[pos] != '/') return false;
  // No path is the root. The path is built whole and moved in (assigning a
  // literal over the default one copies within the same buffer).
  parts.path = pos == url.size() ? std::string(1, '/') : url.substr(pos);
  if (parts.path.size() > kMaxMediaPathLength) return false;
  for (char c : parts.path)
    if (!IsPathChar(c)) return false;
  // `out` is left untouched on every failure.
  out = std::move(parts);
  return true;
}

}  // namespace lmnet
