/*
 * Builds a rich-content row as a white card holding a title, a picture loaded from a URL and a
 * digest label, then places the bubble beside the portrait or under a nickname. configWithMessage
 * does all of the layout after the base class has configured the row. A tap on the card goes first
 * to the action delegate's didTapMessageCell, then through onTapGestureEvent, which lets the
 * shared reportTextTap look for a link or number in the digest.
 */
#include "imkit/cells/LMRichContentMessageCell.h"

#include "imkit/core/LMKitUtility.h"
#include "imkit/cells/LMTextMessageCell.h"
#include "imlib/model/LMRichContentMessage.h"

namespace imkit {

using namespace cellgeometry;
using platform::Rect;

namespace {

constexpr double kCardWidth = 203.5;
constexpr double kCardHeight = 130;
constexpr const char* kPicturePlaceholder = "lm_richcontentmsg_placeholder";

}  // namespace

void LMRichContentMessageCell::configWithMessage(const std::shared_ptr<imlib::LMMessage>& message) {
  LMMessageCell::configWithMessage(message);
  if (!message) return;
  // Content of another type leaves rich null, so the title and digest become empty and no picture
  // URL is set, which keeps the placeholder showing.
  auto rich = std::dynamic_pointer_cast<imlib::LMRichContentMessage>(message->content);

  auto card = std::make_shared<platform::View>(Rect(0, 0, kCardWidth, kCardHeight));
  card->setBackgroundColor(platform::Color::white());
  // The title spans x 12 to 184.5, and the digest (86.5 + 98) also ends at 184.5, so both share
  // one right edge inside the 203.5-point card.
  auto title = std::make_shared<platform::Label>(Rect(12, 8, 172.5, 26));
  title->setFont(platform::Font::boldSystem(15));
  title->setNumberOfLines(2);
  title->setText(rich ? rich->title.value_or("") : "");
  auto placeholder = LMKitUtility::imageNamed(kPicturePlaceholder, kLMKitBundleName);
  if (placeholder)
    placeholder = placeholder->resizableImage({1, 1, 1, 1}, platform::Image::ResizingMode::Stretch);
  auto picture = std::make_shared<LMURLImageView>(placeholder);
  picture->setFrame(Rect(12, 40, 74.5, 74.5));
  // The digest sits right of the picture (12 + 74.5 = 86.5). It is kept in a member because
  // onTapGestureEvent hit-tests it.
  digestLabel_ = std::make_shared<LMAttributedLabel>(Rect(86.5, 40, 98, 74.5));
  digestLabel_->setFont(platform::Font::system(12));
  digestLabel_->setNumberOfLines(0);
  digestLabel_->setText(rich ? rich->digest.value_or("") : "");
  // The inner view spans the card, so what it holds lies inside the card,
  // which clips to its rounded border.
  auto inner = std::make_shared<platform::View>(card->bounds());
  inner->setClipsToBounds(false);
  inner->addSubview(picture);
  inner->addSubview(digestLabel_);
  card->addSubview(title);
  card->addSubview(inner);
  bubbleBg_->addSubview(card);
  bubbleBg_->setUserInteractionEnabled(true);
  // The tap closure holds the row weakly, so the card that owns the closure does not keep the row
  // alive; once the row is gone, a tap does nothing.
  std::weak_ptr<LMRichContentMessageCell> weak =
      std::static_pointer_cast<LMRichContentMessageCell>(shared_from_this());
  card->addGestureRecognizer(std::make_shared<platform::TapGestureRecognizer>([weak](platform::GestureRecognizer& g) {
    if (auto self = weak.lock()) self->handleTapMessage(g);
  }));
  if (rich && rich->imageURL) picture->setImageURL(*rich->imageURL);

  double contentHeight = kCardHeight;
  if (isowner_) {
    double x = portraitImageView_->frame().x() - kBubbleGap - kCardWidth;
    bubbleBg_->setFrame(Rect(x, kBubbleY, kCardWidth, kCardHeight));
    // The failed mark sits 30 points left of the bubble, centred on the card's 130-point height.
    // This row passes false here, while the text row passes true.
    placeSendStatus(Rect(x - 30, kBubbleY + (kCardHeight - kStatusSize) / 2, kStatusSize, kStatusSize), false);
  } else {
    double y = kBubbleY;
    if (showsNickname()) {
      y = placeNickname(kCardWidth);
      contentHeight = kCardHeight + kNameExtra;
    }
    bubbleBg_->setFrame(Rect(kOthersBubbleX, y, kCardWidth, kCardHeight));
  }
  finishLayout(contentHeight);
  viewRoundedWithBorder(*card);
}

void LMRichContentMessageCell::handleTapMessage(platform::GestureRecognizer& gesture) {
  if (auto delegate = actionDelegate.lock()) delegate->didTapMessageCell(messageItem_);
  onTapGestureEvent(gesture);
}

void LMRichContentMessageCell::onTapGestureEvent(platform::GestureRecognizer& gesture) {
  LMMessageCell::onTapGestureEvent(gesture);
  reportTextTap(*this, gesture, digestLabel_);
}

}  // namespace imkit
