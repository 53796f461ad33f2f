/*
 * Lays out notice rows. setUp replaces the base views with one empty messageContentView on a
 * 44-point row; configWithMessage asks the kind's noticeText and, when it gives text, adds a grey
 * tip and records its width limit and constraints; layoutSubviews sizes and centres the tip from
 * the row's current size. rewordNotice re-reads the text and relays out only when it changed. The
 * two kinds differ only in noticeText: an information notice's own text, or a localized sentence
 * for a discussion notification.
 */
#include "imkit/cells/LMNoticeMessageCells.h"

#include <algorithm>

#include "imkit/core/LMMessageUtility.h"
#include "imlib/model/LMNotificationMessages.h"

namespace imkit {

using platform::Rect;

namespace {

constexpr double kVerticalInset = 5.5;
constexpr double kSideSpace = 30;
// The platform's height of a new row, before the list sets its own.
constexpr double kPlainRowHeight = 44;

}  // namespace

void LMNoticeMessageCell::setUp(bool isOwner) {
  (void)isOwner;  // notices have no side
  isShowTimeLabel = false;
  setFrame(Rect(0, 0, cellgeometry::screenWidth(), kPlainRowHeight));
  messageContentView_ = std::make_shared<platform::View>();
  contentView()->addSubview(messageContentView_);
}

void LMNoticeMessageCell::configWithMessage(const std::shared_ptr<imlib::LMMessage>& message) {
  messageItem_ = message;
  if (!message) return;
  auto text = noticeText(*message);
  // No text: no tip is added and messageLabel_ stays null, so layoutSubviews and rewordNotice do
  // nothing and the row stays empty.
  if (!text) return;
  auto tip = LMMessageTipLabel::greyTipLabel();
  tip->setText(*text);
  // Taken from the content view's width now and not updated later, e.g. 375 gives 315.
  labelMaxWidth_ = contentView()->frame().width() - 2 * kSideSpace;
  messageContentView_->addSubview(tip);
  constraints_ = {
      "messageContentView.centerX == messageLabel.centerX",
      "messageContentView.centerY == messageLabel.centerY",
      "contentView.centerX == messageContentView.centerX",
      "V:|-5.5-[messageContentView]-5.5-|",
      "H:|-30-[messageLabel(<=labelMaxWidth)]-30-| labelMaxWidth=" + platform::formatNumber(labelMaxWidth_),
  };
  messageLabel_ = tip;
  setNeedsLayout();
}

void LMNoticeMessageCell::rewordNotice() {
  if (!messageLabel_ || !messageItem_) return;
  auto text = noticeText(*messageItem_);
  // The same text skips the relayout.
  if (!text || *text == messageLabel_->text()) return;
  messageLabel_->setText(*text);
  setNeedsLayout();
}

void LMNoticeMessageCell::layoutSubviews() {
  LMMessageCell::layoutSubviews();
  if (!messageLabel_) return;
  Rect row = contentView()->bounds();
  // Example: a 375-wide, 44-tall row with M 315 and a tip 110 wide and 22 tall gives a box 170
  // wide at x 102.5, 33 tall at y 5.5, and the tip at (30, 5.5) inside it.
  platform::Size tip = messageLabel_->sizeThatFits({labelMaxWidth_, 0});
  tip.width = std::min(tip.width, labelMaxWidth_);
  double boxWidth = tip.width + 2 * kSideSpace;
  // Clamped at 0 so a row under 11 points tall gives an empty box, not a negative one.
  double boxHeight = std::max(0.0, row.height() - 2 * kVerticalInset);
  messageContentView_->setFrame(Rect((row.width() - boxWidth) / 2, kVerticalInset, boxWidth, boxHeight));
  messageLabel_->setFrame(Rect(kSideSpace, (boxHeight - tip.height) / 2, tip.width, tip.height));
}

std::optional<std::string> LMInformationNotificationMessageCell::noticeText(const imlib::LMMessage& message) const {
  // exactContent matches the class exactly; contents of any other class give no text.
  auto info = imlib::exactContent<imlib::LMInformationNotificationMessage>(message.content);
  if (!info) return std::nullopt;
  return info->message;
}

std::optional<std::string> LMNotificationMessageCell::noticeText(const imlib::LMMessage& message) const {
  if (!imlib::exactContent<imlib::LMDiscussionNotification>(message.content)) return std::nullopt;
  return LMMessageUtility::localizedDescription(message.content);
}

}  // namespace imkit
