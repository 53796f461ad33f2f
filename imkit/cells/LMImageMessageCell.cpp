/*
 * Lays out picture and location rows and drives the sending veil. setUp builds the picture and the
 * veil; configWithMessage sizes the picture for its content, then calls layOutPicture, which
 * places the picture and the bubble on the same frame and finishes the row; only after that is the
 * image set. cellReceiveNotification moves the veil and the bubble through an own message's send,
 * and taps report a preview or a location.
 */
#include "imkit/cells/LMImageMessageCell.h"

#include <algorithm>

#include "imkit/core/LMKitNotifications.h"
#include "imkit/core/LMKitUtility.h"
#include "imlib/model/LMImageMessage.h"
#include "imlib/model/LMLocationMessage.h"
#include "platform/core/Url.h"

namespace imkit {

using namespace cellgeometry;
using platform::Rect;

namespace {

// Widths above this are halved (240 x 180 shows as 120 x 90); a width of exactly 121 stays as it
// is.
constexpr double kHalvedAbove = 121;
constexpr double kLocationWidth = 180;
constexpr double kLocationHeight = 103.5;
constexpr const char* kLocationPlaceholder = "lm_richcontentmsg_placeholder";

// The file name at the end of a local path or a download address (its
// query dropped, escapes such as an escaped "/" decoded first).
std::string fileNameOf(const std::string& location) {
  // find_first_of gives npos when there is no query, so substr keeps the whole string.
  std::string path = location.substr(0, location.find_first_of("?#"));
  // Decoding runs before the search for the last slash, so "dir/a%2Fb.jpg?v=2" gives "b.jpg"; if
  // decoding fails, the undecoded path is searched.
  path = platform::percentDecode(path).value_or(path);
  auto slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

// Returns an empty string for any content that is not an image message; a thumbnail with an empty
// label falls through to the next source.
std::string pictureNameOf(const imlib::LMMessage& message) {
  auto image = std::dynamic_pointer_cast<imlib::LMImageMessage>(message.content);
  if (!image) return "";
  if (image->thumbnailImage && !image->thumbnailImage->label().empty()) return image->thumbnailImage->label();
  if (message.messageDirection == imlib::MessageDirection_SEND && !message.extra.empty()) return message.extra;
  return image->imageUrl ? fileNameOf(*image->imageUrl) : "";
}

void LMPictureMessageCell::setUp(bool isOwner) {
  LMMessageCell::setUp(isOwner);
  pictureView_ = std::make_shared<platform::ImageView>();
  // The veil's size here is replaced by the picture's bounds when a send begins.
  progressView_ = LMImageMsgProgressView::make(Rect(0, 0, 106, 100));
}

void LMPictureMessageCell::layOutPicture(platform::Size size, bool showsName, double ownContentHeight,
                                         double nameContentHeight) {
  messageContentView_->addSubview(pictureView_);
  double contentHeight = ownContentHeight;
  Rect frame;
  if (isowner_) {
    // Own pictures sit left of the portrait, their right edge one bubble gap from it.
    double x = portraitImageView_->frame().x() - kBubbleGap - size.width;
    frame = Rect(x, kBubbleY, size.width, size.height);
    // The status mark is 30 points left of the picture and vertically centred on it.
    placeSendStatus(Rect(x - 30, kBubbleY + (size.height - kStatusSize) / 2, kStatusSize, kStatusSize), false);
  } else {
    double y = kBubbleY;
    if (showsName) {
      // placeNickname supplies the picture's y, and the taller name height is then used for the
      // row.
      y = placeNickname(180);
      contentHeight = nameContentHeight;
    }
    frame = Rect(kOthersBubbleX, y, size.width, size.height);
  }
  pictureView_->setFrame(frame);
  // The bubble takes the picture's frame, so it lies exactly under the picture.
  bubbleBg_->setFrame(frame);
  finishLayout(contentHeight);
  viewRoundedWithBorder(*pictureView_);
  viewRoundedWithBorder(*progressView_);
}

void LMPictureMessageCell::cellReceiveNotification(const platform::Notification& notification) {
  // Notifications for other messages, and all notifications on others' rows, are ignored.
  if (!isowner_ || !isForThisMessage(notification)) return;
  std::string type = notificationType(notification);
  if (type == CONVERSATION_CELL_STATUS_SEND_BEGIN) {
    msgStatusView_->setHidden(true);
    bubbleBg_->setUserInteractionEnabled(false);
    progressView_->setFrame(pictureView_->bounds());
    progressView_->startActive();
    pictureView_->addSubview(progressView_);
    msgStatusView_->setEnabled(false);
  } else if (type == CONVERSATION_CELL_STATUS_SEND_PROGRESS) {
    long percent = 0;
    // The percentage is read whether it was posted as an int or a long; the long wins if both are
    // present, and a missing value shows 0%.
    if (auto p = notification.info<int>(kLMKeyProgress)) percent = *p;
    if (auto p = notification.info<long>(kLMKeyProgress)) percent = *p;
    progressView_->setProgress(percent);
  } else if (type == CONVERSATION_CELL_STATUS_SEND_FINISH) {
    msgStatusView_->setHidden(true);
    progressView_->stopActive();
    progressView_->removeFromSuperview();
    if (messageItem_) messageItem_->sentStatus = imlib::SentStatus_SENT;
    bubbleBg_->setUserInteractionEnabled(true);
    msgStatusView_->setEnabled(true);
  } else if (type == CONVERSATION_CELL_STATUS_SEND_FAIL) {
    progressView_->stopActive();
    progressView_->removeFromSuperview();
    bubbleBg_->setUserInteractionEnabled(true);
    msgStatusView_->setHidden(false);
    msgStatusView_->setEnabled(true);
  }
}

void LMImageMessageCell::configWithMessage(const std::shared_ptr<imlib::LMMessage>& message) {
  LMMessageCell::configWithMessage(message);
  if (!message) return;
  auto image = std::dynamic_pointer_cast<imlib::LMImageMessage>(message->content);
  std::shared_ptr<platform::Image> thumbnail = image ? image->thumbnailImage : nullptr;
  platform::Size size = thumbnail ? thumbnail->size() : platform::Size{0, 0};
  // A missing thumbnail gives 0 x 0, so the own row still takes the 45-point minimum height.
  if (size.width > kHalvedAbove) size = {size.width / 2, size.height / 2};
  // The row is laid out before the image is set; own rows are at least 45 tall, while named rows
  // add kNameExtra to the picture's height.
  layOutPicture(size, showsNickname(), std::max(size.height, 45.0), size.height + kNameExtra);
  // A name is attached only when the thumbnail has none of its own, so a name it already carries
  // is kept.
  if (thumbnail && thumbnail->label().empty()) {
    std::string name = pictureNameOf(*message);
    if (!name.empty()) thumbnail = thumbnail->withLabel(std::move(name));
  }
  pictureView_->setImage(thumbnail);
}

void LMImageMessageCell::didClickPictureView() {
  // The row's message goes with the notification as its object, with no extra info.
  platform::NotificationCenter::defaultCenter().post(KNotificaitonDidPreviewPiecture, {}, messageItem_);
}

void LMLocationMessageCell::setUp(bool isOwner) {
  LMPictureMessageCell::setUp(isOwner);
  pictureView_->setContentMode(platform::ContentMode::ScaleAspectFill);
}

void LMLocationMessageCell::configWithMessage(const std::shared_ptr<imlib::LMMessage>& message) {
  // The base cell is configured directly, skipping the picture row's sizing.
  LMMessageCell::configWithMessage(message);
  if (!message) return;
  auto location = std::dynamic_pointer_cast<imlib::LMLocationMessage>(message->content);
  // Names only in discussions and groups: a chat room's location shows none.
  auto type = message->conversationType;
  bool showsName = !isowner_ && (type == imlib::ConversationType_DISCUSSION || type == imlib::ConversationType_GROUP);
  layOutPicture({kLocationWidth, kLocationHeight}, showsName, kLocationHeight, kLocationHeight + kNameExtra);

  // A 20-point strip across the foot of the 103.5-point-tall map.
  locationNameLabel_ = std::make_shared<platform::Label>(Rect(0, kLocationHeight - 20, kLocationWidth, 20));
  locationNameLabel_->setBackgroundColor(platform::Color::rgba(0, 0, 0, 0.6));
  locationNameLabel_->setText(location ? location->locationName.value_or("") : "");
  locationNameLabel_->setTextAlignment(platform::TextAlignment::Center);
  locationNameLabel_->setTextColor(platform::Color::white());
  locationNameLabel_->setFont(platform::Font::system(12));
  pictureView_->addSubview(locationNameLabel_);

  if (location && location->thumbnailImage) {
    // The map is known by the place it shows, in the run that sent it and
    // in later runs, whose stored picture has no name of its own.
    auto map = location->thumbnailImage;
    if (location->locationName && !location->locationName->empty()) map = map->withLabel(*location->locationName);
    pictureView_->setImage(map);
  } else if (auto placeholder = LMKitUtility::imageNamed(kLocationPlaceholder, kLMKitBundleName)) {
    // A placeholder with 1-point caps stretched to fill the map's area; when the placeholder is
    // missing, no image is set.
    pictureView_->setImage(placeholder->resizableImage({1, 1, 1, 1}, platform::Image::ResizingMode::Stretch));
  }
}

void LMLocationMessageCell::onTapGestureEvent(platform::GestureRecognizer& gesture) {
  // The base cell's tap handling runs first, and the location report comes after it.
  LMMessageCell::onTapGestureEvent(gesture);
  platform::Point p = gesture.locationInView(pictureView_.get());
  // Only a tap that ends inside the picture reports; taps elsewhere on the row or in other states
  // stop here.
  if (!pictureView_->bounds().contains(p) || gesture.state() != platform::GestureRecognizer::State::Ended) return;
  if (auto delegate = actionDelegate.lock())
    delegate->messageCellOnGestureEvent(*this, gesture, kLMClickedTypeLocation, pictureView_, std::any());
}

}  // namespace imkit
