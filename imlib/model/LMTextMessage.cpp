#include "imlib/model/LMTextMessage.h"

#include <array>
#include <string_view>
#include <utility>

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
  // Texts are most of what conversation lists and chat pages decode: their
  // two keys are read without building a document.
  static constexpr std::array<std::string_view, 2> kKeys = {"content", "extra"};
  std::array<std::optional<std::string>, kKeys.size()> texts;
  if (!content_json::texts(data, kKeys, texts)) return;
  content = std::move(texts[0]);
  extra = std::move(texts[1]);
}

}  // namespace imlib
