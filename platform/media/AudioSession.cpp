/*
 * Keeps the session's state behind one mutex. Each setter changes its field and appends a line to
 * the log while holding the lock, so the log's order is the order in which changes took effect.
 * shared() is a function-local static, built on first use.
 */
#include "platform/media/AudioSession.h"

namespace platform {

const char* audioCategoryName(AudioCategory category) {
  switch (category) {
    case AudioCategory::Ambient: return "Ambient";
    case AudioCategory::SoloAmbient: return "SoloAmbient";
    case AudioCategory::Playback: return "Playback";
    case AudioCategory::Record: return "Record";
    case AudioCategory::PlayAndRecord: return "PlayAndRecord";
  }
  // A value outside the five named ones falls out of the switch and gets the start category's
  // name.
  return "SoloAmbient";
}

AudioSession& AudioSession::shared() {
  static AudioSession session;
  return session;
}

bool AudioSession::setCategory(AudioCategory category) {
  std::lock_guard lock(mutex_);
  category_ = category;
  log_.push_back(std::string("category ") + audioCategoryName(category));
  return true;
}

AudioCategory AudioSession::category() const {
  std::lock_guard lock(mutex_);
  return category_;
}

bool AudioSession::setActive(bool active) {
  std::lock_guard lock(mutex_);
  active_ = active;
  log_.push_back(active ? "active 1" : "active 0");
  return true;
}

bool AudioSession::isActive() const {
  std::lock_guard lock(mutex_);
  return active_;
}

bool AudioSession::overrideOutputToSpeaker(bool speaker) {
  std::lock_guard lock(mutex_);
  speaker_ = speaker;
  log_.push_back(speaker ? "route speaker" : "route default");
  return true;
}

bool AudioSession::isRoutedToSpeaker() const {
  std::lock_guard lock(mutex_);
  return speaker_;
}

// A copy taken under the lock, so callers can read it while other threads keep changing the
// session.
std::vector<std::string> AudioSession::log() const {
  std::lock_guard lock(mutex_);
  return log_;
}

void AudioSession::reset() {
  std::lock_guard lock(mutex_);
  category_ = AudioCategory::SoloAmbient;
  active_ = false;
  speaker_ = false;
  log_.clear();
}

}  // namespace platform
