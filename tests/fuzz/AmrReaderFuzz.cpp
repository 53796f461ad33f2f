// Fuzz target: the voice reader on arbitrary bytes: AMR files, 3GPP files and
// anything else a downloaded voice message may turn out to hold.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "imlib/AmrDataConverter.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  imlib::AmrDataConverter::Bytes bytes(data, data + size);
  auto out = imlib::AmrDataConverter::shareAmrDataConverter().DecodeAMRToWAVE(bytes);
  if (!out) return 0;
  // WAVE: a 48-byte header and whole frames of 320 bytes; otherwise the AMR
  // data that could not be decoded, magic first.
  static const uint8_t kRiff[] = {'R', 'I', 'F', 'F'};
  static const uint8_t kAmr[] = {'#', '!', 'A', 'M', 'R', '\n'};
  if (out->size() >= 48 && std::equal(kRiff, kRiff + 4, out->begin())) {
    if ((out->size() - 48) % 320 != 0) __builtin_trap();
  } else if (out->size() < 6 || !std::equal(kAmr, kAmr + 6, out->begin())) {
    __builtin_trap();
  }
  return 0;
}
