#include "protocol-stack/Sockets/connection/UrlEncode.h"

#include <cstring>

namespace lmnet {

namespace {

bool KeptAsIs(unsigned char c) {
  if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) return true;
  return c != 0 && std::strchr("-_.!~*'()", c) != nullptr;
}

// Writes the encoding of `c` at `out`; returns the number of bytes written.
size_t EncodeOne(unsigned char c, char* out) {
  static const char kHex[] = "0123456789ABCDEF";
  if (KeptAsIs(c)) {
    out[0] = static_cast<char>(c);
    return 1;
  }
  out[0] = '%';
  out[1] = kHex[c >> 4];
  out[2] = kHex[c & 0x0F];
  return 3;
}

}  // namespace

void UrlEncode(const char* text, size_t /*length*/, char* destination, size_t size) {
  if (destination == nullptr || size == 0) return;
  size_t used = 0;
  if (text != nullptr) {
    for (const char* p = text; *p != '\0'; ++p) {
      if (size - used < 4) break;
      used += EncodeOne(static_cast<unsigned char>(*p), destination + used);
    }
  }
  destination[used] = '\0';
}

std::string UrlEncode(std::string_view text) {
  std::string out;
  out.reserve(text.size() * 3);
  char piece[3];
  for (char c : text) out.append(piece, EncodeOne(static_cast<unsigned char>(c), piece));
  return out;
}

}  // namespace lmnet
