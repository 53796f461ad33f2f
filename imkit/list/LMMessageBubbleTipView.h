// LMMessageBubbleTipView: the kit's red count badge, a rounded pill with a
// white rim, a drop shadow and a light gloss on its upper half, sized to its
// short text and hung on a corner, edge or the centre of its parent (its
// centre sits on that point, so half of it hangs outside).
//
// Geometry: 24 points high, the text's width plus 8 points on each side
// wide; the pill is drawn 4 points inside that frame with corner radius 10.
// Placement (layoutSubviews) uses the size of frameToPositionInRelationWith
// when that is not empty, else the parent's size:
//   0 top left, 1 top right, 2 top centre, 3 centre left, 4 centre right,
//   5 bottom left, 6 bottom right, 7 bottom centre, 8 centre; another value
//   keeps the badge's origin.
// Numbers: 1..99 show as decimal digits, 100 and more as "···", 0 and less
// hide the badge (its text stays). The text is also the badge's
// accessibility label, so the screen's reading shows it, and the screen
// description shows it as badge="..." with the pill's drop shadow
// (shadow="(0x3) blur 1 #00000066": offset, blur, colour). The gloss is
// clipped to the pill's rounded shape.
//
// Thread safety: main thread only.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "platform/image/Color.h"
#include "platform/ui/TextMetrics.h"
#include "platform/ui/View.h"

namespace imkit {

class LMMessageBubbleTipView : public platform::View {
 public:
  // Alignment 1, red, white text, a zero frame; not in any view yet.
  LMMessageBubbleTipView();
  // A new badge with `alignment`, added to `parent`.
  static std::shared_ptr<LMMessageBubbleTipView> initWithParentView(const std::shared_ptr<platform::View>& parent,
                                                                    int alignment);
  std::string className() const override { return "LMMessageBubbleTipView"; }

  void setBubbleTipNumber(int number);
  // Shows the badge with `text` and marks it for a redraw (not a new layout).
  void setBubbleTipText(std::optional<std::string> text);
  const std::optional<std::string>& bubbleTipText() const { return text_; }

  int bubbleTipAlignment() const { return alignment_; }
  void setBubbleTipAlignment(int alignment);
  platform::Point bubbleTipPositionAdjustment() const { return adjustment_; }
  void setBubbleTipPositionAdjustment(platform::Point adjustment);
  // Only its size counts; an empty rectangle means the parent's size.
  platform::Rect frameToPositionInRelationWith;

  void setBubbleTipTextColor(const platform::Color& color);
  void setBubbleTipTextShadowColor(const platform::Color& color);
  void setBubbleTipTextShadowOffset(platform::Size offset);
  void setBubbleTipTextFont(const platform::Font& font);
  void setBubbleTipBackgroundColor(const platform::Color& color);
  // Stored only; none or clear: no gloss at the next drawing.
  std::optional<platform::Color> bubbleTipOverlayColor = platform::Color::white(1.0, 0.3);
  const platform::Color& bubbleTipBackgroundColor() const { return background_; }
  const platform::Color& bubbleTipTextColor() const { return textColor_; }
  const platform::Font& bubbleTipTextFont() const { return font_; }

  // The text's one-line size in the badge's font.
  platform::Size sizeOfTextForCurrentSettings() const;

  void layoutSubviews() override;
  void drawRect(const platform::Rect& rect, platform::DrawingContext& context) override;
  void describeSelf(std::string& out) const override;

 private:
  std::optional<std::string> text_;
  int alignment_ = 1;
  platform::Point adjustment_;
  platform::Color textColor_ = platform::Color::white();
  platform::Color textShadowColor_ = platform::Color::clear();
  platform::Size textShadowOffset_;
  platform::Font font_ = platform::Font::boldSystem(14);
  platform::Color background_ = platform::Color::red_();
};

}  // namespace imkit
