// HttpClient: requests to the community service and the image host.
//
// Requests run on the client's worker thread (libcurl, several at once); their
// outcome is always delivered on the main loop, never on the caller's stack:
// exactly one of the success and failure handlers runs, once, unless the
// request was cancelled first.
//
// - get():  the parameters are form-encoded and appended to the URL's query
//           after what it already holds ("...interface.do?" + "act=x&page=2";
//           never "??", the URL's own "act" is kept).
// - post(): the parameters go form-encoded in the body.
// - postMultipart(): parameters, then file parts, as multipart/form-data.
// Parameters go out in the order given; integers as their decimal text.
//
// A reply is a success only when the transfer completed, the HTTP status is
// below 400 and (for the JSON calls) the body parses as JSON. Everything else
// reaches the failure handler with an HttpError whose description is readable
// and never holds the request URL. Nothing is retried. Only http and https
// URLs are fetched. Each request has a time limit on the shared Clock (so
// tests run it on virtual time) for the whole exchange, and a cap on the reply
// body's size after content decoding (kDefaultMaxBodyBytes unless the request
// sets its own): the transfer stops as soon as more bytes arrive than the cap
// allows, so neither a huge reply nor a small compressed one that inflates
// ever sits whole in memory.
//
// Redirects are followed (at most five) only within the request's origin
// (scheme, host and port): a redirect elsewhere would carry the request's
// body, with whatever password or token it holds, to another server, so it
// ends the request as a Transport failure instead.
//
// The client keeps no cache of replies. A request marked noCache also asks
// every cache on the way not to store or serve it ("Cache-Control: no-store"):
// use it for requests that carry passwords. Request URLs are never written to
// the console.
//
// Thread safety: every method may be called from any thread. Handlers run on
// the main loop given at construction.
#pragma once

#include <chrono>
#include <concepts>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/core/JsonValue.h"
#include "platform/core/MainLoop.h"

namespace platform {

// One form parameter. Integer values are sent as their decimal text.
struct HttpParam {
  std::string name;
  std::string value;
  HttpParam(std::string n, std::string v) : name(std::move(n)), value(std::move(v)) {}
  HttpParam(std::string n, const char* v) : name(std::move(n)), value(v ? v : "") {}
  template <std::integral T>
  HttpParam(std::string n, T v) : name(std::move(n)), value(std::to_string(v)) {}
};
using HttpParams = std::vector<HttpParam>;

// One file of a multipart body.
struct HttpFilePart {
  std::string name;         // the form field name
  std::string filename;
  std::string contentType;  // e.g. "image/jpeg"
  std::string bytes;
};

struct HttpError {
  enum class Kind {
    BadUrl,      // not an http/https URL
    Transport,   // no connection, connection lost, incomplete reply
    Timeout,     // the time limit passed
    HttpStatus,  // status 400 or above
    NotJson,     // the body is not JSON
  };
  Kind kind = Kind::Transport;
  int status = 0;            // the HTTP status when one arrived
  std::string description;   // readable, without the URL
  std::string body;          // the reply body when one arrived
};

// The reply body cap of a request that sets none: 4 MiB, far above any
// community reply (a page of rows is a few KiB).
inline constexpr size_t kDefaultMaxBodyBytes = 4 * 1024 * 1024;

struct HttpRequestOptions {
  bool noCache = false;
  std::chrono::milliseconds timeout = std::chrono::seconds(30);
  // Largest reply body accepted, in bytes (after content decoding); 0: no
  // cap. A bigger body ends the request as a Transport failure.
  size_t maxBodyBytes = kDefaultMaxBodyBytes;
};

class HttpClient {
 public:
  using RequestId = uint64_t;
  using JsonHandler = std::function<void(const JsonValue& reply)>;
  using DataHandler = std::function<void(const std::string& body, int status)>;
  using FailureHandler = std::function<void(const HttpError& error)>;

  explicit HttpClient(std::shared_ptr<MainLoop> loop = MainLoop::shared(),
                      std::shared_ptr<Clock> clock = nullptr);  // nullptr: loop's clock
  // Stops the worker; requests still running end without a handler.
  ~HttpClient();
  HttpClient(const HttpClient&) = delete;
  HttpClient& operator=(const HttpClient&) = delete;

  // The process-wide client on MainLoop::shared(); tests may replace it.
  static std::shared_ptr<HttpClient> shared();
  static void setShared(std::shared_ptr<HttpClient> client);

  RequestId get(const std::string& url, const HttpParams& params, JsonHandler success,
                FailureHandler failure, HttpRequestOptions options = {});
  RequestId post(const std::string& url, const HttpParams& params, JsonHandler success,
                 FailureHandler failure, HttpRequestOptions options = {});
  RequestId postMultipart(const std::string& url, const HttpParams& params,
                          const std::vector<HttpFilePart>& files, JsonHandler success,
                          FailureHandler failure, HttpRequestOptions options = {});
  // A GET whose body is handed over as bytes (images).
  RequestId getData(const std::string& url, DataHandler success, FailureHandler failure,
                    HttpRequestOptions options = {});

  // After cancel() returns, neither handler of the request runs.
  void cancel(RequestId id);
  // Requests started and not yet delivered or cancelled.
  size_t pendingCount() const;
  // The JSON calls (get, post, postMultipart) whose failure was delivered so
  // far, counted as each failure handler is about to run, and the last one's
  // error: how a watcher of the screen tells that what a page asked its
  // service for did not come (a reload that failed). Downloads (getData)
  // are not counted: a missing picture fails no page.
  size_t failedCalls() const;
  std::optional<HttpError> lastFailedCall() const;

  struct Impl;

 private:
  std::shared_ptr<Impl> impl_;
};

}  // namespace platform
