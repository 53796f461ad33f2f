// LMTextMessage ("LM:TxtMsg", flag 3): a text as typed, which may hold anchor
// markup. JSON form: {"content": text, "extra": text}; without `content` the
// content encodes to nothing at all.
//
// Thread safety: as every content (LMMessageContent.h).
#pragma once

#include "imlib/model/LMMessageContent.h"

namespace imlib {

class LMTextMessage : public LMMessageContent {
 public:
  static const LMContentType& type();
  const LMContentType& contentType() const override { return type(); }

  static std::shared_ptr<LMTextMessage> messageWithContent(std::string content);

  std::optional<Bytes> encode() const override;
  // Bytes that are no JSON object leave the content as it was.
  void decodeWithData(const std::optional<Bytes>& data) override;

  std::optional<std::string> content;
  std::optional<std::string> extra;
};

}  // namespace imlib
