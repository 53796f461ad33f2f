// KmtpRecvPackage: one received KMTP packet as the frame reader hands it out.
// The receiver owns it (std::unique_ptr) and drops it once dispatched.
//
// Thread safety: a plain record, one owner.
#pragma once

#include <cstdint>
#include <memory>

namespace lmnet {

struct KmtpRecvPackage {
  int type = 0;           // header bits 7-4
  int dup = 0;            // header bit 3
  int qos = 0;            // header bits 2-1
  int flag = 0;           // always 0
  uint32_t length = 0;    // remaining length (payload bytes)
  uint32_t received = 0;  // payload bytes received so far
  // length + 1 bytes, the last one 0; null when length is 0 or the packet
  // borrows its payload. Unmasked (the reader unmasks while it copies the
  // bytes out of the input).
  std::unique_ptr<uint8_t[]> payload;
  // A borrowed payload: `length` unmasked bytes in the input buffer's own
  // storage (no 0 behind them), valid until the buffer next changes.
  const uint8_t* view = nullptr;

  // The payload's bytes, borrowed or owned (null when length is 0).
  const uint8_t* bytes() const { return view != nullptr ? view : payload.get(); }
};

}  // namespace lmnet
