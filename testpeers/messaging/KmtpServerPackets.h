// The server's side of KMTP: frames the messaging server sends (CONNACK,
// PUBLISH, PUBACK, QUERYACK, PINGRESP, DISCONNECT) and the decoding of what a
// client sends (CONNECT fields, PUBLISH/QUERY fields with the tag check).
//
// Server payloads, in order (before masking):
//   CONNACK     u16 code, [string user id when code is 0]
//   PUBLISH     tag[8], u32 server time, string topic, string target id,
//               u16 message id, body
//   PUBACK      u16 message id, u32 server time, u16 status
//   QUERYACK    u16 message id, u32 server time, u16 status, body
//   DISCONNECT  u16 reason
//
// Thread safety: pure functions.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "protocol-stack/Sockets/KmtpRecvPackage.h"

namespace lmpeer {

using Bytes = std::vector<uint8_t>;

Bytes ConnAckFrame(uint16_t code, const std::optional<std::string>& userId);
Bytes ServerPublishFrame(const std::string& topic, const std::string& targetId,
                         uint16_t messageId, uint32_t serverTime, const std::string& body,
                         int qos);
Bytes ServerPubAckFrame(uint16_t messageId, uint32_t serverTime, uint16_t status);
Bytes QueryAckFrame(uint16_t messageId, uint32_t serverTime, uint16_t status,
                    const std::string& body, int qos = 0);
Bytes PingRespFrame();
Bytes ServerDisconnectFrame(uint16_t reason);

// Fields of a client CONNECT.
struct ConnectFields {
  std::string protocolName;
  int version = 0;
  int flags = 0;
  int keepAlive = 0;  // as written, low byte first
  std::string clientId, willTopic, willMessage, userName, password;
};

// One decoded client frame.
struct ClientFrame {
  int connection = 0;  // 1 for the first accepted connection, 2 for the next...
  int type = 0;
  int qos = 0;
  bool dup = false;
  std::string topic;
  std::string targetId;
  uint16_t messageId = 0;  // PUBLISH, QUERY, PUBACK, QUERYCON; reason of DISCONNECT
  std::string body;        // PUBLISH/QUERY body; PUBACK data
  bool tagOk = true;       // PUBLISH/QUERY: the tag matches the payload
  bool malformed = false;  // fields ran past the payload
  ConnectFields connect;   // CONNECT only
};

// Decodes a received client packet (its payload unmasked by the reader).
ClientFrame DecodeClientFrame(lmnet::KmtpRecvPackage& packet, int connection);

}  // namespace lmpeer
