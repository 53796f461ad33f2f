// AmrDataConverter: voice recordings to AMR-NB files and AMR-NB files back to
// WAVE, around the opencore AMR-NB codec (8000 Hz, 20 ms frames of 160
// samples, mode 12.2 kbit/s when encoding).
//
// Encoding takes bare 16-bit little-endian mono PCM, or a Core Audio Format
// file whose chunks are exactly "desc", "free", "data" (the PCM follows the
// "data" chunk header); anything else is encoded whole as PCM. Each full
// 320-byte frame gives one 32-byte AMR frame after the "#!AMR\n" magic; a
// shorter remainder is dropped.
//
// Decoding reads an AMR file (or the AMR frames of a 3GPP file) and writes a
// 48-byte WAVE header followed by 320 bytes of PCM per decoded frame. Frames
// are read one after another, each by the length its own header byte gives
// (speech frames of any mode, comfort-noise and NO_DATA frames alike); a
// reserved frame type or a frame cut short ends the stream. Results: WAVE
// bytes; the input itself when not even the first frame can be read; none
// for empty input or input that is not AMR.
//
// Thread safety: stateless; conversions may run on any thread at once (each
// opens its own codec state).
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

namespace imlib {

class AmrDataConverter {
 public:
  using Bytes = std::vector<uint8_t>;

  static AmrDataConverter& shareAmrDataConverter();

  // None for absent input, input no longer than its header, or a format
  // other than 1 channel of 16-bit samples.
  std::optional<Bytes> EncodeWAVEToAMR(const std::optional<Bytes>& data, int channels,
                                       int bitsPerSample) const;
  std::optional<Bytes> DecodeAMRToWAVE(const Bytes& data) const;
};

}  // namespace imlib
