// Color: an RGBA colour with components from 0 to 1 (device RGB), and the hex
// colour parser the pages use for theme colours ("#43D152").
//
// Thread safety: plain value.
#pragma once

#include <optional>
#include <string>

namespace platform {

struct Color {
  double red = 0;
  double green = 0;
  double blue = 0;
  double alpha = 0;

  bool operator==(const Color&) const = default;

  static Color rgba(double r, double g, double b, double a = 1.0) { return {r, g, b, a}; }
  static Color white(double w = 1.0, double a = 1.0) { return {w, w, w, a}; }
  static Color black() { return {0, 0, 0, 1}; }
  static Color clear() { return {0, 0, 0, 0}; }
  static Color red_() { return {1, 0, 0, 1}; }
  static Color lightGray() { return {2.0 / 3, 2.0 / 3, 2.0 / 3, 1}; }
  static Color gray() { return {0.5, 0.5, 0.5, 1}; }
  static Color darkGray() { return {1.0 / 3, 1.0 / 3, 1.0 / 3, 1}; }

  // Parses "#RRGGBB", "RRGGBB", "#RGB" or "#RRGGBBAA" (case-insensitive);
  // anything else is no colour.
  static std::optional<Color> fromHex(const std::string& hex);
  // The hex parser as pages call it: a text that does not parse gives
  // opaque black, with the given alpha.
  static Color hex(const std::string& hex, double alpha = 1.0);

  Color withAlpha(double a) const { return {red, green, blue, a}; }
  // "#RRGGBB" or "#RRGGBBAA" when alpha is below 1 (rounded components).
  std::string toHex() const;
};

}  // namespace platform
