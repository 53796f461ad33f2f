/*
 * Formats points, sizes, rectangles and transforms as short text, each number going through
 * formatNumber.
 */
#include "platform/image/Geometry.h"

#include <cstdio>

namespace platform {

std::string formatNumber(double v) {
  // Rounds to two decimals first: 0.333 gives 0.33, and -0.001 gives -0, which the next line turns
  // into 0.
  double r = std::round(v * 100) / 100;
  if (r == 0) r = 0;  // no "-0"
  char buf[64];
  if (r == std::floor(r) && std::fabs(r) < 1e15) {
    std::snprintf(buf, sizeof buf, "%.0f", r);
  } else {
    std::snprintf(buf, sizeof buf, "%.2f", r);
    std::string s(buf);
    while (!s.empty() && s.back() == '0') s.pop_back();
    return s;
  }
  return buf;
}

std::string toString(const Point& p) { return "(" + formatNumber(p.x) + "," + formatNumber(p.y) + ")"; }
std::string toString(const Size& s) { return "(" + formatNumber(s.width) + "x" + formatNumber(s.height) + ")"; }
std::string toString(const Rect& r) {
  return "(" + formatNumber(r.x()) + "," + formatNumber(r.y()) + "," + formatNumber(r.width()) + "," +
         formatNumber(r.height()) + ")";
}
std::string toString(const AffineTransform& t) {
  if (t.isIdentity()) return "identity";
  // A transform that only translates prints as "translate(tx,ty)".
  if (t.a == 1 && t.b == 0 && t.c == 0 && t.d == 1)
    return "translate(" + formatNumber(t.tx) + "," + formatNumber(t.ty) + ")";
  return "[" + formatNumber(t.a) + " " + formatNumber(t.b) + " " + formatNumber(t.c) + " " + formatNumber(t.d) + " " +
         formatNumber(t.tx) + " " + formatNumber(t.ty) + "]";
}

}  // namespace platform
