// LMInformationNotificationMessageCell and LMNotificationMessageCell: a
// message shown as a centred grey tip (LMMessageTipLabel) instead of a
// bubble: an information notice's text, or the sentence of a discussion
// change (LMMessageUtility). No portrait, bubble, name, time band or status
// views, no gestures, no send notifications; a content of another class
// (or without text) leaves the row empty.
//
// Layout, from the row's current size (the list sets its height): M = the
// content view's width at configuration less 60 (labelMaxWidth); the tip is
// as wide as its text plus its 5-point margins but at most M (its text
// wraps by characters within that), centred in the row; messageContentView
// runs 5.5 below the row's top to 5.5 above its bottom with 30 on each side
// of the tip. The row's height never follows the tip's text. The
// constraints that say this are kept as data (constraints()).
//
// Thread safety: main thread only.
#pragma once

#include <string>
#include <vector>

#include "imkit/cells/LMMessageCell.h"

namespace imkit {

class LMNoticeMessageCell : public LMMessageCell {
 public:
  using LMMessageCell::LMMessageCell;
  // A plain row with an empty messageContentView; no shared views.
  void setUp(bool isOwner) override;
  void configWithMessage(const std::shared_ptr<imlib::LMMessage>& message) override;
  void layoutSubviews() override;
  // Words the shown tip again from its message (a name it left out may be
  // known now); a row left empty stays so.
  void rewordNotice();

  const std::shared_ptr<LMMessageTipLabel>& messageLabel() const { return messageLabel_; }
  double labelMaxWidth() const { return labelMaxWidth_; }
  // The layout rules of the tip, in the platform's constraint notation.
  const std::vector<std::string>& constraints() const { return constraints_; }

 protected:
  // The text the row shows for `message`; none leaves the row empty.
  virtual std::optional<std::string> noticeText(const imlib::LMMessage& message) const = 0;

 private:
  std::shared_ptr<LMMessageTipLabel> messageLabel_;
  double labelMaxWidth_ = 0;
  std::vector<std::string> constraints_;
};

class LMInformationNotificationMessageCell : public LMNoticeMessageCell {
 public:
  using LMNoticeMessageCell::LMNoticeMessageCell;
  std::string className() const override { return "LMInformationNotificationMessageCell"; }

 protected:
  std::optional<std::string> noticeText(const imlib::LMMessage& message) const override;
};

class LMNotificationMessageCell : public LMNoticeMessageCell {
 public:
  using LMNoticeMessageCell::LMNoticeMessageCell;
  std::string className() const override { return "LMNotificationMessageCell"; }

 protected:
  std::optional<std::string> noticeText(const imlib::LMMessage& message) const override;
};

}  // namespace imkit
