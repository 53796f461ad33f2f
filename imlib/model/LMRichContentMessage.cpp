/*
 * Registers the article-card content type and converts its four optional texts to and from a JSON
 * object. The factory fills the fields, encode writes them through ObjectWriter, and
 * decodeWithData reads them back from a parsed object.
 */
#include "imlib/model/LMRichContentMessage.h"

#include "imlib/model/ContentJson.h"

namespace imlib {

const LMContentType& LMRichContentMessage::type() {
  // The function-local static is built once, on the first call, and every later call returns the
  // same object.
  static const LMContentType t =
      LMContentType::of<LMRichContentMessage>("LMRichContentMessage", "LM:ImgTextMsg", 3);
  return t;
}

std::shared_ptr<LMRichContentMessage> LMRichContentMessage::messageWithTitle(
    std::optional<std::string> title, std::optional<std::string> digest,
    std::optional<std::string> imageURL, std::optional<std::string> extra) {
  auto m = std::make_shared<LMRichContentMessage>();
  m->title = std::move(title);
  m->digest = std::move(digest);
  m->imageURL = std::move(imageURL);
  m->extra = std::move(extra);
  return m;
}

std::optional<Bytes> LMRichContentMessage::encode() const {
  content_json::ObjectWriter w;
  w.text("title", title);
  // The digest goes under "content" and the image URL under "imageUri", so decodeWithData must
  // read those same keys back.
  w.text("content", digest);
  w.text("imageUri", imageURL);
  w.text("extra", extra);
  return w.finish();
}

void LMRichContentMessage::decodeWithData(const std::optional<Bytes>& data) {
  const auto json = content_json::parseObject(data);
  // Data that does not parse as an object leaves all four fields as they were.
  if (!json) return;
  // Each field takes whatever text() gives for its key, so an object that lacks a key replaces the
  // earlier value too.
  title = content_json::text(*json, "title");
  digest = content_json::text(*json, "content");
  imageURL = content_json::text(*json, "imageUri");
  extra = content_json::text(*json, "extra");
}

}  // namespace imlib
