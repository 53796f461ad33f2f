#include "protocol-stack/Sockets/media/Updown.h"

#include <arpa/inet.h>
#include <curl/curl.h>
#include <errno.h>
#include <string.h>
#include <strings.h>

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string_view>

#include "platform/core/Url.h"
#include "platform/net/CurlTransfer.h"
#include "protocol-stack/Sockets/connection/HostResolver.h"
#include "protocol-stack/Sockets/connection/Navigation.h"
#include "protocol-stack/Sockets/media/PartialDownload.h"
#include "protocol-stack/lmsdk/CThread.h"
#include "protocol-stack/lmsdk/StatusCodes.h"
#include "protocol-stack/lmsdk/VerboseLog.h"

namespace lmnet {

const char* const kUploadBoundary = "--HYJA7712C1F664E4851AC95F3B87BEDACF0";

namespace {

// The closing delimiter of the form: CR LF, "--", the boundary, "--" (43 bytes).
const std::string kClosing = std::string("\r\n--") + kUploadBoundary + "--";
constexpr const char* kUnknownHost = "Unknown host";

// ---- wait observer ----------------------------------------------------------

std::mutex g_observerMutex;
std::shared_ptr<const TransferWaitObserver> g_observer;

std::shared_ptr<const TransferWaitObserver> Observer() {
  std::lock_guard lock(g_observerMutex);
  return g_observer;
}

platform::CurlLimits TransferLimits() {
  platform::CurlLimits limits;
  limits.stallBytes = kTransferStallBytes;
  limits.stallWindow = kTransferStallWindow;
  if (auto observer = Observer())
    limits.stillWaiting = [observer](platform::Clock::TimePoint now) { (*observer)(now); };
  return limits;
}

// ---- remembered addresses ---------------------------------------------------

std::mutex g_addressMutex;
std::string g_uploadHost;     // the host g_uploadAddress was found for
std::string g_uploadAddress;  // "" = none
std::map<std::string, std::string> g_downloadAddresses;

enum class AddressBook { kUpload, kDownload };

void Remember(AddressBook book, const std::string& host, const std::string& address) {
  std::lock_guard lock(g_addressMutex);
  if (book == AddressBook::kUpload) {
    g_uploadHost = host;
    g_uploadAddress = address;
  } else {
    g_downloadAddresses[host] = address;
  }
}

std::optional<std::string> Remembered(AddressBook book, const std::string& host) {
  std::lock_guard lock(g_addressMutex);
  if (book == AddressBook::kUpload) {
    if (!g_uploadAddress.empty() && g_uploadHost == host) return g_uploadAddress;
    return std::nullopt;
  }
  auto it = g_downloadAddresses.find(host);
  if (it == g_downloadAddresses.end()) return std::nullopt;
  return it->second;
}

// Where a named host is reached: the address from HostResolver::shared()
// (then remembered), else the last address found for it; nothing when
// neither knows it; "" for an address literal (reached as written).
std::optional<std::string> ResolveHost(AddressBook book, const std::string& host) {
  if (IsAddressLiteral(host)) return std::string();
  std::optional<std::string> address = HostResolver::shared()->ResolveAddress(host);
  if (address) {
    Remember(book, host, *address);
  } else {
    LM_DEBUG("query DNS fail, for %s.", host.c_str());
    address = Remembered(book, host);
    if (!address) {
      LM_DEBUG("dns not cache");
      return std::nullopt;
    }
  }
  return address;
}

// ---- transfer threads -------------------------------------------------------
//
// Transfers run on threads kept for reuse: a new transfer goes to a thread
// that waits for work when there is one, else to a new thread, so transfers
// still run side by side and no transfer waits for another. Threads stay for
// the life of the process (as many as transfers ever ran at once); a waiting
// thread needs no clock. g_running counts the transfers queued or running.

std::mutex g_threadMutex;
std::condition_variable g_threadsChanged;
int g_running = 0;

struct TransferQueue {
  std::mutex mutex;
  std::condition_variable wake;
  std::deque<std::pair<uint64_t, std::function<void()>>> work;
  uint64_t serial = 0;
  size_t idle = 0;  // threads waiting for work
};

TransferQueue& Queue() {
  static TransferQueue* queue = new TransferQueue;  // outlives every transfer thread
  return *queue;
}

void TransferDone() {
  std::lock_guard lock(g_threadMutex);
  --g_running;
  g_threadsChanged.notify_all();
}

class TransferThread final : public lmsdk::CThread {
 protected:
  void Run() override {
    TransferQueue& q = Queue();
    std::unique_lock lock(q.mutex);
    for (;;) {
      ++q.idle;
      q.wake.wait(lock, [&] { return !q.work.empty(); });
      --q.idle;
      std::function<void()> work = std::move(q.work.front().second);
      q.work.pop_front();
      lock.unlock();
      work();
      work = nullptr;  // releases the callback before the count drops
      TransferDone();
      lock.lock();
    }
  }
};

// Runs `work` on a transfer thread; false when it could not be given one.
bool StartTransfer(std::function<void()> work) {
  {
    std::lock_guard lock(g_threadMutex);
    ++g_running;
  }
  TransferQueue& q = Queue();
  uint64_t serial = 0;
  {
    std::lock_guard lock(q.mutex);
    serial = ++q.serial;
    q.work.emplace_back(serial, std::move(work));
    if (q.idle >= q.work.size()) {
      q.wake.notify_one();
      return true;
    }
  }
  if (std::make_shared<TransferThread>()->Start() == 0) return true;
  // No new thread: take the work back unless a thread took it meanwhile.
  {
    std::lock_guard lock(q.mutex);
    auto it = std::find_if(q.work.begin(), q.work.end(),
                           [&](const auto& entry) { return entry.first == serial; });
    if (it == q.work.end()) return true;
    q.work.erase(it);
  }
  TransferDone();
  return false;
}

bool HasControlOrQuote(const std::string& text) {
  return std::any_of(text.begin(), text.end(), [](char c) {
    auto byte = static_cast<unsigned char>(c);
    return byte < 0x20 || byte == 0x7F || c == '"';
  });
}

std::string UrlForLog(const std::string& url) {
  // A query may carry a signature; only the address part is logged.
  return url.substr(0, url.find('?'));
}

// The failure text of a transfer libcurl or a limit ended.
std::string EndText(const platform::CurlResult& result) {
  if (result.end != platform::CurlEnd::kFinished) return strerror(ETIMEDOUT);
  return curl_easy_strerror(result.code);
}

// A reply's status text: its usual reason phrase, else "HTTP <status>".
std::string StatusText(long status) {
  std::string phrase = platform::httpReasonPhrase(status);
  return phrase.empty() ? "HTTP " + std::to_string(status) : phrase;
}

// The value of the reply's header `name` (last response only), or nothing.
std::optional<std::string> ReplyHeader(CURL* easy, const char* name) {
  curl_header* header = nullptr;
  if (curl_easy_header(easy, name, 0, CURLH_HEADER, -1, &header) != CURLHE_OK) return std::nullopt;
  return std::string(header->value);
}

// A non-negative decimal number made of digits only, at most 18 of them.
bool ReadNumber(std::string_view text, int64_t& value) {
  if (text.empty() || text.size() > 18) return false;
  value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + (c - '0');
  }
  return true;
}

// "bytes S-E/T" with plain decimal numbers.
bool ReadContentRange(std::string_view text, int64_t& start, int64_t& end, int64_t& total) {
  if (text.substr(0, 6) != "bytes ") return false;
  size_t dash = text.find('-', 6);
  size_t slash = text.find('/', 6);
  if (dash == std::string_view::npos || slash == std::string_view::npos || dash > slash)
    return false;
  return ReadNumber(text.substr(6, dash - 6), start) &&
         ReadNumber(text.substr(dash + 1, slash - dash - 1), end) &&
         ReadNumber(text.substr(slash + 1), total);
}

// ---- upload -----------------------------------------------------------------

struct UploadParam {
  std::string formPart;  // the token and key fields and the file part's head
  std::shared_ptr<const std::string> data;  // the file, never null
  std::shared_ptr<IUpdownCallback> callback;
};

// How much of the body libcurl takes from ReadUploadBody at a time, and
// sends with one call, where its default is 64 KiB: a fast upload then makes
// a quarter as many reads, sends and waits, which saves about a fifth of its
// processor time. The bytes on the wire are the same.
constexpr long kUploadBufferBytes = 256 * 1024;

// The request body handed to libcurl piece by piece, with the progress of
// each whole 4096-byte step while at most 99.
struct UploadBody {
  std::string_view pieces[3];
  size_t piece = 0;
  size_t offset = 0;
  int64_t total = 0;
  int64_t sent = 0;
  int64_t reported = 0;
  bool started = false;
  IUpdownCallback* callback = nullptr;
};

size_t ReadUploadBody(char* buffer, size_t size, size_t count, void* user) {
  auto* body = static_cast<UploadBody*>(user);
  if (!body->started) {
    // The connection is up and libcurl asks for the body: the request is
    // under way.
    body->started = true;
    body->callback->OnProgress(1);
    body->callback->OnProgress(2);
  }
  size_t room = size * count;
  size_t given = 0;
  while (given < room && body->piece < 3) {
    std::string_view piece = body->pieces[body->piece];
    size_t n = std::min(room - given, piece.size() - body->offset);
    std::memcpy(buffer + given, piece.data() + body->offset, n);
    given += n;
    body->offset += n;
    if (body->offset == piece.size()) {
      ++body->piece;
      body->offset = 0;
    }
  }
  body->sent += static_cast<int64_t>(given);
  while (body->reported + kProgressStepBytes <= body->sent) {
    body->reported += kProgressStepBytes;
    int percent = TransferPercent(body->reported, body->total);
    if (percent <= 99) body->callback->OnProgress(percent);
  }
  return given;
}

// The upload reply's status decides; its body is not read (the transfer
// stops at its first bytes).
size_t StopAtReplyBody(char*, size_t, size_t, void*) { return 0; }

void UploadThread2(UploadParam& param) {
  IUpdownCallback& callback = *param.callback;
  if (param.data->empty()) {
    callback.OnComplete(kUpdownSizeZero, "data size is 0");
    return;
  }
  const ServerAddress server = NavUploadServer();
  if (server.port == 0 || server.port > 65535) {
    callback.OnComplete(lmsdk::kStatusNetUnavailable, "bad upload port");
    return;
  }
  const std::string url = "http://" + server.host + ":" + std::to_string(server.port) + "/";
  auto parts = platform::parseUrl(url);
  if (!parts || parts->host != server.host || parts->path != "/") {
    callback.OnComplete(lmsdk::kStatusNetUnavailable, kUnknownHost);
    return;
  }
  auto address = ResolveHost(AddressBook::kUpload, server.host);
  if (!address) {
    callback.OnComplete(lmsdk::kStatusNetUnavailable, kUnknownHost);
    return;
  }
  platform::CurlEasy easy = platform::makeCurlEasy();
  platform::CurlList resolveList, headers;
  if (!easy ||
      !platform::setOneShotHttp(easy.get(), url, parts->host, parts->port, *address, resolveList) ||
      !platform::appendCurlHeader(
          headers, (std::string("Content-Type: multipart/form-data; boundary=") + kUploadBoundary)
                       .c_str()) ||
      !platform::appendCurlHeader(headers, "Accept:") ||
      !platform::appendCurlHeader(headers, "Expect:")) {
    callback.OnComplete(lmsdk::kStatusNetUnavailable, "could not create socket");
    return;
  }
  UploadBody body;
  body.pieces[0] = param.formPart;
  body.pieces[1] = *param.data;
  body.pieces[2] = kClosing;
  body.total = static_cast<int64_t>(param.formPart.size() + param.data->size() + kClosing.size());
  body.callback = &callback;
  CURL* e = easy.get();
  curl_easy_setopt(e, CURLOPT_POST, 1L);
  curl_easy_setopt(e, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.total));
  curl_easy_setopt(e, CURLOPT_READFUNCTION, ReadUploadBody);
  curl_easy_setopt(e, CURLOPT_READDATA, &body);
  curl_easy_setopt(e, CURLOPT_UPLOAD_BUFFERSIZE, kUploadBufferBytes);
  curl_easy_setopt(e, CURLOPT_HTTPHEADER, headers.get());
  curl_easy_setopt(e, CURLOPT_USERAGENT, nullptr);
  curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, StopAtReplyBody);

  const platform::CurlResult result = platform::performWithLimits(e, TransferLimits());
  long status = 0;
  curl_easy_getinfo(e, CURLINFO_RESPONSE_CODE, &status);
  if (result.end == platform::CurlEnd::kFinished && result.code == CURLE_COULDNT_CONNECT) {
    LM_DEBUG("connect failed to %s", server.host.c_str());
    callback.OnComplete(lmsdk::kStatusNetUnavailable,
                        (std::string("can not connect to ") + kDefaultUploadHost).c_str());
    return;
  }
  if (status == 0 || result.end != platform::CurlEnd::kFinished) {
    LM_DEBUG("upload recv error (%s)", EndText(result).c_str());
    callback.OnComplete(lmsdk::kStatusNetUnavailable, "recv data error.");
    return;
  }
  if (status == 200) {
    callback.OnProgress(100);
    callback.OnComplete(kUpdownOk, "success");
    return;
  }
  callback.OnComplete(static_cast<int>(status), StatusText(status).c_str());
}

