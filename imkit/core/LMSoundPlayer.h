// LMSoundPlayer: the short new-message sound of the chat kit, one shared
// player for the process.
//
// A play request sounds unless: sounds are switched off (setNeedsPlay(false)
// while a call screen rings); the message belongs to the conversation open
// on screen; the app is in the background (kit foreground flag 0); or the
// last sound played 0.9 s ago or less (by the shared clock's calendar time).
// A request that passes the first three checks sets the audio session to
// playback on the loudspeaker and records its time as stopTime().
//
// The sound is "<resources>/Lumora.bundle/sms-received.caf", made into a
// system sound once, on the first request that gets that far, and reused for
// every later one. Until it could be made, soundId() is the platform's
// vibrate id (4095), which is what plays.
//
// Thread safety: every method may be called from any thread. Play requests
// come from the messaging network thread while the chat screen sets the open
// conversation on the main thread: the open conversation is one slot
// replaced whole under the player's lock, the switch is atomic, and the
// throttle's check-and-set runs under the lock.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>

#include "platform/media/SystemSounds.h"

namespace imlib {
class LMMessage;
}

namespace imkit {

inline constexpr const char* kLMNewMessageSoundFile = "sms-received.caf";
// Sounds closer together than this (seconds) are not played.
inline constexpr double kLMNewMessageSoundInterval = 0.9;

class LMSoundPlayer {
 public:
  static LMSoundPlayer& defaultPlayer();
  LMSoundPlayer(const LMSoundPlayer&) = delete;
  LMSoundPlayer& operator=(const LMSoundPlayer&) = delete;

  // A new message of (conversationType, targetId) arrived. True when the
  // sound played.
  bool playForConversation(unsigned conversationType, const std::string& targetId);
  // The same for a received message.
  bool playMessage(const imlib::LMMessage& message);
  // Playing arbitrary sounds and stopping are not offered; both do nothing.
  void playSoundFromURL(const std::string& url) { (void)url; }
  void stop() {}

  // The conversation open on screen: the chat screen sets its own when it is
  // about to appear and (-1, none) when it has disappeared.
  void setOpenConversation(int conversationType, std::optional<std::string> targetId);
  int conversationType() const;
  std::optional<std::string> targetId() const;

  bool isNeedsPlay() const { return needsPlay_.load(); }
  void setNeedsPlay(bool needsPlay) { needsPlay_.store(needsPlay); }

  platform::SystemSoundId soundId() const;
  // Seconds since 1970 of the last sound played and of the last request that
  // passed the checks (0 before any).
  double startTime() const;
  double stopTime() const;

  // Back to how the player was created (tests): no open conversation, sounds
  // on, times 0, the system sound released.
  void reset();

 private:
  LMSoundPlayer() = default;

  std::atomic<bool> needsPlay_{true};
  mutable std::mutex mutex_;
  int openType_ = 0;
  std::optional<std::string> openTarget_;
  platform::SystemSoundId soundId_ = platform::kSystemSoundVibrate;
  bool soundMade_ = false;
  double startTime_ = 0;
  double stopTime_ = 0;
};

}  // namespace imkit
