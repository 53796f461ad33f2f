// DrawingContext: what a view's own drawing pass draws, recorded instead of
// rasterised. A view that draws itself overrides View::drawRect(); its pass
// records filled and stroked ovals, stroked arcs (with line width and
// caps) and texts (with their colour, underline and the rectangle they
// are drawn in), in drawing order, each with the clip rectangle in force. Tests read the record (the end
// angle of an arc, a drawn number) through View::drawing().
//
// Angles are in radians in the view's coordinates (y grows downward), so
// angle 0 points right and a clockwise arc turns clockwise on screen.
//
// Thread safety: main thread only, like the views that draw.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/image/Color.h"
#include "platform/image/Geometry.h"
#include "platform/ui/Label.h"
#include "platform/ui/TextMetrics.h"

namespace platform {

enum class LineCap { Butt, Round, Square };

struct DrawCommand {
  enum class Kind { FillOval, StrokeOval, StrokeArc, Text, FillRoundedRect, StrokeRoundedRect };
  Kind kind = Kind::FillOval;
  Color color;
  // The oval's bounding rectangle, the rounded rectangle, or the rectangle a
  // text is drawn in.
  Rect rect;
  // Strokes.
  double lineWidth = 0;
  LineCap lineCap = LineCap::Butt;
  // Arcs (and the corner radius of rounded rectangles).
  Point center;
  double radius = 0;
  double startAngle = 0;
  double endAngle = 0;
  bool clockwise = true;
  // Texts.
  std::string text;
  Font font;
  TextAlignment alignment = TextAlignment::Left;
  // Underlined texts: the line's colour.
  std::optional<Color> underlineColor;
  // The clip in force (none: the whole view).
  std::optional<Rect> clip;
};

class DrawingContext {
 public:
  void fillOval(const Rect& rect, const Color& color);
  void strokeOval(const Rect& rect, const Color& color, double lineWidth);
  void strokeArc(Point center, double radius, double startAngle, double endAngle, bool clockwise,
                 const Color& color, double lineWidth, LineCap cap);
  // A rectangle with all four corners rounded by `radius`.
  void fillRoundedRect(const Rect& rect, double radius, const Color& color);
  void strokeRoundedRect(const Rect& rect, double radius, const Color& color, double lineWidth);
  void drawText(const std::string& text, const Rect& rect, const Font& font, const Color& color,
                TextAlignment alignment, std::optional<Color> underlineColor = std::nullopt);

  // Save and restore the clip; clipToRect narrows it.
  void saveState();
  void restoreState();
  void clipToRect(const Rect& rect);

  const std::vector<DrawCommand>& commands() const { return commands_; }
  // The commands of one kind, in drawing order.
  std::vector<DrawCommand> commandsOf(DrawCommand::Kind kind) const;

 private:
  DrawCommand base(DrawCommand::Kind kind, const Color& color) const;
  std::vector<DrawCommand> commands_;
  std::optional<Rect> clip_;
  std::vector<std::optional<Rect>> saved_;
};

}  // namespace platform
