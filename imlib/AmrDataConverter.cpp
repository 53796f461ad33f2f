#include "imlib/AmrDataConverter.h"

#include <algorithm>
#include <cstring>
#include <memory>

extern "C" {
#include <opencore-amrnb/interf_dec.h>
#include <opencore-amrnb/interf_enc.h>
}

namespace imlib {

namespace {

constexpr char kMagic[] = "#!AMR\n";
constexpr size_t kMagicSize = 6;
constexpr size_t kPcmFrameBytes = 320;
constexpr int kSamplesPerFrame = 160;

const int kBitRates[8] = {4750, 5150, 5900, 6700, 7400, 7950, 10200, 12200};

// Total bytes of an AMR frame (header byte included) of frame type ft: the
// eight speech modes, the comfort-noise frame (SID, 8: 39 bits) and NO_DATA
// (15: the header alone); 0 for the reserved types 9-14, whose length is
// unknown.
size_t FrameBytes(int ft) {
  if (ft >= 0 && ft <= 7) return static_cast<size_t>(kBitRates[ft] / 50.0 * 0.125 + 0.5) + 1;
  if (ft == 8) return 6;
  if (ft == 15) return 1;
  return 0;
}

// The length of the frame whose header byte is at `at`, or 0 when there is
// no whole frame there.
size_t FrameAt(const AmrDataConverter::Bytes& amr, size_t at) {
  if (at >= amr.size()) return 0;
  const size_t len = FrameBytes((amr[at] >> 3) & 15);
  return len == 0 || at + len > amr.size() ? 0 : len;
}

struct EncoderCloser {
  void operator()(void* state) const { Encoder_Interface_exit(state); }
};
struct DecoderCloser {
  void operator()(void* state) const { Decoder_Interface_exit(state); }
};
using EncoderState = std::unique_ptr<void, EncoderCloser>;
using DecoderState = std::unique_ptr<void, DecoderCloser>;

uint32_t Be32(const uint8_t* p) {
  return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | p[3];
}

bool HasMagic(const AmrDataConverter::Bytes& d) {
  return d.size() >= kMagicSize && std::memcmp(d.data(), kMagic, kMagicSize) == 0;
}

// Length of a Core Audio Format header up to the PCM, or 0 when `d` is not
// one with exactly the chunks "desc", "free", "data".
size_t CafHeaderLength(const AmrDataConverter::Bytes& d) {
  if (d.size() < 8 || std::memcmp(d.data(), "caff", 4) != 0) return 0;
  const char* order[] = {"desc", "free", "data"};
  size_t at = 8;
  for (int i = 0; i < 3; ++i) {
    if (d.size() < at + 12 || std::memcmp(d.data() + at, order[i], 4) != 0) return 0;
    uint32_t size = Be32(d.data() + at + 8);  // low 32 bits of the 64-bit size
    if (size == 0) return 0;
    if (i == 2) return at + 12;
    at += 12 + size;
  }
  return 0;
}

// "#!AMR\n" + the frames of the box after the file-type box of a 3GPP file;
// the input unchanged when it is not one.
AmrDataConverter::Bytes Extract3gpp(const AmrDataConverter::Bytes& d) {
  if (d.size() <= 49 || std::memcmp(d.data() + 4, "ftyp", 4) != 0) return d;
  uint32_t s = Be32(d.data());
  uint64_t next = 16 + 4 * ((s > 16 ? s - 16 : 0) / 4);
  AmrDataConverter::Bytes out(kMagic, kMagic + kMagicSize);
  if (next + 8 > d.size()) return out;
  uint32_t m = Be32(d.data() + next);
  uint64_t want = m > 8 ? m - 8 : 0;
  uint64_t have = d.size() - (next + 8);
  // A box that claims more than the file holds gives what the file holds.
  uint64_t take = std::min(want, have);
  out.insert(out.end(), d.begin() + static_cast<long>(next + 8),
             d.begin() + static_cast<long>(next + 8 + take));
  return out;
}

void PutLe32(AmrDataConverter::Bytes& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}
void PutLe16(AmrDataConverter::Bytes& out, uint16_t v) {
  out.push_back(static_cast<uint8_t>(v & 0xFF));
  out.push_back(static_cast<uint8_t>(v >> 8));
}

AmrDataConverter::Bytes WaveHeader(uint32_t frames) {
  uint32_t dataSize = frames * static_cast<uint32_t>(kPcmFrameBytes);
  AmrDataConverter::Bytes h;
  h.reserve(48);
  h.insert(h.end(), {'R', 'I', 'F', 'F'});
  PutLe32(h, 40 + dataSize);
  h.insert(h.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
  PutLe32(h, 20);
  PutLe16(h, 1);
  PutLe16(h, 1);
  PutLe32(h, 8000);
  PutLe32(h, 16000);
  PutLe16(h, 2);
  PutLe16(h, 16);
  PutLe32(h, 0);
  h.insert(h.end(), {'d', 'a', 't', 'a'});
  PutLe32(h, dataSize);
  return h;
}

}  // namespace

AmrDataConverter& AmrDataConverter::shareAmrDataConverter() {
  static AmrDataConverter converter;
  return converter;
}

std::optional<AmrDataConverter::Bytes> AmrDataConverter::EncodeWAVEToAMR(
    const std::optional<Bytes>& data, int channels, int bitsPerSample) const {
  if (!data || channels != 1 || bitsPerSample != 16) return std::nullopt;
  size_t header = CafHeaderLength(*data);
  if (data->size() <= header) return std::nullopt;

  Bytes out(kMagic, kMagic + kMagicSize);
  size_t frames = (data->size() - header) / kPcmFrameBytes;
  out.reserve(kMagicSize + frames * 32);
  const EncoderState encoder(Encoder_Interface_init(0));
  if (!encoder) return std::nullopt;
  short speech[kSamplesPerFrame];
  unsigned char frame[64];
  for (size_t i = 0; i < frames; ++i) {
    const uint8_t* pcm = data->data() + header + i * kPcmFrameBytes;
    for (int s = 0; s < kSamplesPerFrame; ++s)
      speech[s] = static_cast<short>(pcm[2 * s] | (pcm[2 * s + 1] << 8));
    int n = Encoder_Interface_Encode(encoder.get(), MR122, speech, frame, 0);
    if (n > 0) out.insert(out.end(), frame, frame + n);
  }
  return out;
}

std::optional<AmrDataConverter::Bytes> AmrDataConverter::DecodeAMRToWAVE(const Bytes& input) const {
  if (input.empty()) return std::nullopt;
  Bytes amr = HasMagic(input) ? input : Extract3gpp(input);
  if (!HasMagic(amr)) return std::nullopt;

  // Not even one frame: the data is handed back as it came.
  if (FrameAt(amr, kMagicSize) == 0) return amr;
  const DecoderState decoder(Decoder_Interface_init());
  if (!decoder) return std::nullopt;
  Bytes pcm;
  uint32_t frames = 0;
  unsigned char frame[32];
  short samples[kSamplesPerFrame];
  // Each frame's own header byte gives its length; a reserved type or a
  // frame cut short ends the stream.
  for (size_t at = kMagicSize, len = 0; (len = FrameAt(amr, at)) != 0; at += len) {
    std::fill(std::begin(frame), std::end(frame), 0);
    std::memcpy(frame, amr.data() + at, len);
    std::fill(std::begin(samples), std::end(samples), short{0});
    Decoder_Interface_Decode(decoder.get(), frame, samples, 0);
    for (short s : samples) PutLe16(pcm, static_cast<uint16_t>(s));
    ++frames;
  }
  Bytes wave = WaveHeader(frames);
  wave.insert(wave.end(), pcm.begin(), pcm.end());
  return wave;
}

}  // namespace imlib
