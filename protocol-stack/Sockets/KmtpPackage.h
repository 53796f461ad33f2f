// Outgoing KMTP packets of the client. Each object holds one complete frame
// (see KmtpCodec.h for the frame); PUBLISH and QUERY also keep the callback
// that is to hear the server's answer.
//
// Payloads, in order (before masking):
//   CONNECT   string "Lucloud", u8 version 3, u8 flags (0x80 user name,
//             0x40 password, 0x20 will retain, qos << 1, 0x04 will topic,
//             kKmtpConnectResumes an automatic reconnection),
//             keep-alive 10 low byte first (0x0A 0x00), string client id,
//             [string will topic, string will message = MakeVersionStr()],
//             [string user name], [string password]
//   PUBLISH   tag[8], string topic, string target id, u16 message id, body
//   QUERY     as PUBLISH
//   PUBACK    u16 message id, [data]
//   QUERYCON / DISCONNECT   u16 value
// Tag: characters 16..23 of the MD5 hex digest of the payload from offset 8.
// A text is present when it is not empty.
//
// No packet is built with a payload above kKmtpMaxPayload (the peer would
// refuse it and close the connection): such a packet stays empty, Sealed()
// false and GetLength() 0. Senders check KmtpPublishFits first and answer the
// caller kKmtpParameterError instead.
//
// Thread safety: immutable once built; build and send on one thread.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "protocol-stack/Sockets/KmtpCodec.h"
#include "protocol-stack/Sockets/LmBuffer.h"
#include "protocol-stack/lmsdk/ICallback.h"

namespace lmnet {

// The status and text a sender gives a caller whose arguments cannot make a
// packet (a body too large), the library's code for bad arguments.
inline constexpr int kKmtpParameterError = 10002;
inline constexpr const char* kKmtpParameterErrorText = "Parameter error!";

// Whether a PUBLISH or QUERY with these field sizes stays within
// kKmtpMaxPayload (texts longer than 65535 bytes are cut to that).
bool KmtpPublishFits(size_t topicLength, size_t targetIdLength, size_t bodyLength);

class CKmtpPackage {
 public:
  // `capacity`: the bytes the frame is expected to need (it grows if not).
  CKmtpPackage(int type, int dup, int qos, size_t capacity);
  virtual ~CKmtpPackage() = default;
  CKmtpPackage(const CKmtpPackage&) = delete;
  CKmtpPackage& operator=(const CKmtpPackage&) = delete;

  virtual size_t GetLength() const { return frame_.Size(); }
  virtual const uint8_t* GetData() const { return frame_.Data(); }
  // Called by the sender before it takes the bytes; nothing to do here.
  virtual void Finish() {}
  // Who hears the server's answer (none for packets without one).
  virtual std::shared_ptr<lmsdk::ICallback> GetCallback() const { return nullptr; }
  // False when the payload was over kKmtpMaxPayload and nothing was built.
  bool Sealed() const { return sealed_; }

 protected:
  // Masks `payload` and appends checksum, length and payload to the frame;
  // a payload over kKmtpMaxPayload empties the frame instead.
  void Seal(CLmBuffer& payload);
  // Appends the checksum and the remaining-length bytes of a payload of
  // `payloadSize` bytes (at most kKmtpMaxPayload), which must follow.
  void WriteLength(size_t payloadSize);
  // Empties the frame: the packet is not to be sent.
  void Refuse();
  uint8_t header_;
  CLmBuffer frame_;
  bool sealed_ = false;
};

class CKmtpConnect : public CKmtpPackage {
 public:
  CKmtpConnect(const std::string& willTopic, const std::string& clientId,
               const std::string& userName, const std::string& password, int qos,
               bool willRetain, bool resumes = false);
};

class CKmtpPublish : public CKmtpPackage {
 public:
  CKmtpPublish(uint16_t messageId, const void* body, size_t bodyLength, const std::string& topic,
               const std::string& targetId, int qos, std::shared_ptr<lmsdk::ICallback> callback);
  std::shared_ptr<lmsdk::ICallback> GetCallback() const override { return callback_; }

 protected:
  CKmtpPublish(int type, uint16_t messageId, const void* body, size_t bodyLength,
               const std::string& topic, const std::string& targetId, int qos,
               std::shared_ptr<lmsdk::ICallback> callback);

 private:
  std::shared_ptr<lmsdk::ICallback> callback_;
};

class CKmtpQuery : public CKmtpPublish {
 public:
  CKmtpQuery(uint16_t messageId, const void* body, size_t bodyLength, const std::string& topic,
             const std::string& targetId, int qos, std::shared_ptr<lmsdk::ICallback> callback);
};

class CKmtpPublishAck : public CKmtpPackage {
 public:
  // The data is written only when both pointer and length are non-zero.
  CKmtpPublishAck(uint16_t messageId, const void* data = nullptr, size_t dataLength = 0);
};

// QUERYCON (type 7) or DISCONNECT (type 14) with its u16 value.
class CKmtpSimpleAck : public CKmtpPackage {
 public:
  CKmtpSimpleAck(int type, uint16_t value);
};

// The 8-byte tag of a PUBLISH or QUERY payload whose bytes from offset 8 are
// `rest`: characters 16..23 of their MD5 hex digest.
std::string KmtpTag(const uint8_t* rest, size_t n);

}  // namespace lmnet