// ---- download ---------------------------------------------------------------

// One download's reply as it arrives: judged once its header is in, before
// any body memory is allocated, then its body collected up to its total.
struct DownloadState {
  CURL* easy = nullptr;
  std::string url;
  IUpdownCallback* callback = nullptr;
  std::optional<PartialData> prefix;  // kept bytes, until a reply judged them
  bool prefixJudged = false;          // a reply took or dropped the kept bytes
  size_t headerBytes = 0;
  bool accepted = false;  // the header was judged and taken
  bool acceptsRanges = false;
  int64_t total = -1;     // -1: not announced (chunked or until the close)
  std::string body;
  bool complete = false;
  int failStatus = 0;  // non-zero once the reply failed
  std::string failText;

  void Fail(int status, std::string text) {
    LM_DEBUG("download reply refused: %d %s", status, text.c_str());
    failStatus = status;
    failText = std::move(text);
    std::string().swap(body);
  }
  // Judges the reply whose header just ended; false when it fails.
  bool Judge();
  // Takes body bytes; false when the reply fails or is complete.
  bool Take(const char* data, size_t n);
};

bool DownloadState::Judge() {
  long status = 0;
  curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status);
  const int64_t prefixSize = prefix ? static_cast<int64_t>(prefix->bytes.size()) : 0;
  prefixJudged = true;
  if (status != 200 && status != 206) {
    LM_DEBUG("server return error");
    Fail(static_cast<int>(status), StatusText(status));
    return false;
  }
  if (auto encoding = ReplyHeader(easy, "Content-Encoding");
      encoding && strcasecmp(encoding->c_str(), "identity") != 0) {
    Fail(lmsdk::kStatusNetUnavailable, "content encoding not accepted: " + *encoding);
    return false;
  }
  int64_t length = -1;
  auto transferEncoding = ReplyHeader(easy, "Transfer-Encoding");
  const bool chunked = transferEncoding && strcasecmp(transferEncoding->c_str(), "chunked") == 0;
  if (auto value = ReplyHeader(easy, "Content-Length"); value && !chunked) {
    if (!ReadNumber(*value, length)) {
      Fail(lmsdk::kStatusNetUnavailable, "bad Content-Length");
      return false;
    }
  }
  if (status == 200) {
    // The whole file: whatever was kept is not part of this reply.
    prefix.reset();
    total = length;
  } else {
    int64_t start = 0, end = 0, announced = 0;
    auto range = ReplyHeader(easy, "Content-Range");
    bool fits = range && ReadContentRange(*range, start, end, announced) &&
                start == prefixSize && announced >= 1 && end == announced - 1 &&
                (length < 0 || length == end - start + 1) &&
                (!prefix || announced == prefix->total);
    if (!fits) {
      prefix.reset();
      Fail(lmsdk::kStatusNetUnavailable, "range does not match the kept bytes");
      return false;
    }
    total = announced;
  }
  if (total == 0) {
    LM_DEBUG("server return size is 0 !!!!");
    Fail(kUpdownSizeZero, "size is 0");
    return false;
  }
  if (total > kMaxMediaBytes) {
    Fail(lmsdk::kStatusNetUnavailable, "file too large");
    return false;
  }
  try {
    if (total > 0) body.reserve(static_cast<size_t>(total));
  } catch (const std::bad_alloc&) {
    Fail(lmsdk::kStatusNetUnavailable, "out of memory");
    return false;
  }
  if (prefix) body.assign(prefix->bytes);
  prefix.reset();
  auto ranges = ReplyHeader(easy, "Accept-Ranges");
  acceptsRanges = ranges && strcasecmp(ranges->c_str(), "bytes") == 0;
  accepted = true;
  return true;
}

