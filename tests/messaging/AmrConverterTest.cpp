// Voice conversion: PCM, CAF and WAVE recordings to AMR and back, frames of
// every type, 3GPP extraction, and junk input.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

#include "imlib/AmrDataConverter.h"

extern "C" {
#include <opencore-amrnb/interf_enc.h>
}

using imlib::AmrDataConverter;
using Bytes = AmrDataConverter::Bytes;

namespace {

// Every test goes through the one instance returned by shareAmrDataConverter, so all cases
// exercise the same converter object.
const AmrDataConverter& Converter() { return AmrDataConverter::shareAmrDataConverter(); }

// `frames` 20 ms frames of a 440 Hz tone, 16-bit little-endian mono.
Bytes Tone(size_t frames) {
  Bytes pcm;
  // 160 samples make one 20 ms frame at the 8000 Hz rate in the sine's divisor, and an amplitude
  // of 8000 stays well inside int16_t.
  for (size_t i = 0; i < frames * 160; ++i) {
    auto s = static_cast<int16_t>(8000 * std::sin(2 * M_PI * 440 * static_cast<double>(i) / 8000));
    // Each sample is pushed low byte first, giving the 16-bit little-endian layout the encoder
    // reads.
    pcm.push_back(static_cast<uint8_t>(s & 0xFF));
    pcm.push_back(static_cast<uint8_t>((s >> 8) & 0xFF));
  }
  return pcm;
}

void Be32(Bytes& b, uint32_t v) {
  // Writes most significant byte first, as the CAF chunk sizes and the 3GPP box sizes below need.
  for (int i = 3; i >= 0; --i) b.push_back(static_cast<uint8_t>(v >> (8 * i)));
}
// A chunk header is the four type characters followed by a 64-bit big-endian size, written as a
// zero high half and the 32-bit size as the low half.
void Chunk(Bytes& b, const char* type, uint32_t size) {
  b.insert(b.end(), type, type + 4);
  Be32(b, 0);
  Be32(b, size);
}
// The two leading chunk types are parameters so a test can swap their order. The header ends at
// the PCM after 8 + (12 + 32) + (12 + 16) + 12 = 92 bytes, the length EncoderEdges cuts to.
Bytes Caf(const Bytes& pcm, const char* first = "desc", const char* second = "free") {
  Bytes b = {'c', 'a', 'f', 'f', 0, 1, 0, 0};
  Chunk(b, first, 32);
  b.insert(b.end(), 32, 0);
  Chunk(b, second, 16);
  b.insert(b.end(), 16, 0);
  Chunk(b, "data", static_cast<uint32_t>(pcm.size()));
  b.insert(b.end(), pcm.begin(), pcm.end());
  return b;
}

uint32_t Le32(const Bytes& b, size_t at) {
  // The top byte is widened to uint32_t before its 24-bit shift, so a byte of 128 or more is not
  // shifted into the sign bit of an int.
  return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (uint32_t{b[at + 3]} << 24);
}

// Frames in a WAVE the decoder wrote (48-byte header, 320 bytes a frame).
size_t WaveFrames(const Bytes& wave) { return Le32(wave, 44) / 320; }

// Sums squared samples from byte offset `from` in steps of two. A trailing odd byte is ignored
// because the loop needs both bytes of a sample.
double Energy(const Bytes& pcm, size_t from) {
  double e = 0;
  for (size_t i = from; i + 1 < pcm.size(); i += 2) {
    auto s = static_cast<int16_t>(pcm[i] | (pcm[i + 1] << 8));
    e += static_cast<double>(s) * s;
  }
  return e;
}

}  // namespace

