// TransferSocket: the TCP socket of one media transfer.
//
// A plain IPv4 stream socket used as if it were blocking, except that every
// wait (connect, send, receive) ends after kTransferIdleLimit without progress,
// and that the whole transfer ends kTransferDeadline after Open(): a peer that
// keeps trickling a byte now and then cannot hold a transfer for ever. Both
// are measured on the process-wide Clock, so tests on a virtual clock can run
// them out; either gives ETIMEDOUT. Sends never raise SIGPIPE. The descriptor
// is closed with the object.
//
// Thread safety: one thread per object. The wait observer may be set from any
// thread and is called on the waiting thread.
#pragma once

#include <netinet/in.h>
#include <sys/types.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>

#include "platform/core/Clock.h"

namespace lmnet {

constexpr std::chrono::seconds kTransferIdleLimit{60};
// Connect, request and reply of one transfer together: room for the largest
// media file (kMaxMediaBytes, 32 MiB) at about 110 KB/s.
constexpr std::chrono::seconds kTransferDeadline{300};

// Called each time a transfer's wait has read the clock, found its limit not
// yet passed and goes on waiting, with the time read. Lets a test know a
// transfer is waiting before it moves a virtual clock. Null removes it.
using TransferWaitObserver = std::function<void(platform::Clock::TimePoint now)>;
void SetTransferWaitObserver(TransferWaitObserver observer);

class TransferSocket {
 public:
  TransferSocket() = default;
  ~TransferSocket();
  TransferSocket(const TransferSocket&) = delete;
  TransferSocket& operator=(const TransferSocket&) = delete;

  // Creates the socket and starts the transfer's deadline. 0, or the errno
  // of the failure.
  int Open();
  // Connects to address:port (network order address, host order port).
  // 0, or an errno (ETIMEDOUT when the limit passed).
  int Connect(in_addr address, uint16_t port);
  // Sends every byte. 0, or an errno (EPIPE when the peer closed, ETIMEDOUT
  // when a limit passed).
  int SendAll(const char* data, size_t size);
  // Receives up to `size` bytes: the count, 0 when the peer closed, -1 with
  // errno set on a failure (ETIMEDOUT when a limit passed).
  ssize_t Receive(char* buffer, size_t size);

 private:
  // Waits until the descriptor reports `events` or a limit passes.
  bool WaitReady(short events);
  // False (errno ETIMEDOUT) once the transfer's deadline has passed.
  bool BeforeDeadline() const;

  int fd_ = -1;
  platform::Clock::TimePoint deadline_{};
};

}  // namespace lmnet
