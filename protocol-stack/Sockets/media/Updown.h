// Updown: chat media between the device and the cloud file store.
//
// UploadFile sends one file as a multipart POST (fields "token", "key" and
// "file") to the upload server that navigation last found ("uploadServer",
// NavUploadServer()); DownloadFile fetches one file by its
// "http://host[:port]/path" URL with a GET, resuming an interrupted download
// of the same URL with "Range: bytes=N-" (see PartialDownload.h). Each
// transfer runs once on a transfer thread, through libcurl on a fresh
// connection of its own (platform/net/CurlTransfer.h). Threads are kept for
// reuse: a transfer takes one that waits for work, else a new one, so
// transfers run side by side; threads stay for the life of the process, as
// many as transfers ever ran at once. Host names go through
// HostResolver::shared() (IPv4 or IPv6), and when a lookup fails the address
// last found for that host is used; address literals are used as written.
//
// A transfer ends by its rate, not at a fixed time: it fails when fewer than
// kTransferStallBytes move within kTransferStallWindow of the process-wide
// Clock (a low-speed limit of 1 KiB/s; connecting and waiting for the reply
// count too), so a slow but live transfer of any size finishes while a peer
// that trickles a byte now and then is cut off within one window; a download
// cut so fails with 3001 and the text of ETIMEDOUT.
//
// Calls on the callback, all on the transfer's thread:
//   upload:   OnProgress(1) and OnProgress(2) once the connection is up and
//             the body starts, after each 4096-byte step of the body its
//             percent when at most 99; on a 200 reply OnProgress(100),
//             OnComplete(0, "success"); otherwise OnComplete(status, text):
//             the reply's status and its reason phrase, or 3001 / 4001 for
//             local failures.
//   download: OnProgress(1), OnProgress(2), after each 4096-byte step of body
//             the percent (when the total was announced), then
//             OnProgress(100), OnData(total, body) and OnComplete(0, "ok");
//             otherwise OnComplete(status, text).
// Percent = (int)((float)done / (float)total * 98 + 2): uploads count the
// body bytes, downloads the body bytes with a resumed prefix.
// OnComplete is always the last call; the thread holds the callback until it
// has returned.
//
// A download's reply is judged once its header is in, before any body memory
// is allocated: the status must be 200 or 206 (otherwise it fails with that
// status and its reason phrase); a Content-Encoding other than "identity"
// fails (3001); the reply header may take kMaxReplyHeaderBytes at most. 200:
// the total is Content-Length, or, without one (chunked, or until the
// close), what arrives; a resumed prefix is dropped. 206: Content-Range
// "bytes S-E/T" must start at the prefix's size (0 without one), run to the
// end, agree with Content-Length when there is one and, with a prefix,
// announce the total kept with it; otherwise the prefix is discarded and the
// reply fails (3001). A total of 0 fails with 4001 "size is 0"; one above
// kMaxMediaBytes, announced or arriving, fails (3001) before it is held.
// Bytes past an announced total fail the reply (3001); once the body is whole
// the transfer ends at once, even while the peer keeps the connection open.
//
// A download's bytes reach the caller only through OnData, whole: a failed or
// cut download never hands over anything. When a download is cut after an
// accepted reply that announced "Accept-Ranges: bytes" and its total, the
// bytes received are kept as its partial file; a reply whose range does not
// match the kept bytes discards them.
//
// Thread safety: every function may be called from any thread; the upload
// address, the remembered addresses, the wait observer and the local path
// are guarded.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "platform/core/Clock.h"

namespace lmnet {

// Status codes of a transfer besides the HTTP statuses of failed replies.
constexpr int kUpdownOk = 0;
constexpr int kUpdownSizeZero = 4001;

// The largest file a download accepts: a larger announced total is refused
// before anything is allocated.
constexpr int64_t kMaxMediaBytes = 32 * 1024 * 1024;

// Progress is reported per step of this many request or body bytes.
constexpr int64_t kProgressStepBytes = 4096;

// A transfer stalls when fewer than kTransferStallBytes move within
// kTransferStallWindow: 1 KiB/s on average over a minute.
constexpr std::chrono::seconds kTransferStallWindow{60};
constexpr int64_t kTransferStallBytes = 1024 * 60;

// The largest reply header block a download reads.
constexpr size_t kMaxReplyHeaderBytes = 4096;

// Media addresses: "http://host[:port][/path]" only (no TLS, no user
// information), host at most kMaxMediaHostLength bytes, path and query at
// most kMaxMediaPathLength; read with platform::parseUrl, so no blank,
// control or non-ASCII byte.
constexpr size_t kMaxMediaHostLength = 127;
constexpr size_t kMaxMediaPathLength = 1024;
bool IsFetchableMediaUrl(std::string_view url);

// Called each time a transfer's wait has read the clock, found no limit
// reached and goes on waiting, with the time read. Lets a test know a
// transfer is waiting before it moves a virtual clock. Null removes it.
using TransferWaitObserver = std::function<void(platform::Clock::TimePoint now)>;
void SetTransferWaitObserver(TransferWaitObserver observer);

// The multipart boundary as the request header declares it; every delimiter
// line of the body is "--" and this.
extern const char* const kUploadBoundary;

class IUpdownCallback {
 public:
  virtual ~IUpdownCallback() = default;
  virtual void OnProgress(int percent) = 0;
  virtual void OnComplete(int status, const char* text) = 0;
  // A download's whole file: `size` bytes followed by one NUL byte.
  virtual void OnData(long size, const char* data) = 0;
};

// Starts an upload of the bytes `data` holds under `key`; returns 0 once the
// thread runs (the outcome comes through the callback). The transfer holds
// `data` until it ends and sends it from there, uncopied. A thread that cannot
// be started answers OnComplete(3001, ...) before the call returns. A null
// `data`, and token and key holding a control byte or a double quote (which
// would break the form), are refused the same way. The token is never logged.
int UploadFile(const std::string& token, const std::string& key,
               std::shared_ptr<const std::string> data, const std::string& contentType,
               std::shared_ptr<IUpdownCallback> callback);
// The same with a copy of the `length` bytes at `data` (a negative length, or
// none at a null `data`, is refused).
int UploadFile(const std::string& token, const std::string& key, const char* data,
               int64_t length, const std::string& contentType,
               std::shared_ptr<IUpdownCallback> callback);

// Starts a download of `url`; same contract as UploadFile. A null callback
// starts nothing.
int DownloadFile(const std::string& url, std::shared_ptr<IUpdownCallback> callback);

// (int)((float)done / (float)total * 98 + 2).
int TransferPercent(int64_t done, int64_t total);

// Forgets every remembered host address (tests).
void ForgetTransferAddresses();

// Waits in real time up to `limit` until no transfer is left running or
// queued, each having released its callback (orderly test and process ends).
// True when none is left.
bool WaitForTransferThreads(std::chrono::milliseconds limit = std::chrono::seconds(10));

}  // namespace lmnet
