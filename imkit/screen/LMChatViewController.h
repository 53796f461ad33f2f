// LMChatViewController: the kit's chat screen for one conversation (private
// chat, discussion, group, chat room or customer service): the message list
// above the input bar, with the emoji keyboard, the extension panel
// (album, camera, voice call, location) and hold-to-talk recording. Callers
// set the public fields after creation and before the view loads, then push
// it; the app's screen (customChatViewController) derives from it.
//
// The class is declared here, beside the data centre that caches open chat
// screens, and built in imkit/screen (library lm_imkit_screen) with its
// parts: the message list's data source, the input bar, the emoji
// keyboard, the extension panel, the recording overlay, the picture preview
// and the client seam (LMChatClient).
//
// Life cycle:
//   created   observes, until it goes away, the kit's preview, long-press,
//             receive, resend, clear, portrait-tap and send notifications
//             and the app entering the background (tokens dropped with it);
//   viewDidLoad  list, header spinner (tag 1999), input bar, draft (shown,
//             then cleared in the store), extension panel, emoji keyboard,
//             newest 10 messages (not for chat rooms, which are joined with
//             10 instead), title, removal check on the newest stored
//             message; keyboard observers (tokens, dropped with the screen);
//   will appear  again (after the first): the rows take what the store
//             holds from the oldest shown stored message up (texts sent,
//             received or deleted on another screen of the conversation;
//             rows that stay keep their cells); then
//             (each time) the input takes the stored draft as the load
//             does (then cleared in the store), unless the store holds
//             what this screen left there: its own input, untrimmed, then
//             stays. A conversation has one draft, handed on: a screen
//             opened over another takes the draft that one left as it went
//             out of sight, and leaves what the user made of it as it
//             closes (emptied when its text was sent), so the stored draft
//             is the newest, and no screen's close saves a stale input
//             over it. A draft this screen left that has gone with its
//             conversation's row since (emptied on another screen, the row
//             made by the draft alone; or the conversation deleted) empties
//             the input; with no row and nothing left there, the input
//             stays; then
//             read mark (in steps, see LMReadMarking: the first before
//             the screen shows), unread badge, the new-message sound told the
//             open conversation, discussion check, bottom bar state 0,
//             reconnection listener;
//   did appear   emoji keyboard in front, list reloaded;
//   will disappear  the input, trimmed of spaces and tabs, saved as the
//             draft; read mark; inactive cached screens dropped; a
//             recording cancelled;
//   did disappear  sound player and reconnection listener cleared, voice
//             playback stopped.
//
// Receiving: a message is compared with the screen's conversation on the
// posting thread; only a message of this conversation goes to the main loop
// (appended; scrolled to the bottom unless the reader has scrolled up in
// state 0); another conversation's only refreshes the badge. A discussion
// notice of this discussion that names the user among the removed takes the
// settings button away, and one that names him among the invited (back)
// brings it back; one of a new name heads the screen with it. When
// the client names a user no provider named (LMUserNameKnownNotification),
// the shown discussion notices are worded again; when the app describes the
// signed-in user anew (LMSignedInUserChangedNotification), his rows show
// the new nickname and portrait.
//
// Sending: every content goes through willSendMessage, then the client;
// the returned message is appended and told BEGIN; the client's statuses
// (any thread) reach the rows on the main loop as FINISH (0; and, with the
// notice "您的消息已发出，但是被对方拒收。" added to this screen's own
// conversation, the refusals at the other end: 405, and a blacklist's 21405,
// 22405 and 23405, which the store keeps sent; the notice is sent to the
// peer in a private chat and only stored on this device anywhere else),
// FAIL otherwise, or PROGRESS. SendingCount() is true while any send is open: a send counts
// once the client returned a message, and stops counting at its final
// status or at an upload error; KNotificationConversationControllerNomalStatus
// is posted each time the count returns to 0. A send's answer that comes
// after its screen has gone is the conversation's: the refusal notice is
// stored (or sent) all the same, and the cell status notice reaches every
// open chat screen that shows the message. Each screen keeps its shown
// messages' statuses in step with that notice, and takes a refusal's
// notice from the store. A row of a send still open in this app, whichever
// screen sent it, shows in flight (LMConversionDataSource::makeCell).
// A failed message is resent (deleted, then sent as a new message) only
// when it can be: a picture whose file still loads, a text, voice, rich
// card or location; and never while its send is open or once the store
// holds it sent (the row shows that instead); otherwise its row and stored
// message stay.
//
// Everything that outlives a call (send, download, recording, delayed
// release, reconnection, rows' delegates) holds the screen weakly, so
// closing it at any time is safe.
//
// Thread safety: main thread only, except the notification handlers, which
// move their work to the main loop.
#pragma once

