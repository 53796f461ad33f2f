#include "platform/ui/TextMetrics.h"

#include <cmath>

namespace platform {

std::string Font::describe() const { return name + " " + formatNumber(pointSize); }

std::u32string decodeUtf8(const std::string& text) {
  std::u32string out;
  size_t i = 0, n = text.size();
  while (i < n) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    char32_t cp = 0xFFFD;
    size_t len = 1;
    if (c < 0x80) {
      cp = c;
    } else if ((c >> 5) == 0x6 && i + 1 < n) {
      cp = ((c & 0x1F) << 6) | (text[i + 1] & 0x3F);
      len = 2;
    } else if ((c >> 4) == 0xE && i + 2 < n) {
      cp = ((c & 0x0F) << 12) | ((text[i + 1] & 0x3F) << 6) | (text[i + 2] & 0x3F);
      len = 3;
    } else if ((c >> 3) == 0x1E && i + 3 < n) {
      cp = ((c & 0x07) << 18) | ((text[i + 1] & 0x3F) << 12) | ((text[i + 2] & 0x3F) << 6) | (text[i + 3] & 0x3F);
      len = 4;
    }
    out.push_back(cp);
    i += len;
  }
  return out;
}

std::string encodeUtf8(const std::u32string& text) {
  std::string out;
  for (char32_t cp : text) {
    if (cp < 0x80) {
      out += static_cast<char>(cp);
    } else if (cp < 0x800) {
      out += static_cast<char>(0xC0 | (cp >> 6));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
      out += static_cast<char>(0xE0 | (cp >> 12));
      out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | (cp >> 18));
      out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
      out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    }
  }
  return out;
}

bool TextMetrics::isWide(char32_t cp) {
  return (cp >= 0x1100 && cp <= 0x115F) || (cp >= 0x2E80 && cp <= 0xA4CF) || (cp >= 0xAC00 && cp <= 0xD7A3) ||
         (cp >= 0xF900 && cp <= 0xFAFF) || (cp >= 0xFE30 && cp <= 0xFE4F) || (cp >= 0xFF00 && cp <= 0xFF60) ||
         (cp >= 0xFFE0 && cp <= 0xFFE6) || (cp >= 0x1F300 && cp <= 0x1FAFF) || (cp >= 0x20000 && cp <= 0x3FFFD);
}

double TextMetrics::advance(char32_t cp, const Font& font) {
  if (cp == U'\n') return 0;
  if (isWide(cp)) return font.pointSize;
  return font.pointSize * (font.bold ? 0.55 : 0.5);
}

double TextMetrics::lineWidth(const std::string& text, const Font& font) {
  double w = 0;
  for (char32_t cp : decodeUtf8(text)) w += advance(cp, font);
  return w;
}

std::vector<std::string> TextMetrics::wrap(const std::string& text, const Font& font, double maxWidth) {
  std::vector<std::string> lines;
  std::u32string cps = decodeUtf8(text);
  std::u32string line;
  double width = 0;
  auto flush = [&] {
    // Blanks at the end of a wrapped line take no room.
    while (!line.empty() && line.back() == U' ') line.pop_back();
    lines.push_back(encodeUtf8(line));
    line.clear();
    width = 0;
  };
  size_t i = 0;
  while (i < cps.size()) {
    char32_t cp = cps[i];
    if (cp == U'\n') {
      flush();
      ++i;
      continue;
    }
    // The next unit: a word of narrow non-blank code points, or one code point.
    size_t j = i + 1;
    if (!isWide(cp) && cp != U' ')
      while (j < cps.size() && cps[j] != U'\n' && cps[j] != U' ' && !isWide(cps[j])) ++j;
    double unitWidth = 0;
    for (size_t k = i; k < j; ++k) unitWidth += advance(cps[k], font);
    if (maxWidth > 0 && width + unitWidth > maxWidth + 1e-9 && !line.empty() && cp != U' ') flush();
    if (maxWidth > 0 && unitWidth > maxWidth + 1e-9) {
      // A unit wider than a line is broken where it overflows.
      for (size_t k = i; k < j; ++k) {
        double a = advance(cps[k], font);
        if (width + a > maxWidth + 1e-9 && !line.empty()) flush();
        line.push_back(cps[k]);
        width += a;
      }
    } else {
      line.append(cps.begin() + static_cast<std::ptrdiff_t>(i), cps.begin() + static_cast<std::ptrdiff_t>(j));
      width += unitWidth;
    }
    i = j;
  }
  if (!line.empty() || lines.empty() || (!cps.empty() && cps.back() == U'\n')) flush();
  return lines;
}

Size TextMetrics::measure(const std::string& text, const Font& font, double maxWidth, int maxLines) {
  if (text.empty()) return {0, 0};
  auto lines = wrap(text, font, maxWidth);
  if (maxLines > 0 && lines.size() > static_cast<size_t>(maxLines)) lines.resize(static_cast<size_t>(maxLines));
  double w = 0;
  for (auto& l : lines) w = std::max(w, lineWidth(l, font));
  if (maxWidth > 0) w = std::min(w, maxWidth);
  return {std::ceil(w - 1e-9), std::ceil(lines.size() * font.lineHeight() - 1e-9)};
}

}  // namespace platform
