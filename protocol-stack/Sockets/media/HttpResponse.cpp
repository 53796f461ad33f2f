/*
 * Assembles a download reply fed in pieces through Append. Bytes collect in a capped header buffer
 * until the empty line; then the status line and header lines are parsed, and the body goes into
 * one buffer sized from Content-Length or Content-Range. A 206 reply must continue exactly the
 * kept prefix, while a 200 reply drops it and sets prefixRejected_. The state moves from kHeader
 * through kBody to kComplete. Fail records a status and text, frees the body and makes kFailed
 * final. CommitBody counts n bytes as received without copying them.
 */
#include "protocol-stack/Sockets/media/HttpResponse.h"

#include <strings.h>

#include <cstring>
#include <new>

#include "protocol-stack/Sockets/media/Updown.h"
#include "protocol-stack/lmsdk/VerboseLog.h"

namespace lmnet {

namespace {

// Only spaces and tabs are trimmed.
std::string Trim(const std::string& text) {
  size_t begin = text.find_first_not_of(" \t");
  if (begin == std::string::npos) return "";
  size_t end = text.find_last_not_of(" \t");
  return text.substr(begin, end - begin + 1);
}

// A non-negative decimal number made of digits only, at most 18 of them.
bool ReadNumber(const std::string& text, int64_t& value) {
  // At most 18 digits keeps the value below 10^18 in the int64_t.
  if (text.empty() || text.size() > 18) return false;
  value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + (c - '0');
  }
  return true;
}

// "bytes S-E/T" with plain decimal numbers.
bool ReadContentRange(const std::string& text, int64_t& start, int64_t& end, int64_t& total) {
  // For example, "bytes 100-199/200" gives start 100, end 199 and total 200.
  if (text.compare(0, 6, "bytes ") != 0) return false;
  size_t dash = text.find('-', 6);
  size_t slash = text.find('/', 6);
  if (dash == std::string::npos || slash == std::string::npos || dash > slash) return false;
  return ReadNumber(text.substr(6, dash - 6), start) &&
         ReadNumber(text.substr(dash + 1, slash - dash - 1), end) &&
         ReadNumber(text.substr(slash + 1), total);
}

}  // namespace

CHttpResponse::CHttpResponse(std::optional<PartialData> prefix) : prefix_(std::move(prefix)) {}

// Names compare ignoring case; the first matching header wins, and later duplicates are not seen.
const char* CHttpResponse::Header(const char* name) const {
  auto& list = headers_;
  const char* n = nullptr;
  const char* v = nullptr;
  for (bool more = list.First(&n, &v); more; more = list.Next(&n, &v))
    if (strcasecmp(n, name) == 0) return v;
  return nullptr;
}

bool CHttpResponse::AcceptsRanges() const {
  const char* value = Header("Accept-Ranges");
  return value != nullptr && strcasecmp(value, "bytes") == 0;
}

// Returns kFailed, so callers can return its result directly.
CHttpResponse::State CHttpResponse::Fail(int status, std::string text) {
  LM_DEBUG("download reply refused: %d %s", status, text.c_str());
  failStatus_ = status;
  failText_ = std::move(text);
  body_.reset();
  state_ = State::kFailed;
  return state_;
}

CHttpResponse::State CHttpResponse::Append(const char* bytes, size_t n) {
  switch (state_) {
    case State::kFailed:
      return state_;
    case State::kComplete:
      // Once complete, an empty piece is accepted, but any further byte fails the reply.
      return n == 0 ? state_ : Fail(kUpdownNetError, "more data than announced");
    case State::kBody:
      return AppendBody(bytes, n);
    case State::kHeader:
      break;
  }
  // The header buffer never grows past kMaxReplyHeaderBytes; the part of the piece not taken is
  // handed on as body below.
  size_t take = std::min(n, kMaxReplyHeaderBytes - header_.size());
  // Backing up 3 bytes finds a "\r\n\r\n" split across pieces; for example, one piece ending
  // "\r\n\r" and the next starting "\n".
  size_t searchFrom = header_.size() < 3 ? 0 : header_.size() - 3;
  header_.append(bytes, take);
  size_t end = header_.find("\r\n\r\n", searchFrom);
  if (end == std::string::npos) {
    if (header_.size() >= kMaxReplyHeaderBytes)
      return Fail(kUpdownNetError, "reply header too large");
    return state_;
  }
  // Body bytes that came with the header: those held behind the empty line
  // and those of this piece that were not taken into the header buffer.
  std::string early = header_.substr(end + 4);
  header_.resize(end);
  if (Parse(header_) == State::kFailed) return state_;
  // The early bytes go first and the untaken rest of the piece after them, which keeps the body in
  // arrival order.
  if (AppendBody(early.data(), early.size()) == State::kFailed) return state_;
  return AppendBody(bytes + take, n - take);
}

