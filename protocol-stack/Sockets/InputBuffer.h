// InputBuffer: the ring buffer of received bytes of one TCP socket
// (20480 bytes for the KMTP connection), with one slot that belongs to the
// KMTP frame reader for its partly received packet.
//
// Write() stores all bytes or none; callers that may receive more than fits
// (the socket reads at most Free() bytes per pass) keep the rest in the kernel
// for the next pass, so nothing is dropped.
//
// Thread safety: none; the owner guards it (the KMTP session's input lock).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "protocol-stack/Sockets/KmtpRecvPackage.h"

namespace lmnet {

class InputBuffer {
 public:
  explicit InputBuffer(size_t capacity);
  InputBuffer(const InputBuffer&) = delete;
  InputBuffer& operator=(const InputBuffer&) = delete;

  // Stores all n bytes and returns true, or stores nothing and returns false
  // when they do not fit.
  bool Write(const void* bytes, size_t n);
  // Removes min(n, queued) bytes, copying them to `dest` when given; n becomes
  // the number removed. Returns true exactly when fewer than asked were there
  // (n = 0 on entry returns false and changes nothing).
  bool Read(void* dest, size_t& n);
  // Copies up to n bytes from the front without removing them; returns the
  // number copied.
  size_t Peek(uint8_t* dest, size_t n) const;
  // The bytes from the front up to the end of the queued bytes or of the
  // storage, whichever comes first (the rest, if any, starts at the storage's
  // beginning); valid until the next change of the buffer.
  const uint8_t* Front(size_t& contiguous) const;
  // Removes min(n, queued) bytes from the front (their bytes stay in the
  // storage until written over).
  void Drop(size_t n);
  // The n bytes that start `offset` bytes after the front, when they are all
  // queued and lie in one piece of the storage; else null. Valid until the
  // next Write() or Clear().
  uint8_t* Span(size_t offset, size_t n);

  size_t Capacity() const { return data_.size(); }
  size_t Queued() const { return queued_; }
  size_t Free() const { return data_.size() - queued_; }
  size_t ReadPosition() const { return readPos_; }
  // Puts back a fill count and read position saved before reads (the frame
  // reader undoes the reads of an incomplete frame head with it).
  void Restore(size_t queued, size_t readPosition);
  // Empties the buffer and the reader's slot.
  void Clear();

  // The frame reader's partly received packet.
  std::unique_ptr<KmtpRecvPackage>& Pending() { return pending_; }

 private:
  std::vector<uint8_t> data_;
  size_t queued_ = 0;
  size_t readPos_ = 0;
  size_t writePos_ = 0;
  std::unique_ptr<KmtpRecvPackage> pending_;
};

}  // namespace lmnet