#include <any>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "imkit/core/CallVoIPDelegate.h"
#include "imkit/core/LMBasicViewController.h"
#include "imkit/screen/LMReadMarking.h"
#include "imlib/model/LMMessage.h"
#include "platform/core/Clock.h"
#include "platform/core/NotificationCenter.h"

namespace platform {
class Button;
class Image;
class TableView;
class View;
}  // namespace platform

namespace imlib {
class LMDiscussionNotification;
class LMVoiceMessage;
class LMRichContentMessage;
class LMLocationMessage;
struct LMLocationCoordinate;
}  // namespace imlib

namespace imkit {

class LMConversionDataSource;
class LMChatSessionInputBarView;
class LMEmojiView;
class LMMultiActionView;
class LMVoiceCaptureControl;
class LMMessageCell;
class LMLocationPickerViewControllerDataSource;

class LMChatViewController : public LMBasicViewController, public CallVoIPDelegate {
 public:
  // Bottom-bar states.
  enum BottomBarStatus { kBarDefault = 0, kBarKeyboard = 1, kBarExtension = 2, kBarEmoji = 3, kBarVoice = 4 };
  static constexpr double kInputBarHeight = 48;
  static constexpr double kExtensionHeight = 100;
  static constexpr double kEmojiHeight = 220;

  LMChatViewController();
  ~LMChatViewController() override;
  std::string className() const override { return "LMChatViewController"; }

  // --- what callers set ---
  // 1 private, 2 discussion, 3 group, 4 chat room, 5 customer service; 6
  // (no input bar, no settings).
  unsigned conversationType = 1;
  std::string currentTarget;
  std::string currentTargetName;
  // 0: portraits with rounded corners; 1: round portraits.
  int portraitStyle = 0;
  bool enableSettings = true;
  bool enableVoIP = true;
  bool enableUnreadBadge = true;
  bool enablePOI = true;
  std::function<void(const std::shared_ptr<imlib::LMMessage>&)> messageTapHandler;

  // A send of this screen is waiting for its status.
  bool SendingCount() const { return sendingCount_ > 0; }
  int openSends() const { return sendingCount_; }
  // Marks one send open (or none) without a message (the cache's tests).
  void setSendingCount(bool sending);

  // --- life cycle ---
  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;
  void viewDidAppear(bool animated) override;
  void viewWillDisappear(bool animated) override;
  void viewDidDisappear(bool animated) override;
  void configureNavigationBar() override;

  // --- hooks for subclasses ---
  // What is actually sent for `content` (this class: the content itself).
  virtual std::shared_ptr<imlib::LMMessageContent> willSendMessage(std::shared_ptr<imlib::LMMessageContent> content);
  virtual void onBeginRecordEvent() {}
  virtual void onEndRecordEvent() {}
  // The location picker's data source (this class: a new map data source).
  virtual std::shared_ptr<LMLocationPickerViewControllerDataSource> locationPickerDataSource();

  // --- structure and receiving ---
  void leftBarButtonItemPressed();
  void rightBarButtonItemPressed();
  void reconnectStatus(int status);
  void onReceivedMessageNotification(const platform::Notification& notification);
  bool isAtTheBottomOfTableView() const;
  void showUnreadMessageCountOnNavigation();
  // The object: std::pair<std::string, unsigned> (target id, type) of the
  // conversation whose stored messages were cleared.
  void clearCurrentConversationMessage(const platform::Notification& notification);
  // A discussion: also takes the discussion's current name as the title.
  void checkIfCurrentUserHasBeenRemovedCurrentDiscussion();
  void handleCurrentUserDidRemoveFromDiscussion();
  // currentTargetName and the title become `name`.
  void showTargetName(const std::string& name);
  // A private chat's partner as the provider, else the messaging client,
  // names him now becomes the title (main loop).
  void askTargetName();
  void callVoIPInterrupt(int64_t code, const std::shared_ptr<imlib::LMMessage>& message) override;
  void setChatSessionInputBarViewHidden(bool hidden);

