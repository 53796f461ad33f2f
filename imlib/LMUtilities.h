// LMUtilities: what the messaging facade, contents and bridges need from the
// device: Base64, image fitting and JPEG, the documents directory and the
// exclude-from-backup mark, and the device texts sent to the server (carrier,
// network type, system version, device model).
//
// Thread safety: stateless; any thread.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/image/Geometry.h"
#include "platform/image/Image.h"

namespace imlib {

class LMUtilities {
 public:
  using Bytes = std::vector<uint8_t>;

  // Standard alphabet with "=" padding, no line breaks (platform/core/Base64.h).
  static std::string base64EncodedStringFrom(const Bytes& data);
  // Lenient: white space and "=" are skipped anywhere; any other character
  // outside the alphabet, a non-ASCII text or a lone final character gives none.
  static std::optional<Bytes> dataWithBase64EncodedString(const std::string& text);

  // Scaled to fit inside `target` (points, drawn at scale 1), proportions
  // kept, nothing cut off, on an opaque canvas.
  static std::shared_ptr<platform::Image> imageByScalingAndCropSize(const platform::Image& image,
                                                                    platform::Size target);
  // JPEG of the fitted image at `percent` quality (0 to 1); none for an image
  // without pixels.
  static std::optional<Bytes> compressedImageAndScalingSize(const platform::Image& image,
                                                            platform::Size target, double percent);

  static std::string applicationDocumentsDirectory();
  static bool excludeBackupKeyForURL(const std::string& path);

  // Country code then network code of the carrier ("" for each that is missing).
  static std::string currentCarrier();
  // "WIFI" on Wi-Fi, else the radio technology's name, else none.
  static std::optional<std::string> currentNetWork();
  static std::string currentSystemVersion();
  // Model text for the hardware machine identifier; unknown ones unchanged.
  static std::string currentDeviceModel();
};

}  // namespace imlib
