/*
 * Percent-encodes form values, keeping letters, digits and the marks accepted by KeptAsIs. The
 * buffer form encodes one byte at a time, so it can stop cleanly once fewer than 4 bytes remain.
 */
#include "protocol-stack/Sockets/connection/UrlEncode.h"

#include <cstring>

#include "platform/core/Url.h"

namespace lmnet {

namespace {

bool KeptAsIs(unsigned char c) {
  if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) return true;
  // c != 0 is needed because strchr also finds the string's terminating NUL.
  return c != 0 && std::strchr("-_.!~*'()", c) != nullptr;
}

}  // namespace

void UrlEncode(const char* text, size_t /*length*/, char* destination, size_t size) {
  if (destination == nullptr || size == 0) return;
  size_t used = 0;
  if (text != nullptr) {
    for (const char* p = text; *p != '\0'; ++p) {
      if (size - used < 4) break;
      const std::string piece = platform::percentEscape(std::string_view(p, 1), KeptAsIs);
      std::memcpy(destination + used, piece.data(), piece.size());
      used += piece.size();
    }
  }
  destination[used] = '\0';
}

std::string UrlEncode(std::string_view text) { return platform::percentEscape(text, KeptAsIs); }

}  // namespace lmnet
