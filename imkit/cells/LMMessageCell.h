// LMMessageCell: the base of every row of the chat screen's message list.
// One row shows one message: a time band on top, the sender's portrait and
// (in discussions, groups and chat rooms) name, a bubble, and on the
// user's own messages a send-status button. The kinds (text, rich card,
// picture, location, notices, voice) derive from it and lay out their
// bubble; the base does what they share.
//
// Made by make<Kind>(isOwner), configured once with configWithMessage(),
// then given its chat screen, action delegate and portrait style; rows are
// never reused. Its frame after configuration is the row height the list
// starts from.
//
// Geometry (points), W the main screen's width: the top 35 are the time
// band (its label 80 wide for texts of at most 9 UTF-16 units, else 120,
// centred at y 10); messageContentView starts at y 35. The portrait is 45
// x 45 at y 10, x 10 for others' messages and W - 55 for one's own. Bubbles
// sit 10 beside the portrait (x 65 for others'), at y 10, or 33 under a
// name. The status button and sending indicator are 25 x 25, 5 left of the
// bubble and centred on it. The bubble images are stretchable with cap
// insets of half their size, kept on the image (Image::capInsets()).
//
// Gestures: a bubble tap posts KNotificaitonDidPreviewPiecture (object the
// message) when the content is exactly a picture, then runs
// onTapGestureEvent(); a long press posts
// KNotificationConversationMessageContentLongPressed (object the row) once,
// when it begins; a portrait tap posts KNotificationChatOnClickUserPortrait
// (object the sender's LMUserInfo, none while unknown). The failed mark
// hands {"message": the row's message} to the chat screen's resendMessage.
//
// Sender: the user's own rows show him at once as the app describes him
// (LMKitDataCenter::mainUser) when they carry his id or none, and again
// when the chat screen hears that description change; a row with a sender
// id asks the app's user-info provider first, then the messaging client;
// either answer (from any thread) is applied on the main loop and only
// while the row exists.
//
// Send status: rows built with make() observe
// KNotificationConversationCellReceiveNotification for their life and hand
// it to cellReceiveNotification() (nothing in the base).
//
// Thread safety: main thread only.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "imkit/cells/LMMessageTipLabel.h"
#include "imkit/cells/LMURLImageView.h"
#include "imkit/cells/MessageCellDelegate.h"
#include "imlib/model/LMMessage.h"
#include "imlib/model/LMUserInfo.h"
#include "platform/core/NotificationCenter.h"
#include "platform/ui/Button.h"
#include "platform/ui/SimpleControls.h"
#include "platform/ui/TableView.h"

namespace imkit {

// Row geometry shared by the kinds.
namespace cellgeometry {
inline constexpr double kTimeBand = 35;
inline constexpr double kPortraitSize = 45;
inline constexpr double kPortraitMargin = 10;
inline constexpr double kBubbleGap = 10;
inline constexpr double kOthersBubbleX = kPortraitMargin + kPortraitSize + kBubbleGap;  // 65
inline constexpr double kBubbleY = 10;
inline constexpr double kBubbleYUnderName = 33;
inline constexpr double kNameHeight = 20;
inline constexpr double kNameExtra = 23;  // the name's height and its gap
inline constexpr double kStatusSize = 25;
inline constexpr double kContentPadding = 20;
// The main screen's width, read each time.
double screenWidth();
}  // namespace cellgeometry

class LMMessageCell : public platform::TableViewCell {
 public:
  // A plain row: no shared views yet (the notice rows start here).
  explicit LMMessageCell(Style style = Style::Default, std::string reuseIdentifier = {})
      : platform::TableViewCell(style, std::move(reuseIdentifier)) {}
  ~LMMessageCell() override = default;
  std::string className() const override { return "LMMessageCell"; }

  // A row of `Kind` for a message of the user's own (isOwner) or another's.
  template <class Kind>
  static std::shared_ptr<Kind> make(bool isOwner, std::string reuseIdentifier = {}) {
    auto cell = std::make_shared<Kind>(Style::Default, std::move(reuseIdentifier));
    cell->setUp(isOwner);
    return cell;
  }

  // Builds the shared views and gestures and registers for the send
  // notifications (what make() calls). Kinds add their views after it.
  virtual void setUp(bool isOwner);

