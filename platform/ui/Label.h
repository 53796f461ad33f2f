// Label: a read-only text view. Sizes come from TextMetrics; lines wrap as
// its line-break mode says (see wrapMode()).
//
// Thread safety: main thread only.
#pragma once

#include "platform/ui/TextMetrics.h"
#include "platform/ui/View.h"

namespace platform {

enum class TextAlignment { Left, Center, Right, Justified, Natural };
enum class LineBreakMode { WordWrap, CharWrap, Clip, TruncateHead, TruncateTail, TruncateMiddle };

class Label : public View {
 public:
  Label() { setUserInteractionEnabled(false); setBackgroundColor(std::nullopt); }
  explicit Label(Rect frame) : Label() { setFrame(frame); }
  std::string className() const override { return "Label"; }

  const std::string& text() const { return text_; }
  void setText(std::string text) { text_ = std::move(text); setNeedsLayout(); }
  const Font& font() const { return font_; }
  void setFont(const Font& f) { font_ = f; }
  const Color& textColor() const { return textColor_; }
  void setTextColor(const Color& c) { textColor_ = c; }
  const std::optional<Color>& highlightedTextColor() const { return highlightedTextColor_; }
  void setHighlightedTextColor(std::optional<Color> c) { highlightedTextColor_ = std::move(c); }
  bool isHighlighted() const { return highlighted_; }
  void setHighlighted(bool on) { highlighted_ = on; }
  TextAlignment textAlignment() const { return alignment_; }
  void setTextAlignment(TextAlignment a) { alignment_ = a; }
  // 0 means as many lines as the text needs.
  int numberOfLines() const { return numberOfLines_; }
  void setNumberOfLines(int n) { numberOfLines_ = n; }
  LineBreakMode lineBreakMode() const { return lineBreakMode_; }
  void setLineBreakMode(LineBreakMode m) { lineBreakMode_ = m; }
  bool adjustsFontSizeToFitWidth() const { return adjustsFontSize_; }
  void setAdjustsFontSizeToFitWidth(bool on) { adjustsFontSize_ = on; }

  // The size the text needs within `limit.width` (and its line limit).
  Size sizeThatFits(Size limit) const override;
  // The text's size at the label's current width with unbounded height,
  // whatever the line limit (what pages use to grow a label).
  Size sizeOfMultiLineText() const;
  // The lines shown at the label's current width and line limit.
  std::vector<std::string> visibleLines() const;
  // How the label's lines wrap: by characters for CharWrap, else by words
  // (the truncating modes wrap by words before they cut the last line).
  WrapMode wrapMode() const;

  // A stretch of the text a finger can aim at on its own (a link inside a
  // message): what it shows and where it starts, in the label's
  // coordinates (a stretch that wraps: its piece on its first line).
  struct TextPart {
    std::string text;
    Rect frame;
  };
  // The label's tappable stretches, in text order; a plain label has none.
  // Screen readers list each beside the label's whole text.
  virtual std::vector<TextPart> tappableParts() { return {}; }

  void describeSelf(std::string& out) const override;

 private:
  std::string text_;
  Font font_ = Font::system(17);
  Color textColor_ = Color::black();
  std::optional<Color> highlightedTextColor_;
  TextAlignment alignment_ = TextAlignment::Left;
  LineBreakMode lineBreakMode_ = LineBreakMode::TruncateTail;
  int numberOfLines_ = 1;
  bool highlighted_ = false;
  bool adjustsFontSize_ = false;
};

}  // namespace platform
