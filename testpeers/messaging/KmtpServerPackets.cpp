/*
 * Builds each server frame by writing its payload fields into a CLmBuffer in order and wrapping
 * them with a KMTP header of the frame's type and qos through BuildFrame. DecodeClientFrame goes
 * the other way: it reads a received packet's payload with a CKmtpReader, field by field according
 * to the packet type, and flags a read past the payload as malformed. PUBLISH frames sent here and
 * PUBLISH or QUERY frames received both carry an 8-byte tag that KmtpTag computes over the bytes
 * after it; decoding recomputes that tag and compares. No state is shared between calls.
 */
#include "testpeers/messaging/KmtpServerPackets.h"

#include "protocol-stack/Sockets/KmtpCodec.h"
#include "protocol-stack/Sockets/KmtpPackage.h"
#include "protocol-stack/Sockets/KmtpReader.h"
#include "protocol-stack/Sockets/LmBuffer.h"

namespace lmpeer {

using namespace lmnet;

namespace {
Bytes Frame(int type, int qos, const CLmBuffer& payload) {
  return BuildFrame(MakeHeader(type, qos), payload.Data(), payload.Size());
}

// The number of counted strings that fill what is left of `r`'s payload
// exactly; -1 when they do not.
int StringsLeft(const KmtpRecvPackage& packet, size_t from) {
  // Each string is a two-byte big-endian length followed by that many bytes. Example: remaining
  // bytes 00 02 'a' 'b' 00 00 give 2; remaining bytes 00 05 'a' give -1.
  int count = 0;
  size_t at = from;
  while (at < packet.length) {
    // A single byte left over cannot hold a length.
    if (packet.length - at < 2) return -1;
    size_t n = (static_cast<size_t>(packet.payload[at]) << 8) | packet.payload[at + 1];
    if (packet.length - at - 2 < n) return -1;
    at += 2 + n;
    ++count;
  }
  return count;
}
}  // namespace

Bytes ConnAckFrame(uint16_t code, const std::optional<std::string>& userId) {
  CLmBuffer p;
  p.WriteU16(code);
  // The user id is written only on success (code 0) and only when one is given.
  if (code == 0 && userId) p.WriteString(*userId);
  return Frame(KMTP_CONNACK, 0, p);
}

Bytes ServerPublishFrame(const std::string& topic, const std::string& targetId,
                         uint16_t messageId, uint32_t serverTime, const std::string& body,
                         int qos) {
  CLmBuffer rest;
  rest.WriteU32(serverTime);
  rest.WriteString(topic);
  rest.WriteString(targetId);
  rest.WriteU16(messageId);
  rest.WriteBytes(body.data(), body.size());
  CLmBuffer p;
  // The tag is computed over everything after it, and only its first 8 bytes go into the frame.
  std::string tag = KmtpTag(rest.Data(), rest.Size());
  p.WriteBytes(tag.data(), 8);
  p.WriteBytes(rest.Data(), rest.Size());
  return Frame(KMTP_PUBLISH, qos, p);
}

Bytes ServerPubAckFrame(uint16_t messageId, uint32_t serverTime, uint16_t status) {
  CLmBuffer p;
  p.WriteU16(messageId);
  p.WriteU32(serverTime);
  p.WriteU16(status);
  return Frame(KMTP_PUBACK, 0, p);
}

Bytes QueryAckFrame(uint16_t messageId, uint32_t serverTime, uint16_t status,
                    const std::string& body, int qos) {
  CLmBuffer p;
  p.WriteU16(messageId);
  p.WriteU32(serverTime);
  p.WriteU16(status);
  p.WriteBytes(body.data(), body.size());
  return Frame(KMTP_QUERYACK, qos, p);
}

Bytes PingRespFrame() {
  CLmBuffer empty;
  return Frame(KMTP_PINGRESP, 0, empty);
}

Bytes ServerDisconnectFrame(uint16_t reason) {
  CLmBuffer p;
  p.WriteU16(reason);
  return Frame(KMTP_DISCONNECT, 0, p);
}

ClientFrame DecodeClientFrame(KmtpRecvPackage& packet, int connection) {
  ClientFrame f;
  f.connection = connection;
  f.type = packet.type;
  f.qos = packet.qos;
  f.dup = packet.dup != 0;
  CKmtpReader r(packet);
  switch (packet.type) {
    case KMTP_CONNECT: {
      f.connect.protocolName = r.GetUtf8String().value_or("");
      f.connect.version = r.ReadU8();
      f.connect.flags = r.ReadU8();
      uint8_t lo = r.ReadU8();
      uint8_t hi = r.ReadU8();
      // The keep-alive value is read low byte first, unlike the big-endian string lengths.
      f.connect.keepAlive = lo | (hi << 8);
      f.connect.clientId = r.GetUtf8String().value_or("");
      bool will = (f.connect.flags & 0x04) != 0;
      // With qos 2 or 3 the qos bits of the flags (qos << 1) cover 0x04, the
      // will flag: whether will topic and message follow shows in the count
      // of strings left, two more than the user name and password.
      if (packet.qos >= 2) {
        // 0x80 marks a user name and 0x40 a password. Example: with qos 2 and both bits set, 4
        // strings left means will topic and message are present, and 2 means they are not.
        int named = ((f.connect.flags & 0x80) ? 1 : 0) + ((f.connect.flags & 0x40) ? 1 : 0);
        will = StringsLeft(packet, r.Position()) == named + 2;
      }
      if (will) {
        f.connect.willTopic = r.GetUtf8String().value_or("");
        f.connect.willMessage = r.GetUtf8String().value_or("");
      }
      // The strings are read in their wire order: will topic, will message, user name, password.
      if (f.connect.flags & 0x80) f.connect.userName = r.GetUtf8String().value_or("");
      if (f.connect.flags & 0x40) f.connect.password = r.GetUtf8String().value_or("");
      break;
    }
    case KMTP_PUBLISH:
    case KMTP_QUERY: {
      // Take(8) can return null when fewer than 8 bytes remain, which the tag check below handles
      // as a mismatch.
      const uint8_t* tag = r.Take(8);
      size_t restAt = r.Position();
      f.topic = r.GetUtf8String().value_or("");
      f.targetId = r.GetUtf8String().value_or("");
      f.messageId = r.ReadU16();
      f.body = r.Rest();
      // The tag is checked over the bytes from the end of the tag to the end of the payload, the
      // same span that ServerPublishFrame tags.
      if (tag != nullptr && packet.length >= restAt) {
        std::string want = KmtpTag(packet.payload.get() + restAt, packet.length - restAt);
        f.tagOk = want == std::string(reinterpret_cast<const char*>(tag), 8);
      } else {
        f.tagOk = false;
      }
      break;
    }
    case KMTP_PUBACK:
      f.messageId = r.ReadU16();
      f.body = r.Rest();
      break;
    case KMTP_QUERYCON:
    case KMTP_DISCONNECT:
      f.messageId = r.ReadU16();
      break;
    // Other types, PINGREQ among them, have no fields decoded beyond the header.
    default:
      break;
  }
  // Set for every type whenever a read ran past the payload, so fields that were filled from a
  // short packet are not to be used.
  f.malformed = r.Overrun();
  return f;
}

}  // namespace lmpeer