bool DownloadState::Take(const char* data, size_t n) {
  const int64_t before = static_cast<int64_t>(body.size());
  const int64_t limit = total >= 0 ? total : kMaxMediaBytes;
  if (static_cast<int64_t>(n) > limit - before) {
    Fail(lmsdk::kStatusNetUnavailable, total >= 0 ? "more data than announced" : "file too large");
    return false;
  }
  body.append(data, n);
  const int64_t after = static_cast<int64_t>(body.size());
  if (total > 0) {
    // The percent after each 4096-byte step of body.
    for (int64_t step = before; step < after;) {
      step = std::min(step + kProgressStepBytes, after);
      int percent = TransferPercent(step, total);
      LM_DEBUG("down progress %d", percent);
      callback->OnProgress(percent);
    }
  }
  if (after == total) {
    // The body is whole: the transfer ends now, whether or not the peer
    // keeps the connection open.
    complete = true;
    return false;
  }
  return true;
}

size_t TakeReplyHeader(char* data, size_t size, size_t count, void* user) {
  auto* state = static_cast<DownloadState*>(user);
  const size_t n = size * count;
  state->headerBytes += n;
  if (state->headerBytes > kMaxReplyHeaderBytes) {
    state->Fail(lmsdk::kStatusNetUnavailable, "reply header too large");
    return 0;
  }
  // The empty line ends a header block; an interim (1xx) block is skipped.
  const bool blockEnd = std::string_view(data, n) == "\r\n" || std::string_view(data, n) == "\n";
  if (!blockEnd) return n;
  long status = 0;
  curl_easy_getinfo(state->easy, CURLINFO_RESPONSE_CODE, &status);
  if (status >= 100 && status < 200) {
    state->headerBytes = 0;
    return n;
  }
  return state->Judge() ? n : 0;
}

