#include "imlib/model/LMTextMessage.h"

#include "imlib/model/ContentJson.h"

namespace imlib {

const LMContentType& LMTextMessage::type() {
  static const LMContentType t = LMContentType::of<LMTextMessage>("LMTextMessage", "LM:TxtMsg", 3);
  return t;
}

std::shared_ptr<LMTextMessage> LMTextMessage::messageWithContent(std::string text) {
  auto m = std::make_shared<LMTextMessage>();
  m->content = std::move(text);
  return m;
}

std::optional<Bytes> LMTextMessage::encode() const {
  if (!content) return std::nullopt;
  content_json::ObjectWriter w;
  w.text("content", content);
  w.text("extra", extra);
  return w.finish();
}

void LMTextMessage::decodeWithData(const std::optional<Bytes>& data) {
  const auto json = content_json::parseObject(data);
  if (!json) return;
  content = content_json::text(*json, "content");
  extra = content_json::text(*json, "extra");
}

}  // namespace imlib
