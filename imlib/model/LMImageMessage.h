// LMImageMessage ("LM:ImgMsg", flag 3): a picture. The thumbnail (fitted into
// 240 x 240 points) travels inside the message as base64 JPEG at quality 0.3;
// the full picture (originalImage) stays in memory for the upload and is never
// encoded; imageUrl is the local file of a picture not yet uploaded, then the
// remote address the upload gave.
//
// JSON form: {"content": base64 thumbnail ("" without one; always written),
// "imageUri": imageUrl, "extra": extra}. Decoding reads a thumbnail only when
// "content" is present and holds a JPEG within the platform's decode limits.
//
// Thread safety: as every content (LMMessageContent.h).
#pragma once

#include "imlib/model/LMMessageContent.h"
#include "platform/image/Image.h"

namespace imlib {

class LMImageMessage : public LMMessageContent {
 public:
  static const LMContentType& type();
  const LMContentType& contentType() const override { return type(); }

  // thumbnailImage fitted from `image`, originalImage the image itself.
  static std::shared_ptr<LMImageMessage> messageWithImage(std::shared_ptr<platform::Image> image);
  // imageUrl the path; thumbnailImage fitted from the file's picture (none
  // when the file holds no picture); no originalImage.
  static std::shared_ptr<LMImageMessage> messageWithImageURI(const std::string& path);

  std::optional<Bytes> encode() const override;
  void decodeWithData(const std::optional<Bytes>& data) override;

  std::shared_ptr<platform::Image> thumbnailImage;
  std::optional<std::string> imageUrl;
  std::shared_ptr<platform::Image> originalImage;
  std::optional<std::string> extra;
};

}  // namespace imlib
