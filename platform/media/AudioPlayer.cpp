/*
 * Reads sound files just far enough to learn channels, sample rate and duration, then stands in
 * for playback with a main-loop timer of that duration. makeWithContentsOfFile picks MPEG by an
 * ID3 tag or a frame sync and passes everything else to make. make picks CAF by its "caff" magic
 * and WAVE otherwise. Each reader fills a WaveFormat and returns an error string, which the player
 * keeps. play starts the timer; finish either schedules another repeat or tells the delegate. File
 * players append to a process-wide log guarded by a mutex.
 */
#include "platform/media/AudioPlayer.h"

#include <chrono>
#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>
#include <mutex>

namespace platform {

namespace {

// Little-endian readers. The top byte is widened to uint32_t before its shift so it never lands in
// an int's sign bit; bytes 01 02 03 04 give 0x04030201.
uint32_t le32(const uint8_t* p) { return p[0] | (p[1] << 8) | (p[2] << 16) | (uint32_t(p[3]) << 24); }
uint16_t le16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }

// Holds only what the duration needs: make divides dataBytes by byteRate, while the MPEG reader
// reports seconds separately.
struct WaveFormat {
  int channels = 0;
  int sampleRate = 0;
  uint32_t byteRate = 0;
  uint64_t dataBytes = 0;
};

// Walks the RIFF chunks of a WAVE file; "" on success, else the reason.
std::string readWave(const std::vector<uint8_t>& data, WaveFormat& out) {
  // The 12-byte RIFF header is "RIFF", a 4-byte size that is not checked, and "WAVE".
  if (data.size() < 12 || std::memcmp(data.data(), "RIFF", 4) != 0 || std::memcmp(data.data() + 8, "WAVE", 4) != 0)
    return "not a WAVE file";
  bool haveFormat = false, haveData = false;
  size_t at = 12;
  // The walk stops once both chunks are found, so later chunks are never read. Each chunk needs
  // its whole 8-byte header inside the buffer.
  while (at + 8 <= data.size() && !(haveFormat && haveData)) {
    const uint8_t* chunk = data.data() + at;
    uint64_t size = le32(chunk + 4);
    // These are the bytes after this chunk's header. A format chunk must fit in them; a data chunk
    // that claims more is cut down to them.
    uint64_t available = data.size() - (at + 8);
    if (std::memcmp(chunk, "fmt ", 4) == 0) {
      if (size < 16 || size > available) return "bad format chunk";
      uint16_t tag = le16(chunk + 8);
      if (tag != 1 && tag != 3 && tag != 0xFFFE) return "unsupported sample format";
      out.channels = le16(chunk + 10);
      out.sampleRate = static_cast<int>(le32(chunk + 12));
      out.byteRate = le32(chunk + 16);
      // A zero byte rate is rejected here because make divides the data size by it.
      if (out.channels == 0 || out.sampleRate <= 0 || out.byteRate == 0) return "bad format chunk";
      haveFormat = true;
    } else if (std::memcmp(chunk, "data", 4) == 0) {
      out.dataBytes = std::min(size, available);
      haveData = true;
    }
    // Chunks are padded to an even size.
    uint64_t next = at + 8 + size + (size & 1);
    if (next <= at) break;
    // Clamping to the buffer's end ends the loop when a chunk claims more bytes than remain.
    at = static_cast<size_t>(std::min<uint64_t>(next, data.size()));
  }
  if (!haveFormat) return "no format chunk";
  if (!haveData) return "no data chunk";
  return "";
}

// Big-endian reader of `bytes` bytes, the byte order CAF uses for its fields.
uint64_t be(const uint8_t* p, int bytes) {
  uint64_t v = 0;
  for (int i = 0; i < bytes; ++i) v = (v << 8) | p[i];
  return v;
}

// Walks the chunks of a Core Audio Format file of linear PCM; "" on
// success, else the reason.
std::string readCaf(const std::vector<uint8_t>& data, WaveFormat& out) {
  if (data.size() < 8 || std::memcmp(data.data(), "caff", 4) != 0) return "not a CAF file";
  bool haveFormat = false, haveData = false;
  size_t at = 8;
  // CAF chunk headers are 12 bytes: a 4-byte type and an 8-byte size.
  while (at + 12 <= data.size() && !(haveFormat && haveData)) {
    const uint8_t* chunk = data.data() + at;
    uint64_t size = be(chunk + 4, 8);
    uint64_t available = data.size() - (at + 12);
    if (std::memcmp(chunk, "desc", 4) == 0) {
      if (size < 32 || size > available) return "bad description chunk";
      // The description body starts at chunk + 12. It holds an 8-byte sample rate, the format ID
      // at +20, the channels at +36 and the bits per channel at +40. The rate's bits are copied
      // into a double as they are, not converted.
      uint64_t rateBits = be(chunk + 12, 8);
      double rate = 0;
      std::memcpy(&rate, &rateBits, sizeof rate);
      if (std::memcmp(chunk + 20, "lpcm", 4) != 0) return "unsupported sample format";
      out.channels = static_cast<int>(be(chunk + 36, 4));
      int bits = static_cast<int>(be(chunk + 40, 4));
      if (!(rate >= 1 && rate <= 1e6) || out.channels <= 0 || out.channels > 64 || bits <= 0 || bits > 64)
        return "bad description chunk";
      out.sampleRate = static_cast<int>(rate);
      // Bits are rounded up to whole bytes: 24-bit stereo at 48000 Hz gives 48000 * 2 * 3 = 288000
      // bytes per second.
      out.byteRate = static_cast<uint32_t>(rate * out.channels * ((bits + 7) / 8));
      haveFormat = true;
    } else if (std::memcmp(chunk, "data", 4) == 0) {
      // The first 4 bytes are the edit count; a size of -1 runs to the end.
      uint64_t bytes = size == UINT64_MAX ? available : std::min(size, available);
      out.dataBytes = bytes >= 4 ? bytes - 4 : 0;
      haveData = true;
    }
    // A size larger than the whole file, including -1, ends the walk. This check runs after the
    // data chunk was counted, so a -1 data chunk still counts.
    if (size > data.size()) break;
    at += 12 + static_cast<size_t>(size);
  }
  if (!haveFormat) return "no description chunk";
  if (!haveData) return "no data chunk";
  return "";
}

// Walks the frames of an MPEG audio file of Layer III (MPEG 1, 2 or 2.5);
// "" on success, else the reason.
std::string readMpeg(const std::vector<uint8_t>& data, WaveFormat& out, double& seconds) {
  size_t at = 0;
  if (data.size() >= 10 && std::memcmp(data.data(), "ID3", 3) == 0) {
    // The tag's size is four 7-bit bytes, after a 10-byte header.
    at = 10 + ((size_t(data[6] & 0x7f) << 21) | (size_t(data[7] & 0x7f) << 14) | (size_t(data[8] & 0x7f) << 7) |
               size_t(data[9] & 0x7f));
  }
  // Bit rates in kbit/s, indexed by the header's rate index; indexes 0 and 15 are rejected below.
  static const int kRates1[] = {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320};
  static const int kRates2[] = {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160};
  static const int kSampleRates[] = {44100, 48000, 32000};
  uint64_t samples = 0;
  int frames = 0;
  while (at + 4 <= data.size()) {
    const uint8_t* h = data.data() + at;
    // The walk stops at the first position without a frame sync; frames counted before it still
    // stand.
    if (h[0] != 0xff || (h[1] & 0xe0) != 0xe0) break;
    const int version = (h[1] >> 3) & 3;  // 3: MPEG 1, 2: MPEG 2, 0: MPEG 2.5
    const int layer = (h[1] >> 1) & 3;    // 1: Layer III
    const int rateIndex = h[2] >> 4, sampleIndex = (h[2] >> 2) & 3, padding = (h[2] >> 1) & 1;
    if (version == 1 || layer != 1 || rateIndex == 0 || rateIndex == 15 || sampleIndex == 3)
      return frames ? "" : "unsupported MPEG audio";
    const bool mpeg1 = version == 3;
    const int bitrate = (mpeg1 ? kRates1 : kRates2)[rateIndex] * 1000;
    // MPEG 2 halves the rate and MPEG 2.5 quarters it: index 0 gives 44100, 22050 or 11025 Hz.
    const int sampleRate = kSampleRates[sampleIndex] >> (mpeg1 ? 0 : version == 2 ? 1 : 2);
    const int frameSamples = mpeg1 ? 1152 : 576;
    // MPEG 1 at 128 kbit/s and 44100 Hz without padding gives 144 * 128000 / 44100 = 417 bytes per
    // frame.
    const size_t frameBytes = static_cast<size_t>(frameSamples / 8 * bitrate / sampleRate + padding);
    if (frameBytes < 4) break;
    // Channel mode 3 is mono, any other mode is two channels. The last frame's values are the ones
    // kept.
    out.channels = ((h[3] >> 6) == 3) ? 1 : 2;
    out.sampleRate = sampleRate;
    samples += static_cast<uint64_t>(frameSamples);
    ++frames;
    at += frameBytes;
  }
  if (frames == 0) return "no MPEG audio frames";
  // For example, 100 MPEG 1 frames at 44100 Hz give 115200 / 44100 ≈ 2.61 s.
  seconds = static_cast<double>(samples) / out.sampleRate;
  return "";
}

// Function-local statics, so the log and its lock exist before the first player on any thread uses
// them.
std::mutex& playLogMutex() {
  static std::mutex m;
  return m;
}

std::vector<std::string>& playLogEntries() {
  static std::vector<std::string> entries;
  return entries;
}

}  // namespace

