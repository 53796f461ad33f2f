// ImageCodec: PNG and JPEG encoding and decoding of Image pixels (libpng,
// libjpeg). Decoding refuses input above a byte limit and pictures above a
// pixel limit before it allocates their pixels, so that hostile downloads
// cannot exhaust memory.
//
// Thread safety: every function may be called from any thread.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/image/Image.h"

namespace platform {

struct DecodeLimits {
  size_t maxBytes = 20u << 20;             // encoded size
  uint64_t maxPixels = 4096ull * 4096ull;  // width * height
};

// Decodes PNG or JPEG (told apart by their signatures) into an image at
// `scale`; none for other data, corrupt data or data above the limits.
std::shared_ptr<Image> decodeImage(const std::vector<uint8_t>& bytes, double scale = 1.0,
                                   const DecodeLimits& limits = {}, std::string* error = nullptr);
// JPEG at `quality` from 0 (smallest) to 1 (best); none for an image
// without pixels. Alpha is dropped.
std::optional<std::vector<uint8_t>> encodeJpeg(const Image& image, double quality);
// PNG with alpha; none for an image without pixels.
std::optional<std::vector<uint8_t>> encodePng(const Image& image);

}  // namespace platform
