#include "protocol-stack/Sockets/KmtpReader.h"

#include <new>

#include "protocol-stack/Sockets/KmtpCodec.h"
#include "protocol-stack/lmsdk/VerboseLog.h"

namespace lmnet {

namespace {

// Reads up to the payload bytes the packet still lacks; true when complete.
bool FillPayload(InputBuffer& input, KmtpRecvPackage& p) {
  size_t want = p.length - p.received;
  size_t got = want;
  input.Read(p.payload.get() + p.received, got);
  p.received += static_cast<uint32_t>(got);
  return p.received == p.length;
}

KmtpRead Discard(InputBuffer& input, KmtpRead why) {
  input.Clear();
  return why;
}

}  // namespace

KmtpRead ReadKmtpPackage(InputBuffer& input, std::unique_ptr<KmtpRecvPackage>& packet,
                         std::optional<uint16_t>& messageId) {
  messageId.reset();
  std::unique_ptr<KmtpRecvPackage>& pending = input.Pending();
  if (pending) {
    if (!FillPayload(input, *pending)) return KmtpRead::kIncomplete;
    packet = std::move(pending);
    return KmtpRead::kPacket;
  }

  const size_t savedQueued = input.Queued();
  const size_t savedPos = input.ReadPosition();
  auto restore = [&] { input.Restore(savedQueued, savedPos); };

  uint8_t header = 0;
  size_t n = 1;
  if (input.Read(&header, n)) {
    restore();
    return KmtpRead::kIncomplete;
  }
  uint8_t checksum = 0;
  n = 1;
  if (input.Read(&checksum, n)) {
    LM_DEBUG("message header(checksum) is incomplete");
    restore();
    return KmtpRead::kIncomplete;
  }
  uint32_t length = 0;
  for (int i = 0;; ++i) {
    if (i == kKmtpMaxLengthBytes) {
      LM_DEBUG("invalid package, remaining length longer than %d bytes", kKmtpMaxLengthBytes);
      return Discard(input, KmtpRead::kBadLength);
    }
    uint8_t b = 0;
    n = 1;
    if (input.Read(&b, n)) {
      LM_DEBUG("message header(len) is incomplete");
      restore();
      return KmtpRead::kIncomplete;
    }
    length |= static_cast<uint32_t>(b & 0x7F) << (7 * i);
    if ((b & 0x80) == 0) break;
  }
  uint8_t shortest[5];
  int count = EncodeRemainingLength(length, shortest);
  uint8_t calc = CalcChecksum(header, shortest, static_cast<size_t>(count));
  if (calc != checksum) {
    LM_DEBUG("invalid package,parse_checksum:%x,calc_chechsum:%x", checksum, calc);
    return Discard(input, KmtpRead::kChecksum);
  }
  if (length > kKmtpMaxPayload) {
    LM_DEBUG("invalid package, remaining length %u above %u", length, kKmtpMaxPayload);
    return Discard(input, KmtpRead::kBadLength);
  }

  auto p = std::make_unique<KmtpRecvPackage>();
  p->type = header >> 4;
  p->dup = (header & 0x08) ? 1 : 0;
  p->qos = (header >> 1) & 3;
  p->length = length;
  if (length == 0) {
    packet = std::move(p);
    return KmtpRead::kPacket;
  }
  p->payload.reset(new (std::nothrow) uint8_t[static_cast<size_t>(length) + 1]);
  if (!p->payload) {
    LM_DEBUG("pData is NULL, malloc error.");
    restore();
    return KmtpRead::kIncomplete;
  }
  p->payload[length] = 0;
  if (FillPayload(input, *p)) {
    packet = std::move(p);
    return KmtpRead::kPacket;
  }
  if ((p->type == KMTP_PUBACK || p->type == KMTP_QUERYACK) && p->received >= 2) {
    messageId = static_cast<uint16_t>(((p->payload[0] ^ kKmtpMask[0]) << 8) |
                                      (p->payload[1] ^ kKmtpMask[1]));
  }
  pending = std::move(p);
  return KmtpRead::kIncomplete;
}

void UnmaskPackage(KmtpRecvPackage& packet) {
  if (packet.payload) MaskPayload(packet.payload.get(), packet.length);
}

void CKmtpReader::Skip(size_t n) { Take(n); }

const uint8_t* CKmtpReader::Take(size_t n) {
  if (n > Remaining()) {
    cursor_ = length_;
    overrun_ = true;
    return nullptr;
  }
  const uint8_t* at = data_ + cursor_;
  cursor_ += static_cast<uint32_t>(n);
  return at;
}

uint8_t CKmtpReader::ReadU8() {
  const uint8_t* p = Take(1);
  return p ? p[0] : 0;
}

uint16_t CKmtpReader::ReadU16() {
  const uint8_t* p = Take(2);
  return p ? static_cast<uint16_t>((p[0] << 8) | p[1]) : 0;
}

uint32_t CKmtpReader::ReadU32() {
  const uint8_t* p = Take(4);
  return p ? (static_cast<uint32_t>(p[0]) << 24) | (static_cast<uint32_t>(p[1]) << 16) |
                 (static_cast<uint32_t>(p[2]) << 8) | p[3]
           : 0;
}

std::optional<std::string> CKmtpReader::GetUtf8String() {
  if (cursor_ >= length_) return std::nullopt;
  uint16_t count = ReadU16();
  if (count == 0) return std::nullopt;
  const uint8_t* p = Take(count);
  if (p == nullptr) return std::nullopt;
  return std::string(reinterpret_cast<const char*>(p), count);
}

std::string CKmtpReader::Rest() {
  size_t n = Remaining();
  const uint8_t* p = Take(n);
  return n > 0 && p ? std::string(reinterpret_cast<const char*>(p), n) : std::string();
}

}  // namespace lmnet
