// Updown: chat media between the device and the cloud file store.
//
// UploadFile sends one file as a multipart POST (fields "token", "key" and
// "file") to the upload server that navigation last found ("uploadServer",
// NavUploadServer()); DownloadFile fetches one file by its
// "http://host[:port]/path" URL with a GET, resuming an interrupted download
// of the same URL with "Range: bytes=N-" (see PartialDownload.h). Each
// transfer runs once on a transfer thread over a plain TCP socket of its own.
// Threads are kept for reuse: a transfer takes one that waits for work, else
// a new one, so transfers run side by side; threads stay for the life of the
// process, as many as transfers ever ran at once. The
// socket (TransferSocket.h) sends with MSG_NOSIGNAL and has an idle limit of
// 60 s and a deadline of 300 s for the whole transfer, both on the
// process-wide Clock; a download that runs out of either fails with 3001 and
// the text of ETIMEDOUT. Host names go through HostResolver::shared(), and
// when a lookup fails the address last found for that host is used.
//
// Calls on the callback, all on the transfer's thread:
//   upload:   OnProgress(1) once connected, OnProgress(2) once the request is
//             built, after each 4096-byte step of the request its percent when
//             at most 99; on a 200 reply OnProgress(100), OnComplete(0,
//             "success"); otherwise OnComplete(status, text): the reply's
//             status and reason phrase, or 3001 / 4001 for local failures.
//   download: OnProgress(1), OnProgress(2), after each 4096-byte step of body
//             the percent, then OnProgress(100), OnData(total, body) and
//             OnComplete(0, "ok"); otherwise OnComplete(status, text) (see
//             HttpResponse.h for how a reply is checked).
// Percent = (int)((float)done / (float)total * 98 + 2): uploads count every
// byte of the request, downloads the body bytes with a resumed prefix.
// OnComplete is always the last call; the thread holds the callback until it
// has returned.
//
// A download's bytes reach the caller only through OnData, whole: a failed or
// cut download never hands over anything. When a download is cut after an
// accepted reply that announced "Accept-Ranges: bytes", the bytes received
// are kept as its partial file; a reply whose range does not match the kept
// bytes discards them.
//
// Thread safety: every function may be called from any thread; the upload
// address, the remembered addresses and the local path are guarded.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>

namespace lmnet {

// Status codes of a transfer besides the HTTP statuses of failed replies.
constexpr int kUpdownOk = 0;
constexpr int kUpdownNetError = 3001;
constexpr int kUpdownSizeZero = 4001;

// The largest file a download accepts: a larger announced total is refused
// before anything is allocated.
constexpr int64_t kMaxMediaBytes = 32 * 1024 * 1024;

// Progress is reported per step of this many request or body bytes.
constexpr int64_t kProgressStepBytes = 4096;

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

// Starts an upload of `length` bytes under `key`; returns 0 once the thread
// runs (the outcome comes through the callback). A thread that cannot be
// started answers OnComplete(3001, ...) before the call returns. Token and key
// holding a control byte or a double quote (which would break the form) are
// refused the same way. The token is never logged.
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
