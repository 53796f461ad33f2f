// KMTP frame primitives shared by the client and the local test server.
//
// Frame on the wire:
//   offset 0      header byte: type << 4 | dup << 3 | qos << 1 | retain
//   offset 1      checksum: header XOR every remaining-length byte
//   offset 2..    remaining length: 7 bits per byte, least significant group
//                 first, bit 7 set when another byte follows (1 to 4 bytes)
//   then          payload of `remaining length` bytes, each XORed with
//                 kKmtpMask[i & 7] (i = offset within the payload)
// Payload fields: u8; u16 and u32 big-endian; string = u16 count + bytes.
//
// Thread safety: pure functions and constants; any thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace lmnet {

// Packet types.
enum _KmtpType {
  KMTP_CONNECT = 1,
  KMTP_CONNACK = 2,
  KMTP_PUBLISH = 3,
  KMTP_PUBACK = 4,
  KMTP_QUERY = 5,
  KMTP_QUERYACK = 6,
  KMTP_QUERYCON = 7,
  KMTP_PINGREQ = 12,
  KMTP_PINGRESP = 13,
  KMTP_DISCONNECT = 14,
};

// CONNECT flags bit 0 (a bit MQTT reserves, unused by the other flags):
// the connection resumes one that the service accepted since its user's
// last own act (an app's start, a login, a tap to connect again): the
// client's automatic reconnection. Without it a CONNECT is the user's act.
// A reader that knows nothing of the bit ignores it.
inline constexpr uint8_t kKmtpConnectResumes = 0x01;

// The payload mask shared by client and server.
inline constexpr uint8_t kKmtpMask[8] = {0x5A, 0x3C, 0xA7, 0x19, 0xE2, 0x64, 0x8B, 0xD1};

// At most four remaining-length bytes; payloads above this bound are refused
// by the reader as hostile (the connection is closed).
inline constexpr int kKmtpMaxLengthBytes = 4;
inline constexpr uint32_t kKmtpMaxPayload = 8u * 1024 * 1024;

// Size of the buffers packets are built in (they grow when needed).
inline constexpr size_t kKmtpBufferSize = 2048;

// The PINGREQ frame.
inline constexpr uint8_t kKmtpPingReq[3] = {0xC0, 0xC0, 0x00};

// Writes the shortest encoding of `value` into out[] (1 to 5 bytes; values
// above 268435455 need 5, which readers refuse); returns its size.
int EncodeRemainingLength(uint32_t value, uint8_t out[5]);
// start XOR every byte of bytes[0..count).
uint8_t CalcChecksum(uint8_t start, const uint8_t* bytes, size_t count);
// XORs bytes[i] with kKmtpMask[i & 7], in place, from mask entry 0.
void MaskPayload(uint8_t* bytes, size_t count);
// dest[i] = src[i] XOR kKmtpMask[(offset + i) & 7] for i in [0, count): the
// copy and the unmasking of payload bytes that start `offset` bytes into
// their payload, in one pass. dest and src may be the same, not otherwise
// overlap.
void CopyMasked(uint8_t* dest, const uint8_t* src, size_t count, size_t offset);

// Header byte for a packet this side builds: dup and retain 0, qos above 3
// written as 0.
uint8_t MakeHeader(int type, int qos);
// header, checksum, length bytes and the payload masked (a copy).
std::vector<uint8_t> BuildFrame(uint8_t header, const uint8_t* payload, size_t size);

// "iOS-<device information>-1.4.6"; the device information is the text set
// with SetDevInfoText ("" when none was set), cut to fit 127 bytes in all.
std::string MakeVersionStr();

}  // namespace lmnet
