/*
 * Parses hex colour text into components from 0 to 1 and formats components back to hex text.
 */
#include "platform/image/Color.h"

#include <cctype>
#include <cmath>
#include <cstdio>

namespace platform {

namespace {
int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}
}  // namespace

std::optional<Color> Color::fromHex(const std::string& text) {
  std::string h = text;
  // Only one leading "#" is dropped; an empty text then matches no length and gives nothing.
  if (!h.empty() && h[0] == '#') h.erase(0, 1);
  for (char c : h)
    if (hexDigit(c) < 0) return std::nullopt;
  // Two digits scale by 255: "80" gives 128/255.
  auto pair = [&](size_t i) { return (hexDigit(h[i]) * 16 + hexDigit(h[i + 1])) / 255.0; };
  if (h.size() == 3) {
    // One digit stands for itself doubled ("F" for "FF"), so multiplying by 17 gives 0..255: "8"
    // gives 136/255.
    auto one = [&](size_t i) { return hexDigit(h[i]) * 17 / 255.0; };
    return Color{one(0), one(1), one(2), 1.0};
  }
  if (h.size() == 6) return Color{pair(0), pair(2), pair(4), 1.0};
  if (h.size() == 8) return Color{pair(0), pair(2), pair(4), pair(6)};
  return std::nullopt;
}

Color Color::hex(const std::string& text, double alpha) {
  auto c = fromHex(text);
  Color r = c ? *c : Color::black();
  // The alpha argument replaces any alpha parsed from an eight-digit text.
  r.alpha = alpha;
  return r;
}

std::string Color::toHex() const {
  auto comp = [](double v) {
    // Clamped to 0..1, then lround rounds halves away from zero: 0.5 gives 128, written "80".
    long x = std::lround(std::fmin(1.0, std::fmax(0.0, v)) * 255);
    return static_cast<unsigned>(x);
  };
  char buf[16];
  if (alpha >= 1.0)
    std::snprintf(buf, sizeof buf, "#%02X%02X%02X", comp(red), comp(green), comp(blue));
  else
    std::snprintf(buf, sizeof buf, "#%02X%02X%02X%02X", comp(red), comp(green), comp(blue), comp(alpha));
  return buf;
}

}  // namespace platform
