#include "protocol-stack/Sockets/KmtpPackage.h"

#include <algorithm>

#include "protocol-stack/lmsdk/Md5.h"
#include "protocol-stack/lmsdk/VerboseLog.h"

namespace lmnet {

CKmtpPackage::CKmtpPackage(int type, int /*dup*/, int qos)
    : header_(MakeHeader(type, qos)), frame_(kKmtpBufferSize) {
  frame_.WriteU8(header_);
}

bool KmtpPublishFits(size_t topicLength, size_t targetIdLength, size_t bodyLength) {
  size_t fields = 8 + 2 + std::min<size_t>(topicLength, 0xFFFF) + 2 +
                  std::min<size_t>(targetIdLength, 0xFFFF) + 2;
  return bodyLength <= kKmtpMaxPayload - fields;
}

void CKmtpPackage::Refuse() {
  frame_.Clear();
  sealed_ = false;
}

void CKmtpPackage::Seal(CLmBuffer& payload) {
  if (payload.Size() > kKmtpMaxPayload) {
    LM_DEBUG("payload of %zu bytes above the limit, not built", payload.Size());
    Refuse();
    return;
  }
  sealed_ = true;
  payload.Mask();
  uint8_t len[5];
  int n = EncodeRemainingLength(static_cast<uint32_t>(payload.Size()), len);
  frame_.WriteU8(CalcChecksum(header_, len, static_cast<size_t>(n)));
  frame_.WriteBytes(len, static_cast<size_t>(n));
  frame_.WriteBytes(payload.Data(), payload.Size());
}

CKmtpConnect::CKmtpConnect(const std::string& willTopic, const std::string& clientId,
                           const std::string& userName, const std::string& password, int qos,
                           bool willRetain)
    : CKmtpPackage(KMTP_CONNECT, 0, qos) {
  CLmBuffer payload(kKmtpBufferSize);
  payload.WriteString("Lucloud");
  payload.WriteU8(3);
  uint8_t flags = 0;
  if (!userName.empty()) flags |= 0x80;
  if (!password.empty()) flags |= 0x40;
  if (willRetain) flags |= 0x20;
  if (qos != 0) flags |= static_cast<uint8_t>((qos & 3) << 1);
  if (!willTopic.empty()) flags |= 0x04;
  payload.WriteU8(flags);
  payload.WriteU16LE(10);
  payload.WriteString(clientId);
  if (!willTopic.empty()) {
    payload.WriteString(willTopic);
    payload.WriteString(MakeVersionStr());
  }
  if (!userName.empty()) payload.WriteString(userName);
  if (!password.empty()) payload.WriteString(password);
  Seal(payload);
}

std::string KmtpTag(const uint8_t* rest, size_t n) {
  lmsdk::Md5 md5(rest, n);
  return md5.HexDigest().substr(16, 8);
}

CKmtpPublish::CKmtpPublish(uint16_t messageId, const void* body, size_t bodyLength,
                           const std::string& topic, const std::string& targetId, int qos,
                           std::shared_ptr<lmsdk::ICallback> callback)
    : CKmtpPublish(KMTP_PUBLISH, messageId, body, bodyLength, topic, targetId, qos,
                   std::move(callback)) {}

CKmtpPublish::CKmtpPublish(int type, uint16_t messageId, const void* body, size_t bodyLength,
                           const std::string& topic, const std::string& targetId, int qos,
                           std::shared_ptr<lmsdk::ICallback> callback)
    : CKmtpPackage(type, 0, qos), callback_(std::move(callback)) {
  if (!KmtpPublishFits(topic.size(), targetId.size(), bodyLength)) {
    LM_DEBUG("body of %zu bytes above the limit, not built", bodyLength);
    Refuse();
    return;
  }
  CLmBuffer payload(kKmtpBufferSize);
  const uint8_t zeros[8] = {};
  payload.WriteBytes(zeros, 8);
  payload.WriteString(topic);
  payload.WriteString(targetId);
  payload.WriteU16(messageId);
  payload.WriteBytes(body, bodyLength);
  std::string tag = KmtpTag(payload.Data() + 8, payload.Size() - 8);
  payload.Replace(0, 8, tag.data());
  Seal(payload);
}

CKmtpQuery::CKmtpQuery(uint16_t messageId, const void* body, size_t bodyLength,
                       const std::string& topic, const std::string& targetId, int qos,
                       std::shared_ptr<lmsdk::ICallback> callback)
    : CKmtpPublish(KMTP_QUERY, messageId, body, bodyLength, topic, targetId, qos, callback) {
  LM_DEBUG("query Qos(%d) callback(%lx)", qos, reinterpret_cast<unsigned long>(callback.get()));
}

CKmtpPublishAck::CKmtpPublishAck(uint16_t messageId, const void* data, size_t dataLength)
    : CKmtpPackage(KMTP_PUBACK, 0, 0) {
  CLmBuffer payload(kKmtpBufferSize);
  payload.WriteU16(messageId);
  if (data != nullptr && dataLength != 0) payload.WriteBytes(data, dataLength);
  Seal(payload);
}

CKmtpSimpleAck::CKmtpSimpleAck(int type, uint16_t value) : CKmtpPackage(type, 0, 0) {
  CLmBuffer payload(16);
  payload.WriteU16(value);
  Seal(payload);
}

}  // namespace lmnet
