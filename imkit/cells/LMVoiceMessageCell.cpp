/*
 * Lays out voice rows and drives a single process-wide playback shared by every voice row. setUp
 * builds the icon, length label and unread dot, and subscribes to the stop notification and to
 * backgrounding. configWithMessage keeps the WAV bytes and length and places the bubble.
 * handleTapMessage starts or stops playback through LMKitDataCenter, using a repeating main-loop
 * timer that calls scheduleOperarion to step the icon. stopPlayAudio, audioPlayerDidFinishPlaying
 * and endPlayback each return the shared Playback to idle and forget the side.
 */
#include "imkit/cells/LMVoiceMessageCell.h"

#include <algorithm>
#include <chrono>
#include <limits>

#include "imkit/cells/LMMessageCellClient.h"
#include "imkit/cells/LMTextMessageCell.h"
#include "imkit/core/LMKitDataCenter.h"
#include "imkit/core/LMKitNotifications.h"
#include "imkit/core/LMKitUtility.h"
#include "imlib/model/LMVoiceMessage.h"
#include "platform/core/Console.h"
#include "platform/core/MainLoop.h"
#include "platform/ui/Application.h"

namespace imkit {

using namespace cellgeometry;
using platform::Rect;

namespace {

constexpr double kBubbleHeight = 36;
constexpr double kLabelSize = 36;
constexpr double kDotSize = 11;
constexpr int kLongestCounted = 60;
constexpr auto kFrameInterval = std::chrono::milliseconds(500);

// Own rows use the "to_" icon set and others' rows the "from_" set. A frame number is appended
// when given, so frame 2 of an own row is "to_voice_play2".
std::string iconName(bool own, std::optional<int> frame = std::nullopt) {
  std::string name = own ? "to_voice_play" : "from_voice_play";
  return frame ? name + std::to_string(*frame) : name;
}

// Shared by every voice row: one voice plays at a time.
struct Playback {
  bool playing = false;
  // -1 means no side, 1 an own row, 0 another's.
  int lastSide = -1;
  // The icon of the row that started the playback last, and its side.
  std::weak_ptr<platform::ImageView> playingIcon;
  bool playingIconOwn = false;
  // Cancelling or replacing the timer stops the icon animation.
  platform::ScopedTimer timer;
  int frameCounter = 0;
};

// A function-local static, built on first use and shared by every row.
Playback& playback() {
  static Playback p;
  return p;
}

}  // namespace

bool LMVoiceMessageCell::isPlaying() { return playback().playing; }
int LMVoiceMessageCell::lastSide() { return playback().lastSide; }
void LMVoiceMessageCell::resetPlayback() {
  playback().timer.cancel();
  // The timer is cancelled first; the assignment then resets every field to its default.
  playback() = Playback{};
}

void LMVoiceMessageCell::setUp(bool isOwner) {
  LMMessageCell::setUp(isOwner);
  playVoiceView_ = std::make_shared<platform::ImageView>();
  // Its picture steps by itself while the voice plays.
  playVoiceView_->setAccessibilityTraits(platform::kAccessibilityTraitUpdatesFrequently);
  voiceDuraionLabel_ = std::make_shared<platform::Label>();
  voiceDuraionLabel_->setFont(platform::Font::system(16));
  voiceDuraionLabel_->setTextAlignment(platform::TextAlignment::Center);
  voiceDuraionLabel_->setBackgroundColor(platform::Color::clear());
  voiceUnreadTagView_ = std::make_shared<platform::ImageView>(kitImage("voice_unread"));
  voiceUnreadTagView_->setFrame({});
  // The observers hold the row weakly, so a notification that arrives after the row is gone does
  // nothing. Their tokens are kept in stopTokens_.
  std::weak_ptr<LMVoiceMessageCell> weak = std::static_pointer_cast<LMVoiceMessageCell>(shared_from_this());
  auto stop = [weak](const platform::Notification&) {
    if (auto self = weak.lock()) self->stopPlayAudio();
  };
  auto& centre = platform::NotificationCenter::defaultCenter();
  stopTokens_.push_back(centre.addObserver(KNotificationConcersationCellReceiveStopPalyNotification, stop));
  stopTokens_.push_back(centre.addObserver(platform::kApplicationDidEnterBackgroundNotification, stop));
}

void LMVoiceMessageCell::configWithMessage(const std::shared_ptr<imlib::LMMessage>& message) {
  LMMessageCell::configWithMessage(message);
  if (!message) return;
  auto voice = std::dynamic_pointer_cast<imlib::LMVoiceMessage>(message->content);
  wavData_ = voice && voice->wavAudioData ? *voice->wavAudioData : std::vector<uint8_t>{};
  int64_t seconds = voice ? voice->duration : 0;
  // Clamps the 64-bit length into int32 range before the narrowing cast.
  duration_ = static_cast<int32_t>(std::clamp<int64_t>(seconds, std::numeric_limits<int32_t>::min(),
                                                       std::numeric_limits<int32_t>::max()));
  // The peer says how long it is: the bubble counts at most a minute.
  double bubbleWidth = 60 + std::clamp(duration_, 0, kLongestCounted) * 120.0 / 60;
  double x0 = portraitImageView_->frame().x();
  double contentHeight = 45;

  if (isowner_) {
    double bx = x0 - kBubbleGap - bubbleWidth;
    bubbleBg_->setFrame(Rect(bx, kBubbleY, bubbleWidth, kBubbleHeight));
    playVoiceView_->setFrame(Rect(bubbleWidth - 40, 10, 16, 16));
    playVoiceView_->setImage(kitImage(iconName(true)));
    voiceDuraionLabel_->setFrame(Rect(bx - kLabelSize, kBubbleY, kLabelSize, kLabelSize));
    messageContentView_->addSubview(voiceDuraionLabel_);
    // The failed mark goes 5 points left of the length label, centred vertically on the 36-point
    // bubble.
    placeSendStatus(Rect(bx - 5 - kStatusSize - kLabelSize, kBubbleY + (kBubbleHeight - kStatusSize) / 2,
                         kStatusSize, kStatusSize),
                    true);
  } else {
    double y = kBubbleY;
    double bx = x0 + kBubbleGap + kPortraitSize;
    if (showsNickname()) {
      y = placeNickname(std::max(bubbleWidth, 150.0));
      contentHeight = 59;
    }
    bubbleBg_->setFrame(Rect(bx, y, bubbleWidth, kBubbleHeight));
    playVoiceView_->setFrame(Rect(20, 10, 16, 16));
    playVoiceView_->setImage(kitImage(iconName(false)));
    Rect label(bx + bubbleWidth + 5, y, kLabelSize, kLabelSize);
    voiceDuraionLabel_->setFrame(label);
    messageContentView_->addSubview(voiceDuraionLabel_);
    // The dot appears only on others' rows that have not been listened to, 2 points right of the
    // length label and centred on it.
    if (message->receivedStatus != imlib::ReceivedStatus_LISTENED) {
      voiceUnreadTagView_->setFrame(
          Rect(label.maxX() + 2, label.y() + (label.height() - kDotSize) / 2, kDotSize, kDotSize));
      messageContentView_->addSubview(voiceUnreadTagView_);
    }
  }
  bubbleBg_->addSubview(playVoiceView_);
  finishLayout(contentHeight);
  voiceDuraionLabel_->setText(std::to_string(duration_) + "''");
}

void LMVoiceMessageCell::handleTapMessage(platform::GestureRecognizer& gesture) {
  (void)gesture;
  Playback& p = playback();
  int side = isowner_ ? 1 : 0;
  // A second tap on the same side as the last playback only stops it, and clears the side so the
  // following tap plays again.
  if (side == p.lastSide) {
    stopPlayAudio();
    p.lastSide = -1;
    return;
  }
  if (p.playing) {
    platform::consoleLog("self.isowner >>" + std::to_string(side) + ", __lastOwner >" + std::to_string(p.lastSide));
    stopPlayAudio();
  }
  p.lastSide = side;
  p.playing = true;
  // Remembers this row's icon, so a stop from any row can reset it to the still frame.
  p.playingIcon = playVoiceView_;
  p.playingIconOwn = isowner_;
  bool started = LMKitDataCenter::shareData().playAudio(wavData_, selfAs<platform::AudioPlayerDelegate>());
  // Drops any earlier animation before a new one may start.
  p.timer.cancel();
  if (started) {
    std::weak_ptr<LMVoiceMessageCell> weak = std::static_pointer_cast<LMVoiceMessageCell>(shared_from_this());
    auto loop = platform::MainLoop::shared();
    auto id = loop->schedule(
        kFrameInterval,
        [weak] {
          if (auto self = weak.lock()) self->scheduleOperarion();
        },
        kFrameInterval);
    p.timer = platform::ScopedTimer(loop, id);
    // Steps the icon at once instead of waiting 500 ms, then restarts the counter so the timer's
    // first tick shows frame 1.
    scheduleOperarion();
    p.frameCounter = 0;
  } else {
    // Nothing plays: the next tap on either side plays.
    endPlayback();
  }
  // The message is marked listened whether or not playback started, both through the client and on
  // the row's own message.
  if (messageItem_) {
    LMMessageCellClient::shared()->setMessageReceivedStatus(messageItem_->messageId, imlib::ReceivedStatus_LISTENED);
    messageItem_->receivedStatus = imlib::ReceivedStatus_LISTENED;
  }
  voiceUnreadTagView_->removeFromSuperview();
}

void LMVoiceMessageCell::scheduleOperarion() {
  Playback& p = playback();
  ++p.frameCounter;
  // The frames cycle through 0 to 3 as the counter grows.
  playVoiceView_->setImage(kitImage(iconName(isowner_, p.frameCounter % 4)));
}

void LMVoiceMessageCell::stopPlayAudio() {
  Playback& p = playback();
  LMKitDataCenter::shareData().stopPlayAudio();
  // Frame 3 is the resting picture. It is set on the row that started the playback, whichever row
  // calls stop.
  if (auto icon = p.playingIcon.lock()) icon->setImage(kitImage(iconName(p.playingIconOwn, 3)));
  p.timer.cancel();
  p.playing = false;
  // A stop by notification or by the background forgets the side as well,
  // so that the next tap plays rather than only stopping.
  p.lastSide = -1;
  LMKitDataCenter::disableProximityMonitoring();
}

void LMVoiceMessageCell::audioPlayerDidFinishPlaying(platform::AudioPlayer& player, bool successfully) {
  (void)player;
  (void)successfully;
  // Only this row's icon is reset here; endPlayback restores the shared idle state.
  playVoiceView_->setImage(kitImage(iconName(isowner_, 3)));
  endPlayback();
}

void LMVoiceMessageCell::endPlayback() {
  Playback& p = playback();
  p.timer.cancel();
  p.playing = false;
  p.lastSide = -1;
  LMKitDataCenter::disableProximityMonitoring();
}

void LMVoiceMessageCell::cellReceiveNotification(const platform::Notification& notification) {
  if (!isForThisMessage(notification)) return;
  applySendStatusToIndicator(*this, notificationType(notification));
}

}  // namespace imkit