TEST(AmrConverter, RecordingsRoundTripKeepingFramesAndDuration) {
  Bytes pcm = Tone(50);  // one second
  // waveIn is a 48-byte header plus 16000 PCM bytes. Fed back as input, 16048 / 320 still gives 50
  // whole frames, and the 48 leftover bytes are dropped.
  Bytes waveIn = *Converter().DecodeAMRToWAVE(*Converter().EncodeWAVEToAMR(pcm, 1, 16));
  struct Case {
    const char* name;
    Bytes input;
    size_t frames;
  } cases[] = {
      {"bare PCM", pcm, 50},
      {"CAF", Caf(pcm), 50},
      {"WAVE (header read as samples)", waveIn, 50},
  };
  for (const auto& c : cases) {
    // Each input must give the AMR magic, then one 32-byte frame per 320 PCM bytes.
    auto amr = Converter().EncodeWAVEToAMR(c.input, 1, 16);
    ASSERT_TRUE(amr) << c.name;
    EXPECT_EQ(std::string(amr->begin(), amr->begin() + 6), "#!AMR\n") << c.name;
    EXPECT_EQ(amr->size(), 6 + 32 * c.frames) << c.name;
    EXPECT_EQ((*amr)[6], 0x3C) << c.name;  // FT 7, quality bit
    auto wave = Converter().DecodeAMRToWAVE(*amr);
    ASSERT_TRUE(wave) << c.name;
    // Decoding gives a 48-byte header plus 320 PCM bytes per frame. The RIFF size at offset 4
    // counts everything after its first 8 bytes, so it is 48 + 320n - 8 = 40 + 320n.
    ASSERT_EQ(wave->size(), 48 + 320 * c.frames) << c.name;
    EXPECT_EQ(WaveFrames(*wave), c.frames) << c.name;
    EXPECT_EQ(Le32(*wave, 4), 40 + 320 * c.frames) << c.name;
  }
  // The tone survives the codec: the decoded second half carries energy of
  // the same order as the original's.
  Bytes decoded(waveIn.begin() + 48, waveIn.end());
  // Both sides skip the first 8000 PCM bytes and compare only the second half. The 0.3 to 3.0 band
  // allows for codec loss but still fails on silence or runaway gain.
  double ratio = Energy(decoded, pcm.size() / 2) / Energy(pcm, pcm.size() / 2);
  EXPECT_GT(ratio, 0.3);
  EXPECT_LT(ratio, 3.0);
}

TEST(AmrConverter, WaveHeaderLayout) {
  Bytes amr = {'#', '!', 'A', 'M', 'R', '\n'};
  // Two frames whose header byte is 0x3C and whose payload is all zero decode to 2 × 320 = 640 PCM
  // bytes, so the whole output is 48 + 640 bytes.
  Bytes frame(32, 0);
  frame[0] = 0x3C;
  amr.insert(amr.end(), frame.begin(), frame.end());
  amr.insert(amr.end(), frame.begin(), frame.end());
  auto wave = Converter().DecodeAMRToWAVE(amr);
  ASSERT_TRUE(wave);
  ASSERT_EQ(wave->size(), 48u + 640u);
  Bytes want = {'R', 'I', 'F', 'F', 0xA8, 0x02, 0, 0, 'W', 'A', 'V', 'E', 'f', 'm', 't', ' ',
                20, 0, 0, 0, 1, 0, 1, 0, 0x40, 0x1F, 0, 0, 0x80, 0x3E, 0, 0,
                2, 0, 16, 0, 0, 0, 0, 0, 'd', 'a', 't', 'a', 0x80, 0x02, 0, 0};
  // The 48-byte header is compared byte for byte, so any change to its field order or sizes shows
  // up here.
  EXPECT_EQ(Bytes(wave->begin(), wave->begin() + 48), want);
}

TEST(AmrConverter, EncoderEdges) {
  Bytes cafHead = Caf(Bytes(640, 0));
  // The cut header still says its data chunk holds 640 bytes while none follow, and the encoder
  // gives no result for that.
  cafHead.resize(92);  // the header up to the PCM
  struct Case {
    const char* name;
    std::optional<Bytes> input;
    int channels;
    std::optional<size_t> size;  // none: no result
  } cases[] = {
      {"absent", std::nullopt, 1, std::nullopt},
      {"1000 bytes of PCM: 3 frames, 40 dropped", Bytes(1000, 0), 1, 6 + 3 * 32},
      {"shorter than a frame: magic only", Bytes(100, 0), 1, 6},
      {"CAF header without its PCM", cafHead, 1, std::nullopt},
      {"CAF with an empty data chunk is not recognised", Caf({}), 1, 6},
      {"CAF in the wrong chunk order is encoded whole",
       Caf(Bytes(640, 0), "free", "desc"), 1, 6 + (Caf(Bytes(640, 0)).size() / 320) * 32},
      {"two channels", Bytes(640, 0), 2, std::nullopt},
  };
  for (const auto& c : cases) {
    auto amr = Converter().EncodeWAVEToAMR(c.input, c.channels, 16);
    // Whether a result exists is checked first, and its size is checked only when one does.
    ASSERT_EQ(amr.has_value(), c.size.has_value()) << c.name;
    if (amr) {
      EXPECT_EQ(amr->size(), *c.size) << c.name;
    }
  }
}

