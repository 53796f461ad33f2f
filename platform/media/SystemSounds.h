// SystemSounds: short sounds made from audio files and played by id, as the
// platform's system-sound service offers them. Nothing is heard; plays are
// recorded in order.
//
// A sound is created from a Core Audio (".caf", "caff" signature) or WAVE
// ("RIFF"/"WAVE") file; each create() makes a new id, which stays valid until
// dispose(). kSystemSoundVibrate is the platform's own id that vibrates the
// device instead of playing a file.
//
// Thread safety: every method may be called from any thread.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <vector>

namespace platform {

using SystemSoundId = uint32_t;
inline constexpr SystemSoundId kSystemSoundVibrate = 4095;

class SystemSounds {
 public:
  static SystemSounds& shared();

  // A new sound from the file at `path`; none when the file cannot be read
  // or is not a Core Audio or WAVE file.
  std::optional<SystemSoundId> create(const std::filesystem::path& path);
  // Plays the sound: recorded in played(). Ids that name no live sound (other
  // than kSystemSoundVibrate) play nothing and are not recorded.
  void play(SystemSoundId id);
  // Releases the sound; its id plays nothing afterwards.
  void dispose(SystemSoundId id);

  std::vector<SystemSoundId> played() const;
  // Sounds created so far, and those not yet disposed.
  size_t createdCount() const;
  size_t liveCount() const;
  // The file a live sound was made from.
  std::optional<std::filesystem::path> fileOf(SystemSoundId id) const;
  // Forgets every sound and play.
  void reset();

 private:
  mutable std::mutex mutex_;
  std::map<SystemSoundId, std::filesystem::path> live_;
  std::vector<SystemSoundId> played_;
  SystemSoundId next_ = kSystemSoundVibrate + 1;
  size_t created_ = 0;
};

}  // namespace platform
