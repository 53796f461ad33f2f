// AMR-NB encoding speed of recorded voice, as a multiple of real time on one
// core (seconds of audio encoded per second of wall time).
#include <cmath>
#include <cstdio>

#include "bench/BenchMode.h"
#include "imlib/AmrDataConverter.h"
#include "platform/core/Clock.h"

// Synthesizes kSeconds of 8 kHz 16-bit little-endian PCM from two sine tones, times one AMR encode
// and then one decode of it by the wall clock, and reports each as seconds of audio handled per
// second taken.
int main() {
  const int kSeconds = benchmode::Size(30, 1);
  imlib::AmrDataConverter::Bytes pcm;
  // Two bytes per sample at 8,000 samples a second, low byte first.
  pcm.reserve(kSeconds * 16000);
  for (int i = 0; i < kSeconds * 8000; ++i) {
    double t = i / 8000.0;
    auto s = static_cast<int16_t>(6000 * std::sin(2 * M_PI * 220 * t) + 2000 * std::sin(2 * M_PI * 1370 * t));
    pcm.push_back(static_cast<uint8_t>(s & 0xFF));
    pcm.push_back(static_cast<uint8_t>((s >> 8) & 0xFF));
  }
  platform::RealClock clock;
  auto start = clock.now();
  auto amr = imlib::AmrDataConverter::shareAmrDataConverter().EncodeWAVEToAMR(pcm, 1, 16);
  double encodeSeconds = std::chrono::duration<double>(clock.now() - start).count();
  // A 6-byte header plus 50 frames a second of 32 bytes each, so 30 s gives 6 + 48,000 = 48,006
  // bytes; any other size fails the run.
  if (!amr || amr->size() != 6 + static_cast<size_t>(kSeconds) * 50 * 32) {
    std::fprintf(stderr, "unexpected AMR output\n");
    return 1;
  }
  start = clock.now();
  auto wave = imlib::AmrDataConverter::shareAmrDataConverter().DecodeAMRToWAVE(*amr);
  double decodeSeconds = std::chrono::duration<double>(clock.now() - start).count();
  if (!wave) return 1;
  std::printf("BENCH amr_encode_speed %.1f x_realtime\n", kSeconds / encodeSeconds);
  std::printf("BENCH amr_decode_speed %.1f x_realtime\n", kSeconds / decodeSeconds);
  return 0;
}
