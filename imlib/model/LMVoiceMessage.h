// LMVoiceMessage ("LM:VcMsg", flag 3): a voice recording. In memory it is WAVE
// (one channel, 16-bit samples); on the wire and in the store it is AMR-NB,
// converted at every encoding.
//
// JSON form: {"content": base64 AMR ("" when the conversion gives nothing;
// always written), "duration": seconds (always written), "extra": extra}.
//
// Thread safety: as every content (LMMessageContent.h).
#pragma once

#include "imlib/model/LMMessageContent.h"

namespace imlib {

class LMVoiceMessage : public LMMessageContent {
 public:
  static const LMContentType& type();
  const LMContentType& contentType() const override { return type(); }

  static std::shared_ptr<LMVoiceMessage> messageWithAudio(Bytes wavAudioData, int64_t duration);

  std::optional<Bytes> encode() const override;
  void decodeWithData(const std::optional<Bytes>& data) override;

  std::optional<Bytes> wavAudioData;
  int64_t duration = 0;  // seconds
  std::optional<std::string> extra;
};

}  // namespace imlib
