/*
 * Implements the record permission as two atomics and a recorder that keeps a CAF file in step
 * with elapsed time. The header is written once with a fixed-size "free" chunk. Because of it, the
 * data chunk's size field and the PCM always sit at fixed offsets. writeUpTo grows the PCM from
 * the sample source, or truncates it to match a time. It then rewrites the size field. The sample
 * and meter sources are process-wide functions; each use copies them out under a mutex and calls
 * them unlocked.
 */
#include "platform/media/AudioRecorder.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <fstream>
#include <mutex>
#include <numbers>

#include "platform/core/MainLoop.h"

namespace platform {

namespace {

// gUserAnswer is what an undecided permission turns into at the first request.
std::atomic<RecordPermission> gPermission{RecordPermission::Undecided};
std::atomic<RecordPermission> gUserAnswer{RecordPermission::Granted};

AudioRecorder::SampleSource toneSource() {
  // Sample n at the given rate is a 440 Hz sine with amplitude 8000 out of 32767; n = 0 gives 0.
  return [](uint64_t n, double rate) {
    const double t = static_cast<double>(n) / rate;
    return static_cast<int16_t>(std::lround(8000.0 * std::sin(2 * std::numbers::pi * 440.0 * t)));
  };
}
AudioRecorder::MeterSource steadyMeter() {
  return [](double) { return -20.0; };
}

std::mutex& sourceMutex() {
  static std::mutex m;
  return m;
}
AudioRecorder::SampleSource& sampleSource() {
  static AudioRecorder::SampleSource s = toneSource();
  return s;
}
AudioRecorder::MeterSource& meterSource() {
  static AudioRecorder::MeterSource s = steadyMeter();
  return s;
}

// Header bytes before the PCM: file header 8, "desc" 12 + 32, "free" 12 +
// kFreeBytes, "data" 12 + the 4-byte edit count: the PCM starts at 4096.
constexpr uint64_t kFreeBytes = 4016;
// The data chunk's type sits at 4080 and its 8-byte size at 4084, just before the PCM.
constexpr uint64_t kDataChunkAt = 8 + 12 + 32 + 12 + kFreeBytes;
constexpr uint64_t kPcmAt = kDataChunkAt + 12 + 4;

// Writes highest byte first: 32 in 8 bytes becomes seven zero bytes, then 0x20.
void putBe(std::vector<uint8_t>& out, uint64_t value, int bytes) {
  for (int i = bytes - 1; i >= 0; --i) out.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

std::vector<uint8_t> cafHeader(double sampleRate, uint64_t sampleCount) {
  std::vector<uint8_t> h;
  h.insert(h.end(), {'c', 'a', 'f', 'f'});
  putBe(h, 1, 2);  // version
  putBe(h, 0, 2);  // flags
  h.insert(h.end(), {'d', 'e', 's', 'c'});
  putBe(h, 32, 8);
  uint64_t rateBits = 0;
  std::memcpy(&rateBits, &sampleRate, sizeof rateBits);
  putBe(h, rateBits, 8);
  h.insert(h.end(), {'l', 'p', 'c', 'm'});
  putBe(h, 2, 4);   // little-endian samples
  putBe(h, 2, 4);   // bytes per packet
  putBe(h, 1, 4);   // frames per packet
  putBe(h, 1, 4);   // channels
  putBe(h, 16, 4);  // bits per channel
  h.insert(h.end(), {'f', 'r', 'e', 'e'});
  putBe(h, kFreeBytes, 8);
  h.insert(h.end(), kFreeBytes, 0);
  h.insert(h.end(), {'d', 'a', 't', 'a'});
  // The size counts the 4-byte edit count plus 2 bytes per sample, so it is 4 for an empty take.
  putBe(h, 4 + 2 * sampleCount, 8);
  putBe(h, 0, 4);  // edit count
  return h;
}

}  // namespace

RecordPermission RecordPermissions::current() { return gPermission.load(); }
void RecordPermissions::setCurrent(RecordPermission permission) { gPermission.store(permission); }
void RecordPermissions::setUserAnswer(RecordPermission answer) { gUserAnswer.store(answer); }

void RecordPermissions::request(std::function<void(bool granted)> callback) {
  // The first request fixes an undecided permission to the user's answer; later setUserAnswer
  // calls do not change it.
  if (gPermission.load() == RecordPermission::Undecided) gPermission.store(gUserAnswer.load());
  const bool granted = gPermission.load() == RecordPermission::Granted;
  // Posting means the answer never arrives inside this call; a null callback still settles the
  // permission.
  if (callback) MainLoop::shared()->post([callback = std::move(callback), granted] { callback(granted); });
}

std::vector<uint8_t> makeCafPcm16(const std::vector<int16_t>& samples, double sampleRate) {
  auto out = cafHeader(sampleRate, samples.size());
  for (int16_t s : samples) {
    // Low byte first, matching the little-endian flag written in "desc".
    out.push_back(static_cast<uint8_t>(static_cast<uint16_t>(s) & 0xFF));
    out.push_back(static_cast<uint8_t>(static_cast<uint16_t>(s) >> 8));
  }
  return out;
}

void AudioRecorder::setSampleSource(SampleSource source) {
  std::lock_guard lock(sourceMutex());
  // A null source puts the default back.
  sampleSource() = source ? std::move(source) : toneSource();
}
void AudioRecorder::setMeterSource(MeterSource source) {
  std::lock_guard lock(sourceMutex());
  meterSource() = source ? std::move(source) : steadyMeter();
}
void AudioRecorder::resetSources() {
  setSampleSource(nullptr);
  setMeterSource(nullptr);
}

AudioRecorder::AudioRecorder(std::filesystem::path file, RecordSettings settings)
    : file_(std::move(file)), settings_(settings) {
  // !(rate > 0) also rejects a NaN rate.
  if (settings_.channels != 1 || settings_.bitsPerChannel != 16 || !(settings_.sampleRate > 0))
    error_ = "only mono 16-bit linear PCM can be recorded";
}

AudioRecorder::~AudioRecorder() = default;

std::unique_ptr<AudioRecorder> AudioRecorder::make(std::filesystem::path file, RecordSettings settings) {
  return std::unique_ptr<AudioRecorder>(new AudioRecorder(std::move(file), settings));
}

bool AudioRecorder::prepareToRecord() {
  if (!error_.empty()) return false;
  // Writing the header truncates the file, so it happens only before any samples exist and never
  // during a take.
  if (samplesWritten_ == 0 && !recording_) writeHeader();
  return error_.empty();
}

bool AudioRecorder::record() { return record(Clock::shared()->now()); }

bool AudioRecorder::record(Clock::TimePoint at) {
  if (recording_) return true;
  if (!prepareToRecord()) return false;
  recording_ = true;
  // A future `at` counts as now, so the elapsed time never starts negative.
  startedAt_ = std::min(at, Clock::shared()->now());
  return true;
}

double AudioRecorder::elapsed() const {
  if (!recording_) return pausedSeconds_;
  return pausedSeconds_ + std::chrono::duration<double>(Clock::shared()->now() - startedAt_).count();
}

void AudioRecorder::writeHeader() {
  std::ofstream out(file_, std::ios::binary | std::ios::trunc);
  auto h = cafHeader(settings_.sampleRate, 0);
  out.write(reinterpret_cast<const char*>(h.data()), static_cast<std::streamsize>(h.size()));
  if (!out) error_ = "cannot write " + file_.string();
  samplesWritten_ = 0;
}

void AudioRecorder::writeUpTo(double seconds) {
  // floor: 1.2345 s at 8000 Hz gives 9876 samples.
  const auto target = static_cast<uint64_t>(std::floor(seconds * settings_.sampleRate));
  if (target == samplesWritten_) return;
  std::vector<uint8_t> pcm;
  if (target < samplesWritten_) {
    // A take ended at a moment past: what the meters wrote since goes.
    std::error_code ec;
    // The file is cut to its first `target` samples; pcm stays empty, so the write below only
    // updates the size field.
    std::filesystem::resize_file(file_, kPcmAt + 2 * target, ec);
    // On failure samplesWritten_ is unchanged, so the next call tries again.
    if (ec) return;
  } else {
    SampleSource source;
    {
      std::lock_guard lock(sourceMutex());
      // Copied out so the source runs without the lock held.
      source = sampleSource();
    }
    pcm.reserve(static_cast<size_t>(target - samplesWritten_) * 2);
    for (uint64_t n = samplesWritten_; n < target; ++n) {
      const auto s = static_cast<uint16_t>(source(n, settings_.sampleRate));
      pcm.push_back(static_cast<uint8_t>(s & 0xFF));
      pcm.push_back(static_cast<uint8_t>(s >> 8));
    }
  }
  // Opening for in and out keeps the existing header and samples; a plain output stream would
  // truncate them.
  std::fstream f(file_, std::ios::binary | std::ios::in | std::ios::out);
  if (!f) return;
  f.seekp(static_cast<std::streamoff>(kPcmAt + 2 * samplesWritten_));
  f.write(reinterpret_cast<const char*>(pcm.data()), static_cast<std::streamsize>(pcm.size()));
  // The count is updated before the size field is written, so the field describes the samples now
  // in the file.
  samplesWritten_ = target;
  std::vector<uint8_t> size;
  putBe(size, 4 + 2 * samplesWritten_, 8);
  f.seekp(static_cast<std::streamoff>(kDataChunkAt + 4));
  f.write(reinterpret_cast<const char*>(size.data()), static_cast<std::streamsize>(size.size()));
}

double AudioRecorder::currentTime() {
  if (!recording_) return 0;
  const double t = elapsed();
  writeUpTo(t);
  return t;
}

void AudioRecorder::stop() { stop(Clock::shared()->now()); }

void AudioRecorder::stop(Clock::TimePoint at) {
  if (!recording_) return;
  // timeAt needs the take still live (it returns 0 otherwise), so the samples are written before
  // recording_ is cleared.
  writeUpTo(timeAt(at));
  recording_ = false;
  pausedSeconds_ = 0;
}

double AudioRecorder::timeAt(Clock::TimePoint at) {
  if (!recording_) return 0;
  const double sinceStart = std::chrono::duration<double>(at - startedAt_).count();
  // Take started at 10 s, now 13 s: `at` 12 gives 2, `at` 15 is clamped to 3, `at` 9 to 0.
  return std::clamp(pausedSeconds_ + sinceStart, 0.0, elapsed());
}

bool AudioRecorder::deleteRecording() {
  // The count goes back to zero so the next prepareToRecord writes a fresh header. This form of
  // remove reports failure through ec rather than throwing, and returns false when there was no
  // file.
  recording_ = false;
  pausedSeconds_ = 0;
  samplesWritten_ = 0;
  std::error_code ec;
  return std::filesystem::remove(file_, ec);
}

void AudioRecorder::updateMeters() {
  if (!meteringEnabled || !recording_) {
    power_ = -160;
    return;
  }
  const double t = elapsed();
  // Samples are written first, so the file keeps pace with each meter reading.
  writeUpTo(t);
  MeterSource source;
  {
    std::lock_guard lock(sourceMutex());
    source = meterSource();
  }
  power_ = source(t);
}

// One value serves every channel, since only mono is recorded.
double AudioRecorder::averagePowerForChannel(int) const { return power_; }

}  // namespace platform
