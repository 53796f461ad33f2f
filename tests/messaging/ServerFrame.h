// A server packet as a client reads it, for tests that speak raw KMTP to the
// local messaging peers.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "protocol-stack/Sockets/KmtpCodec.h"
#include "protocol-stack/Sockets/KmtpReader.h"

namespace lmtest {

struct Got {
  int type = 0;
  int qos = 0;
  uint16_t code = 0;  // CONNACK code, DISCONNECT reason
  std::optional<std::string> userId;
  uint16_t messageId = 0;
  uint32_t time = 0;
  uint16_t status = 0;
  std::string topic, target, body;
};

// Reads the fields of `p`.
inline Got Decode(lmnet::KmtpRecvPackage& p) {
  using namespace lmnet;
  CKmtpReader r(p);
  Got g;
  g.type = p.type;
  g.qos = p.qos;
  switch (p.type) {
    case KMTP_CONNACK:
      g.code = r.ReadU16();
      if (g.code == 0) g.userId = r.GetUtf8String();
      break;
    case KMTP_PUBLISH:
      r.Skip(8);
      g.time = r.ReadU32();
      g.topic = r.GetUtf8String().value_or("");
      g.target = r.GetUtf8String().value_or("");
      g.messageId = r.ReadU16();
      g.body = r.Rest();
      break;
    case KMTP_PUBACK:
    case KMTP_QUERYACK:
      g.messageId = r.ReadU16();
      g.time = r.ReadU32();
      g.status = r.ReadU16();
      g.body = r.Rest();
      break;
    case KMTP_DISCONNECT:
      g.code = r.ReadU16();
      break;
    default:
      break;
  }
  return g;
}

}  // namespace lmtest
