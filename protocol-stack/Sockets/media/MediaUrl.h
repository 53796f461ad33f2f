// MediaUrl: the address of a media file as the download reads it.
//
// Only "http://host[:port][/path]" is fetched: the scheme is read (ASCII case
// ignored), never skipped by length, and there is no TLS. The host holds
// letters, digits, "." and "-" (at most kMaxMediaHostLength); the port is
// decimal 1 to 65535 (80 when absent); the path runs from the first "/" after
// the host (a URL without one asks for "/") and holds no blank, control byte
// or DEL, so it cannot break the request line; it is at most
// kMaxMediaPathLength bytes.
//
// Thread safety: free functions without shared state.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace lmnet {

constexpr size_t kMaxMediaHostLength = 127;
constexpr size_t kMaxMediaPathLength = 1024;

struct MediaUrl {
  std::string host;
  uint16_t port = 80;
  std::string path;
};

// True with `out` filled when `url` is a URL the download fetches.
bool SplitMediaUrl(const std::string& url, MediaUrl& out);

}  // namespace lmnet
