// Recording from the microphone, as the platform offers it: the record
// permission of the audio session and an audio recorder that writes linear
// PCM into a Core Audio Format file.
//
// RecordPermission: undecided until the user answers the system's question.
// requestRecordPermission() answers on the main loop (never inside the
// call): with the decided answer, or, while undecided, with the answer the
// user will give (userAnswer, granted unless a test says otherwise), which
// is decided from then on. The app runs with the permission granted.
//
// AudioRecorder: records while the shared clock runs. Time is the clock's
// time since the take started (paused time not counted); the file holds the
// samples of that time: it is written as time passes (at every read of the
// time or the meters and at stop) as a CAF file with exactly the chunks "desc",
// "free" and "data", 16-bit little-endian mono PCM at the settings' rate.
// A take can start and end at moments already past (record(at), stop(at)):
// its samples run from the one moment to the other, the ones captured after
// its end are dropped, so a take started and ended by events handled late
// is as long as the events say.
// The samples come from the shared sample source: a 440 Hz tone unless set
// (the app keeps the tone; tests set their own samples). Metering reports
// the scripted power (decibels, 0 = full scale; -160 while silent) of the
// shared meter source.
//
// Thread safety: main thread only (the permission's state may be read from
// any thread).
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/core/Clock.h"

namespace platform {

enum class RecordPermission { Undecided, Denied, Granted };

class RecordPermissions {
 public:
  static RecordPermission current();
  static void setCurrent(RecordPermission permission);
  // What the user answers while the question is open (Granted or Denied).
  static void setUserAnswer(RecordPermission answer);
  // The answer, on the main loop.
  static void request(std::function<void(bool granted)> callback);
};

struct RecordSettings {
  double sampleRate = 8000;
  int channels = 1;
  int bitsPerChannel = 16;
};

class AudioRecorder {
 public:
  // Sample n (from the start of the take) of every recorder.
  using SampleSource = std::function<int16_t(uint64_t n, double sampleRate)>;
  // The power in decibels at `seconds` into the take.
  using MeterSource = std::function<double(double seconds)>;
  static void setSampleSource(SampleSource source);
  static void setMeterSource(MeterSource source);
  // The default sources back (the tone, full-scale meters of -20 dB).
  static void resetSources();

  // A recorder writing to `file`; error() says why it cannot record (only
  // mono 16-bit PCM is offered).
  static std::unique_ptr<AudioRecorder> make(std::filesystem::path file, RecordSettings settings);
  ~AudioRecorder();
  const std::string& error() const { return error_; }
  const std::filesystem::path& url() const { return file_; }

  bool prepareToRecord();
  // Starts (or resumes) recording; false with an error.
  bool record();
  // The same as of `at` (the shared clock's time; a moment after now counts
  // as now): the take holds the samples from then.
  bool record(Clock::TimePoint at);
  bool isRecording() const { return recording_; }
  // Ends the take: the file holds every sample up to now.
  void stop();
  // Ends the take as it was at `at` (the shared clock's time; clamped to the
  // take, from its start to now): the file holds every sample up to then
  // and none after.
  void stop(Clock::TimePoint at);
  // Seconds recorded by `at` (clamped as stop(at) does); 0 without a live
  // take.
  double timeAt(Clock::TimePoint at);
  // Removes the file (a live take stops first).
  bool deleteRecording();
  // Seconds recorded so far (0 after stop).
  double currentTime();

  bool meteringEnabled = false;
  void updateMeters();
  // The power of the last updateMeters (-160 before one or without metering).
  double averagePowerForChannel(int channel) const;

 private:
  AudioRecorder(std::filesystem::path file, RecordSettings settings);
  double elapsed() const;
  // The file holds exactly the samples of the take's first `seconds`.
  void writeUpTo(double seconds);
  void writeHeader();

  std::filesystem::path file_;
  RecordSettings settings_;
  std::string error_;
  bool recording_ = false;
  double pausedSeconds_ = 0;  // recorded before the current run
  Clock::TimePoint startedAt_{};
  uint64_t samplesWritten_ = 0;
  double power_ = -160;
};

// A CAF file of 16-bit little-endian mono PCM holding `samples`, chunks
// "desc", "free", "data" (what the recorder writes).
std::vector<uint8_t> makeCafPcm16(const std::vector<int16_t>& samples, double sampleRate);

}  // namespace platform
