// Reading KMTP: cutting the received byte stream into packets
// (ReadKmtpPackage) and reading the fields of one payload (CKmtpReader).
//
// ReadKmtpPackage takes frames out of a socket's InputBuffer. The caller
// appends received bytes, then calls it until it stops returning kPacket:
//   kPacket      one complete packet handed out, its payload unmasked (the
//                bytes are unmasked as they are copied out of the buffer);
//   kIncomplete  more bytes are needed: an incomplete frame head is left in
//                the buffer, a partly received payload is kept in the
//                buffer's pending slot (consumed as it arrives);
//   kChecksum    the checksum byte did not match: every buffered byte and the
//                pending packet were thrown away; reading goes on with the
//                next bytes that arrive;
//   kBadLength   the length needs more than 4 bytes or exceeds
//                kKmtpMaxPayload: hostile or corrupt, the buffer was cleared
//                and the caller must close the connection.
// When a PUBACK or QUERYACK is left partly received after its first read and
// at least two payload bytes came, its message id is stored in `messageId`
// (on that call only; every id, 0 included, is a real one); otherwise
// `messageId` is left empty.
//
// Thread safety: none; the caller holds the input buffer's lock.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "protocol-stack/Sockets/InputBuffer.h"
#include "protocol-stack/Sockets/KmtpRecvPackage.h"

namespace lmnet {

enum class KmtpRead { kPacket, kIncomplete, kChecksum, kBadLength };

// With `borrow`, a payload that lies whole and in one piece in the buffer is
// unmasked where it lies and handed out as the packet's view, without a copy:
// the caller must be done with the packet before it next writes to the
// buffer or reads from it. Other payloads are copied as without `borrow`.
KmtpRead ReadKmtpPackage(InputBuffer& input, std::unique_ptr<KmtpRecvPackage>& packet,
                         std::optional<uint16_t>& messageId, bool borrow = false);

// Reads the fields of a received payload. Reads never go past its end: a
// short read gives 0 / nothing and sets Overrun().
class CKmtpReader {
 public:
  CKmtpReader(const uint8_t* data, uint32_t length) : data_(data), length_(length) {}
  explicit CKmtpReader(const KmtpRecvPackage& p) : CKmtpReader(p.bytes(), p.length) {}

  void Skip(size_t n);
  // The cursor, advanced by n; nullptr (cursor to the end) when fewer remain.
  const uint8_t* Take(size_t n);
  uint8_t ReadU8();
  uint16_t ReadU16();
  uint32_t ReadU32();
  // Nothing at or past the end, or for a count of 0; a count that runs past
  // the end gives nothing and moves the cursor to the end.
  std::optional<std::string> GetUtf8String();
  // The rest of the payload.
  std::string Rest();

  size_t Remaining() const { return length_ - cursor_; }
  size_t Position() const { return cursor_; }
  bool Overrun() const { return overrun_; }

 private:
  const uint8_t* data_;
  uint32_t length_;
  uint32_t cursor_ = 0;
  bool overrun_ = false;
};

}  // namespace lmnet
