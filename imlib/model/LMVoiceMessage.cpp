/*
 * Registers the voice content type and converts between in-memory WAVE audio and its JSON form.
 * encode turns the audio into AMR text on every call, and decodeWithData turns that text back into
 * WAVE.
 */
#include "imlib/model/LMVoiceMessage.h"

#include "imlib/model/ContentJson.h"
#include "imlib/model/ContentMedia.h"

namespace imlib {

const LMContentType& LMVoiceMessage::type() {
  static const LMContentType t = LMContentType::of<LMVoiceMessage>("LMVoiceMessage", "LM:VcMsg", 3);
  return t;
}

std::shared_ptr<LMVoiceMessage> LMVoiceMessage::messageWithAudio(Bytes wavAudioData,
                                                                 int64_t duration) {
  auto m = std::make_shared<LMVoiceMessage>();
  m->wavAudioData = std::move(wavAudioData);
  m->duration = duration;
  return m;
}

std::optional<Bytes> LMVoiceMessage::encode() const {
  content_json::ObjectWriter w;
  // The conversion runs again on each encode; nothing is cached between calls.
  w.text("content", content_media::amrText(wavAudioData));
  w.integer("duration", duration);
  w.text("extra", extra);
  return w.finish();
}

void LMVoiceMessage::decodeWithData(const std::optional<Bytes>& data) {
  const auto json = content_json::parseObject(data);
  // Data that does not parse as an object leaves the audio, the duration and extra untouched.
  if (!json) return;
  extra = content_json::text(*json, "extra");
  // Only a present "content" replaces the audio; without it the old WAVE bytes stay, while extra
  // and the duration are still overwritten.
  if (const auto text = content_json::text(*json, "content")) {
    wavAudioData = content_media::waveFromAmrText(*text);
  }
  duration = content_json::integer(*json, "duration");
}

}  // namespace imlib
