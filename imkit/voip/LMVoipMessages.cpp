/*
 * Encodes and decodes the three call contents as JSON objects through the content-JSON helpers.
 * Each class's type() builds its content type once, lazily, with persistent flag 0.
 * messageWithProperties and decodeWithData share one fill overload per class, so a parsed object
 * and raw bytes are read with the same keys. Encoding writes the keys directly with an
 * ObjectWriter.
 */
#include "imkit/voip/LMVoipMessages.h"

#include "imlib/model/ContentJson.h"

namespace imkit {

namespace json = imlib::content_json;
using imlib::Bytes;
using imlib::LMContentType;

namespace {

constexpr uint32_t kNotStoredNotCounted = 0;

int32_t int32Of(const platform::JsonValue& object, std::string_view key) {
  // Whatever json::integer returns is narrowed to 32 bits by static_cast.
  return static_cast<int32_t>(json::integer(object, key));
}

void fill(LMVoipCallMessage& m, const platform::JsonValue& p) {
  m.sessionId = json::text(p, "sessionId");
  m.ip = json::text(p, "ip");
  m.port = int32Of(p, "remoteTransferPort");
  m.controlPort = int32Of(p, "remoteControlPort");
  m.toId = json::text(p, "toId");
  m.toUserName = json::text(p, "toUserName");
  m.fromId = json::text(p, "fromId");
  m.fromUserName = json::text(p, "fromUserName");
}

void fill(LMVoipAcceptMessage& m, const platform::JsonValue& p) { m.toId = json::text(p, "toId"); }

void fill(LMVoipFinishMessage& m, const platform::JsonValue& p) {
  m.toId = json::text(p, "toId");
  // The value is read as int32, reinterpreted as unsigned 32-bit, then widened, so a finish_state
  // of -1 decodes to 4294967295.
  m.finishState = static_cast<uint64_t>(static_cast<uint32_t>(int32Of(p, "finish_state")));
}

template <class T>
std::shared_ptr<T> fromProperties(const platform::JsonValue& properties) {
  auto m = std::make_shared<T>();
  // A value that is not an object still yields a default-constructed message, not null.
  if (properties.isObject()) fill(*m, properties);
  return m;
}

template <class T>
void decodeInto(T& m, const std::optional<Bytes>& data) {
  // Bytes that are absent or do not parse as an object leave every field unchanged.
  if (const auto object = json::parseObject(data)) fill(m, *object);
}

}  // namespace

// --- LMVoipCallMessage ---

const LMContentType& LMVoipCallMessage::type() {
  // The type is built on the first call and the same object is returned afterwards.
  static const LMContentType t =
      LMContentType::of<LMVoipCallMessage>("LMVoipCallMessage", "LM:VoipCallMsg", kNotStoredNotCounted);
  return t;
}

std::shared_ptr<LMVoipCallMessage> LMVoipCallMessage::messageWithProperties(const platform::JsonValue& properties) {
  return fromProperties<LMVoipCallMessage>(properties);
}

std::optional<Bytes> LMVoipCallMessage::encode() const {
  // The callee needs every key; an absent text goes out empty.
  json::ObjectWriter w;
  w.text("sessionId", sessionId.value_or(""));
  w.text("ip", ip.value_or(""));
  w.integer("remoteTransferPort", port);
  w.integer("remoteControlPort", controlPort);
  w.text("toId", toId.value_or(""));
  w.text("toUserName", toUserName.value_or(""));
  w.text("fromId", fromId.value_or(""));
  w.text("fromUserName", fromUserName.value_or(""));
  return w.finish();
}

void LMVoipCallMessage::decodeWithData(const std::optional<Bytes>& data) { decodeInto(*this, data); }

// --- LMVoipAcceptMessage ---

const LMContentType& LMVoipAcceptMessage::type() {
  static const LMContentType t = LMContentType::of<LMVoipAcceptMessage>("LMVoipAcceptMessage", "LM:VoipAcceptMsg",
                                                                        kNotStoredNotCounted);
  return t;
}

std::shared_ptr<LMVoipAcceptMessage> LMVoipAcceptMessage::messageWithProperties(
    const platform::JsonValue& properties) {
  return fromProperties<LMVoipAcceptMessage>(properties);
}

std::optional<Bytes> LMVoipAcceptMessage::encode() const {
  json::ObjectWriter w;
  w.text("toId", toId);
  return w.finish();
}

void LMVoipAcceptMessage::decodeWithData(const std::optional<Bytes>& data) { decodeInto(*this, data); }

// --- LMVoipFinishMessage ---

const LMContentType& LMVoipFinishMessage::type() {
  static const LMContentType t = LMContentType::of<LMVoipFinishMessage>("LMVoipFinishMessage", "LM:VoipFinishMsg",
                                                                        kNotStoredNotCounted);
  return t;
}

std::shared_ptr<LMVoipFinishMessage> LMVoipFinishMessage::messageWithProperties(
    const platform::JsonValue& properties) {
  return fromProperties<LMVoipFinishMessage>(properties);
}

std::optional<Bytes> LMVoipFinishMessage::encode() const {
  json::ObjectWriter w;
  // Without a recipient neither key is written, so finish_state is dropped as well and the result
  // is an empty object.
  if (toId) {
    w.text("toId", toId);
    // Only the low 32 bits survive a round trip: 4294967295 is written as -1 and decodes back to
    // 4294967295.
    w.integer("finish_state", static_cast<int32_t>(finishState));
  }
  return w.finish();
}

void LMVoipFinishMessage::decodeWithData(const std::optional<Bytes>& data) { decodeInto(*this, data); }

}  // namespace imkit
