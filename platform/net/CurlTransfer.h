// CurlTransfer: one libcurl transfer run to its end on the calling thread,
// with its limits read on the shared Clock.
//
// libcurl's own timers (CURLOPT_TIMEOUT, CURLOPT_LOW_SPEED_*) run on the real
// clock, which a test on a VirtualClock cannot move; performWithLimits() runs
// the easy handle on a multi handle of its own and judges the limits itself
// between waits:
//   - deadline: the transfer ends once Clock::shared() reaches it;
//   - stall window: the transfer ends when fewer than `stallBytes` bytes moved
//     within `stallWindow` (a low-speed limit of stallBytes / stallWindow).
//     Bytes moved are reply header and body bytes received plus request
//     body bytes the peer has acknowledged (what still sits in the socket's
//     send queue is not counted), so a large send buffer cannot hide a stall
//     nor make a slow but live upload look stalled.
// A window that fills starts the next one, so a transfer that keeps the pace
// runs as long as it needs: its time is bounded by its size (at most one
// window per stallBytes) rather than by a fixed limit.
//
// Waits sleep in curl_multi_poll() until there is socket activity or the next
// limit is due; under a VirtualClock, whose time moves without telling
// anyone, they sleep in short real-time slices and read the clock after each.
//
// Thread safety: one transfer per call; any thread.
#pragma once

#include <curl/curl.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "platform/core/Clock.h"

namespace platform {

struct CurlEasyDeleter {
  void operator()(CURL* easy) const { curl_easy_cleanup(easy); }
};
struct CurlListDeleter {
  void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};
using CurlEasy = std::unique_ptr<CURL, CurlEasyDeleter>;
using CurlList = std::unique_ptr<curl_slist, CurlListDeleter>;

// A new easy handle (libcurl's global set-up done once before); null when
// libcurl could not make one.
CurlEasy makeCurlEasy();
// Appends `line` to `list` (which may be empty); false when out of memory.
bool appendCurlHeader(CurlList& list, const char* line);
// Sets up `easy` for one plain-HTTP exchange with `url` (no TLS, no proxy, no
// redirect, a fresh connection closed afterwards, the path sent as written)
// and, when `address` (dotted IPv4 or IPv6 text) is not empty, makes
// `host`:`port` reach it while the request keeps naming the host;
// `resolveList` keeps that entry alive for the transfer. False when out of
// memory.
bool setOneShotHttp(CURL* easy, const std::string& url, const std::string& host, int port,
                    const std::string& address, CurlList& resolveList);

struct CurlLimits {
  Clock::TimePoint deadline = Clock::TimePoint::max();
  // No stall rule while stallWindow is zero.
  int64_t stallBytes = 0;
  Clock::Duration stallWindow{0};
  // Runs on the calling thread each time a wait has read the clock, found no
  // limit reached and goes on waiting, with the time read (lets a test know
  // the transfer is waiting before it moves a virtual clock).
  std::function<void(Clock::TimePoint now)> stillWaiting;
  // Runs on the calling thread once the connection is up, before the
  // request is sent, with the connection's descriptor.
  std::function<void(int descriptor)> beforeRequest;
};

enum class CurlEnd {
  kFinished,  // libcurl ended the transfer; see `code`
  kDeadline,  // the deadline passed first
  kStalled,   // too few bytes moved within a stall window
};

struct CurlResult {
  CurlEnd end = CurlEnd::kFinished;
  CURLcode code = CURLE_OK;  // meaningful for kFinished
  // Bytes that arrived on the connection, framing included (a reply libcurl
  // could not read as HTTP still counts).
  int64_t wireBytesIn = 0;
};

// Runs `easy` (fully set up by the caller) until it ends or a limit passes.
// It takes the handle's CURLOPT_SOCKOPTFUNCTION, CURLOPT_PREREQFUNCTION and
// CURLOPT_CLOSESOCKETFUNCTION (and their data) for itself.
CurlResult performWithLimits(CURL* easy, const CurlLimits& limits);

// The usual reason phrase of an HTTP status ("Not Found"), "" when unknown.
const char* httpReasonPhrase(long status);

}  // namespace platform