  // --- bottom bar ---
  void layoutBottomBarWithStatus(int status);
  void animationLayoutBottomBarWithStatus(int status);
  void tap4ResetDefaultBottomBarStatus();
  void drag4ResetDefaultBottomBarStatus();
  void on_SwitchAudio();
  void on_SwitchEmoji();
  void on_SwitchMultiAction();
  // The emoji keyboard: an emoji, or none for the delete key.
  void didTouchEmoji(const std::optional<std::string>& emoji);
  void didSendEmojiButton();
  int currentBottomBarStatus() const { return currentBottomBarStatus_; }

  // --- recording ---
  void voiceRecordButtonTouchDown();
  void voiceRecordBtnStop();
  void voiceRecordButtonTouchUpInside();
  void voiceRecordButtonTouchCancel();
  void voiceRecordButtonTouchDragExit();
  void voiceRecordButtonTouchDragEnter();
  void voiceRecordButtonTouchUpOutside();
  void autoStopRecord(const std::vector<uint8_t>& data, int duration);

  // --- sending ---
  void setMsgContent(const std::string& text) { msgContent = text; }
  void sendTextMessage();
  static bool isAllBackspaceChar(const std::optional<std::string>& text);
  void sendImageMessage(const std::shared_ptr<platform::Image>& image);
  void sendVoiceMessage(const std::shared_ptr<imlib::LMVoiceMessage>& content);
  void sendRichContentMessage(const std::shared_ptr<imlib::LMRichContentMessage>& content);
  void reSendLocationMessage(const std::shared_ptr<imlib::LMLocationMessage>& content);
  void sendLBSMessage(const std::shared_ptr<platform::Image>& mapImage, double latitude, double longitude,
                      const std::string& locationName);
  // LMIMKitSendMessageNotification: a rich card is sent; anything else ignored.
  void sendMessage(const platform::Notification& notification);
  void resendMessage(const platform::Notification& notification);
  // The index of the first shown message with `message`'s id; none when it
  // is not shown.
  std::optional<size_t> findDataIndexFromMessageList(const imlib::LMMessage& message) const;
  // The client's send outcome (on the main loop).
  void responseSendMessageStatus(int64_t status, int64_t messageId);
  void responseError(int code, int64_t messageId);
  void openSystemAlbum();
  void openSystemCamera();
  void openVoipCall();
  void openLocationPicker();
  // The picker's choice: sent as a location message, then the picker pops.
  void locationPickerDidSelectLocation(double latitude, double longitude, const std::string& locationName,
                                       const std::shared_ptr<platform::Image>& mapScreenShot);

  // --- message actions ---
  void didTapMessageCell(const std::shared_ptr<imlib::LMMessage>& message);
  // Clicked type 2 (detected text: its checking type and text) or 3 (a
  // location's picture).
  void messageCellClicked(LMMessageCell& cell, int64_t clickedType, const std::any& extraInfo);
  void showPopupMenu(const platform::Notification& notification);
  void copyMessage();
  void deleteMessage();
  void doPreviewPicture(const platform::Notification& notification);
  void didTapUserPortait(const platform::Notification& notification);
  void openURL(const std::string& url);
  void handleTelString(const std::string& text);
  void showPreviewPictureController(const std::shared_ptr<imlib::LMMessage>& message);
  void openLocation(double latitude, double longitude, const std::string& locationName);
  const std::optional<std::string>& currentPhoneNumber() const { return currentPhoneNumber_; }

  // --- parts (tests and subclasses read them) ---
  std::string msgContent;
  const std::shared_ptr<platform::TableView>& chatListTableView() const { return chatListTableView_; }
  const std::shared_ptr<LMConversionDataSource>& conversionDataSource() const { return conversionDataSource_; }
  const std::shared_ptr<LMChatSessionInputBarView>& msgInputBar() const { return msgInputBar_; }
  const std::shared_ptr<LMEmojiView>& emojiView() const { return emojiView_; }
  const std::shared_ptr<LMMultiActionView>& multiActionView() const { return multiActionView_; }
  const std::shared_ptr<LMVoiceCaptureControl>& voiceCaptureControl() const { return voiceCaptureControl_; }
  const std::shared_ptr<platform::View>& leftBtnBubbleTip() const { return leftBtnBubbleTip_; }

