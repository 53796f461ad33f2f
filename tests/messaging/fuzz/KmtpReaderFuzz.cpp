// Fuzz target: the KMTP streaming reader and the payload field reader on
// arbitrary bytes arriving in arbitrary pieces. The first input byte picks
// the piece size; every packet handed out is unmasked and read field by field
// as each packet type is read on receipt.
#include <cstddef>
#include <cstdint>

#include "protocol-stack/Sockets/InputBuffer.h"
#include "protocol-stack/Sockets/KmtpCodec.h"
#include "protocol-stack/Sockets/KmtpReader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  size_t piece = 1 + data[0] % 64;
  if (data[0] & 0x80) piece *= 331;
  ++data;
  --size;

  lmnet::InputBuffer input(20480);
  size_t at = 0;
  while (at < size) {
    size_t n = piece < size - at ? piece : size - at;
    if (n > input.Free()) n = input.Free();
    if (n == 0) __builtin_trap();  // the reader must always drain the buffer
    input.Write(data + at, n);
    at += n;
    for (;;) {
      std::unique_ptr<lmnet::KmtpRecvPackage> p;
      std::optional<uint16_t> id;
      lmnet::KmtpRead r = lmnet::ReadKmtpPackage(input, p, id);
      if (r == lmnet::KmtpRead::kBadLength) return 0;  // the connection closes
      if (r != lmnet::KmtpRead::kPacket) break;
      if (p->length > 0 && p->payload[p->length] != 0) __builtin_trap();
      lmnet::CKmtpReader f(*p);
      switch (p->type) {
        case lmnet::KMTP_CONNACK:
          if (f.ReadU16() == 0) (void)f.GetUtf8String();
          break;
        case lmnet::KMTP_PUBLISH:
          f.Skip(8);
          (void)f.ReadU32();
          (void)f.GetUtf8String();
          (void)f.GetUtf8String();
          (void)f.ReadU16();
          (void)f.Rest();
          break;
        case lmnet::KMTP_PUBACK:
        case lmnet::KMTP_QUERYACK:
          (void)f.ReadU16();
          (void)f.ReadU32();
          (void)f.ReadU16();
          (void)f.Rest();
          break;
        default:
          (void)f.ReadU16();
          break;
      }
      if (f.Position() > p->length) __builtin_trap();
    }
  }
  return 0;
}
