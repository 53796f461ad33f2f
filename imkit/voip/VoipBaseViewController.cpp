/*
 * Implements the shared base of the call screens. It builds the black full-screen content view
 * with end, mute and speaker buttons, shows the peer's portrait and name, and handles ringing, the
 * no-answer countdown, the running call clock and teardown. A loaded screen marks the kit's voice
 * call as running and registers itself in a list that endEveryCall walks. The countdown, started
 * when the view appears, and the clock both use calllingTimer_, so starting one replaces the
 * other. endVoipAndExit is guarded by exited_; it shuts the media engine down, sends the end
 * request and dismisses the screen.
 */
#include "imkit/voip/VoipBaseViewController.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <utility>
#include <vector>

#include "imkit/cells/LMURLImageView.h"
#include "imkit/core/LMKitDataCenter.h"
#include "imkit/core/LMKitNotifications.h"
#include "imkit/core/LMKitUtility.h"
#include "imkit/core/LMSoundPlayer.h"
#include "imkit/screen/LMChatClient.h"
#include "imkit/voip/LMAVLibCaller.h"
#include "imkit/voip/LMVoipClient.h"
#include "imkit/voip/LMVoipManager.h"
#include "imkit/voip/LMVoipMessages.h"
#include "platform/core/Bundle.h"
#include "platform/core/Clock.h"
#include "platform/core/Device.h"
#include "platform/core/Random.h"
#include "platform/media/AudioSession.h"
#include "platform/system/ProximitySensor.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Screen.h"

namespace imkit {

namespace {

constexpr const char* kEnd = "结束";
constexpr const char* kMute = "静音";
constexpr const char* kSpeaker = "免提";
constexpr const char* kCalling = "正在呼叫中…";
constexpr const char* kAlertTitle = "提示";
constexpr const char* kAlertButton = "确定";
constexpr const char* kDefaultPortrait = "default_portrait";
constexpr int kLocalPortBase = 10000;
constexpr uint32_t kLocalPortSpan = 9999;  // ports 10000 to 19998
constexpr auto kTick = std::chrono::seconds(1);

std::shared_ptr<platform::Label> whiteLabel(const platform::Rect& frame, const std::string& text) {
  auto label = std::make_shared<platform::Label>(frame);
  label->setText(text);
  label->setTextColor(platform::Color::white());
  label->setTextAlignment(platform::TextAlignment::Center);
  label->setBackgroundColor(platform::Color::clear());
  return label;
}

// Values below 10 get one leading zero, so 7 gives "07" and 123 gives "123".
std::string twoDigits(int64_t n) {
  char text[24];
  std::snprintf(text, sizeof text, n < 10 ? "0%lld" : "%lld", static_cast<long long>(n));
  return text;
}

// The outcome of one of the screen's sends, moved to the main loop. Counts
// as call activity until the final status.
class ScreenSendListener : public LMChatSendListener {
 public:
  // The activity count rises when the send starts and falls once: on the final status, or in the
  // destructor if no status arrived.
  explicit ScreenSendListener(std::weak_ptr<VoipBaseViewController> screen, bool forward)
      : screen_(std::move(screen)), forward_(forward) {
    LMVoipActivity::begin();
  }
  ~ScreenSendListener() override {
    if (!ended_) LMVoipActivity::end();
  }
  // The decrement runs inside the posted task even when forward is false, so the count drops only
  // after the main loop has handled the status.
  void responseSendMessageStatus(int64_t status, int64_t messageId) override {
    auto weak = screen_;
    const bool forward = forward_;
    platform::MainLoop::shared()->post([weak, forward, status, messageId] {
      if (auto s = weak.lock(); s && forward) s->responseSendMessageStatus(status, messageId);
      LMVoipActivity::end();
    });
    // Set after posting, because the posted task now owns the decrement and the destructor must
    // skip it.
    ended_ = true;
  }
  void responseProgress(int, int64_t) override {}
  // An error does not end the activity; the count still waits for a status or for the listener's
  // destruction.
  void responseError(int code, int64_t messageId) override {
    if (!forward_) return;
    auto weak = screen_;
    platform::MainLoop::shared()->post([weak, code, messageId] {
      if (auto s = weak.lock()) s->responseError(code, messageId);
    });
  }