 private:
  struct Roles;
  void initializedSubViews();
  void registerNotification();
  void observeReceivedMessages();
  void resignInKeyBoardEvent();
  void onKeyboardShow(const platform::Notification& n);
  void onKeyboardHide(const platform::Notification& n);
  void removedMemberTest(const imlib::LMMessage& message);
  // Whether the member ids a discussion notice lists name the current user.
  static bool namesCurrentUser(const imlib::LMDiscussionNotification& notice);
  // The settings button on the right of the bar, unless settings are off
  // or the conversation is of type 6.
  void showSettingsButton();
  void handleReceivedMessage(const std::shared_ptr<imlib::LMMessage>& message);
  void joinChatRoom();
  // The message as stored (none when the client made none; an id below 1
  // when the store refused it). `sendKey`: for a message sent in place of a
  // failed one (resendMessage), that one's send identity, which it keeps
  // (LMChatClient::sendMessageAgain); none for a new message.
  std::shared_ptr<imlib::LMMessage> send(std::shared_ptr<imlib::LMMessageContent> content,
                                         const std::optional<std::string>& sendKey = std::nullopt);
  // sendImageMessage of a picture there is, with the send identity as send
  // takes it.
  void sendPicture(const std::shared_ptr<platform::Image>& image, const std::optional<std::string>& sendKey);
  void endOpenSend(int64_t messageId);
  // The late answers of sends (LMChatLateSendListener) reach every open chat
  // screen, from whichever screen the message was sent: the client is told
  // where they go (once per client; a screen's load asks again).
  static void hearLateSendAnswers();
  // The cell status notice, from whichever screen or send it came: the shown
  // message keeps its status, and a refusal's notice, stored meanwhile for
  // the conversation, is shown.
  void takeSendStatus(const platform::Notification& notification);
  void cancelRecording();
  // What leaving the screen saves: the draft, and every message as read.
  void saveDraftAndReadState();
  // Coming in front: the stored draft into the input, unless it is what
  // this screen left there (then its own input stays); the stored one
  // cleared.
  void takeStoredDraft();
  // Starts marking every stored message of the conversation read, in steps
  // (LMReadMarking), or takes newer messages into the marking still running;
  // the unread badge is shown again when a later step ends it.
  void markConversationRead();
  // The rows in step with what the store holds for the conversation (sent,
  // received or deleted on another screen of it); the table reloaded when a
  // row came or went, and kept at the bottom when it was there.
  void showStoredMessages();
  void scrollToLastRow(bool animated);
  double availableHeight() const;
  void resizeInputBarToText();
  std::shared_ptr<LMChatViewController> self();

  std::shared_ptr<Roles> roles_;
  std::vector<platform::ObserverToken> observers_;
  std::vector<platform::ObserverToken> keyboardObservers_;
  int sendingCount_ = 0;
  // Message ids whose send is open (counted in sendingCount_).
  std::vector<int64_t> openSendIds_;
  int currentBottomBarStatus_ = kBarDefault;
  // The screen has shown once: a later viewWillAppear shows it again.
  bool appeared_ = false;
  // The conversation's stored draft as this screen last left it: what it
  // saved as it went out of sight (when the store kept it), or "" once it
  // took the draft into its input.
  std::string leftDraft_;
  std::optional<std::string> currentPhoneNumber_;
  std::weak_ptr<LMMessageCell> menuCell_;
  std::optional<bool> recordPermission_;
  uint64_t delayedReleaseTimer_ = 0;
  // When the take ends: 0.3 s after the lift that scheduled the release.
  std::optional<platform::Clock::TimePoint> releaseAt_;

  std::shared_ptr<platform::TableView> chatListTableView_;
  std::shared_ptr<platform::View> tableHeaderView_;
  std::shared_ptr<LMConversionDataSource> conversionDataSource_;
  std::shared_ptr<LMChatSessionInputBarView> msgInputBar_;
  std::shared_ptr<LMEmojiView> emojiView_;
  std::shared_ptr<LMMultiActionView> multiActionView_;
  std::shared_ptr<LMVoiceCaptureControl> voiceCaptureControl_;
  std::shared_ptr<platform::View> leftBtnBubbleTip_;
  std::shared_ptr<platform::Button> backButton_;
  std::shared_ptr<platform::ViewController> curPicker_;
  std::shared_ptr<LMReadMarking> readMarking_;
};

}  // namespace imkit