  // Shows `message` (kinds call the base first).
  virtual void configWithMessage(const std::shared_ptr<imlib::LMMessage>& message);

  // An own row that carries the signed-in user's id (or none) shows him as
  // the app describes him now (LMKitDataCenter::mainUser); any other row,
  // or nobody signed in, changes nothing.
  void showSignedInUser();
  // Asks for the sender of the row's message (the app's provider, else the
  // messaging client) and shows his name and portrait once answered (main
  // loop); configWithMessage does, and so does a row whose sender was named
  // anew (LMUserNameKnownNotification). Nothing without a sender id.
  void askSender();

  // 0 rounded square (radius 4), 1 circle (22.5); other values keep the
  // radius of configuration (10).
  void setPortraitStyle(int style);
  int portraitStyle() const { return portraitStyle_; }

  // The bubble's tap (a recogniser's action).
  virtual void handleTapMessage(platform::GestureRecognizer& gesture);
  // Finds what the tap hit inside the content; nothing in the base.
  virtual void onTapGestureEvent(platform::GestureRecognizer& gesture);
  void didClickUserPortait(platform::GestureRecognizer& gesture);
  void longPressed(platform::GestureRecognizer& gesture);
  // The status button: resend.
  void msgStatus();

  void registerNotification();
  // A send-status notification for any row; the kinds that show progress
  // act on their own message id.
  virtual void cellReceiveNotification(const platform::Notification& notification);

  // Corner radius 4, clipping, a 1-point border grey 203/255.
  static void viewRoundedWithBorder(platform::View& view);

  // --- what the row holds ---
  std::weak_ptr<MessageCellDelegate> actionDelegate;
  std::weak_ptr<LMMessageCellHost> chatViewController;
  const std::shared_ptr<imlib::LMMessage>& messageItem() const { return messageItem_; }
  bool isowner() const { return isowner_; }
  const std::optional<imlib::LMUserInfo>& userInfo() const { return userInfo_; }
  bool isShowTimeLabel = true;

  const std::shared_ptr<LMURLImageView>& portraitImageView() const { return portraitImageView_; }
  const std::shared_ptr<platform::ImageView>& bubbleBg() const { return bubbleBg_; }
  const std::shared_ptr<LMMessageTipLabel>& msgtimeLabel() const { return msgtimeLabel_; }
  const std::shared_ptr<platform::Button>& msgStatusView() const { return msgStatusView_; }
  const std::shared_ptr<platform::ActivityIndicatorView>& msgProgressView() const { return msgProgressView_; }
  const std::shared_ptr<platform::Label>& nicknameLabel() const { return nicknameLabel_; }
  const std::shared_ptr<platform::View>& messageContentView() const { return messageContentView_; }

 protected:
  // The nickname shows for others' messages in discussions, groups and
  // chat rooms (the location row narrows this).
  bool showsNickname() const;
  // Shows the sender's name above the bubble, `width` wide at (65, 10);
  // returns the bubble's y under it (33).
  double placeNickname(double width);
  // The status button (with its failed image) and the sending indicator at
  // `frame` in messageContentView; the button shows for status 10 or 20.
  void placeSendStatus(const platform::Rect& frame, bool withIndicator);
  // messageContentView (0, 35, W, contentHeight + 20) and the row's frame.
  void finishLayout(double contentHeight);
  // True when `n` is a send notification for this row's message.
  bool isForThisMessage(const platform::Notification& n) const;
  // The notification's type text, "" when absent.
  static std::string notificationType(const platform::Notification& n);

  std::shared_ptr<imlib::LMMessage> messageItem_;
  bool isowner_ = false;
  std::optional<imlib::LMUserInfo> userInfo_;
  std::shared_ptr<LMURLImageView> portraitImageView_;
  std::shared_ptr<platform::ImageView> bubbleBg_;
  std::shared_ptr<LMMessageTipLabel> msgtimeLabel_;
  std::shared_ptr<platform::Button> msgStatusView_;
  std::shared_ptr<platform::ActivityIndicatorView> msgProgressView_;
  std::shared_ptr<platform::Label> nicknameLabel_;
  std::shared_ptr<platform::View> messageContentView_;

 private:
  void applySender(const imlib::LMUserInfo& user);
  int portraitStyle_ = 0;
  platform::ObserverToken sendStatusToken_;
};

}  // namespace imkit
