// CHttpResponse: the reply of a media download, read as it arrives.
//
// The header block is held in at most kMaxReplyHeaderBytes; a reply whose
// header does not end within them fails. Once the header is in, the reply is
// checked before any body memory is allocated:
//   - the status must be 200 or 206 (otherwise it fails with that status and
//     the reason phrase);
//   - a Content-Encoding other than "identity" fails (3001);
//   - 200: the total is Content-Length and a resumed prefix is dropped (the
//     body is the whole file);
//   - 206: Content-Range "bytes S-E/T" must start at the prefix's size (0
//     without one), run to the end (E = T - 1), agree with Content-Length when
//     there is one, and, with a prefix, announce the total kept with it;
//     otherwise the prefix is discarded and the reply fails (3001);
//   - a total below 1 fails with 4001 "size is 0"; one above kMaxMediaBytes
//     fails (3001).
// The body buffer holds exactly the total; bytes beyond it fail the reply
// (3001). Header names compare ignoring ASCII case; the first of a name wins.
//
// Thread safety: none; one transfer thread owns it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "protocol-stack/Sockets/connection/HeaderList.h"
#include "protocol-stack/Sockets/media/PartialDownload.h"

namespace lmnet {

constexpr size_t kMaxReplyHeaderBytes = 4096;

class CHttpResponse {
 public:
  enum class State { kHeader, kBody, kComplete, kFailed };

  // `prefix`: the bytes kept from an interrupted download of the same URL.
  explicit CHttpResponse(std::optional<PartialData> prefix = std::nullopt);
  CHttpResponse(const CHttpResponse&) = delete;
  CHttpResponse& operator=(const CHttpResponse&) = delete;

  // Takes the next received bytes; returns the state after them. After
  // kFailed, failStatus() and failText() say why and nothing more is taken.
  State Append(const char* bytes, size_t n);

  // While the body is being read (kBody): where its next bytes go and how
  // many are still due. A caller may receive straight into BodyTail() and
  // then CommitBody() what arrived (at most Missing() bytes).
  char* BodyTail() { return body_.get() + received_; }
  int64_t Missing() const { return state_ == State::kBody ? total_ - received_ : 0; }
  State CommitBody(size_t n);

  State state() const { return state_; }
  bool headerDone() const { return state_ == State::kBody || state_ == State::kComplete; }
  bool complete() const { return state_ == State::kComplete; }
  int status() const { return status_; }
  int64_t total() const { return total_; }
  // Body bytes held, a resumed prefix included.
  int64_t received() const { return received_; }
  const char* body() const { return body_.get(); }
  // The value of the first header named `name` (ASCII case ignored).
  const char* Header(const char* name) const;
  // True when the reply announced "Accept-Ranges: bytes".
  bool AcceptsRanges() const;
  // True when a prefix was given and the reply did not take it.
  bool PrefixRejected() const { return prefixRejected_; }

  int failStatus() const { return failStatus_; }
  const std::string& failText() const { return failText_; }

 private:
  State Fail(int status, std::string text);
  // Reads the header block (without its empty line) and checks the reply.
  State Parse(const std::string& header);
  State AppendBody(const char* bytes, size_t n);
  State ReadTotals();

  std::optional<PartialData> prefix_;
  State state_ = State::kHeader;
  std::string header_;
  mutable CHeaderList headers_;  // its read cursor moves in lookups
  int status_ = 0;
  std::string reason_;
  int64_t total_ = 0;
  int64_t received_ = 0;
  std::unique_ptr<char[]> body_;
  bool prefixRejected_ = false;
  int failStatus_ = 0;
  std::string failText_;
};

}  // namespace lmnet
