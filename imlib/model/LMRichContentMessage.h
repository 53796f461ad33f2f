// LMRichContentMessage ("LM:ImgTextMsg", flag 3): an article card. JSON form:
// {"title", "content" (the digest), "imageUri", "extra"}, each key only when
// its text is present ("{}" when none is).
//
// Thread safety: as every content (LMMessageContent.h).
#pragma once

#include "imlib/model/LMMessageContent.h"

namespace imlib {

class LMRichContentMessage : public LMMessageContent {
 public:
  static const LMContentType& type();
  const LMContentType& contentType() const override { return type(); }

  static std::shared_ptr<LMRichContentMessage> messageWithTitle(
      std::optional<std::string> title, std::optional<std::string> digest,
      std::optional<std::string> imageURL, std::optional<std::string> extra);

  std::optional<Bytes> encode() const override;
  void decodeWithData(const std::optional<Bytes>& data) override;

  std::optional<std::string> title;
  std::optional<std::string> digest;
  std::optional<std::string> imageURL;
  std::optional<std::string> extra;
};

}  // namespace imlib
