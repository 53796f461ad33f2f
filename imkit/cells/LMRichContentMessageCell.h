// LMRichContentMessageCell: a rich-content message as a white card of
// 203.5 x 130 points in the bubble: its title (bold 15, two lines at most),
// its picture (74.5 square, a placeholder until it loads) and its digest
// (an LMAttributedLabel, font 12). A tap on the card goes to the action
// delegate's didTapMessageCell with the message, then, when it ended over
// a link or number of the digest, to messageCellOnGestureEvent (clicked
// type 2). The content height is 130, 153 under a name; the failed mark
// is fixed at configuration (no sending indicator).
//
// Thread safety: main thread only.
#pragma once

#include "imkit/cells/LMAttributedLabel.h"
#include "imkit/cells/LMMessageCell.h"

namespace imkit {

class LMRichContentMessageCell : public LMMessageCell {
 public:
  using LMMessageCell::LMMessageCell;
  std::string className() const override { return "LMRichContentMessageCell"; }

  void configWithMessage(const std::shared_ptr<imlib::LMMessage>& message) override;
  void handleTapMessage(platform::GestureRecognizer& gesture) override;
  void onTapGestureEvent(platform::GestureRecognizer& gesture) override;

  const std::shared_ptr<LMAttributedLabel>& digestLabel() const { return digestLabel_; }

 private:
  std::shared_ptr<LMAttributedLabel> digestLabel_;
};

}  // namespace imkit
