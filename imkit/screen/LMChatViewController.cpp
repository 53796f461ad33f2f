// The chat screen's structure, life cycle, receiving, bottom bar and
// recording. Sending and message actions are in LMChatSending.cpp.
#include "imkit/screen/LMChatViewController.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <utility>

#include "imkit/cells/LMMessageCellClient.h"
#include "imkit/cells/LMNoticeMessageCells.h"
#include "imkit/core/LMKitDataCenter.h"
#include "imkit/core/LMKitNotifications.h"
#include "imkit/core/LMKitUtility.h"
#include "imkit/core/LMSoundPlayer.h"
#include "imkit/screen/LMChatRoles.h"
#include "imkit/list/LMIncomingCall.h"
#include "imkit/list/LMMessageBubbleTipView.h"
#include "imkit/screen/LMChatScreens.h"
#include "imkit/screen/LMConversionDataSource.h"
#include "imkit/screen/LMMultiActionView.h"
#include "imlib/model/LMNotificationMessages.h"
#include "imlib/model/LMVoiceMessage.h"
#include "platform/core/Console.h"
#include "platform/core/TextMetrics.h"
#include "platform/media/AudioRecorder.h"
#include "platform/ui/Application.h"
#include "platform/ui/Banner.h"
#include "platform/ui/BarItems.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Keyboard.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Screen.h"
#include "platform/ui/Seconds.h"
#include "platform/ui/SimpleControls.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TextMetrics.h"
#include "platform/ui/Window.h"

