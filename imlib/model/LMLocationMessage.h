// LMLocationMessage ("LM:LBSMsg", flag 3): a place with a map snapshot. The
// snapshot (fitted into 360 x 270 points) travels as base64 JPEG at quality 0.3.
//
// JSON form: {"longitude", "latitude" (numbers, always written), "poi":
// locationName, "content": base64 snapshot ("" without one; always written),
// "extra"}.
//
// Thread safety: as every content (LMMessageContent.h).
#pragma once

#include "imlib/model/LMMessageContent.h"
#include "platform/image/Image.h"

namespace imlib {

// Degrees.
struct LMLocationCoordinate {
  double latitude = 0;
  double longitude = 0;
};

class LMLocationMessage : public LMMessageContent {
 public:
  static const LMContentType& type();
  const LMContentType& contentType() const override { return type(); }

  // Without a name the name is "<longitude> <latitude>" with six decimals each.
  static std::shared_ptr<LMLocationMessage> messageWithLocationImage(
      std::shared_ptr<platform::Image> image, LMLocationCoordinate location,
      std::optional<std::string> locationName);

  std::optional<Bytes> encode() const override;
  void decodeWithData(const std::optional<Bytes>& data) override;
  // "location info (<longitude>, <latitude>)".
  std::string description() const;

  LMLocationCoordinate location;
  std::optional<std::string> locationName;
  std::shared_ptr<platform::Image> thumbnailImage;
  std::optional<std::string> extra;
};

}  // namespace imlib
