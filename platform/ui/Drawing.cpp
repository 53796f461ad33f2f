/*
 * Records drawing calls as DrawCommand values instead of rasterising them. Each recorder starts
 * from base(), which stamps the current clip, clip radius and shadow onto the command. The
 * recorder then fills in its own shape fields and appends the command. The clip and shadow live in
 * a State that saveState pushes and restoreState pops. A state change therefore applies only to
 * commands recorded after it, until it is restored away.
 */
#include "platform/ui/Drawing.h"

#include <algorithm>

namespace platform {

namespace {

// Returns the overlap of two rectangles, with width or height clamped to 0 when they do not
// overlap. For example, (0,0,10,10) and (20,0,10,10) give x0=20 and x1=10, so the result is a
// zero-width rectangle at x 20.
Rect intersection(const Rect& a, const Rect& b) {
  double x0 = std::max(a.minX(), b.minX());
  double y0 = std::max(a.minY(), b.minY());
  double x1 = std::min(a.maxX(), b.maxX());
  double y1 = std::min(a.maxY(), b.maxY());
  return Rect(x0, y0, std::max(0.0, x1 - x0), std::max(0.0, y1 - y0));
}

}  // namespace

// Every recorded command copies the state in force at that moment, so a later clip or shadow
// change never alters earlier commands.
DrawCommand DrawingContext::base(DrawCommand::Kind kind, const Color& color) const {
  DrawCommand c;
  c.kind = kind;
  c.color = color;
  c.clip = state_.clip;
  c.clipRadius = state_.clipRadius;
  c.shadow = state_.shadow;
  return c;
}

void DrawingContext::fillOval(const Rect& rect, const Color& color) {
  auto c = base(DrawCommand::Kind::FillOval, color);
  c.rect = rect;
  commands_.push_back(std::move(c));
}

void DrawingContext::strokeOval(const Rect& rect, const Color& color, double lineWidth) {
  auto c = base(DrawCommand::Kind::StrokeOval, color);
  c.rect = rect;
  c.lineWidth = lineWidth;
  commands_.push_back(std::move(c));
}

void DrawingContext::strokeArc(Point center, double radius, double startAngle, double endAngle, bool clockwise,
                               const Color& color, double lineWidth, LineCap cap) {
  auto c = base(DrawCommand::Kind::StrokeArc, color);
  c.center = center;
  c.radius = radius;
  c.startAngle = startAngle;
  c.endAngle = endAngle;
  c.clockwise = clockwise;
  c.lineWidth = lineWidth;
  c.lineCap = cap;
  commands_.push_back(std::move(c));
}

void DrawingContext::fillRoundedRect(const Rect& rect, double radius, const Color& color) {
  auto c = base(DrawCommand::Kind::FillRoundedRect, color);
  c.rect = rect;
  c.radius = radius;
  commands_.push_back(std::move(c));
}

void DrawingContext::strokeRoundedRect(const Rect& rect, double radius, const Color& color, double lineWidth) {
  auto c = base(DrawCommand::Kind::StrokeRoundedRect, color);
  c.rect = rect;
  c.radius = radius;
  c.lineWidth = lineWidth;
  commands_.push_back(std::move(c));
}

void DrawingContext::drawText(const std::string& text, const Rect& rect, const Font& font, const Color& color,
                              TextAlignment alignment, std::optional<Color> underlineColor) {
  auto c = base(DrawCommand::Kind::Text, color);
  c.text = text;
  c.rect = rect;
  c.font = font;
  c.alignment = alignment;
  c.underlineColor = std::move(underlineColor);
  commands_.push_back(std::move(c));
}

void DrawingContext::saveState() { saved_.push_back(state_); }

void DrawingContext::restoreState() {
  // A restore with no matching save is ignored, and the current state is kept.
  if (saved_.empty()) return;
  state_ = saved_.back();
  saved_.pop_back();
}

void DrawingContext::clipToRect(const Rect& rect) {
  // The first clip is taken as given, and later clips intersect with it, so the clip can only
  // shrink until a restore.
  state_.clip = state_.clip ? intersection(*state_.clip, rect) : rect;
}

void DrawingContext::clipToRoundedRect(const Rect& rect, double radius) {
  clipToRect(rect);
  // The radius is set after narrowing, so it rounds the narrowed rectangle. clipToRect leaves the
  // radius as it is.
  state_.clipRadius = radius;
}

void DrawingContext::setShadow(std::optional<DrawShadow> shadow) { state_.shadow = std::move(shadow); }

std::vector<DrawCommand> DrawingContext::commandsOf(DrawCommand::Kind kind) const {
  std::vector<DrawCommand> out;
  for (const auto& c : commands_)
    if (c.kind == kind) out.push_back(c);
  return out;
}

}  // namespace platform