// Returns a copy taken under the lock, so callers read it without holding the lock.
std::vector<std::string> AudioPlayer::playLog() {
  std::lock_guard lock(playLogMutex());
  return playLogEntries();
}

void AudioPlayer::resetPlayLog() {
  std::lock_guard lock(playLogMutex());
  playLogEntries().clear();
}

void AudioPlayer::note(const char* what) const {
  // Players made from data have no path, so only file players are logged, each by file name alone.
  if (url_.empty()) return;
  std::lock_guard lock(playLogMutex());
  playLogEntries().push_back(std::string(what) + " " + url_.filename().string());
}

std::shared_ptr<AudioPlayer> AudioPlayer::makeWithContentsOfFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return nullptr;
  std::vector<uint8_t> data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const bool mpeg = (data.size() >= 3 && std::memcmp(data.data(), "ID3", 3) == 0) ||
                    (data.size() >= 2 && data[0] == 0xff && (data[1] & 0xe0) == 0xe0);
  std::shared_ptr<AudioPlayer> player;
  if (mpeg) {
    player.reset(new AudioPlayer());
    WaveFormat format;
    double seconds = 0;
    player->error_ = readMpeg(data, format, seconds);
    player->channels_ = format.channels;
    player->sampleRate_ = format.sampleRate;
    player->duration_ = seconds;
  } else {
    // make never returns null, so the error check below covers both paths.
    player = make(data);
  }
  // Unlike make, an unplayable file yields no player at all.
  if (!player->error_.empty()) return nullptr;
  player->url_ = path;
  return player;
}

