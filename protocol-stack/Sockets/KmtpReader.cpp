/*
 * Cuts the byte stream held in an InputBuffer into KMTP packets and reads the fields of one
 * payload. ReadKmtpPackage first finishes a packet parked in the buffer's pending slot. Otherwise
 * it peeks the frame head, decodes the remaining length, and checks the checksum against the
 * shortest encoding of that length. It then either unmasks the payload where it lies or copies it
 * into its own array, parking the packet when bytes are still missing. CKmtpReader walks one
 * payload with a cursor, and every read goes through Take, its only bounds check.
 */
#include "protocol-stack/Sockets/KmtpReader.h"

#include <algorithm>
#include <new>

#include "protocol-stack/Sockets/KmtpCodec.h"
#include "protocol-stack/lmsdk/VerboseLog.h"

namespace lmnet {

namespace {

// Copies and unmasks up to the payload bytes the packet still lacks, in one
// pass over the input; true when complete.
bool FillPayload(InputBuffer& input, KmtpRecvPackage& p) {
  // Front may expose fewer bytes than are queued, so the payload is filled one contiguous run at a
  // time; each run goes to CopyMasked with its payload position p.received.
  while (p.received < p.length && input.Queued() > 0) {
    size_t contiguous = 0;
    const uint8_t* from = input.Front(contiguous);
    size_t n = std::min<size_t>(contiguous, p.length - p.received);
    CopyMasked(p.payload.get() + p.received, from, n, p.received);
    input.Drop(n);
    p.received += static_cast<uint32_t>(n);
  }
  // Also false when the input runs dry first; the caller keeps the packet and calls again.
  return p.received == p.length;
}

KmtpRead Discard(InputBuffer& input, KmtpRead why) {
  input.Clear();
  return why;
}

}  // namespace

KmtpRead ReadKmtpPackage(InputBuffer& input, std::unique_ptr<KmtpRecvPackage>& packet,
                         std::optional<uint16_t>& messageId, bool borrow) {
  // Cleared on every call, so an id is reported only by the call that parks a partial PUBACK or
  // QUERYACK.
  messageId.reset();
  std::unique_ptr<KmtpRecvPackage>& pending = input.Pending();
  // A pending packet's head was already dropped, so only payload bytes are left to take.
  if (pending) {
    if (!FillPayload(input, *pending)) return KmtpRead::kIncomplete;
    packet = std::move(pending);
    return KmtpRead::kPacket;
  }

  // The frame head (header, checksum, up to four length bytes) in one look;
  // nothing leaves the buffer until the head is whole.
  uint8_t head[2 + kKmtpMaxLengthBytes];
  // Peek does not consume, so an incomplete head is simply looked at again on the next call.
  const size_t seen = input.Peek(head, sizeof head);
  if (seen < 2) {
    if (seen == 1) LM_DEBUG("message header(checksum) is incomplete");
    return KmtpRead::kIncomplete;
  }
  const uint8_t header = head[0];
  const uint8_t checksum = head[1];
  uint32_t length = 0;
  size_t headBytes = 2;
  // Seven bits per byte, low group first; e.g. bytes 0xC1 0x02 give 0x41 + (2 << 7) = 321, with
  // headBytes ending at 4.
  for (int i = 0;; ++i) {
    if (i == kKmtpMaxLengthBytes) {
      LM_DEBUG("invalid package, remaining length longer than %d bytes", kKmtpMaxLengthBytes);
      return Discard(input, KmtpRead::kBadLength);
    }
    if (headBytes == seen) {
      LM_DEBUG("message header(len) is incomplete");
      return KmtpRead::kIncomplete;
    }
    const uint8_t b = head[headBytes++];
    length |= static_cast<uint32_t>(b & 0x7F) << (7 * i);
    if ((b & 0x80) == 0) break;
  }
  // The checksum is taken over the shortest encoding of the decoded length, not over the length
  // bytes received.
  uint8_t shortest[5];
  int count = EncodeRemainingLength(length, shortest);
  uint8_t calc = CalcChecksum(header, shortest, static_cast<size_t>(count));
  if (calc != checksum) {
    LM_DEBUG("invalid package,parse_checksum:%x,calc_chechsum:%x", checksum, calc);
    return Discard(input, KmtpRead::kChecksum);
  }
  // Checked only after the checksum, so a corrupt head is reported as kChecksum.
  if (length > kKmtpMaxPayload) {
    LM_DEBUG("invalid package, remaining length %u above %u", length, kKmtpMaxPayload);
    return Discard(input, KmtpRead::kBadLength);
  }

  auto p = std::make_unique<KmtpRecvPackage>();
  // E.g. header 0x3B gives type 3, dup 1, qos 1.
  p->type = header >> 4;
  p->dup = (header & 0x08) ? 1 : 0;
  p->qos = (header >> 1) & 3;
  p->length = length;
  // A zero-length payload never borrows; when Span yields nullptr the payload is copied below
  // instead.
  if (uint8_t* at = borrow && length > 0 ? input.Span(headBytes, length) : nullptr) {
    MaskPayload(at, length);
    p->view = at;
    p->received = length;
    // Head and payload leave the buffer together, while the view still points into the buffer's
    // storage.
    input.Drop(headBytes + length);
    packet = std::move(p);
    return KmtpRead::kPacket;
  }
  if (length > 0) {
    // One extra byte so the copied payload ends in 0; nothrow turns a failed allocation into a
    // null check.
    p->payload.reset(new (std::nothrow) uint8_t[static_cast<size_t>(length) + 1]);
    if (!p->payload) {
      LM_DEBUG("pData is NULL, malloc error.");
      // Nothing has been dropped yet, so the whole frame stays buffered and the next call tries it
      // again.
      return KmtpRead::kIncomplete;
    }
    p->payload[length] = 0;
  }
  input.Drop(headBytes);
  if (length == 0 || FillPayload(input, *p)) {
    packet = std::move(p);
    return KmtpRead::kPacket;
  }
  // Big-endian id from the first two payload bytes, e.g. 0x01 0x2C gives 300.
  if ((p->type == KMTP_PUBACK || p->type == KMTP_QUERYACK) && p->received >= 2)
    messageId = static_cast<uint16_t>((p->payload[0] << 8) | p->payload[1]);
  // The next call resumes at the pending branch above.
  pending = std::move(p);
  return KmtpRead::kIncomplete;
}

void CKmtpReader::Skip(size_t n) { Take(n); }

// On a short read the cursor jumps to the end, so every later read also fails and Overrun stays
// set.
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
  // Big-endian: bytes 0x01 0x02 give 258.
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
  // A zero count still consumes its two bytes, and it returns the same nothing as a missing
  // string.
  if (count == 0) return std::nullopt;
  const uint8_t* p = Take(count);
  if (p == nullptr) return std::nullopt;
  return std::string(reinterpret_cast<const char*>(p), count);
}

std::string CKmtpReader::Rest() {
  size_t n = Remaining();
  const uint8_t* p = Take(n);
  // With nothing left the result is an empty string and the cursor stays put.
  return n > 0 && p ? std::string(reinterpret_cast<const char*>(p), n) : std::string();
}

}  // namespace lmnet