CHttpResponse::State CHttpResponse::Parse(const std::string& header) {
  if (header.compare(0, 5, "HTTP/") != 0) {
    LM_DEBUG("Parse error: response formats incorrect!");
    return Fail(kUpdownNetError, "reply is not HTTP");
  }
  size_t lineEnd = header.find("\r\n");
  std::string statusLine = header.substr(0, lineEnd);
  size_t blank = statusLine.find(' ');
  if (blank == std::string::npos) {
    LM_DEBUG("Parse error: not found space character!");
    return Fail(kUpdownNetError, "reply has no status");
  }
  size_t digits = blank + 1;
  while (digits < statusLine.size() && statusLine[digits] >= '0' && statusLine[digits] <= '9')
    ++digits;
  // Exactly three digits must follow the first space, so "HTTP/1.1 2000" is refused.
  if (digits - blank - 1 != 3) return Fail(kUpdownNetError, "reply has no status");
  status_ = std::atoi(statusLine.c_str() + blank + 1);
  reason_ = digits < statusLine.size() ? Trim(statusLine.substr(digits)) : "";

  // Each line is split at its first colon, with the value trimmed; lines without a colon are
  // skipped.
  for (size_t pos = lineEnd == std::string::npos ? header.size() : lineEnd + 2;
       pos < header.size();) {
    size_t eol = header.find("\r\n", pos);
    if (eol == std::string::npos) eol = header.size();
    std::string line = header.substr(pos, eol - pos);
    size_t colon = line.find(':');
    if (colon != std::string::npos) headers_.Add(line.substr(0, colon), Trim(line.substr(colon + 1)));
    pos = eol + 2;
  }

  if (status_ != 200 && status_ != 206) {
    LM_DEBUG("server return error");
    // Any status other than 200 or 206 becomes failStatus_ itself, with the reason text or "HTTP
    // <status>".
    return Fail(status_, reason_.empty() ? "HTTP " + std::to_string(status_) : reason_);
  }
  // The body is stored as received, so only a missing Content-Encoding or "identity" passes.
  if (const char* encoding = Header("Content-Encoding");
      encoding != nullptr && strcasecmp(encoding, "identity") != 0)
    return Fail(kUpdownNetError, std::string("content encoding not accepted: ") + encoding);
  return ReadTotals();
}

CHttpResponse::State CHttpResponse::ReadTotals() {
  const int64_t prefixSize = prefix_ ? static_cast<int64_t>(prefix_->bytes.size()) : 0;
  int64_t length = -1;
  if (const char* value = Header("Content-Length")) {
    if (!ReadNumber(Trim(value), length)) return Fail(kUpdownNetError, "bad Content-Length");
  }

  if (status_ == 200) {
    // The whole file: whatever was kept is not part of this reply.
    if (prefix_) prefixRejected_ = true;
    prefix_.reset();
    // A 200 reply without Content-Length leaves total_ at 0, which fails below as size zero.
    total_ = length < 0 ? 0 : length;
  } else {
    int64_t start = 0, end = 0, total = 0;
    const char* range = Header("Content-Range");
    // For a kept 100-byte prefix of a 200-byte file, only "bytes 100-199/200" fits, with
    // Content-Length 100 or none; the kept total must also equal 200.
    bool fits = range != nullptr && ReadContentRange(range, start, end, total) &&
                start == prefixSize && total >= 1 && end == total - 1 &&
                (length < 0 || length == end - start + 1) &&
                (!prefix_ || total == prefix_->total);
    if (!fits) {
      prefixRejected_ = prefix_.has_value();
      prefix_.reset();
      return Fail(kUpdownNetError, "range does not match the kept bytes");
    }
    total_ = total;
  }

  if (total_ < 1) {
    LM_DEBUG("server return size is 0 !!!!");
    return Fail(kUpdownSizeZero, "size is 0");
  }
  if (total_ > kMaxMediaBytes) return Fail(kUpdownNetError, "file too large");

  // One byte more than the total holds a terminating NUL after the body.
  body_.reset(new (std::nothrow) char[static_cast<size_t>(total_) + 1]);
  if (!body_) return Fail(kUpdownNetError, "out of memory");
  body_[total_] = '\0';
  if (prefix_) {
    std::memcpy(body_.get(), prefix_->bytes.data(), prefix_->bytes.size());
    received_ = prefixSize;
    prefix_.reset();
  }
  // When the kept bytes already make up the whole total, the reply is complete at once.
  state_ = received_ == total_ ? State::kComplete : State::kBody;
  return state_;
}

CHttpResponse::State CHttpResponse::AppendBody(const char* bytes, size_t n) {
  if (n == 0) return state_;
  // Comparing against the remaining room keeps every copy inside the allocated body.
  if (state_ == State::kComplete || static_cast<int64_t>(n) > total_ - received_)
    return Fail(kUpdownNetError, "more data than announced");
  std::memcpy(body_.get() + received_, bytes, n);
  received_ += static_cast<int64_t>(n);
  if (received_ == total_) state_ = State::kComplete;
  return state_;
}

CHttpResponse::State CHttpResponse::CommitBody(size_t n) {
  // Only valid while the body is still being received; beyond the remaining room the reply fails.
  if (state_ != State::kBody || static_cast<int64_t>(n) > total_ - received_)
    return Fail(kUpdownNetError, "more data than announced");
  received_ += static_cast<int64_t>(n);
  if (received_ == total_) state_ = State::kComplete;
  return state_;
}

}  // namespace lmnet
