// The three chat contents of a voice call. They travel as private messages
// between the two parties beside the call signalling; none of them is stored
// or counted as unread (persistent flag 0).
//
//   LMVoipCallMessage "LM:VoipCallMsg" (the invitation): {"sessionId", "ip",
//     "remoteTransferPort", "remoteControlPort", "toId", "toUserName",
//     "fromId", "fromUserName"}; encode writes all eight keys, an absent text
//     as "" and the ports as JSON numbers.
//   LMVoipAcceptMessage "LM:VoipAcceptMsg" (the acceptance): {"toId"}.
//   LMVoipFinishMessage "LM:VoipFinishMsg" (the end of a call): {"toId",
//     "finish_state"}; without a toId it encodes as "{}".
//
// Decoding reads the keys of a JSON object (integers as 32-bit values, a
// missing port as 0); bytes that are no JSON object set nothing. Decoding
// never keeps the bytes as rawJSONData. messageWithProperties builds a
// content from an already parsed object with the same keys: the incoming-call
// paths rebuild an invitation that arrived as a plain content from its raw
// JSON that way.
//
// Thread safety: as every content (imlib/model/LMMessageContent.h).
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "imlib/model/LMMessageContent.h"
#include "platform/core/JsonValue.h"

namespace imkit {

using OptText = std::optional<std::string>;

class LMVoipCallMessage : public imlib::LMMessageContent {
 public:
  static const imlib::LMContentType& type();
  const imlib::LMContentType& contentType() const override { return type(); }
  static std::shared_ptr<LMVoipCallMessage> messageWithProperties(const platform::JsonValue& properties);

  std::optional<imlib::Bytes> encode() const override;
  void decodeWithData(const std::optional<imlib::Bytes>& data) override;

  OptText sessionId;
  OptText ip;            // the media relay, dotted IPv4 text
  int32_t port = 0;      // the relay's transfer port
  int32_t controlPort = 0;  // the call server's port (the end request goes there)
  OptText toId;
  OptText toUserName;
  OptText fromId;
  OptText fromUserName;
};

class LMVoipAcceptMessage : public imlib::LMMessageContent {
 public:
  static const imlib::LMContentType& type();
  const imlib::LMContentType& contentType() const override { return type(); }
  static std::shared_ptr<LMVoipAcceptMessage> messageWithProperties(const platform::JsonValue& properties);

  std::optional<imlib::Bytes> encode() const override;
  void decodeWithData(const std::optional<imlib::Bytes>& data) override;

  OptText toId;  // the caller, who receives it
};

class LMVoipFinishMessage : public imlib::LMMessageContent {
 public:
  static const imlib::LMContentType& type();
  const imlib::LMContentType& contentType() const override { return type(); }
  static std::shared_ptr<LMVoipFinishMessage> messageWithProperties(const platform::JsonValue& properties);

  std::optional<imlib::Bytes> encode() const override;
  void decodeWithData(const std::optional<imlib::Bytes>& data) override;

  OptText toId;  // the party that receives it
  // 1 when the callee hangs up before answering, else 0. Carried only: the
  // receiving screens look at the content's class.
  uint64_t finishState = 0;
};

}  // namespace imkit
