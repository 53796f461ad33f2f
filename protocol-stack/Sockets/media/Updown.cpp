#include "protocol-stack/Sockets/media/Updown.h"

#include <arpa/inet.h>
#include <string.h>

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string_view>
#include <vector>

#include "protocol-stack/Sockets/connection/HostResolver.h"
#include "protocol-stack/Sockets/connection/Navigation.h"
#include "protocol-stack/Sockets/media/HttpResponse.h"
#include "protocol-stack/Sockets/media/MediaUrl.h"
#include "protocol-stack/Sockets/media/PartialDownload.h"
#include "protocol-stack/Sockets/media/TransferSocket.h"
#include "protocol-stack/lmsdk/CThread.h"
#include "protocol-stack/lmsdk/VerboseLog.h"

namespace lmnet {

const char* const kUploadBoundary = "--HYJA7712C1F664E4851AC95F3B87BEDACF0";

namespace {

// The closing delimiter of the form: CR LF, "--", the boundary, "--" (43 bytes).
const std::string kClosing = std::string("\r\n--") + kUploadBoundary + "--";
constexpr size_t kUploadReplyBytes = 2048;
// Bytes moved per socket call; progress is still reported per 4096-byte step.
constexpr size_t kSocketBlockBytes = 256 * 1024;
constexpr const char* kUnknownHost = "Unknown host";

// ---- remembered addresses ---------------------------------------------------

std::mutex g_addressMutex;
std::string g_uploadHost;          // the host g_uploadAddress was found for
in_addr g_uploadAddress{};         // 0 = none
std::map<std::string, in_addr> g_downloadAddresses;

enum class AddressBook { kUpload, kDownload };

void Remember(AddressBook book, const std::string& host, in_addr address) {
  if (address.s_addr == 0) return;
  std::lock_guard lock(g_addressMutex);
  if (book == AddressBook::kUpload) {
    g_uploadHost = host;
    g_uploadAddress = address;
  } else {
    g_downloadAddresses[host] = address;
  }
}

std::optional<in_addr> Remembered(AddressBook book, const std::string& host) {
  std::lock_guard lock(g_addressMutex);
  if (book == AddressBook::kUpload) {
    if (g_uploadAddress.s_addr != 0 && g_uploadHost == host) return g_uploadAddress;
    return std::nullopt;
  }
  auto it = g_downloadAddresses.find(host);
  if (it == g_downloadAddresses.end()) return std::nullopt;
  return it->second;
}

// The host's address: read from a dotted text, else looked up (and then
// remembered), else the one remembered for it.
std::optional<in_addr> Resolve(AddressBook book, const std::string& host) {
  in_addr address{};
  if (inet_pton(AF_INET, host.c_str(), &address) == 1) return address;
  auto found = HostResolver::shared()->ResolveIpv4(host);
  if (found && inet_pton(AF_INET, found->c_str(), &address) == 1) {
    Remember(book, host, address);
    return address;
  }
  LM_DEBUG("query DNS fail, for %s.", host.c_str());
  if (auto remembered = Remembered(book, host)) return remembered;
  LM_DEBUG("dns not cache");
  return std::nullopt;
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

// ---- upload -----------------------------------------------------------------

struct UploadParam {
  std::string formPart;  // the token and key fields and the file part's head
  std::string data;      // the file
  std::shared_ptr<IUpdownCallback> callback;
};

// Reports (status, reason) for the upload reply in `reply`.
void OnRawData(const std::string& reply, IUpdownCallback& callback) {
  LM_DEBUG("upload socket recv data (%d):\n%s", static_cast<int>(reply.size()), reply.c_str());
  size_t blank = reply.find(' ');
  size_t digits = blank == std::string::npos ? 0 : blank + 1;
  size_t end = digits;
  while (end < reply.size() && reply[end] >= '0' && reply[end] <= '9') ++end;
  if (reply.compare(0, 5, "HTTP/") != 0 || blank == std::string::npos || end - digits != 3) {
    callback.OnComplete(kUpdownNetError, "recv data error.");
    return;
  }
  int status = std::atoi(reply.c_str() + digits);
  if (status == 200) {
    callback.OnProgress(100);
    callback.OnComplete(kUpdownOk, "success");
    return;
  }
  // The reason runs to the line feed; a carriage return before it stays.
  std::string reason;
  if (end < reply.size() && reply[end] == ' ') {
    size_t lineFeed = reply.find('\n', end + 1);
    reason = reply.substr(end + 1, lineFeed == std::string::npos ? std::string::npos
                                                                 : lineFeed - end - 1);
  }
  callback.OnComplete(status, reason.c_str());
}

// Sends the pieces of the request in order and reports progress per
// 4096-byte step of the whole request; false when a send failed (the reply
// step then reports).
bool SendUploadRequest(TransferSocket& socket, std::initializer_list<std::string_view> pieces,
                       IUpdownCallback& callback) {
  int64_t total = 0;
  for (auto piece : pieces) total += static_cast<int64_t>(piece.size());
  int64_t sent = 0;
  int64_t reported = 0;  // request bytes whose steps were reported
  for (auto piece : pieces) {
    for (size_t done = 0; done < piece.size();) {
      size_t block = std::min(piece.size() - done, kSocketBlockBytes);
      if (int error = socket.SendAll(piece.data() + done, block); error != 0) {
        LM_DEBUG("upload send error: %s", strerror(error));
        return false;
      }
      done += block;
      sent += static_cast<int64_t>(block);
      // Each whole step that is out; the last, shorter step ends the
      // request, and its percent (100) is never reported here.
      while (reported + kProgressStepBytes <= sent) {
        reported += kProgressStepBytes;
        int percent = TransferPercent(reported, total);
        if (percent <= 99) callback.OnProgress(percent);
      }
    }
  }
  return true;
}

void UploadThread2(UploadParam& param) {
  IUpdownCallback& callback = *param.callback;
  if (param.data.empty()) {
    callback.OnComplete(kUpdownSizeZero, "data size is 0");
    return;
  }
  const ServerAddress server = NavUploadServer();
  auto address = Resolve(AddressBook::kUpload, server.host);
  if (!address) {
    callback.OnComplete(kUpdownNetError, kUnknownHost);
    return;
  }
  TransferSocket socket;
  if (int error = socket.Open(); error != 0) {
    LM_DEBUG("create sokcet fail.(%s)", strerror(error));
    callback.OnComplete(kUpdownNetError, "could not create socket");
    return;
  }
  if (server.port == 0 || server.port > 65535) {
    callback.OnComplete(kUpdownNetError, "bad upload port");
    return;
  }
  if (int error = socket.Connect(*address, static_cast<uint16_t>(server.port)); error != 0) {
    LM_DEBUG("connect failed to %s, (%s)", server.host.c_str(), strerror(error));
    callback.OnComplete(kUpdownNetError,
                        (std::string("can not connect to ") + kDefaultUploadHost).c_str());
    return;
  }
  LM_DEBUG("connect success, to: %s", server.host.c_str());

  // OnConnect: the request header, then the body built by UploadFile.
  LM_DEBUG("upload socket connect success");
  callback.OnProgress(1);
  const size_t contentLength = param.formPart.size() + param.data.size() + kClosing.size();
  std::string head = "POST / HTTP/1.1\r\nHost: " + server.host + ":" +
                     std::to_string(server.port) +
                     "\r\nContent-Type: multipart/form-data; boundary=" + kUploadBoundary +
                     "\r\nContent-Length: " + std::to_string(contentLength) + "\r\n\r\n" +
                     param.formPart;
  callback.OnProgress(2);
  SendUploadRequest(socket, {head, param.data, kClosing}, callback);

  // The reply's status line decides; its body is not read.
  std::string reply;
  char buffer[kUploadReplyBytes];
  while (reply.size() < kUploadReplyBytes && reply.find('\n') == std::string::npos) {
    ssize_t n = socket.Receive(buffer, kUploadReplyBytes - reply.size());
    if (n <= 0) break;
    reply.append(buffer, static_cast<size_t>(n));
  }
  if (reply.empty()) {
    LM_DEBUG("upload recv error (%s)", strerror(errno));
    callback.OnComplete(kUpdownNetError, "recv data error.");
    return;
  }
  OnRawData(reply, callback);
}

// ---- download ---------------------------------------------------------------

constexpr const char* kDownloadHeaders =
    "Connection: close\r\n"
    "Accept: text/html,application/xhtml+xml,application/xml;q=0.9,image/webp,*/*;q=0.8\r\n"
    "User-Agent: Mozilla/5.0 (Macintosh; Intel Mac OS X 10_9_3) AppleWebKit/537.36 (KHTML, like "
    "Gecko) Chrome/35.0.1916.153 Safari/537.36\r\n"
    "Accept-Encoding: identity\r\n"
    "Accept-Language: zh-CN,zh;q=0.8\r\n";

struct DownloadOutcome {
  int status = kUpdownNetError;
  std::string text;
};

// Reports the percent after each 4096-byte step of body from `from` to `to`.
void ReportSteps(int64_t from, int64_t to, int64_t total, IUpdownCallback& callback) {
  while (from < to) {
    from = std::min(from + kProgressStepBytes, to);
    int percent = TransferPercent(from, total);
    LM_DEBUG("down progress %d", percent);
    callback.OnProgress(percent);
  }
}

// Feeds received bytes to the reply in steps of 4096, reporting the percent
// after each once the header is in. False when the reply failed.
bool TakeBytes(CHttpResponse& response, const char* data, size_t size, IUpdownCallback& callback) {
  for (size_t done = 0; done < size;) {
    size_t step = std::min(size - done, static_cast<size_t>(kProgressStepBytes));
    if (response.Append(data + done, step) == CHttpResponse::State::kFailed) return false;
    done += step;
    if (response.headerDone()) {
      int percent = TransferPercent(response.received(), response.total());
      LM_DEBUG("down progress %d", percent);
      callback.OnProgress(percent);
    }
  }
  return true;
}

void DownloadThread2(const std::string& url, IUpdownCallback& callback) {
  LM_DEBUG("Download: %s", UrlForLog(url).c_str());
  MediaUrl parts;
  if (!SplitMediaUrl(url, parts)) {
    callback.OnComplete(kUpdownNetError, "unsupported url");
    return;
  }
  auto address = Resolve(AddressBook::kDownload, parts.host);
  if (!address) {
    callback.OnComplete(kUpdownNetError, kUnknownHost);
    return;
  }
  TransferSocket socket;
  if (int error = socket.Open(); error != 0) {
    LM_DEBUG("create socket fail, %s", strerror(error));
    callback.OnComplete(kUpdownNetError, strerror(error));
    return;
  }
  if (int error = socket.Connect(*address, parts.port); error != 0) {
    LM_DEBUG("connect failed, %s", strerror(error));
    callback.OnComplete(kUpdownNetError, strerror(error));
    return;
  }
  LM_DEBUG("down socket connect ok");

  std::optional<PartialData> prefix = GetCacheDataAndDeleteFile(url);
  std::string rangeLine;
  if (prefix) rangeLine = "Range: bytes=" + std::to_string(prefix->bytes.size()) + "-\r\n";
  callback.OnProgress(1);
  std::string host = parts.host;
  if (parts.port != 80) host += ":" + std::to_string(parts.port);
  std::string request = "GET ";
  request.append(parts.path).append(" HTTP/1.1\r\nHost: ").append(host).append("\r\n");
  request.append(kDownloadHeaders).append(rangeLine).append("\r\n");
  LM_DEBUG("%s", request.c_str());
  callback.OnProgress(2);

  // Kept bytes go back when no reply ever judged them.
  auto restorePrefix = [&](const std::optional<PartialData>& kept) {
    if (kept) SaveDataToFile(url, kept->bytes.data(), kept->bytes.size(), kept->total);
  };
  if (int error = socket.SendAll(request.data(), request.size()); error != 0) {
    LM_DEBUG("send error: %s", strerror(error));
    restorePrefix(prefix);
    callback.OnComplete(kUpdownNetError, strerror(error));
    return;
  }

  std::optional<PartialData> keptCopy = prefix;
  CHttpResponse response(std::move(prefix));
  std::vector<char> buffer(kSocketBlockBytes);
  DownloadOutcome failure;
  bool failed = false;
  while (true) {
    ssize_t n;
    if (response.state() == CHttpResponse::State::kBody) {
      // The body goes straight into its buffer, never more than is due.
      const int64_t before = response.received();
      size_t room = static_cast<size_t>(
          std::min<int64_t>(response.Missing(), static_cast<int64_t>(kSocketBlockBytes)));
      n = socket.Receive(response.BodyTail(), room);
      if (n > 0) {
        response.CommitBody(static_cast<size_t>(n));
        ReportSteps(before, response.received(), response.total(), callback);
        continue;
      }
    } else {
      n = socket.Receive(buffer.data(), buffer.size());
      if (n > 0) {
        // The header, or anything after the whole body (which fails it).
        if (!TakeBytes(response, buffer.data(), static_cast<size_t>(n), callback)) {
          failure = {response.failStatus(), response.failText()};
          failed = true;
          break;
        }
        continue;
      }
    }
    // Closed, failed or timed out: a success only once the body is whole.
    if (!response.complete()) {
      std::string why = n < 0 ? strerror(errno) : "connection closed";
      LM_DEBUG("down socket recv fail, %s", why.c_str());
      failure = {kUpdownNetError, why};
      failed = true;
    }
    break;
  }

  if (!failed) {
    LM_DEBUG("download success, notify biz");
    callback.OnProgress(100);
    callback.OnData(static_cast<long>(response.total()), response.body());
    callback.OnComplete(kUpdownOk, "ok");
    return;
  }

  // Keep what arrived of an accepted reply for the next download of the URL.
  if (response.state() == CHttpResponse::State::kBody && response.AcceptsRanges() &&
      response.received() > 0)
    SaveDataToFile(url, response.body(), static_cast<size_t>(response.received()),
                   response.total());
  else if (response.state() == CHttpResponse::State::kHeader)
    restorePrefix(keptCopy);
  callback.OnComplete(failure.status, failure.text.c_str());
}

}  // namespace

int TransferPercent(int64_t done, int64_t total) {
  return static_cast<int>(static_cast<float>(done) / static_cast<float>(total) * 98 + 2);
}

void ForgetTransferAddresses() {
  std::lock_guard lock(g_addressMutex);
  g_uploadHost.clear();
  g_uploadAddress = in_addr{};
  g_downloadAddresses.clear();
}

bool WaitForTransferThreads(std::chrono::milliseconds limit) {
  std::unique_lock lock(g_threadMutex);
  return g_threadsChanged.wait_for(lock, limit, [] { return g_running == 0; });
}

int UploadFile(const std::string& token, const std::string& key, const char* data,
               int64_t length, const std::string& contentType,
               std::shared_ptr<IUpdownCallback> callback) {
  if (!callback) return 0;
  LM_DEBUG("upload to cloud: %s, %s, %ld", key.c_str(), contentType.c_str(),
           static_cast<long>(length));
  if (HasControlOrQuote(token) || HasControlOrQuote(key) || HasControlOrQuote(contentType) ||
      length < 0 || (length > 0 && data == nullptr)) {
    callback->OnComplete(kUpdownNetError, "bad upload parameter");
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
  if (length > 0) param->data.assign(data, static_cast<size_t>(length));
  if (!StartTransfer([param] { UploadThread2(*param); }))
    callback->OnComplete(kUpdownNetError, "could not start transfer");
  return 0;
}

int DownloadFile(const std::string& url, std::shared_ptr<IUpdownCallback> callback) {
  if (!callback) {
    LM_DEBUG("download callback is null");
    return 0;
  }
  if (!StartTransfer([url, callback] { DownloadThread2(url, *callback); }))
    callback->OnComplete(kUpdownNetError, "could not start transfer");
  return 0;
}

}  // namespace lmnet
