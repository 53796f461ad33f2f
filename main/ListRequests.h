// ListRequests: the requests of one list page, with the guard that keeps
// replies of an earlier state of the list off the screen.
//
// A list asks for its first page (a pull, a new order or type, the first
// load) or for its next page. Asking for a first page resets the list: from
// then on, every reply to a request sent before (first or next page) is
// stale and is handed to `stale` (if given) instead of the page's handlers,
// so an old first page never replaces the new rows and an old next page is
// never appended. Replies of current requests reach the page's handlers in
// the order they arrive. A failure is guarded the same way.
//
// `firstPagePending()` tells whether the current first-page request is
// still out: a list does not ask for a next page then, because that page
// would be counted from rows that are about to be replaced.
//
// Requests are never cancelled; each completion keeps what its handlers
// capture (the page) alive until it has run.
//
// Thread safety: main thread only (the HTTP client delivers there).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "platform/net/HttpClient.h"

namespace lists {

class ListRequests {
 public:
  enum class Method { Get, Post };
  using Success = std::function<void(const platform::JsonValue& reply)>;
  using Failure = std::function<void(const platform::HttpError& error)>;
  using Stale = std::function<void()>;

  // `http` none: HttpClient::shared() at each request.
  explicit ListRequests(std::shared_ptr<platform::HttpClient> http = nullptr);

  // Resets the list and sends its first-page request.
  void firstPage(Method method, const std::string& url, const platform::HttpParams& params, Success success,
                 Failure failure, Stale stale = {});
  // Sends a next-page request of the list as it is now.
  void nextPage(Method method, const std::string& url, const platform::HttpParams& params, Success success,
                Failure failure, Stale stale = {});

  bool firstPagePending() const { return state_->firstPending; }
  // Requests sent and not yet answered (stale ones included).
  int outstanding() const { return state_->outstanding; }

 private:
  struct State {
    uint64_t generation = 0;
    bool firstPending = false;
    int outstanding = 0;
  };
  void send(Method method, const std::string& url, const platform::HttpParams& params, bool first,
            Success success, Failure failure, Stale stale);

  std::shared_ptr<platform::HttpClient> http_;
  std::shared_ptr<State> state_ = std::make_shared<State>();
};

}  // namespace lists