std::shared_ptr<AudioPlayer> AudioPlayer::make(const std::vector<uint8_t>& data) {
  std::shared_ptr<AudioPlayer> player(new AudioPlayer());
  WaveFormat format;
  const bool caf = data.size() >= 4 && std::memcmp(data.data(), "caff", 4) == 0;
  player->error_ = caf ? readCaf(data, format) : readWave(data, format);
  if (player->error_.empty()) {
    player->channels_ = format.channels;
    player->sampleRate_ = format.sampleRate;
    player->duration_ = static_cast<double>(format.dataBytes) / format.byteRate;
  }
  return player;
}

bool AudioPlayer::play() {
  if (!error_.empty()) return false;
  // A restart counts repeats from zero; startTimer replaces any timer still running.
  loopsPlayed_ = 0;
  startTimer();
  note("play");
  return true;
}

void AudioPlayer::startTimer() {
  auto loop = MainLoop::shared();
  // A weak pointer keeps a pending timer from holding the player alive; the timer of a released
  // player does nothing.
  std::weak_ptr<AudioPlayer> weak = weak_from_this();
  // The duration is rounded to clock ticks; a zero duration fires at once.
  auto length = std::chrono::round<Clock::Duration>(std::chrono::duration<double>(duration_));
  timer_ = ScopedTimer(loop, loop->schedule(length, [weak] {
                         if (auto self = weak.lock()) self->finish();
                       }));
}

void AudioPlayer::stop() {
  if (timer_.active()) note("stop");
  timer_.cancel();
}

void AudioPlayer::finish() {
  // The timer is cleared first, so isPlaying() is false during another repeat's setup and in the
  // delegate's callback.
  timer_ = ScopedTimer();
  // With numberOfLoops 2, the timer restarts when loopsPlayed is 0 and 1, and at 2 the delegate is
  // told: three plays in all. A zero-length sound never repeats, so -1 cannot reschedule instantly
  // without end.
  if ((numberOfLoops < 0 || loopsPlayed_ < numberOfLoops) && duration_ > 0) {
    ++loopsPlayed_;
    startTimer();
    return;
  }
  // Keeps the player alive while its delegate may drop it.
  auto keep = shared_from_this();
  if (auto d = delegate_.lock()) d->audioPlayerDidFinishPlaying(*this, true);
}

}  // namespace platform
