// Voice recording while the hold-to-talk button is held.
//
// LMAudioRecord wraps the platform's recorder: 8 kHz mono 16-bit linear PCM
// into the one file "tempAC.caf" of the process's temporary directory
// (<data directory>/tmp), reused by every take; it meters the level and
// hands back the bytes (the CAF file) and the take's length in whole
// seconds, rounded half up. Making one sets the audio session to record.
//
// LMVoiceCaptureControl is the recording overlay (one per process): a dark
// 160 x 160 square with a microphone whose picture follows the level, a
// hint, a cancel look while the finger is off the button, a countdown over
// the last ten seconds and an automatic stop past 60 s, which hands the
// take to its delegate with duration 60 exactly once (isCalled).
//
// Its tick runs every 0.02 s on the main loop's clock; the elapsed time
// counts ticks. A stop with no live take gives no bytes and length 0.
//
// Thread safety: main thread only.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/core/MainLoop.h"
#include "platform/media/AudioPlayer.h"
#include "platform/media/AudioRecorder.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"

namespace imkit {

class LMAudioRecordDelegate {
 public:
  virtual ~LMAudioRecordDelegate() = default;
  // 1 playback ended or stopped, 2 the bytes could not be played.
  virtual void RecordStatus(int status) = 0;
};

class LMAudioRecord : public platform::AudioPlayerDelegate, public std::enable_shared_from_this<LMAudioRecord> {
 public:
  using Bytes = std::vector<uint8_t>;
  LMAudioRecord();
  ~LMAudioRecord() override;

  // Where every take goes.
  static std::filesystem::path recordingFile();

  // A new take; with `startAt` (the shared clock's time, at or before now)
  // it runs from then, as if the recorder had started at that moment.
  void startRecord(std::optional<platform::Clock::TimePoint> startAt = std::nullopt);
  // 10^(0.05 x the average power): 1.0 at 0 dB, 0.1 at -20 dB; 1.0 without
  // a live take.
  double updateMeters();
  // The take's length first (recorder time + 0.5, truncated), then the
  // recorder stops, then the whole file is read: the complete take. With
  // `endAt` (the shared clock's time, at or before now) the take ends then,
  // as long as it was at that moment.
  Bytes stopRecord(std::optional<platform::Clock::TimePoint> endAt = std::nullopt);
  // Deletes the take's file and drops the recorder; nothing without a take.
  void cancelRecord();
  bool isRecording() const { return recorder_ != nullptr; }

  // Playback of a take: starts, or stops a playing one (status 1).
  void play(const Bytes& data);
  void stopPlay();
  static int getAudioDuration(const Bytes& data);

  int audioLength = 0;
  std::weak_ptr<LMAudioRecordDelegate> delegate;

  void audioPlayerDidFinishPlaying(platform::AudioPlayer& player, bool successfully) override;

 private:
  void report(int status);
  std::unique_ptr<platform::AudioRecorder> recorder_;
  std::shared_ptr<platform::AudioPlayer> player_;
};

class VoiceCaptureControlDelegate {
 public:
  virtual ~VoiceCaptureControlDelegate() = default;
  virtual void autoStopRecord(const std::vector<uint8_t>& data, int duration) = 0;
};

class LMVoiceCaptureControl : public platform::View {
 public:
  static constexpr double kTick = 0.02;
  static constexpr double kLimit = 60.0;

  static std::shared_ptr<LMVoiceCaptureControl> shareInstance();
  explicit LMVoiceCaptureControl(const platform::Rect& frame) : platform::View(frame) {}
  std::string className() const override { return "LMVoiceCaptureControl"; }

  void resetVoiceCaptureControl();
  // Starts the tick and a take (from `startAt`: LMAudioRecord::startRecord).
  void startRecord(std::optional<platform::Clock::TimePoint> startAt = std::nullopt);
  // Stops the tick and the take (at `endAt`: LMAudioRecord::stopRecord).
  std::vector<uint8_t> stopRecord(std::optional<platform::Clock::TimePoint> endAt = std::nullopt);
  void cancelRecord();
  void setEscapeTime(int t);
  // One tick of the timer.
  void scheduleOperarion();
  // The level picture for a meter value (none: keep the current one).
  static std::optional<std::string> volumeImageFor(float meter);

  std::weak_ptr<VoiceCaptureControlDelegate> delegate;
  std::shared_ptr<platform::View> contentView;
  std::shared_ptr<platform::ImageView> microPhoneView;
  std::shared_ptr<platform::Label> escapeTimeLabel;
  std::shared_ptr<platform::Label> TextLabel;
  std::shared_ptr<platform::View> recordCancelView;
  std::shared_ptr<LMAudioRecord> myRecorder;
  bool isCalled = false;
  float secs = 0;
  std::string volumeImage() const { return volumeImage_; }

 private:
  void build();
  void setVolumeImage(const std::string& name);
  platform::ScopedTimer timer_;
  std::string volumeImage_;
};

}  // namespace imkit
