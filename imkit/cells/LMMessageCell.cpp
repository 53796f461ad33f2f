/*
 * Builds and drives the parts every chat-list row shares. setUp creates the portrait, bubble, name
 * label, time label, status button and indicator, wires their gestures through weak references and
 * subscribes to the send-status notification. configWithMessage then places the portrait, bubble
 * image and time label for the message, shows the signed-in user at once and asks for the sender,
 * whose answer applySender shows on the main loop. The protected helpers (placeNickname,
 * placeSendStatus, finishLayout) are the layout steps kinds call after the base configuration,
 * with finishLayout giving the row its height; isForThisMessage and notificationType read send
 * notifications.
 */
#include "imkit/cells/LMMessageCell.h"

#include <cmath>

#include "imkit/cells/LMMessageCellClient.h"
#include "imkit/core/LMKitDataCenter.h"
#include "imkit/core/LMKitNotifications.h"
#include "imkit/core/LMKitUtility.h"
#include "imlib/model/LMImageMessage.h"
#include "platform/core/MainLoop.h"
#include "platform/core/TextMetrics.h"
#include "platform/ui/Screen.h"

namespace imkit {

using namespace cellgeometry;
using platform::Rect;

namespace {

constexpr const char* kDefaultPortrait = "default_portrait";
constexpr const char* kServicePortrait = "portrait_kefu";
constexpr const char* kOwnBubble = "chat_to_bg_normal";
constexpr const char* kOthersBubble = "chat_from_bg_normal";
constexpr const char* kFailedMark = "message_send_fail_status";

}  // namespace

// Read on every call, so a row laid out after a width change uses the new width.
double cellgeometry::screenWidth() { return platform::Screen::bounds().width(); }

void LMMessageCell::setUp(bool isOwner) {
  auto content = contentView();
  // Starts with the row's current bounds; finishLayout later gives it its real frame under the
  // time band.
  messageContentView_ = std::make_shared<platform::View>(bounds());
  messageContentView_->setBackgroundColor(platform::Color::clear());
  content->addSubview(messageContentView_);
  isowner_ = isOwner;

  portraitImageView_ = std::make_shared<LMURLImageView>(kitImage(kDefaultPortrait));
  portraitImageView_->setContentMode(platform::ContentMode::ScaleAspectFill);
  bubbleBg_ = std::make_shared<platform::ImageView>(Rect(0, 0, 59, 35));
  bubbleBg_->setContentMode(platform::ContentMode::ScaleToFill);
  nicknameLabel_ = std::make_shared<platform::Label>();
  nicknameLabel_->setBackgroundColor(platform::Color::clear());
  nicknameLabel_->setFont(platform::Font::system(12.5));
  nicknameLabel_->setTextColor(platform::Color::gray());
  msgtimeLabel_ = LMMessageTipLabel::greyTipLabel();
  msgStatusView_ = platform::Button::make(platform::ButtonType::Custom);
  // shared_from_this needs the row to be owned by a shared_ptr already, which make() arranges
  // before calling setUp; the button's action holds only a weak reference, so a tap after the row
  // is gone does nothing.
  std::weak_ptr<LMMessageCell> weak = std::static_pointer_cast<LMMessageCell>(shared_from_this());
  msgStatusView_->addAction(platform::kTouchUpInside, [weak] {
    if (auto self = weak.lock()) self->msgStatus();
  });
  msgProgressView_ = std::make_shared<platform::ActivityIndicatorView>();
  msgProgressView_->color = platform::Color::gray();

  messageContentView_->addSubview(portraitImageView_);
  messageContentView_->addSubview(bubbleBg_);
  content->addSubview(msgtimeLabel_);
  isShowTimeLabel = true;
  registerNotification();

  // Turns a member handler into a recogniser action bound to the weak row, e.g.
  // onCell(&LMMessageCell::longPressed) calls self->longPressed(g) only while the row exists.
  auto onCell = [weak](void (LMMessageCell::*handler)(platform::GestureRecognizer&)) {
    return [weak, handler](platform::GestureRecognizer& g) {
      if (auto self = weak.lock()) ((*self).*handler)(g);
    };
  };
  portraitImageView_->addGestureRecognizer(
      std::make_shared<platform::TapGestureRecognizer>(onCell(&LMMessageCell::didClickUserPortait)));
  bubbleBg_->addGestureRecognizer(
      std::make_shared<platform::TapGestureRecognizer>(onCell(&LMMessageCell::handleTapMessage)));
  bubbleBg_->addGestureRecognizer(
      std::make_shared<platform::LongPressGestureRecognizer>(onCell(&LMMessageCell::longPressed)));
  portraitImageView_->setUserInteractionEnabled(true);
  bubbleBg_->setUserInteractionEnabled(true);
}

void LMMessageCell::registerNotification() {
  std::weak_ptr<LMMessageCell> weak = std::static_pointer_cast<LMMessageCell>(shared_from_this());
  // The observer captures only a weak reference, so a notification arriving after the row is gone
  // is dropped; the token is kept in sendStatusToken_.
  sendStatusToken_ = platform::NotificationCenter::defaultCenter().addObserver(
      KNotificationConversationCellReceiveNotification, [weak](const platform::Notification& n) {
        if (auto self = weak.lock()) self->cellReceiveNotification(n);
      });
}

void LMMessageCell::cellReceiveNotification(const platform::Notification& notification) { (void)notification; }

void LMMessageCell::configWithMessage(const std::shared_ptr<imlib::LMMessage>& message) {
  // Stored before the null check, so a null message clears the row's message but leaves its views
  // as they were.
  messageItem_ = message;
  if (!message) return;
  if (message->conversationType == imlib::ConversationType_CUSTOMERSERVICE)
    portraitImageView_->setPlaceholderImage(kitImage(kServicePortrait));

  // An own message shows the signed-in user as the app describes him at
  // once; one sent before the messaging service named the user carries no
  // sender id, and nobody else can name him then.
  showSignedInUser();
  // Runs after showSignedInUser, so an own row shows the signed-in user at once and the looked-up
  // answer, arriving later, replaces it.
  askSender();

  double w = screenWidth();
  if (isowner_) {
    // Example: on a 375-wide screen an own portrait sits at x 375 - 10 - 45 = 320; another's at x
    // 10.
    portraitImageView_->setFrame(Rect(w - kPortraitMargin - kPortraitSize, kBubbleY, kPortraitSize, kPortraitSize));
  } else {
    portraitImageView_->setFrame(Rect(kPortraitMargin, kBubbleY, kPortraitSize, kPortraitSize));
  }
  // Only the middle of the bubble stretches.
  if (auto bubble = kitImage(isowner_ ? kOwnBubble : kOthersBubble)) {
    platform::Size s = bubble->size();
    // For a 40 x 30 bubble image the insets are 15, 20, 15, 20, leaving only the centre point to
    // stretch.
    bubbleBg_->setImage(bubble->resizableImage({s.height / 2, s.width / 2, s.height / 2, s.width / 2}));
  } else {
    // A missing asset clears the bubble rather than keeping an earlier image.
    bubbleBg_->setImage(nullptr);
  }
  // Radius 10 is set on each configuration; a later setPortraitStyle(0 or 1) overrides it.
  portraitImageView_->layer().cornerRadius = 10;
  portraitImageView_->setClipsToBounds(true);

  // sentTime is in milliseconds; the converter is given seconds.
  std::string time = LMKitUtility::ConvertChatMessageTime(message->sentTime / 1000);
  msgtimeLabel_->setText(time);
  // Example: a 5-unit time gets width 80 and x (375 - 80) / 2 = 147.5 on a 375-wide screen.
  double timeWidth = platform::utf16Length(time) <= 9 ? 80 : 120;
  msgtimeLabel_->setFrame(Rect((w - timeWidth) / 2, 10, timeWidth, 20));
}

void LMMessageCell::askSender() {
  if (!messageItem_ || messageItem_->senderUserId.empty()) return;
  // Copied and captured by value, so the client fallback asks for the same id the provider was
  // asked for.
  const std::string senderId = messageItem_->senderUserId;
  // The app's provider, else the messaging client; answers come on any
  // thread and are applied on the main loop while the row lives.
  std::weak_ptr<LMMessageCell> weak = std::static_pointer_cast<LMMessageCell>(shared_from_this());
  LMKitDataCenter::getUserInfoFromProviderWithUserId(
      senderId, [weak, senderId](std::optional<imlib::LMUserInfo> user) {
        // The provider's answer wins; the messaging client is asked only when the provider has
        // none.
        if (user) {
          platform::runOnMain([weak, user = *user] {
            if (auto self = weak.lock()) self->applySender(user);
          });
          return;
        }
        LMMessageCellClient::shared()->getUserInfo(
            senderId,
            [weak](const imlib::LMUserInfo& found) {
              platform::runOnMain([weak, found] {
                if (auto self = weak.lock()) self->applySender(found);
              });
            },
            [](int) {});
      });
}

void LMMessageCell::showSignedInUser() {
  // The portrait check covers rows whose setUp never built it, such as notice rows.
  if (!isowner_ || !messageItem_ || !portraitImageView_) return;
  const std::string& senderId = messageItem_->senderUserId;
  // Example: with signed-in id "u1", rows whose sender is "" or "u1" show the signed-in user; a
  // row with "u2" is left to askSender.
  if (auto me = LMKitDataCenter::shareData().mainUser(); me && (senderId.empty() || senderId == me->userId()))
    applySender(*me);
}

void LMMessageCell::applySender(const imlib::LMUserInfo& user) {
  // Sets the name even when the nickname label is not placed; userInfo_ is what a portrait tap
  // posts.
  nicknameLabel_->setText(user.name());
  userInfo_ = user;
  portraitImageView_->setImageURL(user.portraitUri());
}

void LMMessageCell::setPortraitStyle(int style) {
  // The style is stored even before the portrait exists; values other than 0 and 1 leave the
  // radius as it is.
  portraitStyle_ = style;
  if (!portraitImageView_) return;
  if (style == 0) portraitImageView_->layer().cornerRadius = 4;
  if (style == 1) portraitImageView_->layer().cornerRadius = 22.5;
}

void LMMessageCell::handleTapMessage(platform::GestureRecognizer& gesture) {
  // exactContent matches the picture class exactly, so other content classes post no preview.
  if (messageItem_ && imlib::exactContent<imlib::LMImageMessage>(messageItem_->content))
    platform::NotificationCenter::defaultCenter().post(KNotificaitonDidPreviewPiecture, {}, messageItem_);
  // Runs for every bubble tap, after any preview post.
  onTapGestureEvent(gesture);
}

void LMMessageCell::onTapGestureEvent(platform::GestureRecognizer& gesture) { (void)gesture; }

void LMMessageCell::didClickUserPortait(platform::GestureRecognizer& gesture) {
  (void)gesture;
  // The object is the sender's LMUserInfo, or nothing while unknown.
  std::any sender;
  if (userInfo_) sender = *userInfo_;
  platform::NotificationCenter::defaultCenter().post(KNotificationChatOnClickUserPortrait, {}, sender);
}

void LMMessageCell::longPressed(platform::GestureRecognizer& gesture) {
  // Only the Began state posts, so one long press posts once although the recogniser reports
  // further states.
  if (gesture.state() != platform::GestureRecognizer::State::Began) return;
  platform::NotificationCenter::defaultCenter().post(
      KNotificationConversationMessageContentLongPressed, {},
      std::static_pointer_cast<LMMessageCell>(shared_from_this()));
}

void LMMessageCell::msgStatus() {
  auto host = chatViewController.lock();
  // Without a chat screen the tap does nothing.
  if (!host) return;
  platform::Notification n;
  n.name = KNotificaitonReSendMessage;
  // Under kLMKeyMessage; null when the row was never given a message.
  n.userInfo[kLMKeyMessage] = messageItem_;
  host->resendMessage(n);
}

void LMMessageCell::viewRoundedWithBorder(platform::View& view) {
  view.layer().cornerRadius = 4;
  view.setClipsToBounds(true);
  view.layer().borderWidth = 1;
  view.layer().borderColor = platform::Color::white(203.0 / 255);
}

bool LMMessageCell::showsNickname() const {
  // Own rows and unconfigured rows never show a name.
  if (isowner_ || !messageItem_) return false;
  auto t = messageItem_->conversationType;
  return t == imlib::ConversationType_DISCUSSION || t == imlib::ConversationType_GROUP ||
         t == imlib::ConversationType_CHATROOM;
}

double LMMessageCell::placeNickname(double width) {
  nicknameLabel_->setFrame(Rect(kOthersBubbleX, kBubbleY, width, kNameHeight));
  nicknameLabel_->setTextAlignment(platform::TextAlignment::Left);
  messageContentView_->addSubview(nicknameLabel_);
  // The name is kNameHeight (20) tall at y 10; the bubble goes at 33 under it.
  return kBubbleYUnderName;
}

void LMMessageCell::placeSendStatus(const Rect& frame, bool withIndicator) {
  msgStatusView_->setFrame(frame);
  msgStatusView_->setImage(kitImage(kFailedMark));
  messageContentView_->addSubview(msgStatusView_);
  if (withIndicator) {
    // The indicator takes the same frame, so it spins where the failed mark shows.
    msgProgressView_->setFrame(frame);
    messageContentView_->addSubview(msgProgressView_);
  }
  // No message counts as status 0, which hides the button; it shows only while sending or after a
  // failure.
  auto status = messageItem_ ? messageItem_->sentStatus : 0;
  msgStatusView_->setHidden(!(status == imlib::SentStatus_SENDING || status == imlib::SentStatus_FAILED));
}

void LMMessageCell::finishLayout(double contentHeight) {
  double w = screenWidth();
  // Example: contentHeight 50 gives messageContentView (0, 35, W, 70) and a row 105 tall.
  messageContentView_->setFrame(Rect(0, kTimeBand, w, contentHeight + kContentPadding));
  setFrame(Rect(0, 0, w, contentHeight + kContentPadding + kTimeBand));
}

bool LMMessageCell::isForThisMessage(const platform::Notification& n) const {
  // An unstored message (id 0 or below) shares its id with others: no
  // notification can name it.
  if (!messageItem_ || messageItem_->messageId < 1) return false;
  // The id travels as a long; other integer widths are read too.
  if (auto id = n.info<long>(kLMKeyMessageID)) return *id == messageItem_->messageId;
  if (auto id = n.info<long long>(kLMKeyMessageID)) return *id == messageItem_->messageId;
  if (auto id = n.info<int>(kLMKeyMessageID)) return *id == messageItem_->messageId;
  // An id stored under any other type, or none, matches no row.
  return false;
}

std::string LMMessageCell::notificationType(const platform::Notification& n) {
  if (auto t = n.info<std::string>(kLMKeyNotificationType)) return *t;
  // A null C string reads as "".
  if (auto t = n.info<const char*>(kLMKeyNotificationType)) return *t ? *t : "";
  return {};
}

}  // namespace imkit
