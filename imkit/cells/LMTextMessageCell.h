// LMTextMessageCell: a text message in a bubble sized to its text, with
// links and phone numbers that report taps to the action delegate
// (clicked type 2, the label, the tapped text's info).
//
// Sizes (points): the label's shown text (LMAttributedLabel: the plain text
// of a text with anchors, else the text itself) measured in the system
// font 16 within 160 gives w x h; the label is (w + 5) x (h + 5), at
// (14, 4.5) in the bubble of one's own messages (white text) and (19, 5)
// in others' (black); the bubble is max(w + 40, 50) x max(h + 15, 35). The
// content height is max(bubble height, 45), with 23 more for a name.
//
// Send status (own messages): the failed mark shows for status 10 or 20;
// a BEGIN notification for this message hides and disables it and runs the
// indicator, FINISH stops the indicator, FAIL stops it and shows the mark.
// The message's sentStatus is never changed here.
//
// Thread safety: main thread only.
#pragma once

#include "imkit/cells/LMAttributedLabel.h"
#include "imkit/cells/LMMessageCell.h"

namespace imkit {

class LMTextMessageCell : public LMMessageCell {
 public:
  using LMMessageCell::LMMessageCell;
  std::string className() const override { return "LMTextMessageCell"; }

  void setUp(bool isOwner) override;
  void configWithMessage(const std::shared_ptr<imlib::LMMessage>& message) override;
  void cellReceiveNotification(const platform::Notification& notification) override;
  void onTapGestureEvent(platform::GestureRecognizer& gesture) override;

  // Links and numbers blue, highlighted or not, for every row.
  static LMAttributedLabel::AttributeDictionary attributeDictionary();
  static LMAttributedLabel::AttributeDictionary highlightedAttributeDictionary() { return attributeDictionary(); }

  const std::shared_ptr<LMAttributedLabel>& msgContentLabel() const { return msgContentLabel_; }

 private:
  std::shared_ptr<LMAttributedLabel> msgContentLabel_;
};

// Applies a send-status notification for the row's own message to its
// failed mark and sending indicator (text and voice rows).
void applySendStatusToIndicator(LMMessageCell& cell, const std::string& type);
// Reports a tap that ended over detected text of `label` to the row's
// action delegate (clicked type 2).
void reportTextTap(LMMessageCell& cell, platform::GestureRecognizer& gesture,
                   const std::shared_ptr<LMAttributedLabel>& label);

}  // namespace imkit
