// AudioPlayer: plays a sound held in memory, as the platform's audio player
// does for voice messages. Nothing is heard: a play lasts the sound's
// duration on the main loop's clock and then tells the delegate it finished.
//
// The data must be a WAVE file: "RIFF" ... "WAVE" with a "fmt " chunk of
// PCM (1), float (3) or extensible (0xFFFE) samples and a "data" chunk, or a
// Core Audio Format file of linear PCM ("caff", "desc", "data"); the
// duration is the data's byte count over the format's bytes per second (a
// data chunk that claims more than the file holds counts what is there).
// Anything else still makes a player, which reports error() and never plays.
//
// A player can also be made from a file: a WAVE or CAF file as above, or an
// MPEG audio file of Layer III frames (after an optional ID3v2 tag; the
// duration is the frames' samples over their sample rate). numberOfLoops
// repeats the sound (-1: until stopped); the delegate hears only the end of
// the last repeat. File players record each play and stop in the process's
// play log (playLog()), so tests read which sounds ran.
//
// Life cycle: created -> (prepareToPlay) -> playing -> finished (delegate
// told, successfully) or stopped (delegate not told). A player that is
// released while playing stops.
//
// Thread safety: main thread only (the finish runs as a main-loop timer).
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/core/MainLoop.h"

namespace platform {

class AudioPlayer;

class AudioPlayerDelegate {
 public:
  virtual ~AudioPlayerDelegate() = default;
  virtual void audioPlayerDidFinishPlaying(AudioPlayer& player, bool successfully) {
    (void)player;
    (void)successfully;
  }
};

class AudioPlayer : public std::enable_shared_from_this<AudioPlayer> {
 public:
  // A player of `data`; check error() before playing.
  static std::shared_ptr<AudioPlayer> make(const std::vector<uint8_t>& data);
  // A player of the file at `path`; none when the file cannot be read or
  // holds no sound of the formats above.
  static std::shared_ptr<AudioPlayer> makeWithContentsOfFile(const std::filesystem::path& path);
  AudioPlayer(const AudioPlayer&) = delete;
  AudioPlayer& operator=(const AudioPlayer&) = delete;

  // Why the data cannot be played; "" for a playable sound.
  const std::string& error() const { return error_; }
  // Seconds of sound (0 for data with an error).
  double duration() const { return duration_; }
  int channels() const { return channels_; }
  int sampleRate() const { return sampleRate_; }

  void setDelegate(std::weak_ptr<AudioPlayerDelegate> delegate) { delegate_ = std::move(delegate); }
  double volume = 1.0;
  // Repeats after the first play: 0 none, n more, -1 without end.
  int numberOfLoops = 0;
  // The file of a player made from one; empty otherwise.
  const std::filesystem::path& url() const { return url_; }
  // Repeats that have started so far in the current play.
  int loopsPlayed() const { return loopsPlayed_; }

  // True for a playable sound.
  bool prepareToPlay() const { return error_.empty(); }
  // Starts (or restarts) the sound from its beginning; false with an error.
  bool play();
  // Stops without telling the delegate.
  void stop();
  bool isPlaying() const { return timer_.active(); }

  // Plays and stops of file players, in order, as "play <file name>" and
  // "stop <file name>" (a stop of a player that is not playing is not
  // recorded). Any thread.
  static std::vector<std::string> playLog();
  static void resetPlayLog();

 private:
  AudioPlayer() = default;
  void finish();
  void startTimer();
  void note(const char* what) const;

  std::string error_;
  double duration_ = 0;
  int channels_ = 0;
  int sampleRate_ = 0;
  std::weak_ptr<AudioPlayerDelegate> delegate_;
  ScopedTimer timer_;
  std::filesystem::path url_;
  int loopsPlayed_ = 0;
};

}  // namespace platform
