// AudioSession: the app's audio session as the platform keeps it: its
// category, whether it is active and whether output is routed to the
// loudspeaker. Nothing is heard here; every change is recorded in call order
// so tests can read what the app asked for.
//
// Thread safety: every method may be called from any thread.
#pragma once

#include <mutex>
#include <string>
#include <vector>

namespace platform {

enum class AudioCategory { Ambient, SoloAmbient, Playback, Record, PlayAndRecord };

// "Ambient", "SoloAmbient", "Playback", "Record", "PlayAndRecord".
const char* audioCategoryName(AudioCategory category);

class AudioSession {
 public:
  static AudioSession& shared();

  // Each setter answers whether the session took the change (always here).
  bool setCategory(AudioCategory category);
  AudioCategory category() const;
  bool setActive(bool active);
  bool isActive() const;
  // Routes output to the loudspeaker (true) or back to the category's
  // default route (false).
  bool overrideOutputToSpeaker(bool speaker);
  bool isRoutedToSpeaker() const;

  // Every change in call order: "category <name>", "active 1" / "active 0",
  // "route speaker" / "route default".
  std::vector<std::string> log() const;
  // Back to the start state (SoloAmbient, inactive, default route), empty log.
  void reset();

 private:
  mutable std::mutex mutex_;
  AudioCategory category_ = AudioCategory::SoloAmbient;
  bool active_ = false;
  bool speaker_ = false;
  std::vector<std::string> log_;
};

}  // namespace platform
