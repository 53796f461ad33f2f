// DrawingContext: what a view's own drawing pass draws, recorded instead of
// rasterised. A view that draws itself overrides View::drawRect(); its pass
// records filled and stroked ovals, stroked arcs (with line width and
// caps) and texts (with their colour, underline and the rectangle they
// are drawn in), in drawing order, each with the clip rectangle (and its
// corner radius) and the shadow in force. Tests read the record (the end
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

// A shadow cast by what is drawn: moved by `offset`, blurred by `blur`
// points, in `color`.
struct DrawShadow {
  Size offset;
  double blur = 0;
  Color color;
  bool operator==(const DrawShadow&) const = default;
};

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
  // The clip in force (none: the whole view) and the radius of its rounded
  // corners (0: square).
  std::optional<Rect> clip;
  double clipRadius = 0;
  // The shadow in force (none: no shadow).
  std::optional<DrawShadow> shadow;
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

  // Save and restore the clip and the shadow; clipToRect narrows the clip,
  // clipToRoundedRect narrows it to `rect` with corners rounded by `radius`
  // (a later square clip keeps that radius); setShadow casts a shadow under
  // what is drawn next (none: no shadow).
  void saveState();
  void restoreState();
  void clipToRect(const Rect& rect);
  void clipToRoundedRect(const Rect& rect, double radius);
  void setShadow(std::optional<DrawShadow> shadow);

  const std::vector<DrawCommand>& commands() const { return commands_; }
  // The commands of one kind, in drawing order.
  std::vector<DrawCommand> commandsOf(DrawCommand::Kind kind) const;

 private:
  DrawCommand base(DrawCommand::Kind kind, const Color& color) const;
  std::vector<DrawCommand> commands_;
  struct State {
    std::optional<Rect> clip;
    double clipRadius = 0;
    std::optional<DrawShadow> shadow;
  };
  State state_;
  std::vector<State> saved_;
};

}  // namespace platform
