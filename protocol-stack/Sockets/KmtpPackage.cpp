/*
 * Builds KMTP frames in frame_, into which the base constructor writes the header byte. CONNECT
 * and the acks build their payload in a separate buffer that Seal checks against kKmtpMaxPayload,
 * masks and appends after the checksum and length; PUBLISH and QUERY write their fields straight
 * into frame_ and mask them in place. PUBLISH and QUERY payloads open with an 8-character tag over
 * the rest of the payload, taken before masking. An oversized payload goes to Refuse, which
 * empties frame_ and leaves sealed_ false.
 */
#include "protocol-stack/Sockets/KmtpPackage.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "platform/core/Digest.h"
#include "protocol-stack/lmsdk/Md5.h"
#include "protocol-stack/lmsdk/VerboseLog.h"

namespace lmnet {

CKmtpPackage::CKmtpPackage(int type, int /*dup*/, int qos, size_t capacity)
    : header_(MakeHeader(type, qos)), frame_(capacity) {
  frame_.WriteU8(header_);
}

namespace {

// The tag's 8 hexadecimal digits (digest characters 16..23) into out[].
void WriteKmtpTag(const uint8_t* rest, size_t n, char out[8]) {
  const std::array<unsigned char, 16> digest = lmsdk::Md5Bytes(rest, n);
  // Hex of digest bytes 8..11, which are its hex characters 16..23.
  platform::writeHexLower(std::span(digest).subspan(8, 4), out);
}

// A PUBLISH or QUERY payload's bytes before its body: tag, topic and target
// (each text with its 2-byte length, cut at 0xFFFF bytes), message id.
size_t PublishFieldBytes(size_t topicLength, size_t targetIdLength) {
  // Example: topic "a/b" and an empty target give 8 + 2 + 3 + 2 + 0 + 2 = 17 bytes before the
  // body.
  return 8 + 2 + std::min<size_t>(topicLength, 0xFFFF) + 2 +
         std::min<size_t>(targetIdLength, 0xFFFF) + 2;
}

size_t PublishPayloadSize(const std::string& topic, const std::string& targetId, size_t bodyLength) {
  return PublishFieldBytes(topic.size(), targetId.size()) + bodyLength;
}

// Header, checksum and at most four length bytes before the payload.
constexpr size_t kFrameHead = 6;

// What a PUBLISH or QUERY frame needs (little for one that will be refused).
size_t PublishFrameCapacity(const std::string& topic, const std::string& targetId,
                            size_t bodyLength) {
  // A refused frame keeps no more than its header, so an oversized body costs no large allocation.
  if (!KmtpPublishFits(topic.size(), targetId.size(), bodyLength)) return kFrameHead;
  return kFrameHead + PublishPayloadSize(topic, targetId, bodyLength);
}

}  // namespace

bool KmtpPublishFits(size_t topicLength, size_t targetIdLength, size_t bodyLength) {
  // Subtracting from the limit keeps a huge bodyLength from overflowing a sum; the field bytes
  // reach at most 131084, below the limit, so the subtraction cannot wrap.
  return bodyLength <= kKmtpMaxPayload - PublishFieldBytes(topicLength, targetIdLength);
}

void CKmtpPackage::Refuse() {
  frame_.Clear();
  sealed_ = false;
}

void CKmtpPackage::Seal(CLmBuffer& payload) {
  // Checked before any byte after the header is written, so a refused frame never holds a partial
  // length.
  if (payload.Size() > kKmtpMaxPayload) {
    LM_DEBUG("payload of %zu bytes above the limit, not built", payload.Size());
    Refuse();
    return;
  }
  sealed_ = true;
  payload.Mask();
  WriteLength(payload.Size());
  frame_.WriteBytes(payload.Data(), payload.Size());
}

void CKmtpPackage::WriteLength(size_t payloadSize) {
  uint8_t len[5];
  int n = EncodeRemainingLength(static_cast<uint32_t>(payloadSize), len);
  // The checksum covers only the header and length bytes, never the payload.
  frame_.WriteU8(CalcChecksum(header_, len, static_cast<size_t>(n)));
  frame_.WriteBytes(len, static_cast<size_t>(n));
}

CKmtpConnect::CKmtpConnect(const std::string& willTopic, const std::string& clientId,
                           const std::string& userName, const std::string& password, int qos,
                           bool willRetain, bool resumes)
    : CKmtpPackage(KMTP_CONNECT, 0, qos, kKmtpBufferSize) {
  CLmBuffer payload(kKmtpBufferSize);
  payload.WriteString("Lucloud");
  payload.WriteU8(3);
  uint8_t flags = 0;
  if (!userName.empty()) flags |= 0x80;
  if (!password.empty()) flags |= 0x40;
  if (willRetain) flags |= 0x20;
  // qos goes to bits 1 and 2, below the 0x04 will bit; qos 0 leaves them clear.
  if (qos != 0) flags |= static_cast<uint8_t>((qos & 3) << 1);
  if (!willTopic.empty()) flags |= 0x04;
  if (resumes) flags |= kKmtpConnectResumes;
  payload.WriteU8(flags);
  // Written little-endian, unlike the big-endian u16 fields of the other packets.
  payload.WriteU16LE(10);
  payload.WriteString(clientId);
  // With a will topic, the version string from MakeVersionStr follows it.
  if (!willTopic.empty()) {
    payload.WriteString(willTopic);
    payload.WriteString(MakeVersionStr());
  }
  if (!userName.empty()) payload.WriteString(userName);
  if (!password.empty()) payload.WriteString(password);
  Seal(payload);
}

std::string KmtpTag(const uint8_t* rest, size_t n) {
  char tag[8];
  WriteKmtpTag(rest, n, tag);
  return std::string(tag, 8);
}

CKmtpPublish::CKmtpPublish(uint16_t messageId, const void* body, size_t bodyLength,
                           const std::string& topic, const std::string& targetId, int qos,
                           std::shared_ptr<lmsdk::ICallback> callback)
    : CKmtpPublish(KMTP_PUBLISH, messageId, body, bodyLength, topic, targetId, qos,
                   std::move(callback)) {}

CKmtpPublish::CKmtpPublish(int type, uint16_t messageId, const void* body, size_t bodyLength,
                           const std::string& topic, const std::string& targetId, int qos,
                           std::shared_ptr<lmsdk::ICallback> callback)
    : CKmtpPackage(type, 0, qos, PublishFrameCapacity(topic, targetId, bodyLength)),
      callback_(std::move(callback)) {
  if (!KmtpPublishFits(topic.size(), targetId.size(), bodyLength)) {
    LM_DEBUG("body of %zu bytes above the limit, not built", bodyLength);
    Refuse();
    return;
  }
  // Built in place in one buffer of the frame's exact size (one allocation
  // per message): the payload's size is known before any byte is written.
  const size_t payloadSize = PublishPayloadSize(topic, targetId, bodyLength);
  WriteLength(payloadSize);
  const size_t start = frame_.Size();
  const uint8_t zeros[8] = {};
  // Eight zero bytes hold the tag's place, because the tag covers the bytes written after it.
  frame_.WriteBytes(zeros, 8);
  frame_.WriteString(topic);
  frame_.WriteString(targetId);
  frame_.WriteU16(messageId);
  frame_.WriteBytes(body, bodyLength);
  uint8_t* payload = frame_.Data() + start;
  char tag[8];
  WriteKmtpTag(payload + 8, payloadSize - 8, tag);
  std::memcpy(payload, tag, 8);
  // Masked last, so the tag is taken over clear bytes and is then masked along with them.
  MaskPayload(payload, payloadSize);
  sealed_ = true;
}

CKmtpQuery::CKmtpQuery(uint16_t messageId, const void* body, size_t bodyLength,
                       const std::string& topic, const std::string& targetId, int qos,
                       std::shared_ptr<lmsdk::ICallback> callback)
    : CKmtpPublish(KMTP_QUERY, messageId, body, bodyLength, topic, targetId, qos, callback) {
  LM_DEBUG("query Qos(%d) callback(%lx)", qos, reinterpret_cast<unsigned long>(callback.get()));
}

CKmtpPublishAck::CKmtpPublishAck(uint16_t messageId, const void* data, size_t dataLength)
    : CKmtpPackage(KMTP_PUBACK, 0, 0, 16 + dataLength) {
  CLmBuffer payload(2 + dataLength);
  payload.WriteU16(messageId);
  // Null data or a zero length leaves a payload of just the message id.
  if (data != nullptr && dataLength != 0) payload.WriteBytes(data, dataLength);
  Seal(payload);
}

CKmtpSimpleAck::CKmtpSimpleAck(int type, uint16_t value) : CKmtpPackage(type, 0, 0, 8) {
  CLmBuffer payload(16);
  payload.WriteU16(value);
  Seal(payload);
}

}  // namespace lmnet
