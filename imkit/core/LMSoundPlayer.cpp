/*
 * Plays the kit's new-message sound through one process-wide player. Each request is filtered by
 * the sound switch, the open conversation, the foreground flag and a time throttle. The open
 * conversation, sound id and throttle times share one mutex; the switch is an atomic read outside
 * it.
 */
#include "imkit/core/LMSoundPlayer.h"

#include <chrono>

#include "imkit/core/LMKitUtility.h"
#include "imlib/model/LMMessage.h"
#include "platform/core/Bundle.h"
#include "platform/core/Clock.h"
#include "platform/media/AudioSession.h"

namespace imkit {

namespace {

// Gives wall-clock seconds since the clock's epoch as a fraction, the unit startTime_ and
// stopTime_ are kept in.
double secondsSince1970() {
  auto since = platform::Clock::shared()->wallNow().time_since_epoch();
  return std::chrono::duration<double>(since).count();
}

}  // namespace

LMSoundPlayer& LMSoundPlayer::defaultPlayer() {
  static LMSoundPlayer player;
  return player;
}

bool LMSoundPlayer::playForConversation(unsigned conversationType, const std::string& targetId) {
  if (!needsPlay_.load()) return false;
  {
    std::lock_guard lock(mutex_);
    // The unsigned type is compared as int with the slot the chat screen set. After (-1, none) no
    // target is open, so nothing is skipped here.
    if (openTarget_ && openType_ == static_cast<int>(conversationType) && *openTarget_ == targetId) return false;
  }
  if (kitForegroundFlag() == 0) return false;

  auto& session = platform::AudioSession::shared();
  session.setCategory(platform::AudioCategory::Playback);
  session.overrideOutputToSpeaker(true);
  session.setActive(true);

  auto& sounds = platform::SystemSounds::shared();
  std::lock_guard lock(mutex_);
  // A failed create leaves soundMade_ false, so the next request tries again; meanwhile the
  // vibrate id is played.
  if (!soundMade_) {
    auto path = platform::Bundle::main().resourcePath / kLMKitBundleName / kLMNewMessageSoundFile;
    if (auto id = sounds.create(path)) {
      soundId_ = *id;
      soundMade_ = true;
    }
  }
  stopTime_ = secondsSince1970();
  // Example: a play at 100.0 s blocks a request at 100.9 s (0.9 <= 0.9), which still moves
  // stopTime_; a request at 101.0 s plays. startTime_ starts at 0, so the first request passes.
  if (stopTime_ - startTime_ <= kLMNewMessageSoundInterval) return false;
  sounds.play(soundId_);
  startTime_ = stopTime_;
  return true;
}

bool LMSoundPlayer::playMessage(const imlib::LMMessage& message) {
  return playForConversation(static_cast<unsigned>(message.conversationType), message.targetId);
}

void LMSoundPlayer::setOpenConversation(int conversationType, std::optional<std::string> targetId) {
  std::lock_guard lock(mutex_);
  openType_ = conversationType;
  openTarget_ = std::move(targetId);
}

int LMSoundPlayer::conversationType() const {
  std::lock_guard lock(mutex_);
  return openType_;
}

std::optional<std::string> LMSoundPlayer::targetId() const {
  std::lock_guard lock(mutex_);
  return openTarget_;
}

platform::SystemSoundId LMSoundPlayer::soundId() const {
  std::lock_guard lock(mutex_);
  return soundId_;
}

double LMSoundPlayer::startTime() const {
  std::lock_guard lock(mutex_);
  return startTime_;
}

double LMSoundPlayer::stopTime() const {
  std::lock_guard lock(mutex_);
  return stopTime_;
}

void LMSoundPlayer::reset() {
  needsPlay_.store(true);
  std::lock_guard lock(mutex_);
  // Only a sound that was created is released.
  if (soundMade_) platform::SystemSounds::shared().dispose(soundId_);
  openType_ = 0;
  openTarget_.reset();
  soundId_ = platform::kSystemSoundVibrate;
  soundMade_ = false;
  startTime_ = 0;
  stopTime_ = 0;
}

}  // namespace imkit