// An AMR file as a recorder switching modes writes it (one encoder with
// discontinuous transmission: silence gives comfort-noise and NO_DATA
// frames), with the frame types written in order.
struct AmrFixture {
  // One encoder state lives across all Append calls, so the mode switches and the silence are
  // coded as one continuous stream. The argument 1 turns on the discontinuous transmission the
  // struct comment describes, and the deleter frees the state.
  std::unique_ptr<void, void (*)(void*)> encoder{Encoder_Interface_init(1), Encoder_Interface_exit};
  Bytes file = {'#', '!', 'A', 'M', 'R', '\n'};
  // One entry per frame written: bits 3 to 6 of the frame's first byte, in file order.
  std::vector<int> frameTypes;

  void Append(const Bytes& pcm, Mode mode) {
    short speech[160];
    unsigned char frame[64];
    // Only whole 320-byte frames are encoded, and a trailing partial frame is skipped.
    for (size_t at = 0; at + 320 <= pcm.size(); at += 320) {
      for (int s = 0; s < 160; ++s) speech[s] = static_cast<short>(pcm[at + 2 * s] | (pcm[at + 2 * s + 1] << 8));
      const int n = Encoder_Interface_Encode(encoder.get(), mode, speech, frame, 0);
      // A fatal assertion in this helper returns only from Append, not from the calling test.
      ASSERT_GT(n, 0);
      file.insert(file.end(), frame, frame + n);
      frameTypes.push_back((frame[0] >> 3) & 15);
    }
  }
};

TEST(AmrConverter, DecoderReadsEveryFrameByItsOwnHeaderThroughModeChangesAndSilence) {
  AmrFixture amr;
  amr.Append(Tone(10), MR122);
  amr.Append(Tone(10), MR475);
  amr.Append(Tone(10), MR795);
  amr.Append(Bytes(40 * 320, 0), MR122);
  amr.Append(Tone(10), MR102);
  // Types 7, 0, 5 and 6 come from the four modes used, and 8 and 15 from the comfort-noise and
  // NO_DATA frames the 40 silent frames yield.
  for (int type : {7, 0, 5, 6, 8, 15})
    ASSERT_NE(std::find(amr.frameTypes.begin(), amr.frameTypes.end(), type), amr.frameTypes.end()) << type;

  auto wave = Converter().DecodeAMRToWAVE(amr.file);
  ASSERT_TRUE(wave);
  EXPECT_EQ(WaveFrames(*wave), amr.frameTypes.size());
  ASSERT_EQ(wave->size(), 48 + 320 * amr.frameTypes.size());
  // Each stretch of tone comes out as tone, the silence as (near) silence.
  const Bytes tone = Tone(10);
  auto stretch = [&](size_t firstFrame, size_t frames) {
    return Bytes(wave->begin() + static_cast<long>(48 + 320 * firstFrame),
                 wave->begin() + static_cast<long>(48 + 320 * (firstFrame + frames)));
  };
  // The stretches hold 10, 10, 10, 40 and 10 frames, so frames 0, 10, 20 and 70 start the tone
  // stretches. Each check skips the first two frames and takes 8, which matches Energy(tone, 2 *
  // 320), the tone from its third frame on.
  for (size_t first : {2u, 12u, 22u, 72u}) {
    const double ratio = Energy(stretch(first, 8), 0) / Energy(tone, 2 * 320);
    EXPECT_GT(ratio, 0.5) << "frame " << first;
    EXPECT_LT(ratio, 2.0) << "frame " << first;
  }
  // Frames 45 to 64 lie inside the silent stretch at frames 30 to 69.
  EXPECT_LT(Energy(stretch(45, 20), 0), 0.01 * Energy(tone, 2 * 320));

  // A frame cut short or of a reserved type ends the stream there.
  Bytes cut = amr.file;
  cut.resize(cut.size() - 1);
  EXPECT_EQ(WaveFrames(*Converter().DecodeAMRToWAVE(cut)), amr.frameTypes.size() - 1);
  // The first 10 frames are MR122 tone frames of 32 bytes each. A type-9 header byte (0x4C >> 3 =
  // 9) follows them, then the same 10 frames again, and decoding must stop after the first ten.
  Bytes reserved(amr.file.begin(), amr.file.begin() + 6 + 32 * 10);
  reserved.push_back(0x4C);  // type 9
  reserved.insert(reserved.end(), amr.file.begin() + 6, amr.file.begin() + 6 + 32 * 10);
  EXPECT_EQ(WaveFrames(*Converter().DecodeAMRToWAVE(reserved)), 10u);
}