size_t TakeReplyBody(char* data, size_t size, size_t count, void* user) {
  auto* state = static_cast<DownloadState*>(user);
  const size_t n = size * count;
  if (!state->accepted || state->failStatus != 0) return 0;
  return state->Take(data, n) ? n : 0;
}

constexpr const char* kDownloadHeaders[] = {
    "Connection: close",
    "Accept: text/html,application/xhtml+xml,application/xml;q=0.9,image/webp,*/*;q=0.8",
    "Accept-Encoding: identity",
    "Accept-Language: zh-CN,zh;q=0.8",
};
constexpr const char* kDownloadUserAgent =
    "Mozilla/5.0 (Macintosh; Intel Mac OS X 10_9_3) AppleWebKit/537.36 (KHTML, like Gecko) "
    "Chrome/35.0.1916.153 Safari/537.36";

void DownloadThread2(const std::string& url, IUpdownCallback& callback) {
  LM_DEBUG("Download: %s", UrlForLog(url).c_str());
  auto parts = platform::parseUrl(url);
  if (!IsFetchableMediaUrl(url) || !parts) {
    callback.OnComplete(lmsdk::kStatusNetUnavailable, "unsupported url");
    return;
  }
  auto address = ResolveHost(AddressBook::kDownload, parts->host);
  if (!address) {
    callback.OnComplete(lmsdk::kStatusNetUnavailable, kUnknownHost);
    return;
  }
  platform::CurlEasy easy = platform::makeCurlEasy();
  platform::CurlList resolveList, headers;
  bool ready = easy && platform::setOneShotHttp(easy.get(), url, parts->host,
                                                parts->port == 0 ? 80 : parts->port, *address,
                                                resolveList);
  for (const char* line : kDownloadHeaders)
    ready = ready && platform::appendCurlHeader(headers, line);
  if (!ready) {
    callback.OnComplete(lmsdk::kStatusNetUnavailable, strerror(ENOMEM));
    return;
  }

  DownloadState state;
  state.easy = easy.get();
  state.url = url;
  state.callback = &callback;
  state.prefix = GetCacheDataAndDeleteFile(url);
  const std::string range =
      state.prefix ? std::to_string(state.prefix->bytes.size()) + "-" : std::string();
  CURL* e = easy.get();
  curl_easy_setopt(e, CURLOPT_HTTPHEADER, headers.get());
  curl_easy_setopt(e, CURLOPT_USERAGENT, kDownloadUserAgent);
  if (!range.empty()) curl_easy_setopt(e, CURLOPT_RANGE, range.c_str());
  // The body is counted against the announced length here, so bytes past it
  // fail the reply instead of being dropped unseen.
  curl_easy_setopt(e, CURLOPT_IGNORE_CONTENT_LENGTH, 1L);
  curl_easy_setopt(e, CURLOPT_HEADERFUNCTION, TakeReplyHeader);
  curl_easy_setopt(e, CURLOPT_HEADERDATA, &state);
  curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, TakeReplyBody);
  curl_easy_setopt(e, CURLOPT_WRITEDATA, &state);
  callback.OnProgress(1);
  callback.OnProgress(2);

  const platform::CurlResult result = platform::performWithLimits(e, TransferLimits());
  if (!state.complete && state.failStatus == 0 && state.accepted &&
      result.end == platform::CurlEnd::kFinished && result.code == CURLE_OK) {
    // The reply ended (its last chunk, or the close) without a failure.
    if (state.total < 0) {
      state.total = static_cast<int64_t>(state.body.size());
      state.complete = state.total > 0;
      if (!state.complete) state.Fail(kUpdownSizeZero, "size is 0");
    } else {
      // Cut short: what arrived stays for a resume.
      state.failStatus = lmsdk::kStatusNetUnavailable;
      state.failText = "connection closed";
    }
  }
  if (state.complete) {
    LM_DEBUG("download success, notify biz");
    callback.OnProgress(100);
    callback.OnData(static_cast<long>(state.total), state.body.c_str());
    callback.OnComplete(kUpdownOk, "ok");
    return;
  }
  int status = state.failStatus;
  std::string text = state.failText;
  if (status == 0) {
    status = lmsdk::kStatusNetUnavailable;
    text = EndText(result);
    LM_DEBUG("down socket recv fail, %s", text.c_str());
  }
  // Keep what arrived of an accepted reply for the next download of the URL;
  // kept bytes no reply judged go back.
  if (state.accepted && state.acceptsRanges && state.total > 0 && !state.body.empty())
    SaveDataToFile(url, state.body.data(), state.body.size(), state.total);
  else if (!state.prefixJudged && state.prefix)
    SaveDataToFile(url, state.prefix->bytes.data(), state.prefix->bytes.size(),
                   state.prefix->total);
  callback.OnComplete(status, text.c_str());
}

}  // namespace

