// LMMessageTipLabel: the grey rounded label of the chat list's time bands
// and notices. Its text sits inside `marginInsets`: it wraps within the
// label's width less the side margins, is drawn in the inset rectangle, and
// its natural size is the text's plus the margins.
//
// Thread safety: main thread only.
#pragma once

#include <memory>

#include "platform/ui/Label.h"

namespace imkit {

class LMMessageTipLabel : public platform::Label {
 public:
  LMMessageTipLabel() = default;
  std::string className() const override { return "LMMessageTipLabel"; }

  // Margins 5 on every side, white system 12.5 text, centred, unlimited
  // lines wrapped by characters, clipping, corner radius 5, background
  // grey 187/255.
  static std::shared_ptr<LMMessageTipLabel> greyTipLabel();

  platform::EdgeInsets marginInsets;

  // The text's size within `limit.width` less the side margins, plus the
  // margins.
  platform::Size sizeThatFits(platform::Size limit) const override;
  // The size the label takes without a width limit: the text on its own
  // lines plus the margins.
  platform::Size intrinsicContentSize() const;
  // The rectangle the text is drawn in: the bounds less the margins.
  platform::Rect textDrawingRect() const;
  void drawRect(const platform::Rect& rect, platform::DrawingContext& context) override;
};

}  // namespace imkit
