/*
 * Sends paged list requests and sorts their replies into current or stale using a generation
 * counter in shared state. firstPage starts a new generation, which makes every reply still
 * pending stale; nextPage joins the current generation. send counts each request in flight and
 * routes each reply to success or failure when it is current, or else to stale.
 */
#include "main/ListRequests.h"

namespace lists {

ListRequests::ListRequests(std::shared_ptr<platform::HttpClient> http) : http_(std::move(http)) {}

void ListRequests::firstPage(Method method, const std::string& url, const platform::HttpParams& params,
                             Success success, Failure failure, Stale stale) {
  // For example, if the generation goes from 3 to 4, a reply to a request sent under 3 fails the
  // check in settle and reaches stale instead of success.
  ++state_->generation;
  send(method, url, params, true, std::move(success), std::move(failure), std::move(stale));
}

void ListRequests::nextPage(Method method, const std::string& url, const platform::HttpParams& params,
                            Success success, Failure failure, Stale stale) {
  send(method, url, params, false, std::move(success), std::move(failure), std::move(stale));
}

void ListRequests::send(Method method, const std::string& url, const platform::HttpParams& params, bool first,
                        Success success, Failure failure, Stale stale) {
  auto state = state_;
  const uint64_t generation = state->generation;
  // firstPending is cleared only by a current first-page reply; a stale first-page reply leaves it
  // set for the newer request.
  if (first) state->firstPending = true;
  ++state->outstanding;
  // Runs before either handler: whether the reply still belongs to the list.
  auto settle = [state, generation, first]() {
    // The in-flight count drops for every reply, stale ones included.
    --state->outstanding;
    if (state->generation != generation) return false;
    if (first) state->firstPending = false;
    return true;
  };
  auto onSuccess = [settle, success, stale](const platform::JsonValue& reply) {
    if (settle()) {
      if (success) success(reply);
    } else if (stale) {
      stale();
    }
  };
  auto onFailure = [settle, failure, stale](const platform::HttpError& error) {
    if (settle()) {
      if (failure) failure(error);
    } else if (stale) {
      stale();
    }
  };
  // Without an injected client, the shared client is used.
  auto http = http_ ? http_ : platform::HttpClient::shared();
  if (method == Method::Post)
    http->post(url, params, onSuccess, onFailure);
  else
    http->get(url, params, onSuccess, onFailure);
}

}  // namespace lists