namespace imkit {

namespace {

constexpr const char* kJoinFailed = "进入聊天室失败，请重试";
constexpr const char* kTooShort = "说话时间太短";
constexpr const char* kUnnamedGroupTitle = "我的群组";
// The number of recent messages asked for when joining a chat room; used both by joinChatRoom and
// by the rejoin after a reconnect.
constexpr int kChatRoomMessageCount = 10;

std::shared_ptr<imlib::LMMessage> messageOf(const platform::Notification& n) {
  // The pointer form of any_cast returns null when the object is empty or holds another type, so
  // posts that carry no message give nullptr instead of throwing.
  if (auto m = std::any_cast<std::shared_ptr<imlib::LMMessage>>(&n.object)) return *m;
  return nullptr;
}

std::string trimmed(const std::string& text, const char* set) {
  auto b = text.find_first_not_of(set);
  // A text made only of characters from set trims to empty; for example trimmed("  hi \t", " \t")
  // is "hi".
  if (b == std::string::npos) return {};
  auto e = text.find_last_not_of(set);
  return text.substr(b, e - b + 1);
}

}  // namespace

// --- roles ---

void LMChatViewController::Roles::onMain(std::function<void(LMChatViewController&)> work) {
  // Only a weak pointer travels to the main loop, so the work is dropped if the screen is gone by
  // the time the loop runs it.
  platform::MainLoop::shared()->post([weak = screen, work = std::move(work)] {
    if (auto s = weak.lock()) work(*s);
  });
}

void LMChatViewController::Roles::didTapMessageCell(const std::shared_ptr<imlib::LMMessage>& message) {
  // Each forwarder locks the weak screen and does nothing once it is gone, so Roles can be handed
  // out as a delegate without keeping the screen alive.
  if (auto s = screen.lock()) s->didTapMessageCell(message);
}
void LMChatViewController::Roles::messageCellOnGestureEvent(LMMessageCell& cell, platform::GestureRecognizer&,
                                                            int64_t clickedType,
                                                            const std::shared_ptr<platform::View>&,
                                                            const std::any& extraInfo) {
  if (auto s = screen.lock()) s->messageCellClicked(cell, clickedType, extraInfo);
}
void LMChatViewController::Roles::resendMessage(const platform::Notification& n) {
  if (auto s = screen.lock()) s->resendMessage(n);
}
void LMChatViewController::Roles::setMsgContent(const std::string& text) {
  if (auto s = screen.lock()) s->setMsgContent(text);
}
void LMChatViewController::Roles::sendTextMessage() {
  if (auto s = screen.lock()) s->sendTextMessage();
}
void LMChatViewController::Roles::didTouchEmojiView(LMEmojiView&, const std::optional<std::string>& emoji) {
  if (auto s = screen.lock()) s->didTouchEmoji(emoji);
}
void LMChatViewController::Roles::didSendButtonEvent(LMEmojiView&, platform::Button&) {
  if (auto s = screen.lock()) s->didSendEmojiButton();
}
void LMChatViewController::Roles::autoStopRecord(const std::vector<uint8_t>& data, int duration) {
  if (auto s = screen.lock()) s->autoStopRecord(data, duration);
}
void LMChatViewController::Roles::reconnectStatus(int status) {
  // Unlike the other forwarders, this one is posted through onMain instead of calling the screen
  // directly.
  onMain([status](LMChatViewController& s) { s.reconnectStatus(status); });
}

// --- creation ---

LMChatViewController::LMChatViewController() { registerNotification(); }

LMChatViewController::~LMChatViewController() {
  // First: no handler may run on another thread once the screen goes.
  observers_.clear();
  // The keyboard tokens are dropped here as well as the general observers.
  keyboardObservers_.clear();
  // A pending delayed release is cancelled so the main loop holds no scheduled work for this
  // screen.
  if (delayedReleaseTimer_) platform::MainLoop::shared()->cancel(delayedReleaseTimer_);
}

std::shared_ptr<LMChatViewController> LMChatViewController::self() {
  // shared_from_this requires the screen to be owned by a shared_ptr already; before that it
  // throws std::bad_weak_ptr, so self() must not be called from the constructor.
  return std::static_pointer_cast<LMChatViewController>(shared_from_this());
}

void LMChatViewController::registerNotification() {
  // Handlers hold the screen by its weak self: the tokens go first when it
  // is destroyed, and a handler running meanwhile finds it gone.
  using Handler = std::function<void(LMChatViewController&, const platform::Notification&)>;
  // The captured this is used only to call weak_from_this when a notification is delivered; the
  // handler runs only if that lock succeeds.
  auto on = [this](const char* name, Handler handler) {
    observers_.push_back(platform::NotificationCenter::defaultCenter().addObserver(
        name, [this, handler = std::move(handler)](const platform::Notification& n) {
          // Taken at delivery time, not at registration, because registration runs in the
          // constructor, before the weak pointer is set.
          auto weak = weak_from_this();
          if (auto s = std::static_pointer_cast<LMChatViewController>(weak.lock())) handler(*s, n);
        }));
  };
  // Member function pointers fit Handler because std::function invokes them with the screen as the
  // first argument.
  on(KNotificaitonDidPreviewPiecture, &LMChatViewController::doPreviewPicture);
  on(KNotificationConversationMessageContentLongPressed, &LMChatViewController::showPopupMenu);
  on(KNotificaitonReSendMessage, &LMChatViewController::resendMessage);
  on(KNotificationClearConversationMessage, &LMChatViewController::clearCurrentConversationMessage);
  on(KNotificationChatOnClickUserPortrait, &LMChatViewController::didTapUserPortait);
  on(LMIMKitSendMessageNotification, &LMChatViewController::sendMessage);
  on(KNotificationConversationCellReceiveNotification, &LMChatViewController::takeSendStatus);
  // A discussion's notices name members the client has only now named; a
  // user named anew (another nickname or avatar) shows so on his rows and,
  // the chat being with him, in its title.
  on(LMUserNameKnownNotification, [](LMChatViewController& s, const platform::Notification& n) {
    // A notification whose object is not a std::string leaves userId null; then only notice cells
    // are reworded.
    const auto* userId = std::any_cast<std::string>(&n.object);
    if (userId && s.conversationType == imlib::ConversationType_PRIVATE && *userId == s.currentTarget)
      s.askTargetName();
    if (!s.conversionDataSource_) return;
    for (const auto& cell : s.conversionDataSource_->chatCellRepository) {
      if (auto notice = std::dynamic_pointer_cast<LMNotificationMessageCell>(cell)) {
        notice->rewordNotice();
      } else if (cell && userId && cell->messageItem() && cell->messageItem()->senderUserId == *userId) {
        cell->askSender();
      }
    }
  });
  // The user saved another nickname or avatar: his rows show it.
  on(LMSignedInUserChangedNotification, [](LMChatViewController& s, const platform::Notification&) {
    if (!s.conversionDataSource_) return;
    for (const auto& cell : s.conversionDataSource_->chatCellRepository)
      if (cell) cell->showSignedInUser();
  });
  on(platform::kApplicationDidEnterBackgroundNotification,
     [](LMChatViewController& s, const platform::Notification&) { s.voiceRecordButtonTouchUpOutside(); });
  // The app ends with the chat open: what leaving it saves is saved now.
  on(platform::kApplicationWillTerminateNotification,
     [](LMChatViewController& s, const platform::Notification&) {
       // Only a screen in a window saves here; a screen hidden under another has already saved in
       // viewWillDisappear.
       if (s.view()->window()) s.saveDraftAndReadState();
     });
}

// Received messages come on the client's thread: compared there, moved to the
// main loop only when they belong to this conversation. Registered once the
// screen is whole (never from the constructor: the client's thread would read
// the screen's own weak pointer while make_shared still writes it); the
// history read as the view loads holds what came before.
void LMChatViewController::observeReceivedMessages() {
  // self() is safe here because this runs from viewDidLoad, after the screen is owned by a
  // shared_ptr.
  std::weak_ptr<LMChatViewController> weak = self();
  observers_.push_back(platform::NotificationCenter::defaultCenter().addObserver(
      LMDidReceiveMessageNotification, [weak](const platform::Notification& n) {
        if (auto s = weak.lock()) s->onReceivedMessageNotification(n);
      }));
}

// --- view ---

void LMChatViewController::viewDidLoad() {
  // Created once, here and not in the constructor, because it needs self(); if the view is loaded
  // again the same Roles is kept.
  if (!roles_) roles_ = std::make_shared<Roles>(self());
  hearLateSendAnswers();
  observeReceivedMessages();
  LMBasicViewController::viewDidLoad();
  view()->setBackgroundColor(rgb(230, 230, 230));
  // The keyboard handlers exist before the subviews; until msgInputBar_ is built they return
  // early.
  resignInKeyBoardEvent();
  initializedSubViews();
  // Chat rooms skip the local history; joinChatRoom below asks for kChatRoomMessageCount messages
  // instead.
  if (conversationType != imlib::ConversationType_CHATROOM) conversionDataSource_->loadLatestHistoryMessage();
  setNavigationTitle(currentTargetName, platform::Color::white());
  setTitle(currentTargetName);
  // A group opened without a name (the chat tab's groups row gives none)
  // is named, for those who hear the screen, by the row it was opened from;
  // the bar still shows the empty name.
  if (currentTargetName.empty() && conversationType == imlib::ConversationType_GROUP) setTitle(kUnnamedGroupTitle);
  if (conversationType == imlib::ConversationType_CHATROOM) joinChatRoom();
  platform::consoleLog("目标id " + currentTarget);
  auto latest = LMChatClient::shared()->peekLatestMessages(conversationType, currentTarget, 1);
  // The newest stored message is checked, so a removal notice that arrived while the screen was
  // closed takes effect when it opens.
  if (!latest.empty() && latest.front()) removedMemberTest(*latest.front());
}

void LMChatViewController::initializedSubViews() {
  using platform::Rect;
  auto root = view();
  const Rect bounds = root->bounds();
  // The table first covers the full bounds; layoutBottomBarWithStatus later sets its height from
  // the bar's top.
  chatListTableView_ = std::make_shared<platform::TableView>(bounds, platform::TableViewStyle::Plain);
  chatListTableView_->separatorStyle = platform::SeparatorStyle::None;
  chatListTableView_->showsVerticalScrollIndicator = false;
  chatListTableView_->setBackgroundColor(rgb(230, 230, 230));
  root->addSubview(chatListTableView_);

  const double appWidth = platform::Screen::bounds().width();
  // Sits above the content at y -40; the tag is how the data source finds it.
  tableHeaderView_ = std::make_shared<platform::View>(Rect(0, -40, appWidth, 40));
  tableHeaderView_->setTag(LMConversionDataSource::kHeaderTag);
  auto spinner = std::make_shared<platform::ActivityIndicatorView>(Rect(appWidth / 2 - 10, 10, 20, 20));
  tableHeaderView_->addSubview(spinner);
  chatListTableView_->addSubview(tableHeaderView_);

  conversionDataSource_ = std::make_shared<LMConversionDataSource>();
  conversionDataSource_->tableView = chatListTableView_;
  conversionDataSource_->currentTarget = currentTarget;
  conversionDataSource_->conversationType = conversationType;
  conversionDataSource_->chatViewController = self();
  // Cells' actions and host calls go to roles_, which forwards them only while the screen exists.
  conversionDataSource_->actionDelegate = roles_;
  conversionDataSource_->cellHost = roles_;
  conversionDataSource_->portraitStyle = portraitStyle;
  chatListTableView_->setDataSource(conversionDataSource_);
  chatListTableView_->setDelegate(conversionDataSource_);

  msgInputBar_ = LMChatSessionInputBarView::make(
      Rect(0, bounds.height() - 64 - kInputBarHeight, bounds.width(), kInputBarHeight), roles_);
  root->addSubview(msgInputBar_);
  std::weak_ptr<LMChatViewController> weak = self();
  // Binds a control event to a member function through a weak pointer, so controls never keep the
  // screen alive and events after its destruction do nothing.
  auto wire = [weak](const std::shared_ptr<platform::Button>& b, unsigned events,
                     void (LMChatViewController::*action)()) {
    b->addAction(events, [weak, action] {
      if (auto s = weak.lock()) ((*s).*action)();
    });
  };
  wire(msgInputBar_->audioBtn, platform::kTouchUpInside, &LMChatViewController::on_SwitchAudio);
  wire(msgInputBar_->emojiBtn, platform::kTouchUpInside, &LMChatViewController::on_SwitchEmoji);
  wire(msgInputBar_->additionalBtn, platform::kTouchUpInside, &LMChatViewController::on_SwitchMultiAction);
  auto talk = msgInputBar_->pressTalkButton;
  // The hold-to-talk events drive recording. Touch down starts a take, touch up inside stops it
  // after a delay, touch up outside and cancel discard it, and dragging out or back in shows or
  // hides the cancel hint.
  wire(talk, platform::kTouchDown, &LMChatViewController::voiceRecordButtonTouchDown);
  wire(talk, platform::kTouchCancel, &LMChatViewController::voiceRecordButtonTouchCancel);
  wire(talk, platform::kTouchUpInside, &LMChatViewController::voiceRecordBtnStop);
  wire(talk, platform::kTouchDragExit, &LMChatViewController::voiceRecordButtonTouchDragExit);
  wire(talk, platform::kTouchDragEnter, &LMChatViewController::voiceRecordButtonTouchDragEnter);
  wire(talk, platform::kTouchUpOutside, &LMChatViewController::voiceRecordButtonTouchUpOutside);

  auto client = LMChatClient::shared();
  // A non-empty draft moves into the input and is removed from the store, so the store holds no
  // draft while the screen shows. An empty leftDraft_ records that this screen has left nothing in
  // the store.
  if (auto draft = client->getTextMessageDraft(conversationType, currentTarget); draft && !draft->empty()) {
    msgInputBar_->msgColumnTextView->setText(*draft);
    client->saveTextMessageDraft(conversationType, currentTarget, std::nullopt);
  }
  leftDraft_ = "";

  multiActionView_ = LMMultiActionView::make(Rect(0, 0, bounds.width(), kExtensionHeight));
  wire(multiActionView_->albumBtn, platform::kTouchUpInside, &LMChatViewController::openSystemAlbum);
  wire(multiActionView_->cameraBtn, platform::kTouchUpInside, &LMChatViewController::openSystemCamera);
  wire(multiActionView_->phoneCallBtn, platform::kTouchUpInside, &LMChatViewController::openVoipCall);
  wire(multiActionView_->locationBtn, platform::kTouchUpInside, &LMChatViewController::openLocationPicker);
  // The call's state first: hiding the location moves a shown call item.
  multiActionView_->setPhonecallBtnHidden(!(conversationType == imlib::ConversationType_PRIVATE && enableVoIP));
  multiActionView_->setLocationBtnHidden(!enablePOI);
  root->addSubview(multiActionView_);

  emojiView_ = LMEmojiView::make(Rect(0, 0, bounds.width(), kEmojiHeight));
  emojiView_->delegate = roles_;

  // make shows all five controls; hiding this one starts the bar in text mode.
  msgInputBar_->pressTalkButton->setHidden(true);
  // For conversation type 6 the whole input bar is hidden; showSettingsButton skips that type too.
  if (conversationType == 6) msgInputBar_->setHidden(true);

  auto tap = std::make_shared<platform::TapGestureRecognizer>([weak](platform::GestureRecognizer&) {
    if (auto s = weak.lock()) s->tap4ResetDefaultBottomBarStatus();
  });
  // With cancelsTouchesInView false, taps still reach the cells while also resetting the bottom
  // bar.
  tap->cancelsTouchesInView = false;
  tap->setDelegate(roles_);
  chatListTableView_->addGestureRecognizer(tap);
}

void LMChatViewController::configureNavigationBar() {
  using platform::Rect;
  backButton_ = platform::Button::make(platform::ButtonType::Custom, Rect(0, 6, 42, 23));
  // x -10 places the arrow partly left of the button's own bounds.
  auto arrow = std::make_shared<platform::ImageView>(Rect(-10, 0, 22, 22));
  arrow->setImage(LMKitUtility::imageNamed("navigator_btn_back", kLMKitBundleName));
  backButton_->addSubview(arrow);
  auto label = std::make_shared<platform::Label>(Rect(12, 0, 40, 22));
  label->setText("返回");
  label->setFont(platform::Font::system(15));
  label->setTextColor(platform::Color::white());
  label->setBackgroundColor(platform::Color::clear());
  backButton_->addSubview(label);
  backButton_->setAccessibilityLabel("返回");
  std::weak_ptr<LMChatViewController> weak = self();
  backButton_->addAction(platform::kTouchUpInside, [weak] {
    if (auto s = weak.lock()) s->leftBarButtonItemPressed();
  });
  navigationItem().setLeftBarButtonItem(platform::BarButtonItem::withCustomView(backButton_));
  showSettingsButton();
}

void LMChatViewController::showSettingsButton() {
  // With enableSettings off, or for type 6, the navigation bar gets no right item.
  if (!enableSettings || conversationType == 6) return;
  std::weak_ptr<LMChatViewController> weak = self();
  auto more = platform::Button::make(platform::ButtonType::Custom, platform::Rect(0, 6, 23, 23));
  more->setImage(LMKitUtility::imageNamed("navigator_btn_more", kLMKitBundleName));
  more->setAccessibilityLabel("navigator_btn_more");
  more->addAction(platform::kTouchUpInside, [weak] {
    if (auto s = weak.lock()) s->rightBarButtonItemPressed();
  });
  navigationItem().setRightBarButtonItem(platform::BarButtonItem::withCustomView(more));
}

void LMChatViewController::leftBarButtonItemPressed() {
  // Keeps the screen alive through the pop, which can drop the navigation stack's reference, so
  // the chat room quit below still reads valid members.
  auto keep = self();
  if (auto nav = navigationController()) nav->popViewController(true);
  // The quit runs after the pop, with empty callbacks, so its outcome is not observed.
  if (conversationType == imlib::ConversationType_CHATROOM)
    LMChatClient::shared()->quitChatRoom(currentTarget, {}, {});
}

void LMChatViewController::rightBarButtonItemPressed() {
  auto nav = navigationController();
  if (!nav) return;
  // Without a navigation controller the button does nothing.
  nav->pushViewController(LMChatScreens::shared().chatSetting(currentTarget, conversationType), true);
}

void LMChatViewController::viewWillAppear(bool animated) {
  LMBasicViewController::viewWillAppear(animated);
  // Back in front: another screen of this conversation (a second chat
  // screen over this one) may have sent, received or deleted meanwhile.
  if (appeared_) showStoredMessages();
  appeared_ = true;
  // ... and left the draft; so may the screen this one was pushed over,
  // which goes out of sight after this one loaded.
  takeStoredDraft();
  auto client = LMChatClient::shared();
  // Every appearance marks the conversation read and refreshes the unread badge.
  markConversationRead();
  showUnreadMessageCountOnNavigation();
  // Tells the sound player which conversation is open; viewDidDisappear resets it to -1.
  LMSoundPlayer::defaultPlayer().setOpenConversation(static_cast<int>(conversationType), currentTarget);
  checkIfCurrentUserHasBeenRemovedCurrentDiscussion();
  // Every appearance starts with the default layout, with the keyboard and panels closed.
  layoutBottomBarWithStatus(kBarDefault);
  // Registered while visible; viewDidDisappear clears it.
  client->setReconnectionStatusDelegate(roles_);
}

void LMChatViewController::showStoredMessages() {
  if (!conversionDataSource_ || !chatListTableView_) return;
  // Read before the reload, which can change the content size and so the answer.
  const bool atBottom = isAtTheBottomOfTableView();
  // false means nothing changed, so no reload or scroll happens.
  if (!conversionDataSource_->takeStoredMessages()) return;
  chatListTableView_->reloadData();
  if (atBottom) scrollToLastRow(false);
}

void LMChatViewController::viewDidAppear(bool animated) {
  LMBasicViewController::viewDidAppear(animated);
  // Added to the root on the first appearance and brought to the front afterwards, so it lies
  // above the bar and the panel.
  if (emojiView_->superview())
    view()->bringSubviewToFront(emojiView_);
  else
    view()->addSubview(emojiView_);
  // The keyboard starts below the bottom edge until it is asked for.
  if (currentBottomBarStatus_ != kBarEmoji) {
    auto f = emojiView_->frame();
    // y = availableHeight places it just below the visible area.
    emojiView_->setFrame({f.x(), availableHeight(), f.width(), f.height()});
  }
  chatListTableView_->reloadData();
}

void LMChatViewController::saveDraftAndReadState() {
  auto client = LMChatClient::shared();
  // Only spaces and tabs are trimmed, from both ends; a text of nothing else saves as an empty
  // draft.
  msgContent = trimmed(msgInputBar_->msgColumnTextView->text(), " \t");
  // A draft the store did not keep is not there to be told apart later.
  leftDraft_ = client->saveTextMessageDraft(conversationType, currentTarget, msgContent) ? msgContent : std::string();
  markConversationRead();
}

void LMChatViewController::takeStoredDraft() {
  if (!msgInputBar_) return;
  auto client = LMChatClient::shared();
  auto stored = client->getTextMessageDraft(conversationType, currentTarget);
  if (!stored) {
    // No conversation row. When this screen left no draft in one, there is
    // nothing to take: the input keeps what it has. When it did, the draft
    // went with its row since: emptied on another screen of the
    // conversation (a row the draft alone made goes with it), or the
    // conversation deleted on the chat tab. Either way it has none now.
    if (leftDraft_.empty()) return;
    // Treated as an empty stored draft. With leftDraft_ "hi" and input "hi", the empty string
    // matches neither, so the input is emptied below.
    stored = std::string();
  }
  auto text = msgInputBar_->msgColumnTextView;
  // The store still holding what this screen left there is its own input
  // (untrimmed), which stays. Anything else is what another screen of the
  // conversation left since: one that opened over this one took this
  // screen's draft with it and leaves what the user made of it (emptied
  // when that text was sent there); the screen this one opened over leaves
  // its input.
  if (*stored != leftDraft_ && *stored != text->text()) {
    text->setText(*stored);
    msgInputBar_->resetToOneLine();
  }
  // While the screen shows, the draft is its input, as after the load.
  if (!stored->empty()) client->saveTextMessageDraft(conversationType, currentTarget, std::nullopt);
  leftDraft_ = "";
}

void LMChatViewController::markConversationRead() {
  // Up to the newest stored message: one that arrives after this (after the
  // screen has gone) is not marked by a marking still running.
  auto newest = LMChatClient::shared()->peekLatestMessages(conversationType, currentTarget, 1);
  if (newest.empty() || !newest.front()) return;
  const int64_t upTo = newest.front()->messageId;
  // A marking still running is extended instead of starting a second one, so at most one runs at a
  // time.
  if (readMarking_ && !readMarking_->finished()) {
    readMarking_->extend(upTo);
    return;
  }
  std::weak_ptr<LMChatViewController> weak = self();
  // When the marking finishes, the badge is refreshed, but only if the screen still exists.
  readMarking_ = LMReadMarking::start(conversationType, currentTarget, upTo, [weak] {
    if (auto s = weak.lock()) s->showUnreadMessageCountOnNavigation();
  });
}

void LMChatViewController::viewWillDisappear(bool animated) {
  LMBasicViewController::viewWillDisappear(animated);
  saveDraftAndReadState();
  // Follows saveDraftAndReadState, so the draft is stored before the data center drops inactive
  // controllers.
  LMKitDataCenter::shareData().removeInactiveController();
  LMKitDataCenter::removeRegisteredNotification();
  // A take in progress is discarded when the screen goes.
  cancelRecording();
}

void LMChatViewController::viewDidDisappear(bool animated) {
  LMBasicViewController::viewDidDisappear(animated);
  LMSoundPlayer::defaultPlayer().setOpenConversation(-1, std::nullopt);
  LMChatClient::shared()->setReconnectionStatusDelegate({});
  // Tells the cells to stop any voice that is playing.
  platform::NotificationCenter::defaultCenter().post(KNotificationConcersationCellReceiveStopPalyNotification);
}

void LMChatViewController::setChatSessionInputBarViewHidden(bool hidden) {
  if (msgInputBar_) msgInputBar_->setHidden(hidden);
}

// --- receiving ---

void LMChatViewController::onReceivedMessageNotification(const platform::Notification& notification) {
  // The posting thread (the client's): compare first, then move.
  auto message = messageOf(notification);
  if (!message) return;
  std::weak_ptr<LMChatViewController> weak = self();
  // The comparison reads conversationType and currentTarget on the posting thread.
  if (message->conversationType == conversationType && message->targetId == currentTarget) {
    platform::MainLoop::shared()->post([weak, message] {
      if (auto s = weak.lock()) s->handleReceivedMessage(message);
    });
  } else {
    // A message for another conversation only refreshes the badge.
    platform::MainLoop::shared()->post([weak] {
      if (auto s = weak.lock()) s->showUnreadMessageCountOnNavigation();
    });
  }
}

void LMChatViewController::handleReceivedMessage(const std::shared_ptr<imlib::LMMessage>& message) {
  if (!conversionDataSource_) return;
  // Added before the checks below, so the message shows even when it also triggers other handling.
  conversionDataSource_->addMessage(message);
  const imlib::LMMessageContent* content = message->content.get();
  // typeid requires an exact match, so a subclass of LMDiscussionNotification is skipped here;
  // removedMemberTest itself uses dynamic_pointer_cast.
  if (content && typeid(*content) == typeid(imlib::LMDiscussionNotification)) {
    auto notice = std::static_pointer_cast<imlib::LMDiscussionNotification>(message->content);
    if (notice->notificationType == imlib::LMDiscussionNotification::kRemoved)
      removedMemberTest(*message);
    // Invited back while the chat is open: its settings come back at once.
    if (notice->notificationType == imlib::LMDiscussionNotification::kInvited &&
        namesCurrentUser(*notice) && !navigationItem().rightBarButtonItem())
      showSettingsButton();
    // Renamed while open (by anyone): the heading takes the new name.
    if (notice->notificationType == imlib::LMDiscussionNotification::kRenamed && notice->extension &&
        !notice->extension->empty())
      showTargetName(*notice->extension);
  }
  // A fresh call invitation opens the incoming-call screen (one at a time).
  if (LMIncomingCall::isInvitation(*message) && !LMKitUtility::getIsVoipRunningOrNot() &&
      LMIncomingCall::ageOf(*message) < 60) {
    if (auto nav = navigationController()) {
      // Any recording is discarded before the call screen is shown.
      cancelRecording();
      LMIncomingCall::present(nav, message);
    }
  }
  // In the default layout with the user scrolled up, new rows appear without moving the list; at
  // the bottom, or with the keyboard or a panel open, the list scrolls to the new row.
  if (currentBottomBarStatus_ == kBarDefault && !isAtTheBottomOfTableView()) {
    chatListTableView_->reloadData();
    return;
  }
  chatListTableView_->reloadData();
  scrollToLastRow(false);
}

bool LMChatViewController::isAtTheBottomOfTableView() const {
  const auto& t = *chatListTableView_;
  const double contentHeight = t.contentSize().height;
  const double frameHeight = t.frame().height();
  // Worked: content 1000, frame 500, offset 485 gives 485 >= 480, which counts as the bottom;
  // content shorter than the frame always counts.
  return t.contentOffset().y >= contentHeight - frameHeight - 20 || contentHeight < frameHeight;
}

void LMChatViewController::scrollToLastRow(bool animated) {
  const auto rows = conversionDataSource_->chatCellRepository.size();
  // The early return avoids asking for row -1.
  if (rows == 0) return;
  chatListTableView_->scrollToRow({0, static_cast<int>(rows) - 1}, platform::ScrollPosition::Bottom, animated);
}

void LMChatViewController::showUnreadMessageCountOnNavigation() {
  if (!enableUnreadBadge || conversationType == imlib::ConversationType_CUSTOMERSERVICE ||
      conversationType == imlib::ConversationType_CHATROOM || !backButton_)
    return;
  // The badge shows no number past 100: counting stops there.
  const int64_t total = LMChatClient::shared()->getTotalUnreadCountUpTo(100);
  // The previous badge is removed first, so the back button carries only one.
  if (leftBtnBubbleTip_) leftBtnBubbleTip_->removeFromSuperview();
  auto badge = LMMessageBubbleTipView::initWithParentView(backButton_, 1);
  badge->setBubbleTipNumber(static_cast<int>(std::min<int64_t>(total, 100)));
  leftBtnBubbleTip_ = badge;
}

void LMChatViewController::clearCurrentConversationMessage(const platform::Notification& n) {
  // The object: {targetId, conversationType} of the cleared conversation.
  auto cleared = std::any_cast<std::pair<std::string, unsigned>>(&n.object);
  if (!cleared || cleared->first != currentTarget || cleared->second != conversationType) return;
  if (!conversionDataSource_) return;
  conversionDataSource_->clear();
  chatListTableView_->reloadData();
}

void LMChatViewController::removedMemberTest(const imlib::LMMessage& message) {
  auto notice = std::dynamic_pointer_cast<imlib::LMDiscussionNotification>(message.content);
  if (notice && notice->notificationType == imlib::LMDiscussionNotification::kRemoved &&
      namesCurrentUser(*notice))
    handleCurrentUserDidRemoveFromDiscussion();
}

bool LMChatViewController::namesCurrentUser(const imlib::LMDiscussionNotification& notice) {
  // The ids, trimmed of white space and line breaks, joined by ",".
  const std::string ext = trimmed(notice.extension.value_or(""), " \t\r\n");
  const std::string me = LMKitDataCenter::shareData().currentUserId().value_or("");
  // Without a current user nothing matches, not even an empty segment.
  if (me.empty()) return false;
  size_t start = 0;
  // The <= bound lets the segment after the last comma be compared.
  while (start <= ext.size()) {
    size_t comma = ext.find(',', start);
    if (ext.substr(start, comma == std::string::npos ? std::string::npos : comma - start) == me)
      return true;
    if (comma == std::string::npos) break;
    start = comma + 1;
  }
  return false;
}

void LMChatViewController::handleCurrentUserDidRemoveFromDiscussion() {
  // Only the settings button goes; the chat itself stays open.
  navigationItem().setRightBarButtonItem(nullptr);
}

void LMChatViewController::checkIfCurrentUserHasBeenRemovedCurrentDiscussion() {
  if (conversationType != imlib::ConversationType_DISCUSSION) return;
  auto client = LMChatClient::shared();
  const std::string me = client->getCurrentUserId();
  std::weak_ptr<LMChatViewController> weak = self();
  client->getDiscussion(
      currentTarget,
      [weak, me](const std::optional<imlib::LMDiscussion>& discussion) {
        if (!discussion) return;
        std::string members;
        // The joined ids are used only for the log line.
        for (auto& id : discussion->memberIdList) members += (members.empty() ? "" : ",") + id;
        platform::consoleLog("讨论组id" + members);
        // The discussion's name as the service has it now (renamed in its
        // settings, or by another member) heads the screen.
        if (!discussion->discussionName.empty()) {
          // The name reaches the screen through the main loop.
          platform::MainLoop::shared()->post([weak, name = discussion->discussionName] {
            if (auto s = weak.lock()) s->showTargetName(name);
          });
        }
        // The creator counts as a member even when missing from memberIdList.
        if (me == discussion->creatorId) return;
        if (std::find(discussion->memberIdList.begin(), discussion->memberIdList.end(), me) !=
            discussion->memberIdList.end())
          return;
        platform::MainLoop::shared()->post([weak] {
          if (auto s = weak.lock()) s->handleCurrentUserDidRemoveFromDiscussion();
        });
      },
      {});
}

void LMChatViewController::askTargetName() {
  std::weak_ptr<LMChatViewController> weak = self();
  auto show = [weak](const imlib::LMUserInfo& user) {
    // Uses runOnMain here, where the other callbacks use MainLoop post.
    platform::runOnMain([weak, name = user.name()] {
      if (auto s = weak.lock()) s->showTargetName(name);
    });
  };
  const std::string target = currentTarget;
  // The provider is asked first; only when it returns no user is the cell client asked, and that
  // client's failure is ignored.
  LMKitDataCenter::getUserInfoFromProviderWithUserId(target, [show, target](std::optional<imlib::LMUserInfo> user) {
    if (user) return show(*user);
    LMMessageCellClient::shared()->getUserInfo(target, show, [](int) {});
  });
}

void LMChatViewController::showTargetName(const std::string& name) {
  // A name that equals the current one changes nothing.
  if (currentTargetName == name) return;
  currentTargetName = name;
  setNavigationTitle(currentTargetName, platform::Color::white());
  setTitle(currentTargetName);
}

void LMChatViewController::callVoIPInterrupt(int64_t code, const std::shared_ptr<imlib::LMMessage>& message) {
  // Only code 405 adds the message to the list; every other code is ignored.
  if (code != 405) return;
  std::weak_ptr<LMChatViewController> weak = self();
  platform::MainLoop::shared()->post([weak, message] {
    auto s = weak.lock();
    if (!s || !s->conversionDataSource_) return;
    s->conversionDataSource_->addMessage(message);
    s->chatListTableView_->reloadData();
  });
}

void LMChatViewController::joinChatRoom() {
  std::weak_ptr<LMChatViewController> weak = self();
  const std::string room = currentTarget;
  // The failure's error code is ignored; an alert is shown and the room is quit.
  LMChatClient::shared()->joinChatRoom(room, kChatRoomMessageCount, {}, [weak, room](int) {
    platform::MainLoop::shared()->post([weak, room] {
      // Once the screen is gone there is no alert and no quit.
      if (!weak.lock()) return;
      platform::LegacyAlertView::make("", kJoinFailed, {}, std::string("确定"))->show();
      LMChatClient::shared()->quitChatRoom(room, {}, {});
    });
  });
}

void LMChatViewController::reconnectStatus(int status) {
  // Status 0 in a chat room rejoins it with empty callbacks.
  if (status == 0 && conversationType == imlib::ConversationType_CHATROOM)
    LMChatClient::shared()->joinChatRoom(currentTarget, kChatRoomMessageCount, {}, {});
}

// --- bottom bar ---

void LMChatViewController::resignInKeyBoardEvent() {
  auto& center = platform::NotificationCenter::defaultCenter();
  std::weak_ptr<LMChatViewController> weak = self();
  // Clearing first means a repeated call never registers the keyboard handlers twice.
  keyboardObservers_.clear();
  keyboardObservers_.push_back(
      center.addObserver(platform::kKeyboardWillShowNotification, [weak](const platform::Notification& n) {
        if (auto s = weak.lock()) s->onKeyboardShow(n);
      }));
  keyboardObservers_.push_back(
      center.addObserver(platform::kKeyboardWillHideNotification, [weak](const platform::Notification& n) {
        if (auto s = weak.lock()) s->onKeyboardHide(n);
      }));
}

double LMChatViewController::availableHeight() const {
  const double screenHeight = platform::Screen::bounds().height();
  auto nav = navigationController();
  // 64 is subtracted only while a navigation bar is shown.
  return nav && !nav->isNavigationBarHidden() ? screenHeight - 64 : screenHeight;
}

void LMChatViewController::layoutBottomBarWithStatus(int status) {
  if (!msgInputBar_) return;
  auto text = msgInputBar_->msgColumnTextView;
  // Any layout other than the keyboard one takes focus from the text, so the keyboard is not left
  // up under a panel.
  if (status != kBarKeyboard && text->isFirstResponder()) text->resignFirstResponder();
  const double H = availableHeight();
  auto panel = multiActionView_->frame();
  auto emoji = emojiView_->frame();
  auto bar = msgInputBar_->frame();
  const double barH = bar.height();
  const bool talkShown = !msgInputBar_->pressTalkButton->isHidden();
  // Worked: with H 504, a panel 216 high and a bar 48 high, the extension layout puts the panel at
  // y 288 and the bar at 240.
  switch (status) {
    case kBarDefault:
      panel.origin.y = H;
      emoji.origin.y = H;
      bar.origin.y = H - barH;
      break;
    // The bar's y stays as onKeyboardShow has placed it.
    case kBarKeyboard:
      panel.origin.y = H;
      emoji.origin.y = H;
      break;
    case kBarExtension:
      panel.origin.y = H - panel.height();
      emoji.origin.y = H;
      bar.origin.y = H - panel.height() - barH;
      if (talkShown) msgInputBar_->showOrHidePressTalk(false);
      break;
    case kBarEmoji:
      panel.origin.y = H;
      emoji.origin.y = H - emoji.height();
      bar.origin.y = H - emoji.height() - barH;
      if (talkShown) msgInputBar_->showOrHidePressTalk(false);
      break;
    case kBarVoice:
      panel.origin.y = H;
      emoji.origin.y = H;
      bar.origin.y = H - barH;
      // Toggles the mode: shows hold-to-talk if it was hidden, otherwise goes back to text.
      msgInputBar_->showOrHidePressTalk(msgInputBar_->pressTalkButton->isHidden());
      break;
    default:
      break;
  }
  multiActionView_->setFrame(panel);
  emojiView_->setFrame(emoji);
  msgInputBar_->setFrame(bar);
  // Keeping currentPosY at the bar's new top means later text growth rises from there.
  msgInputBar_->currentPosY = static_cast<float>(bar.y());
  auto table = chatListTableView_->frame();
  // The table's height becomes the bar's y.
  chatListTableView_->setFrame({table.x(), table.y(), table.width(), bar.y()});
  currentBottomBarStatus_ = status;
  msgInputBar_->emojiBtn->setSelected(status == kBarEmoji);
  // With fewer than two rows the list is not scrolled.
  if (conversionDataSource_->chatCellRepository.size() >= 2) scrollToLastRow(true);
}

void LMChatViewController::animationLayoutBottomBarWithStatus(int status) {
  // The same layout, animated over 0.2 s with ease-in.
  platform::View::animate(0.2, 0, platform::View::Curve::EaseIn, [this, status] { layoutBottomBarWithStatus(status); });
}

void LMChatViewController::tap4ResetDefaultBottomBarStatus() {
  if (currentBottomBarStatus_ != kBarDefault) animationLayoutBottomBarWithStatus(kBarDefault);
}

void LMChatViewController::drag4ResetDefaultBottomBarStatus() {
  // The same reset as the tap, used for drags.
  if (currentBottomBarStatus_ != kBarDefault) animationLayoutBottomBarWithStatus(kBarDefault);
}

void LMChatViewController::onKeyboardShow(const platform::Notification& n) {
  if (!msgInputBar_) return;
  const auto* end = n.info<platform::Rect>(platform::kKeyboardFrameEndKey);
  if (!end) return;
  const auto animation = platform::KeyboardAnimation::of(n);
  // Worked: a keyboard top of 352, a bar 48 high and a shown navigation bar give y = 352 - 48 - 64
  // = 240.
  double y = end->y() - msgInputBar_->frame().height();
  auto nav = navigationController();
  if (nav && !nav->isNavigationBarHidden()) y -= 64;
  platform::View::animate(animation.duration, 0, animation.curve, [this, y] {
    auto f = msgInputBar_->frame();
    msgInputBar_->setFrame({f.x(), y, f.width(), f.height()});
    // currentPosY follows the keyboard, so text growth rises from above it.
    msgInputBar_->currentPosY = static_cast<float>(y);
  });
  // The keyboard layout leaves the bar's y alone and moves the panel and emoji view below the
  // visible area.
  layoutBottomBarWithStatus(kBarKeyboard);
}

void LMChatViewController::onKeyboardHide(const platform::Notification&) {
  if (!msgInputBar_) return;
  auto text = msgInputBar_->msgColumnTextView;
  // Focus is taken if still held, then the default layout closes any panel.
  if (text->isFirstResponder()) text->resignFirstResponder();
  layoutBottomBarWithStatus(kBarDefault);
}

void LMChatViewController::on_SwitchAudio() { animationLayoutBottomBarWithStatus(kBarVoice); }

void LMChatViewController::on_SwitchEmoji() {
  // The emoji view counts as hidden when its top is at or below the view's height minus 64; the
  // same test is used for the panel below.
  const bool hidden = emojiView_->frame().y() >= view()->frame().height() - 64;
  animationLayoutBottomBarWithStatus(hidden ? kBarEmoji : kBarDefault);
}

void LMChatViewController::on_SwitchMultiAction() {
  const bool hidden = multiActionView_->frame().y() >= view()->frame().height() - 64;
  animationLayoutBottomBarWithStatus(hidden ? kBarExtension : kBarDefault);
}

void LMChatViewController::resizeInputBarToText() {
  auto text = msgInputBar_->msgColumnTextView;
  msgInputBar_->resizeForTextHeight(text->contentHeight());
  const auto units = platform::utf16Length(text->text());
  // A zero-length range at the last unit scrolls to the end of the text.
  text->scrollRangeToVisible({units, 0});
}

void LMChatViewController::didTouchEmoji(const std::optional<std::string>& emoji) {
  auto text = msgInputBar_->msgColumnTextView;
  if (emoji) {
    text->setText(text->text() + *emoji);
  } else {
    const std::string current = text->text();
    // Fewer than two units leaves at most one character, so the text is just emptied.
    if (platform::utf16Length(current) < 2) {
      text->setText("");
      return;
    }
    // The last whole character: one code point, of one or two UTF-16 units.
    std::u32string cps = platform::decodeUtf8(current);
    // Removes one code point; an emoji built from several code points loses only its last one.
    cps.pop_back();
    text->setText(platform::encodeUtf8(cps));
  }
  // Insertions and deletions here bypass the text view's delegate, so the height is recomputed
  // explicitly.
  resizeInputBarToText();
}

void LMChatViewController::didSendEmojiButton() {
  // The emoji panel's send button sends the text untrimmed.
  msgContent = msgInputBar_->msgColumnTextView->text();
  sendTextMessage();
  msgInputBar_->resetToOneLine();
}

// --- recording ---

void LMChatViewController::voiceRecordButtonTouchDown() {
  // Stops voice playback in the cells before recording.
  platform::NotificationCenter::defaultCenter().post(KNotificationConcersationCellReceiveStopPalyNotification);
  // The swipe gesture is off during a take; touch up inside turns it back on.
  if (auto swipe = swipeRecognizer()) swipe->enabled = false;
  // A decided permission counts at once; an undecided one only asks.
  if (platform::RecordPermissions::current() != platform::RecordPermission::Undecided)
    recordPermission_ = platform::RecordPermissions::current() == platform::RecordPermission::Granted;
  std::weak_ptr<LMChatViewController> weak = self();
  // Asked on every press; the answer is stored for the next press. A first press with the
  // permission undecided returns below without recording.
  platform::RecordPermissions::request([weak](bool granted) {
    if (auto s = weak.lock()) s->recordPermission_ = granted;
  });
  if (!recordPermission_.value_or(false)) return;
  voiceCaptureControl_ = LMVoiceCaptureControl::shareInstance();
  voiceCaptureControl_->resetVoiceCaptureControl();
  voiceCaptureControl_->delegate = roles_;
  // The take starts when the finger landed, not once this touch down's work
  // (a playing voice stopped, the capture view built, the take's file
  // created) lets the recorder start: on a loaded machine that work can take
  // longer than a short press, which would then count as too short.
  voiceCaptureControl_->startRecord(msgInputBar_->pressTalkButton->touchTime());
  // The capture view goes on the key window, above the whole screen.
  if (auto window = platform::Application::shared().keyWindow()) window->addSubview(voiceCaptureControl_);
  onBeginRecordEvent();
}

void LMChatViewController::voiceRecordBtnStop() {
  auto loop = platform::MainLoop::shared();
  // A release still pending from an earlier lift is cancelled, so only one fires.
  if (delayedReleaseTimer_) loop->cancel(delayedReleaseTimer_);
  // The release is timed from when the finger left, not from when its event
  // got here: on a busy main loop the lift and this timer come late, and the
  // take they end must not grow by that delay (a short press would count as
  // long enough).
  releaseAt_ = msgInputBar_->pressTalkButton->touchTime() + platform::seconds(0.3);
  // Worked: if the finger left at t and the loop now reads t + 0.5, the delay is clamped to zero
  // and the timer fires at once; at t + 0.1 it waits 0.2 s.
  const auto untilRelease = std::max(platform::Clock::Duration::zero(), *releaseAt_ - loop->clock()->now());
  std::weak_ptr<LMChatViewController> weak = self();
  delayedReleaseTimer_ = loop->schedule(untilRelease, [weak] {
    if (auto s = weak.lock()) {
      // Zeroed before the handler runs, so neither the destructor nor the next stop cancels a
      // spent id.
      s->delayedReleaseTimer_ = 0;
      s->voiceRecordButtonTouchUpInside();
    }
  });
}

void LMChatViewController::voiceRecordButtonTouchUpInside() {
  // The release time is used once and reset, so a later stop without a new lift passes nullopt.
  const auto releaseAt = std::exchange(releaseAt_, std::nullopt);
  // Nothing is sent when the take was cancelled (no control) or isCalled is set.
  if (voiceCaptureControl_ && !voiceCaptureControl_->isCalled) {
    auto control = voiceCaptureControl_;
    // The member is cleared before the control is removed, so other handlers already see no take
    // in progress.
    voiceCaptureControl_.reset();
    control->removeFromSuperview();
    auto data = control->stopRecord(releaseAt);
    const int duration = control->myRecorder->audioLength;
    // A take with audioLength under 1 is dropped with a toast.
    if (duration < 1) {
      platform::Toast::show(view(), kTooShort, 2.5);
    } else {
      sendVoiceMessage(imlib::LMVoiceMessage::messageWithAudio(std::move(data), duration));
    }
  }
  // The end event and the swipe gesture are restored even when no take existed.
  onEndRecordEvent();
  if (auto swipe = swipeRecognizer()) swipe->enabled = true;
}

void LMChatViewController::cancelRecording() {
  if (!voiceCaptureControl_) return;
  auto control = voiceCaptureControl_;
  voiceCaptureControl_.reset();
  // cancelRecord is called on the local copy after the member is cleared.
  control->cancelRecord();
  control->removeFromSuperview();
}

void LMChatViewController::voiceRecordButtonTouchCancel() { cancelRecording(); }

void LMChatViewController::voiceRecordButtonTouchDragExit() {
  if (voiceCaptureControl_) voiceCaptureControl_->recordCancelView->setHidden(false);
}

void LMChatViewController::voiceRecordButtonTouchDragEnter() {
  if (voiceCaptureControl_) voiceCaptureControl_->recordCancelView->setHidden(true);
}

void LMChatViewController::voiceRecordButtonTouchUpOutside() {
  // Lifting outside the button discards the take.
  cancelRecording();
  onEndRecordEvent();
}

void LMChatViewController::autoStopRecord(const std::vector<uint8_t>& data, int duration) {
  if (voiceCaptureControl_) voiceCaptureControl_->removeFromSuperview();
  voiceCaptureControl_.reset();
  // The control's own stop sends the data as given, without the short-take check of a manual stop.
  sendVoiceMessage(imlib::LMVoiceMessage::messageWithAudio(data, duration));
  onEndRecordEvent();
}

}  // namespace imkit