void SetTransferWaitObserver(TransferWaitObserver observer) {
  std::lock_guard lock(g_observerMutex);
  g_observer = observer ? std::make_shared<const TransferWaitObserver>(std::move(observer))
                        : nullptr;
}

bool IsFetchableMediaUrl(std::string_view url) {
  auto parts = platform::parseUrl(url);
  if (!parts || parts->scheme != "http" || parts->host.size() > kMaxMediaHostLength) return false;
  // User information would be sent as a password to whoever the URL names.
  const size_t authorityEnd = url.find_first_of("/?#", 7);
  if (url.substr(0, authorityEnd).find('@') != std::string_view::npos) return false;
  return url.size() - std::min(url.size(), authorityEnd) <= kMaxMediaPathLength;
}

int TransferPercent(int64_t done, int64_t total) {
  return static_cast<int>(static_cast<float>(done) / static_cast<float>(total) * 98 + 2);
}

void ForgetTransferAddresses() {
  std::lock_guard lock(g_addressMutex);
  g_uploadHost.clear();
  g_uploadAddress.clear();
  g_downloadAddresses.clear();
}

bool WaitForTransferThreads(std::chrono::milliseconds limit) {
  std::unique_lock lock(g_threadMutex);
  return g_threadsChanged.wait_for(lock, limit, [] { return g_running == 0; });
}

