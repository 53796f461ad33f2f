/*
 * Makes picture contents from an in-memory image or from a file path, and converts them to and
 * from JSON. Both factories fit the thumbnail into the 240 x 240 box. encode and decodeWithData
 * carry only the thumbnail text, imageUrl and extra.
 */
#include "imlib/model/LMImageMessage.h"

#include "imlib/model/ContentJson.h"
#include "imlib/model/ContentMedia.h"

namespace imlib {

namespace {
constexpr platform::Size kThumbnailBox{240, 240};
}

const LMContentType& LMImageMessage::type() {
  static const LMContentType t = LMContentType::of<LMImageMessage>("LMImageMessage", "LM:ImgMsg", 3);
  return t;
}

std::shared_ptr<LMImageMessage> LMImageMessage::messageWithImage(
    std::shared_ptr<platform::Image> image) {
  auto m = std::make_shared<LMImageMessage>();
  // The thumbnail is fitted before `image` is moved into originalImage; in the other order,
  // fitted() would receive the moved-from null pointer.
  m->thumbnailImage = content_media::fitted(image, kThumbnailBox);
  m->originalImage = std::move(image);
  return m;
}

std::shared_ptr<LMImageMessage> LMImageMessage::messageWithImageURI(const std::string& path) {
  auto m = std::make_shared<LMImageMessage>();
  m->imageUrl = path;
  m->thumbnailImage = content_media::fitted(content_media::loadImageFile(path), kThumbnailBox);
  return m;
}

std::optional<Bytes> LMImageMessage::encode() const {
  content_json::ObjectWriter w;
  w.text("content", content_media::thumbnailText(thumbnailImage));
  w.text("imageUri", imageUrl);
  w.text("extra", extra);
  return w.finish();
}

void LMImageMessage::decodeWithData(const std::optional<Bytes>& data) {
  const auto json = content_json::parseObject(data);
  // Bytes that parseObject rejects leave every field as it was.
  if (!json) return;
  // imageUrl and extra are assigned whatever text() gives, so a key missing here replaces an
  // earlier value; the thumbnail is replaced only when "content" is present.
  imageUrl = content_json::text(*json, "imageUri");
  extra = content_json::text(*json, "extra");
  if (const auto text = content_json::text(*json, "content")) {
    thumbnailImage = content_media::thumbnailFromText(*text);
  }
}

}  // namespace imlib
