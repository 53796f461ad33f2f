// Font and TextMetrics: the one deterministic text measuring model of the
// platform. Every size that depends on text (labels, buttons, size-to-fit,
// bounding rectangles) comes from here, so tests can compute the expected
// sizes by the same rules:
//
//   - a "wide" code point (CJK ideographs and symbols, Hangul, kana,
//     full-width forms, emoji) is 1.0 x the point size wide;
//   - every other code point is 0.5 x the point size wide (bold: 0.55 x);
//   - a line is 1.2 x the point size high;
//   - wrapping breaks at "\n", else before the word (a run of narrow
//     non-blank code points) or the wide code point that would overflow;
//     a word longer than the width is broken where it overflows;
//   - sizes are rounded up to whole points.
//
// Thread safety: pure functions.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/image/Geometry.h"

namespace platform {

struct Font {
  std::string name = "System";
  double pointSize = 17;
  bool bold = false;

  bool operator==(const Font&) const = default;
  static Font system(double size) { return {"System", size, false}; }
  static Font boldSystem(double size) { return {"System-Bold", size, true}; }
  static Font named(const std::string& name, double size) {
    return {name, size, name.find("Bold") != std::string::npos};
  }
  Font withSize(double size) const { return {name, size, bold}; }
  double lineHeight() const { return pointSize * 1.2; }
  std::string describe() const;
};

class TextMetrics {
 public:
  // Width of one code point in `font`.
  static double advance(char32_t cp, const Font& font);
  static bool isWide(char32_t cp);
  // Width of a single line (newlines count as nothing), not rounded.
  static double lineWidth(const std::string& text, const Font& font);
  // The lines `text` breaks into within `maxWidth` (no limit when <= 0).
  static std::vector<std::string> wrap(const std::string& text, const Font& font, double maxWidth);
  // Size of `text` in `font` wrapped within `maxWidth` (<= 0: no wrapping
  // except at "\n"), keeping at most `maxLines` lines (0: all), rounded up.
  static Size measure(const std::string& text, const Font& font, double maxWidth = 0, int maxLines = 0);
};

// UTF-8 helpers used by text inputs and measuring: decoding into code
// points and back. (UTF-16 lengths: platform/core/TextMetrics.h.)
std::u32string decodeUtf8(const std::string& text);
std::string encodeUtf8(const std::u32string& text);

}  // namespace platform