int UploadFile(const std::string& token, const std::string& key,
               std::shared_ptr<const std::string> data, const std::string& contentType,
               std::shared_ptr<IUpdownCallback> callback) {
  if (!callback) return 0;
  LM_DEBUG("upload to cloud: %s, %s, %ld", key.c_str(), contentType.c_str(),
           data ? static_cast<long>(data->size()) : -1L);
  if (HasControlOrQuote(token) || HasControlOrQuote(key) || HasControlOrQuote(contentType) ||
      !data) {
    callback->OnComplete(lmsdk::kStatusNetUnavailable, "bad upload parameter");
    return 0;
  }
  auto param = std::make_shared<UploadParam>();
  param->callback = callback;
  const std::string delimiter = std::string("--") + kUploadBoundary + "\r\n";
  param->formPart = delimiter + "Content-Disposition: form-data; name=\"token\"\r\n\r\n" + token +
                    "\r\n" + delimiter + "Content-Disposition: form-data; name=\"key\"\r\n\r\n" +
                    key + "\r\n" + delimiter +
                    "Content-Disposition: form-data; name=\"file\"; filename=\"" + key +
                    "\"\r\nContent-Type: " + contentType + "\r\n\r\n";
  param->data = std::move(data);
  if (!StartTransfer([param] { UploadThread2(*param); }))
    callback->OnComplete(lmsdk::kStatusNetUnavailable, "could not start transfer");
  return 0;
}

int UploadFile(const std::string& token, const std::string& key, const char* data,
               int64_t length, const std::string& contentType,
               std::shared_ptr<IUpdownCallback> callback) {
  if (!callback) return 0;
  if (length < 0 || (length > 0 && data == nullptr)) {
    callback->OnComplete(lmsdk::kStatusNetUnavailable, "bad upload parameter");
    return 0;
  }
  auto bytes = std::make_shared<const std::string>(
      length > 0 ? std::string(data, static_cast<size_t>(length)) : std::string());
  return UploadFile(token, key, std::move(bytes), contentType, std::move(callback));
}

int DownloadFile(const std::string& url, std::shared_ptr<IUpdownCallback> callback) {
  if (!callback) {
    LM_DEBUG("download callback is null");
    return 0;
  }
  if (!StartTransfer([url, callback] { DownloadThread2(url, *callback); }))
    callback->OnComplete(lmsdk::kStatusNetUnavailable, "could not start transfer");
  return 0;
}

}  // namespace lmnet