 private:
  std::weak_ptr<VoipBaseViewController> screen_;
  bool forward_;
  std::atomic<bool> ended_{false};
};

// The call screens that have loaded, for endEveryCall (main thread).
std::vector<std::weak_ptr<VoipBaseViewController>>& callScreens() {
  static std::vector<std::weak_ptr<VoipBaseViewController>> screens;
  return screens;
}

}  // namespace

void VoipBaseViewController::endEveryCall(bool tellOtherParty) {
  auto& screens = callScreens();
  std::erase_if(screens, [](const auto& s) { return s.expired(); });
  // A copy: ending a call may close screens and load none.
  for (const auto& weak : std::vector(screens)) {
    auto s = weak.lock();
    // Screens that have already exited are skipped, since their teardown has run.
    if (!s || s->exited_) continue;
    if (tellOtherParty)
      s->endVoip();
    else
      s->endVoipAndExit();
  }
}

VoipBaseViewController::VoipBaseViewController() : statusText_(kCalling) {
  // A call ends by its own controls only: leaving the screen otherwise would
  // leave the call running with nothing to end it.
  modalInPresentation = true;
}

VoipBaseViewController::~VoipBaseViewController() {
  // Releases the running flag if the screen is destroyed before viewDidDisappear released it.
  if (holdsRunningFlag_) LMKitUtility::setVoipRunning(false);
}

std::string VoipBaseViewController::ringTonePath(const std::string& file) {
  return (platform::Bundle::main().resourcePath / kLMKitBundleName / file).string();
}

double VoipBaseViewController::nowSeconds() const {
  // Converts wall-clock milliseconds to fractional seconds; both the countdown and the call clock
  // measure from this.
  return static_cast<double>(platform::Clock::shared()->wallMillis()) / 1000.0;
}

void VoipBaseViewController::viewDidLoad() {
  LMBasicViewController::viewDidLoad();
  LMKitUtility::setVoipRunning(true);
  // The flag is held from load until the screen disappears after exiting or is destroyed,
  // whichever comes first.
  holdsRunningFlag_ = true;
  std::erase_if(callScreens(), [](const auto& s) { return s.expired(); });
  callScreens().push_back(self());
  // random32() % 9999 lies between 0 and 9998, so a random value of 20000 gives 10000 + 2 = 10002.
  LMAVLibCaller::sharedAVLibCaller().setVoipLocalPort(
      kLocalPortBase + static_cast<int32_t>(platform::random32() % kLocalPortSpan));
  layoutVoipView();
  // Proximity monitoring stays on while the screen is loaded and is turned off in
  // viewDidDisappear.
  platform::ProximitySensor::shared().setMonitoringEnabled(true);
}

void VoipBaseViewController::layoutVoipView() {
  const double w = view()->bounds().width();
  const auto screen = platform::Screen::bounds();
  // Sized from the screen below the status bar, not from this view, because the content view is
  // added to the navigation controller's view.
  const platform::Rect applicationFrame(0, platform::NavigationBar::kStatusBarHeight, screen.width(),
                                        screen.height() - platform::NavigationBar::kStatusBarHeight);
  contentView_ = std::make_shared<platform::View>(applicationFrame);
  contentView_->setBackgroundColor(platform::Color::black());
  std::weak_ptr<VoipBaseViewController> weak = self();

  endButton_ = platform::Button::make(platform::ButtonType::Custom,
                                      platform::Rect(12.5, contentView_->frame().maxY() - 15 - 64, w - 25, 44));
  endButton_->setBackgroundImage(kitImage("voip/end_btn_normal"));
  endButton_->setBackgroundImage(kitImage("voip/end_btn_hover"), platform::kStateHighlighted);
  endButton_->setTitle(std::string(kEnd));
  // Handlers capture the screen weakly, so the buttons do not keep the controller alive.
  endButton_->addTarget(platform::kTouchUpInside, [weak](platform::Control&) {
    if (auto s = weak.lock()) s->endVoip();
  });
  contentView_->addSubview(endButton_);

  // Mute and speaker sit 105 points above the end button and span 224 points centred on the
  // middle: mute starts at w/2 - 112 and speaker ends at w/2 + 112.
  const double buttonsY = endButton_->frame().y() - 69 - 36;
  muteButton_ = platform::Button::make(platform::ButtonType::Custom, platform::Rect(w / 2 - 112, buttonsY, 72, 72));
  muteButton_->setImage(kitImage("voip/mute_btn_normal"));
  muteButton_->setImage(kitImage("voip/mute_btn_hover"), platform::kStateHighlighted);
  muteButton_->setImage(kitImage("voip/mute_btn_hover"), platform::kStateSelected);
  muteButton_->addTarget(platform::kTouchUpInside, [weak](platform::Control& c) {
    if (auto s = weak.lock()) s->muteStatusWillChange(static_cast<platform::Button&>(c));
  });
  contentView_->addSubview(muteButton_);
  auto muteLabel = whiteLabel(platform::Rect(w / 2 - 112, muteButton_->frame().maxY() + 5, 72, 22), kMute);
  muteLabel->setTag(kVoipMuteLabelTag);
  contentView_->addSubview(muteLabel);

  speakerButton_ =
      platform::Button::make(platform::ButtonType::Custom, platform::Rect(w / 2 + 112 - 72, buttonsY, 72, 72));
  speakerButton_->setImage(kitImage("voip/speaker_btn_normal"));
  speakerButton_->setImage(kitImage("voip/speaker_btn_hover"), platform::kStateHighlighted);
  speakerButton_->setImage(kitImage("voip/speaker_btn_hover"), platform::kStateSelected);
  speakerButton_->addTarget(platform::kTouchUpInside, [weak](platform::Control& c) {
    if (auto s = weak.lock()) s->speakerStatusWillChange(static_cast<platform::Button&>(c));
  });
  contentView_->addSubview(speakerButton_);
  auto speakerLabel =
      whiteLabel(platform::Rect(speakerButton_->frame().x(), speakerButton_->frame().maxY() + 5, 72, 22), kSpeaker);
  speakerLabel->setTag(kVoipSpeakerLabelTag);
  contentView_->addSubview(speakerLabel);

  // Requested last, because layoutUserInfoUI adds its views to the content view built above.
  askUserInfo();
}

void VoipBaseViewController::askUserInfo() {
  std::weak_ptr<VoipBaseViewController> weak = self();
  auto show = [weak](imlib::LMUserInfo user) {
    // Either source may answer off the main thread, so the layout is posted to the main loop.
    platform::MainLoop::shared()->post([weak, user] {
      if (auto s = weak.lock()) s->layoutUserInfoUI(user);
    });
  };
  const std::string target = targetId;
  LMKitDataCenter::getUserInfoFromProviderWithUserId(target, [show, target](std::optional<imlib::LMUserInfo> user) {
    if (user) {
      show(*user);
      return;
    }
    // Falls back to the messaging client. No error function is passed, so a failed lookup leaves
    // the name, portrait and status label unshown.
    LMVoipClient::shared()->getUserInfo(target, show, {});
  });
}

void VoipBaseViewController::layoutUserInfoUI(const imlib::LMUserInfo& user) {
  if (!contentView_) return;
  const double w = view()->bounds().width();
  const auto device = platform::Device::current();
  // Compares pixel sizes. 640 by 1136 keeps the portrait frame at y 105; any other screen moves it
  // up 64 points to y 41.
  const bool tallPhone = device.screenWidth * device.scale == 640 && device.screenHeight * device.scale == 1136;
  const double t = tallPhone ? 0 : 64;
  auto frame = std::make_shared<platform::ImageView>(platform::Rect((w - 125) / 2, 105 - t, 125, 125));
  frame->setImage(kitImage("voip/portrait_bg"));
  auto portrait = std::make_shared<LMURLImageView>(kitImage(kDefaultPortrait));
  portrait->setFrame(platform::Rect(5, 5, 115, 115));
  portrait->setImageURL(user.portraitUri());
  frame->addSubview(portrait);
  contentView_->addSubview(frame);
  auto name = whiteLabel(platform::Rect(20, frame->frame().maxY() + 15, w - 40, 20), user.name());
  contentView_->addSubview(name);
  // The label starts with the latest status text, since setStatusText may have run before the
  // label existed.
  timeConsumingLabel_ = whiteLabel(platform::Rect(20, name->frame().maxY() + 9, w - 40, 20), statusText_);
  contentView_->addSubview(timeConsumingLabel_);
}

void VoipBaseViewController::viewDidAppear(bool animated) {
  LMBasicViewController::viewDidAppear(animated);
  // An exited screen neither re-adds its content view nor restarts the countdown.
  if (exited_) return;
  if (auto nav = navigationController()) {
    // Placed on the navigation controller's view, the content view also covers the navigation bar
    // below the status bar.
    nav->view()->addSubview(contentView_);
    nav->navigationBar()->backgroundImage = LMKitUtility::createImageWithColor(platform::Color::black());
  }
  // Each appearance restarts the no-answer countdown from now, in the shared timer slot.
  calculateTimeReducing();
}

void VoipBaseViewController::viewWillDisappear(bool animated) {
  LMBasicViewController::viewWillDisappear(animated);
  if (auto nav = navigationController())
    nav->navigationBar()->backgroundImage =
        LMKitUtility::createImageWithColor(platform::Color::rgba(43 / 255.0, 132 / 255.0, 210 / 255.0));
  // Removing the content view from the navigation view undoes viewDidAppear, so the next screen is
  // not covered.
  if (contentView_) contentView_->removeFromSuperview();
}

void VoipBaseViewController::viewDidDisappear(bool animated) {
  LMBasicViewController::viewDidDisappear(animated);
  stopObservingReceivedMessages();
  platform::ProximitySensor::shared().setMonitoringEnabled(false);
  // The running flag is released here only after exiting; a screen that is merely covered keeps
  // it.
  if (exited_ && holdsRunningFlag_) {
    LMKitUtility::setVoipRunning(false);
    holdsRunningFlag_ = false;
  }
}

std::shared_ptr<imlib::LMMessage> VoipBaseViewController::sendToTarget(
    std::shared_ptr<imlib::LMMessageContent> content, bool listen) {
  // listen decides whether status and errors reach the screen; the activity is counted either way.
  auto listener = std::make_shared<ScreenSendListener>(self(), listen);
  return LMChatClient::shared()->sendMessage(imlib::ConversationType_PRIVATE, targetId, std::move(content),
                                             listener);
}

void VoipBaseViewController::endVoip() {
  if (exited_) return;
  auto finish = std::make_shared<LMVoipFinishMessage>();
  finish->toId = targetId;
  finish->finishState = finishState;
  // The finish message is queued before teardown; its status is forwarded only while this screen
  // still exists.
  sendToTarget(finish, true);
  endVoipAndExit();
}

void VoipBaseViewController::endVoipAndExit() {
  if (exited_) return;
  exited_ = true;
  // exited_ is already set, so a delegate callback triggered by this dismissal returns at once.
  if (auto alert = std::exchange(errAlert, nullptr)) alert->dismissWithClickedButtonIndex(0, true);
  calllingTimer_.cancel();
  // The media engine is shut down before the end request goes out.
  LMAVLibCaller::sharedAVLibCaller().UnInitAVSDK();
  endVoipCall();
  if (auto nav = navigationController()) nav->dismissViewController(true);
}

void VoipBaseViewController::endVoipCall() {
  // Both receivers are empty because the closing screen does not wait for the answer.
  LMVoipManager::sharedVoipManager().endVoipWith(targetId, sessionId, [](const std::vector<uint8_t>&) {},
                                                 [](int32_t, const std::string&) {});
}

void VoipBaseViewController::startCalculateTime() {
  if (exited_) return;
  // Cancels the no-answer countdown; its slot is then reused for the call clock.
  stopReducingTime();
  std::weak_ptr<VoipBaseViewController> weak = self();
  auto loop = platform::MainLoop::shared();
  calllingTimer_ = platform::ScopedTimer(loop, loop->schedule(
                                                   kTick,
                                                   [weak] {
                                                     if (auto s = weak.lock()) s->updateCallingTime();
                                                   },
                                                   kTick));
  startTime_ = nowSeconds();
  // Shows 00:00 immediately instead of waiting for the first one-second tick.
  updateCallingTime();
}

void VoipBaseViewController::stopCalculateTime() { calllingTimer_.cancel(); }

std::string VoipBaseViewController::callTimeText(int64_t s) {
  // Hours are capped at 99 from 360000 s (100 h) onward. For example, 3725 s gives 01:02:05 and 65
  // s gives 01:05.
  const int64_t hours = s >= 360000 ? 99 : s / 3600;
  const int64_t minutes = (s / 60) % 60;
  const int64_t seconds = s % 60;
  if (hours == 0) return twoDigits(minutes) + ":" + twoDigits(seconds);
  return twoDigits(hours) + ":" + twoDigits(minutes) + ":" + twoDigits(seconds);
}

void VoipBaseViewController::updateCallingTime() {
  const auto elapsed = static_cast<int64_t>(nowSeconds() - startTime_);
  // setStatusText resets the traits to none, so the frequent-update trait must be set after it.
  setStatusText(callTimeText(elapsed));
  // The running time changes by itself every second.
  if (timeConsumingLabel_) timeConsumingLabel_->setAccessibilityTraits(platform::kAccessibilityTraitUpdatesFrequently);
}

void VoipBaseViewController::setStatusText(const std::string& text) {
  statusText_ = text;
  if (!timeConsumingLabel_) return;
  timeConsumingLabel_->setText(text);
  // Plain status text, as opposed to the running clock, is not marked as updating frequently.
  timeConsumingLabel_->setAccessibilityTraits(platform::kAccessibilityTraitNone);
}

void VoipBaseViewController::calculateTimeReducing() {
  if (exited_) return;
  // delayTime_ marks the start of the countdown that updateReducingTime measures against.
  delayTime_ = nowSeconds();
  std::weak_ptr<VoipBaseViewController> weak = self();
  auto loop = platform::MainLoop::shared();
  calllingTimer_ = platform::ScopedTimer(loop, loop->schedule(
                                                   kTick,
                                                   [weak] {
                                                     if (auto s = weak.lock()) s->updateReducingTime();
                                                   },
                                                   kTick));
  updateReducingTime();
}

void VoipBaseViewController::updateReducingTime() {
  // Elapsed time is truncated to whole seconds, so the call ends on the first check at or after
  // kVoipNoAnswerSeconds.
  if (static_cast<int64_t>(nowSeconds() - delayTime_) < kVoipNoAnswerSeconds) return;
  stopReducingTime();
  endVoipAndExit();
}

void VoipBaseViewController::stopReducingTime() { calllingTimer_.cancel(); }

void VoipBaseViewController::startRinging() {
  auto& session = platform::AudioSession::shared();
  session.setCategory(platform::AudioCategory::Playback);
  // The ring is routed to the loudspeaker instead of the earpiece.
  session.overrideOutputToSpeaker(true);
  session.setCategory(platform::AudioCategory::Playback);
  session.setActive(true);
  if (ringingPlayer_) ringingPlayer_->stop();
  ringingPlayer_ = platform::AudioPlayer::makeWithContentsOfFile(ringSoundURL);
  if (ringingPlayer_) {
    // -1 loops the ring until it is stopped.
    ringingPlayer_->numberOfLoops = -1;
    ringingPlayer_->prepareToPlay();
    ringingPlayer_->setDelegate(selfAs<platform::AudioPlayerDelegate>());
    ringingPlayer_->play();
  }
  // Silences the kit's message sounds while ringing; stopRinging turns them back on.
  LMSoundPlayer::defaultPlayer().setNeedsPlay(false);
}

void VoipBaseViewController::stopRinging() {
  LMSoundPlayer::defaultPlayer().setNeedsPlay(true);
  if (ringingPlayer_) ringingPlayer_->stop();
}

void VoipBaseViewController::speakerStatusWillChange(platform::Button& button) {
  // The selection is toggled first, so the handler acts on the new state.
  button.setSelected(!button.isSelected());
  speakerStatusDidChange(button.isSelected());
}

void VoipBaseViewController::speakerStatusDidChange(bool on) {
  // Speaker on switches to the playback category and speaker off to play-and-record, and the
  // engine's loudspeaker follows.
  platform::AudioSession::shared().setCategory(on ? platform::AudioCategory::Playback
                                                  : platform::AudioCategory::PlayAndRecord);
  LMAVLibCaller::sharedAVLibCaller().SetLoudSpeakerEnable(on);
}

void VoipBaseViewController::muteStatusWillChange(platform::Button& button) {
  button.setSelected(!button.isSelected());
  LMAVLibCaller::sharedAVLibCaller().setAudioMute(button.isSelected());
}

// An accepted call starts on the earpiece with the loudspeaker off.
void VoipBaseViewController::didAcceptVoIPCall() { speakerStatusDidChange(false); }

void VoipBaseViewController::audioPlayerDidFinishPlaying(platform::AudioPlayer& player, bool) {
  // A callback from a replaced player is ignored; only the current player is released.
  if (&player == ringingPlayer_.get()) ringingPlayer_.reset();
}

void VoipBaseViewController::alertViewClickedButtonAtIndex(platform::LegacyAlertView&, int index) {
  // The alert has a single button at index 0, and pressing it ends the call.
  if (index == 0) endVoipAndExit();
}

void VoipBaseViewController::showErrorAlert(const std::string& message) {
  if (exited_) return;
  // The screen is the alert's delegate, so the button press comes back through
  // alertViewClickedButtonAtIndex.
  errAlert = platform::LegacyAlertView::make(kAlertTitle, message, selfAs<platform::LegacyAlertViewDelegate>(),
                                             std::string(kAlertButton));
  errAlert->show();
}

void VoipBaseViewController::observeReceivedMessages() {
  std::weak_ptr<VoipBaseViewController> weak = self();
  receiveObserver_ = platform::NotificationCenter::defaultCenter().addObserver(
      LMDidReceiveMessageNotification, [weak](const platform::Notification& n) {
        // A notification whose object is not a message pointer, or holds a null message, is
        // ignored.
        auto message = std::any_cast<std::shared_ptr<imlib::LMMessage>>(&n.object);
        if (!message || !*message) return;
        platform::MainLoop::shared()->post([weak, m = *message] {
          auto s = weak.lock();
          // Messages that reach the main loop after the screen has exited are dropped.
          if (s && !s->exited_) s->onReceivedMessage(m);
        });
      });
}

}  // namespace imkit