TEST(AmrConverter, DecoderFallbacksAndJunk) {
  Bytes magicOnly = {'#', '!', 'A', 'M', 'R', '\n'};
  Bytes badFirst = magicOnly;
  badFirst.push_back(0x64);  // FT 12: reserved, no known length
  badFirst.insert(badFirst.end(), 40, 0);
  Bytes shortFirst = magicOnly;
  shortFirst.insert(shortFirst.end(), {0x3C, 1, 2, 3});

  struct Case {
    const char* name;
    Bytes input;
    std::optional<Bytes> want;
  } cases[] = {
      {"empty", {}, std::nullopt},
      {"magic only: unchanged", magicOnly, magicOnly},
      {"first frame of a reserved type: unchanged", badFirst, badFirst},
      {"first frame cut short: unchanged", shortFirst, shortFirst},
      {"text", Bytes{'h', 'e', 'l', 'l', 'o'}, std::nullopt},
  };
  // Input carrying the magic but no decodable first frame comes back unchanged, while empty input
  // and input without the magic give no result.
  for (const auto& c : cases) EXPECT_EQ(Converter().DecodeAMRToWAVE(c.input), c.want) << c.name;

  // The fixed seed makes every run see the same 200 inputs, from 0 to 1999 bytes long. Every other
  // input is prefixed with the magic so the frame walker itself is driven.
  std::mt19937 rng(7);
  for (int i = 0; i < 200; ++i) {
    Bytes junk(rng() % 2000);
    for (auto& b : junk) b = static_cast<uint8_t>(rng());
    if (i % 2 == 0) junk.insert(junk.begin(), magicOnly.begin(), magicOnly.end());
    auto out = Converter().DecodeAMRToWAVE(junk);  // must not crash or overread
    // Any output that is a WAVE must have a data size matching its real length.
    if (out && out->size() >= 48 && std::memcmp(out->data(), "RIFF", 4) == 0) {
      EXPECT_EQ(out->size(), 48 + Le32(*out, 44));
    }
  }
}

TEST(AmrConverter, ThreeGppExtraction) {
  Bytes frames;
  // Four tone frames encode to 4 × 32 = 128 bytes once the 6-byte magic is stripped.
  Bytes amr = *Converter().EncodeWAVEToAMR(Tone(4), 1, 16);
  frames.assign(amr.begin() + 6, amr.end());
  auto box = [](uint32_t size, const char* type, const Bytes& body) {
    Bytes b;
    Be32(b, size);
    b.insert(b.end(), type, type + 4);
    b.insert(b.end(), body.begin(), body.end());
    return b;
  };
  // An ftyp box of 20 bytes, an 8-byte header plus a 12-byte body, followed by an mdat box of 8 +
  // 128 = 136 bytes holding the raw frames. The decoder must find the frames inside mdat without
  // any AMR magic.
  Bytes ftyp = box(20, "ftyp", Bytes(12, 'x'));
  Bytes mdat = box(static_cast<uint32_t>(8 + frames.size()), "mdat", frames);
  Bytes file = ftyp;
  file.insert(file.end(), mdat.begin(), mdat.end());
  auto wave = Converter().DecodeAMRToWAVE(file);
  ASSERT_TRUE(wave);
  EXPECT_EQ(WaveFrames(*wave), 4u);

  // A box that claims more than the file holds is read only as far as it goes.
  Bytes lying = ftyp;
  // The size field claims 2^30 bytes, but only the 128 frame bytes follow.
  Bytes big = box(1u << 30, "mdat", frames);
  lying.insert(lying.end(), big.begin(), big.end());
  auto clipped = Converter().DecodeAMRToWAVE(lying);
  ASSERT_TRUE(clipped);
  EXPECT_EQ(WaveFrames(*clipped), 4u);

  Bytes tiny = box(20, "ftyp", Bytes(41, 0));  // exactly 49 bytes: not extracted
  ASSERT_EQ(tiny.size(), 49u);
  EXPECT_EQ(Converter().DecodeAMRToWAVE(tiny), std::nullopt);
}
