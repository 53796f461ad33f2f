/*
 * Lays out text rows: a word-wrapping LMAttributedLabel sized to its measured text inside a
 * bubble, with links and phone numbers coloured. setUp builds the label once; configWithMessage
 * sets its text, measures what it shows, and places label and bubble for own or others' rows. Two
 * free functions are shared with other rows: applySendStatusToIndicator turns send-status
 * notifications into failed-mark and indicator state, and reportTextTap forwards a finished tap
 * over detected text to the action delegate.
 */
#include "imkit/cells/LMTextMessageCell.h"

#include <algorithm>

#include "imkit/core/LMKitNotifications.h"
#include "imlib/model/LMTextMessage.h"

namespace imkit {

using namespace cellgeometry;
using platform::Rect;

namespace {

constexpr double kTextFontSize = 16;
constexpr double kTextMaxWidth = 160;

}  // namespace

LMAttributedLabel::AttributeDictionary LMTextMessageCell::attributeDictionary() {
  platform::TextAttributes blue;
  blue.foregroundColor = platform::Color::rgba(0, 0, 1);
  // Only links and phone numbers get the blue foreground. The same dictionary also serves as the
  // highlighted one.
  return {{platform::kTextCheckingTypeLink, blue}, {platform::kTextCheckingTypePhoneNumber, blue}};
}

void LMTextMessageCell::setUp(bool isOwner) {
  LMMessageCell::setUp(isOwner);
  msgContentLabel_ = std::make_shared<LMAttributedLabel>();
  msgContentLabel_->setAttributeDictionary(attributeDictionary());
  msgContentLabel_->setHighlightedAttributeDictionary(highlightedAttributeDictionary());
  msgContentLabel_->setFont(platform::Font::system(kTextFontSize));
  msgContentLabel_->setNumberOfLines(0);
  msgContentLabel_->setLineBreakMode(platform::LineBreakMode::WordWrap);
  msgContentLabel_->setTextAlignment(platform::TextAlignment::Left);
  msgContentLabel_->setTextColor(platform::Color::black());
  msgContentLabel_->setBackgroundColor(platform::Color::clear());
  msgContentLabel_->setUserInteractionEnabled(true);
}

void LMTextMessageCell::configWithMessage(const std::shared_ptr<imlib::LMMessage>& message) {
  LMMessageCell::configWithMessage(message);
  if (!message) return;
  std::string text;
  if (auto t = std::dynamic_pointer_cast<imlib::LMTextMessage>(message->content)) text = t->content.value_or("");
  // The label decides what it shows; the row measures exactly that.
  msgContentLabel_->setText(text);
  platform::Size measured =
      platform::TextMetrics::measure(msgContentLabel_->text(), platform::Font::system(kTextFontSize), kTextMaxWidth);
  double w = measured.width, h = measured.height;
  msgContentLabel_->setFrame(Rect(0, 0, w + 5, h + 5));
  // Example: a measured 100 x 30 gives a 105 x 35 label, a 140 x 45 bubble and a content height of
  // 45. A one-character text hits the 50 x 35 minimum instead.
  double bubbleWidth = std::max(w + 5 + 35, 50.0);
  double bubbleHeight = std::max(h + 5 + 10, 35.0);
  double contentHeight = std::max(bubbleHeight, 45.0);

  if (isowner_) {
    msgContentLabel_->setTextColor(platform::Color::white());
    double x = portraitImageView_->frame().x() - kBubbleGap - bubbleWidth;
    bubbleBg_->setFrame(Rect(x, kBubbleY, bubbleWidth, bubbleHeight));
    msgContentLabel_->setFrame(Rect(14, 4.5, w + 5, h + 5));
    bubbleBg_->addSubview(msgContentLabel_);
    placeSendStatus(Rect(x - 30, kBubbleY + (bubbleHeight - kStatusSize) / 2, kStatusSize, kStatusSize), true);
  } else {
    double y = kBubbleY;
    if (showsNickname()) {
      // The name gets at least 150 points of width, even over a narrow bubble.
      y = placeNickname(std::max(bubbleWidth, 150.0));
      contentHeight = std::max(bubbleHeight + kNameExtra, 45.0);
    }
    bubbleBg_->setFrame(Rect(kOthersBubbleX, y, bubbleWidth, bubbleHeight));
    msgContentLabel_->setFrame(Rect(19, 5, w + 5, h + 5));
    bubbleBg_->addSubview(msgContentLabel_);
  }
  finishLayout(contentHeight);
}

void applySendStatusToIndicator(LMMessageCell& cell, const std::string& type) {
  auto& button = cell.msgStatusView();
  auto& indicator = cell.msgProgressView();
  // BEGIN hides and disables the failed mark and runs the indicator. Any type other than these
  // three is ignored.
  if (type == CONVERSATION_CELL_STATUS_SEND_BEGIN) {
    button->setHidden(true);
    button->setEnabled(false);
    indicator->setHidden(false);
    indicator->startAnimating();
  } else if (type == CONVERSATION_CELL_STATUS_SEND_FINISH) {
    button->setHidden(true);
    button->setEnabled(true);
    indicator->stopAnimating();
    indicator->setHidden(true);
  } else if (type == CONVERSATION_CELL_STATUS_SEND_FAIL) {
    button->setHidden(false);
    button->setEnabled(true);
    indicator->stopAnimating();
    indicator->setHidden(true);
  }
}

void LMTextMessageCell::cellReceiveNotification(const platform::Notification& notification) {
  if (!isForThisMessage(notification)) return;
  applySendStatusToIndicator(*this, notificationType(notification));
}

void reportTextTap(LMMessageCell& cell, platform::GestureRecognizer& gesture,
                   const std::shared_ptr<LMAttributedLabel>& label) {
  if (!label) return;
  platform::Point p = gesture.locationInView(label.get());
  // Only a tap that has ended inside the label's bounds counts, and only if it landed on detected
  // text, meaning textInfoAtPoint returned a value.
  if (!label->bounds().contains(p) || gesture.state() != platform::GestureRecognizer::State::Ended) return;
  auto info = label->textInfoAtPoint(p);
  if (!info) return;
  if (auto delegate = cell.actionDelegate.lock())
    delegate->messageCellOnGestureEvent(cell, gesture, kLMClickedTypeText, label, *info);
}

void LMTextMessageCell::onTapGestureEvent(platform::GestureRecognizer& gesture) {
  // The base handling runs first, then the content label is checked for a tapped link or number.
  LMMessageCell::onTapGestureEvent(gesture);
  reportTextTap(*this, gesture, msgContentLabel_);
}

}  // namespace imkit
