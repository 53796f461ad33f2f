/*
 * Turns pictures and voice into the text forms that message contents store, and back. A thumbnail
 * goes out as base64 of a JPEG at quality 0.3, and comes back only when its decoded bytes begin
 * with the JPEG signature. Voice goes through the shared AMR converter, with base64 on the way out
 * and on the way back. A picture file is read in chunks up to one byte past the decoder's size
 * limit and then decoded. Missing input or a failed step gives empty text or no result.
 */
#include "imlib/model/ContentMedia.h"

#include <fstream>
#include <iterator>

#include "imlib/AmrDataConverter.h"
#include "imlib/LMUtilities.h"
#include "platform/image/ImageCodec.h"

namespace imlib::content_media {

namespace {
constexpr double kThumbnailQuality = 0.3;

bool isJpeg(const Bytes& b) {
  // Every JPEG begins with the bytes FF D8 FF, so other formats never reach the decoder.
  return b.size() >= 3 && b[0] == 0xFF && b[1] == 0xD8 && b[2] == 0xFF;
}
}  // namespace

std::string thumbnailText(const std::shared_ptr<platform::Image>& image) {
  if (!image) return {};
  const auto jpeg = platform::encodeJpeg(*image, kThumbnailQuality);
  if (!jpeg) return {};
  return LMUtilities::base64EncodedStringFrom(*jpeg);
}

std::shared_ptr<platform::Image> thumbnailFromText(const std::string& text) {
  const auto bytes = LMUtilities::dataWithBase64EncodedString(text);
  if (!bytes || !isJpeg(*bytes)) return nullptr;
  return platform::decodeImage(*bytes);
}

std::shared_ptr<platform::Image> fitted(const std::shared_ptr<platform::Image>& image,
                                        platform::Size box) {
  if (!image) return nullptr;
  return LMUtilities::imageByScalingAndCropSize(*image, box);
}

std::shared_ptr<platform::Image> loadImageFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return nullptr;
  // One byte past the decoder's limit is enough for it to refuse the file.
  const size_t cap = platform::DecodeLimits{}.maxBytes + 1;
  Bytes bytes;
  char buf[64 * 1024];
  // Each read asks only for what is left below the cap. With a 100-byte limit the cap is 101, so
  // at most 101 bytes are read even with a 64 KiB buffer; end of file also ends the loop.
  while (in && bytes.size() < cap) {
    in.read(buf, static_cast<std::streamsize>(std::min(sizeof buf, cap - bytes.size())));
    bytes.insert(bytes.end(), buf, buf + in.gcount());
  }
  return platform::decodeImage(bytes);
}

std::string amrText(const std::optional<Bytes>& wave) {
  // The arguments 1 and 16 go with the mono 16-bit WAVE this function takes. An empty result
  // counts as failure, the same as none.
  const auto amr = AmrDataConverter::shareAmrDataConverter().EncodeWAVEToAMR(wave, 1, 16);
  if (!amr || amr->empty()) return {};
  return LMUtilities::base64EncodedStringFrom(*amr);
}

std::optional<Bytes> waveFromAmrText(const std::string& text) {
  const auto amr = LMUtilities::dataWithBase64EncodedString(text);
  // Text that decodes to no bytes returns none without calling the converter.
  if (!amr || amr->empty()) return std::nullopt;
  return AmrDataConverter::shareAmrDataConverter().DecodeAMRToWAVE(*amr);
}

}  // namespace imlib::content_media
