#include "platform/net/HttpClient.h"

#include <curl/curl.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <optional>
#include <string_view>
#include <atomic>
#include <deque>
#include <map>
#include <mutex>
#include <thread>

#include "platform/core/Url.h"

namespace platform {

namespace {

enum class Method { Get, Post, Multipart };

std::once_flag g_curlInit;
std::mutex g_sharedMutex;
// The shared client's slot is made after curl's global set-up, whose TLS
// library registers its own exit handler then: exit handlers run in reverse,
// so the slot (and with it the worker thread, which frees its per-thread TLS
// state as it ends) goes first. A slot made before that would outlive the
// TLS library's clean-up and leave the worker's state behind.
std::shared_ptr<HttpClient>& sharedSlot() {
  std::call_once(g_curlInit, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
  static std::shared_ptr<HttpClient> slot;
  return slot;
}


QueryItems toItems(const HttpParams& params) {
  QueryItems items;
  items.reserve(params.size());
  for (const auto& p : params) items.emplace_back(p.name, p.value);
  return items;
}

std::string statusText(long status) {
  switch (status) {
    case 400: return "bad request";
    case 401: return "unauthorized";
    case 403: return "forbidden";
    case 404: return "not found";
    case 405: return "method not allowed";
    case 408: return "request timeout";
    case 500: return "internal server error";
    case 502: return "bad gateway";
    case 503: return "service unavailable";
    case 504: return "gateway timeout";
    default: return "error";
  }
}

// One transfer: what the caller asked for, and the worker's curl state.
struct Request {
  HttpClient::RequestId id = 0;
  Method method = Method::Get;
  std::string url;
  std::string formBody;
  HttpParams params;
  std::vector<HttpFilePart> files;
  bool expectJson = true;
  HttpRequestOptions options;
  HttpClient::JsonHandler onJson;
  HttpClient::DataHandler onData;
  HttpClient::FailureHandler onFailure;

  // Worker-thread state.
  CURL* easy = nullptr;
  curl_mime* mime = nullptr;
  curl_slist* headers = nullptr;
  std::string response;
  bool bodyTooLarge = false;
  bool redirectRefused = false;
  long responseStatus = 0;  // of the response whose headers are arriving
  Clock::TimePoint deadline{};

  ~Request() {
    if (mime) curl_mime_free(mime);
    if (headers) curl_slist_free_all(headers);
    if (easy) curl_easy_cleanup(easy);
  }
};

// Worker thread. Returning less than was handed over makes libcurl stop the
// transfer with CURLE_WRITE_ERROR.
size_t collectBody(char* data, size_t size, size_t count, void* user) {
  auto* r = static_cast<Request*>(user);
  size_t n = size * count;
  size_t cap = r->options.maxBodyBytes;
  if (cap != 0 && (r->response.size() > cap || n > cap - r->response.size())) {
    r->bodyTooLarge = true;
    return 0;
  }
  r->response.append(data, n);
  return n;
}

// "scheme://host:port" of an absolute URL held by `u`, lower-cased, with the
// scheme's default port when none is written; nothing when it has none.
std::optional<std::string> originOf(CURLU* u) {
  char* scheme = nullptr;
  char* host = nullptr;
  char* port = nullptr;
  std::optional<std::string> origin;
  if (curl_url_get(u, CURLUPART_SCHEME, &scheme, 0) == CURLUE_OK &&
      curl_url_get(u, CURLUPART_HOST, &host, 0) == CURLUE_OK &&
      curl_url_get(u, CURLUPART_PORT, &port, CURLU_DEFAULT_PORT) == CURLUE_OK) {
    std::string text = std::string(scheme) + "://" + host + ":" + port;
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    origin = std::move(text);
  }
  curl_free(scheme);
  curl_free(host);
  curl_free(port);
  return origin;
}

// True when `location`, read against `base` (the URL that answered), names
// the same origin as `original`. Anything that cannot be read is not.
bool sameOrigin(const std::string& original, const char* base, const std::string& location) {
  std::unique_ptr<CURLU, decltype(&curl_url_cleanup)> from(curl_url(), curl_url_cleanup);
  std::unique_ptr<CURLU, decltype(&curl_url_cleanup)> to(curl_url(), curl_url_cleanup);
  if (!from || !to || curl_url_set(from.get(), CURLUPART_URL, original.c_str(), 0) != CURLUE_OK ||
      curl_url_set(to.get(), CURLUPART_URL, base, 0) != CURLUE_OK ||
      curl_url_set(to.get(), CURLUPART_URL, location.c_str(), 0) != CURLUE_OK)
    return false;
  auto a = originOf(from.get());
  auto b = originOf(to.get());
  return a && b && *a == *b;
}

// Worker thread: sees the header lines of every response, redirects
// included, before libcurl acts on them. A redirect to another origin stops
// the transfer (returning less than was handed over makes libcurl stop with
// CURLE_WRITE_ERROR) before anything is sent there.
size_t inspectHeader(char* data, size_t size, size_t count, void* user) {
  auto* r = static_cast<Request*>(user);
  size_t n = size * count;
  std::string_view line(data, n);
  if (line.rfind("HTTP/", 0) == 0) {
    size_t space = line.find(' ');
    r->responseStatus = space == std::string_view::npos
                            ? 0
                            : std::strtol(std::string(line.substr(space + 1, 3)).c_str(), nullptr, 10);
    return n;
  }
  if (r->responseStatus < 300 || r->responseStatus >= 400 || r->responseStatus == 304) return n;
  size_t colon = line.find(':');
  if (colon == std::string_view::npos) return n;
  std::string name(line.substr(0, colon));
  std::transform(name.begin(), name.end(), name.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  if (name != "location") return n;
  std::string_view value = line.substr(colon + 1);
  while (!value.empty() && (value.front() == ' ' || value.front() == '\t')) value.remove_prefix(1);
  while (!value.empty() && std::isspace(static_cast<unsigned char>(value.back()))) value.remove_suffix(1);
  char* current = nullptr;
  curl_easy_getinfo(r->easy, CURLINFO_EFFECTIVE_URL, &current);
  if (current == nullptr || !sameOrigin(r->url, current, std::string(value))) {
    r->redirectRefused = true;
    return 0;
  }
  return n;
}

}  // namespace

struct HttpClient::Impl : std::enable_shared_from_this<HttpClient::Impl> {
  std::shared_ptr<MainLoop> loop;
  std::shared_ptr<Clock> clock;
  bool virtualTime = false;

  mutable std::mutex mutex;
  std::deque<std::shared_ptr<Request>> incoming;
  std::map<RequestId, bool> live;  // started, not yet delivered or cancelled
  RequestId nextId = 1;
  bool stopping = false;
  // JSON calls whose failure was delivered, and the last one's error.
  size_t failedCalls = 0;
  std::optional<HttpError> lastFailedCall;

  CURLM* multi = nullptr;
  std::thread worker;

  RequestId start(std::shared_ptr<Request> r);
  void run();
  void begin(const std::shared_ptr<Request>& r, std::map<CURL*, std::shared_ptr<Request>>& active);
  void finish(const std::shared_ptr<Request>& r, CURLcode code);
  // Hands `error` to the request's failure handler; a JSON call's failure
  // is counted (failedCalls) as it is delivered.
  void deliverFailure(const Request& r, HttpError error);
  void deliver(RequestId id, std::function<void()> call);
  bool isLive(RequestId id) const {
    std::lock_guard lock(mutex);
    return live.count(id) > 0;
  }
};

HttpClient::HttpClient(std::shared_ptr<MainLoop> loop, std::shared_ptr<Clock> clock)
    : impl_(std::make_shared<Impl>()) {
  std::call_once(g_curlInit, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
  impl_->loop = std::move(loop);
  impl_->clock = clock ? std::move(clock) : impl_->loop->clock();
  impl_->virtualTime = std::dynamic_pointer_cast<VirtualClock>(impl_->clock) != nullptr;
  impl_->multi = curl_multi_init();
  impl_->worker = std::thread([impl = impl_.get()] { impl->run(); });
}

HttpClient::~HttpClient() {
  {
    std::lock_guard lock(impl_->mutex);
    impl_->stopping = true;
    impl_->live.clear();
  }
  curl_multi_wakeup(impl_->multi);
  impl_->worker.join();
  curl_multi_cleanup(impl_->multi);
  // A delivery still queued on the loop holds the Impl; the Impl holding the
  // loop back would keep both alive for good once the loop is let go.
  impl_->loop.reset();
}

std::shared_ptr<HttpClient> HttpClient::shared() {
  // A new main loop (each test sets its own) gets a client delivering on it.
  // The one it replaces ends after the lock: its queued deliveries go with
  // it, and what they held may ask for the shared client as it ends.
  std::shared_ptr<HttpClient> replaced;
  std::lock_guard lock(g_sharedMutex);
  auto& slot = sharedSlot();
  auto loop = MainLoop::shared();
  if (!slot || slot->impl_->loop != loop) {
    replaced = std::move(slot);
    slot = std::make_shared<HttpClient>(loop);
  }
  return slot;
}

void HttpClient::setShared(std::shared_ptr<HttpClient> client) {
  std::lock_guard lock(g_sharedMutex);
  std::swap(sharedSlot(), client);  // the old one ends after the lock, as above
}

HttpClient::RequestId HttpClient::Impl::start(std::shared_ptr<Request> r) {
  RequestId id;
  {
    std::lock_guard lock(mutex);
    id = r->id = nextId++;
    live[id] = true;
  }
  if (!isHttpUrl(r->url)) {
    deliverFailure(*r, HttpError{HttpError::Kind::BadUrl, 0, "unsupported URL (only http and https)", {}});
    return id;
  }
  r->deadline = clock->now() + r->options.timeout;
  {
    std::lock_guard lock(mutex);
    incoming.push_back(std::move(r));
  }
  curl_multi_wakeup(multi);
  return id;
}

HttpClient::RequestId HttpClient::get(const std::string& url, const HttpParams& params,
                                      JsonHandler success, FailureHandler failure,
                                      HttpRequestOptions options) {
  auto r = std::make_shared<Request>();
  r->method = Method::Get;
  r->url = appendQuery(url, toItems(params));
  r->options = options;
  r->onJson = std::move(success);
  r->onFailure = std::move(failure);
  return impl_->start(std::move(r));
}

HttpClient::RequestId HttpClient::post(const std::string& url, const HttpParams& params,
                                       JsonHandler success, FailureHandler failure,
                                       HttpRequestOptions options) {
  auto r = std::make_shared<Request>();
  r->method = Method::Post;
  r->url = url;
  r->formBody = formUrlEncode(toItems(params));
  r->options = options;
  r->onJson = std::move(success);
  r->onFailure = std::move(failure);
  return impl_->start(std::move(r));
}

HttpClient::RequestId HttpClient::postMultipart(const std::string& url, const HttpParams& params,
                                                const std::vector<HttpFilePart>& files,
                                                JsonHandler success, FailureHandler failure,
                                                HttpRequestOptions options) {
  auto r = std::make_shared<Request>();
  r->method = Method::Multipart;
  r->url = url;
  r->params = params;
  r->files = files;
  r->options = options;
  r->onJson = std::move(success);
  r->onFailure = std::move(failure);
  return impl_->start(std::move(r));
}

HttpClient::RequestId HttpClient::getData(const std::string& url, DataHandler success,
                                          FailureHandler failure, HttpRequestOptions options) {
  auto r = std::make_shared<Request>();
  r->method = Method::Get;
  r->url = url;
  r->expectJson = false;
  r->options = options;
  r->onData = std::move(success);
  r->onFailure = std::move(failure);
  return impl_->start(std::move(r));
}

void HttpClient::cancel(RequestId id) {
  {
    std::lock_guard lock(impl_->mutex);
    impl_->live.erase(id);
  }
  curl_multi_wakeup(impl_->multi);
}

size_t HttpClient::pendingCount() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->live.size();
}

size_t HttpClient::failedCalls() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->failedCalls;
}

std::optional<HttpError> HttpClient::lastFailedCall() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->lastFailedCall;
}

void HttpClient::Impl::deliver(RequestId id, std::function<void()> call) {
  // Runs on the main loop, and only while the request is still live: a
  // cancel() that came first wins.
  loop->post([self = shared_from_this(), id, call = std::move(call)] {
    {
      std::lock_guard lock(self->mutex);
      if (self->live.erase(id) == 0) return;
    }
    call();
  });
}

void HttpClient::Impl::deliverFailure(const Request& r, HttpError error) {
  deliver(r.id, [self = shared_from_this(), counted = r.expectJson, handler = r.onFailure,
                 error = std::move(error)] {
    if (counted) {
      std::lock_guard lock(self->mutex);
      ++self->failedCalls;
      self->lastFailedCall = error;
    }
    if (handler) handler(error);
  });
}

void HttpClient::Impl::begin(const std::shared_ptr<Request>& r,
                             std::map<CURL*, std::shared_ptr<Request>>& active) {
  CURL* e = curl_easy_init();
  r->easy = e;
  curl_easy_setopt(e, CURLOPT_URL, r->url.c_str());
  curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(e, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(e, CURLOPT_MAXREDIRS, 5L);
  curl_easy_setopt(e, CURLOPT_NOPROXY, "localhost,127.0.0.1,::1");
  // A fresh connection for every request: libcurl silently sends a request
  // again when a reused connection turns out to be closed, and a POST must
  // never go out twice.
  curl_easy_setopt(e, CURLOPT_FORBID_REUSE, 1L);
  curl_easy_setopt(e, CURLOPT_FRESH_CONNECT, 1L);
  curl_easy_setopt(e, CURLOPT_ACCEPT_ENCODING, "");
  curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, collectBody);
  curl_easy_setopt(e, CURLOPT_WRITEDATA, r.get());
  curl_easy_setopt(e, CURLOPT_HEADERFUNCTION, inspectHeader);
  curl_easy_setopt(e, CURLOPT_HEADERDATA, r.get());
  curl_easy_setopt(e, CURLOPT_PRIVATE, r.get());

  if (r->expectJson) r->headers = curl_slist_append(r->headers, "Accept: application/json");
  if (r->options.noCache) {
    r->headers = curl_slist_append(r->headers, "Cache-Control: no-store");
    r->headers = curl_slist_append(r->headers, "Pragma: no-cache");
  }
  if (r->headers) curl_easy_setopt(e, CURLOPT_HTTPHEADER, r->headers);

  if (r->method == Method::Post) {
    curl_easy_setopt(e, CURLOPT_POSTFIELDSIZE, static_cast<long>(r->formBody.size()));
    curl_easy_setopt(e, CURLOPT_COPYPOSTFIELDS, r->formBody.c_str());
  } else if (r->method == Method::Multipart) {
    r->mime = curl_mime_init(e);
    for (const auto& p : r->params) {
      curl_mimepart* part = curl_mime_addpart(r->mime);
      curl_mime_name(part, p.name.c_str());
      curl_mime_data(part, p.value.data(), p.value.size());
    }
    for (const auto& f : r->files) {
      curl_mimepart* part = curl_mime_addpart(r->mime);
      curl_mime_name(part, f.name.c_str());
      curl_mime_filename(part, f.filename.c_str());
      if (!f.contentType.empty()) curl_mime_type(part, f.contentType.c_str());
      curl_mime_data(part, f.bytes.data(), f.bytes.size());
    }
    curl_easy_setopt(e, CURLOPT_MIMEPOST, r->mime);
  }
  active[e] = r;
  curl_multi_add_handle(multi, e);
}

void HttpClient::Impl::finish(const std::shared_ptr<Request>& r, CURLcode code) {
  if (r->redirectRefused) {
    deliverFailure(*r, HttpError{HttpError::Kind::Transport, 0,
                             "request failed: redirected to another server", {}});
    return;
  }
  if (r->bodyTooLarge) {
    deliverFailure(*r, HttpError{HttpError::Kind::Transport, 0,
                             "request failed: the reply is larger than " +
                                 std::to_string(r->options.maxBodyBytes) + " bytes",
                             {}});
    return;
  }
  if (code != CURLE_OK) {
    HttpError err;
    err.kind = code == CURLE_OPERATION_TIMEDOUT ? HttpError::Kind::Timeout
                                                : HttpError::Kind::Transport;
    err.description = std::string("request failed: ") + curl_easy_strerror(code);
    deliverFailure(*r, std::move(err));
    return;
  }
  long status = 0;
  curl_easy_getinfo(r->easy, CURLINFO_RESPONSE_CODE, &status);
  if (status >= 400) {
    HttpError err{HttpError::Kind::HttpStatus, static_cast<int>(status),
                  "request failed: " + statusText(status) + " (" + std::to_string(status) + ")",
                  std::move(r->response)};
    deliverFailure(*r, std::move(err));
    return;
  }
  if (!r->expectJson) {
    deliver(r->id, [handler = r->onData, body = std::move(r->response), status] {
      if (handler) handler(body, static_cast<int>(status));
    });
    return;
  }
  std::string why;
  auto json = JsonValue::parse(r->response, &why);
  if (!json) {
    HttpError err{HttpError::Kind::NotJson, static_cast<int>(status),
                  "the reply could not be read: " + why, std::move(r->response)};
    deliverFailure(*r, std::move(err));
    return;
  }
  deliver(r->id, [handler = r->onJson, reply = std::move(*json)] {
    if (handler) handler(reply);
  });
}

void HttpClient::Impl::run() {
  std::map<CURL*, std::shared_ptr<Request>> active;
  while (true) {
    std::deque<std::shared_ptr<Request>> fresh;
    {
      std::lock_guard lock(mutex);
      if (stopping) break;
      fresh.swap(incoming);
    }
    for (auto& r : fresh)
      if (isLive(r->id)) begin(r, active);

    int running = 0;
    curl_multi_perform(multi, &running);
    int left = 0;
    while (CURLMsg* msg = curl_multi_info_read(multi, &left)) {
      if (msg->msg != CURLMSG_DONE) continue;
      CURL* e = msg->easy_handle;
      CURLcode code = msg->data.result;
      auto it = active.find(e);
      curl_multi_remove_handle(multi, e);
      if (it == active.end()) continue;
      auto r = it->second;
      active.erase(it);
      if (isLive(r->id)) finish(r, code);
    }

    // Cancelled requests and passed time limits end here.
    auto now = clock->now();
    Clock::TimePoint nearest = Clock::TimePoint::max();
    for (auto it = active.begin(); it != active.end();) {
      auto& r = it->second;
      bool liveNow = isLive(r->id);
      if (!liveNow || now >= r->deadline) {
        curl_multi_remove_handle(multi, it->first);
        if (liveNow)
          deliverFailure(*r, HttpError{HttpError::Kind::Timeout, 0,
                                   "request failed: the request timed out", {}});
        it = active.erase(it);
      } else {
        nearest = std::min(nearest, r->deadline);
        ++it;
      }
    }

    // Sleep in curl until there is socket activity, a wakeup, or it is time to
    // look at the time limits again. Virtual time moves without telling us,
    // so with a VirtualClock the limits are looked at often.
    int waitMs = 1000;
    if (!active.empty()) {
      if (virtualTime) {
        waitMs = 5;
      } else {
        auto untilLimit = std::chrono::duration_cast<std::chrono::milliseconds>(nearest - now);
        waitMs = static_cast<int>(std::clamp<int64_t>(untilLimit.count() + 1, 1, 1000));
      }
    }
    curl_multi_poll(multi, nullptr, 0, waitMs, nullptr);
  }
  for (auto& [e, r] : active) curl_multi_remove_handle(multi, e);
}

}  // namespace platform
