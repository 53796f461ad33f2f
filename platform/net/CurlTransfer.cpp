/*
 * Runs one libcurl easy transfer inside a private multi handle, polling in a loop that reads
 * Clock::shared() to apply a deadline and a stall window. A Run record, reached from the
 * socket-option, pre-request and close-socket callbacks, tracks the connection's descriptor and
 * the bytes that arrived on it, taken from the kernel's TCP counters as each socket closes.
 * bytesMoved measures progress from libcurl's counters minus data still queued for sending. The
 * helpers above make easy handles, extend header lists and configure one-shot plain HTTP.
 */
#include "platform/net/CurlTransfer.h"

#include <linux/sockios.h>
#include <linux/tcp.h>
#include <netinet/in.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <mutex>

namespace platform {

namespace {

// Real-time slice of one wait under a VirtualClock.
constexpr int kVirtualSliceMs = 5;
// The longest real-time wait between two readings of a real clock.
constexpr int64_t kLongestWaitMs = 1000;

struct MultiDeleter {
  void operator()(CURLM* multi) const { curl_multi_cleanup(multi); }
};

// The transfer's own state, reached from libcurl's callbacks.
struct Run {
  // Set by recordSocket when libcurl makes the socket and cleared by closeSocket.
  curl_socket_t socket = CURL_SOCKET_BAD;  // the connection's, once made
  const CurlLimits* limits = nullptr;
  int64_t wireBytesIn = 0;
};

// Closes the connection's socket, counting first what arrived on it.
int closeSocket(void* user, curl_socket_t socket) {
  auto* run = static_cast<Run*>(user);
  tcp_info info{};
  socklen_t length = sizeof info;
  // The length check guards against a shorter tcp_info that lacks tcpi_bytes_received; in that
  // case nothing is added.
  if (::getsockopt(socket, IPPROTO_TCP, TCP_INFO, &info, &length) == 0 &&
      length >= offsetof(tcp_info, tcpi_bytes_received) + sizeof info.tcpi_bytes_received) {
    // The peer's FIN takes one sequence number of the count.
    constexpr uint8_t kCloseWait = 8;
    // An example of the adjustment: 301 read in close-wait adds 300, and the result is clamped at
    // 0.
    const int64_t fin = info.tcpi_state == kCloseWait ? 1 : 0;
    run->wireBytesIn += std::max<int64_t>(0, static_cast<int64_t>(info.tcpi_bytes_received) - fin);
  }
  // Every socket closed through this callback adds to wireBytesIn, but only the tracked one is
  // forgotten.
  if (run->socket == socket) run->socket = CURL_SOCKET_BAD;
  return ::close(socket);
}

int recordSocket(void* user, curl_socket_t socket, curlsocktype) {
  static_cast<Run*>(user)->socket = socket;
  return CURL_SOCKOPT_OK;
}

// Hands the recorded descriptor to the caller's hook; CURL_PREREQFUNC_OK lets the request proceed.
int beforeRequest(void* user, char*, char*, int, int) {
  auto* run = static_cast<Run*>(user);
  if (run->limits->beforeRequest) run->limits->beforeRequest(static_cast<int>(run->socket));
  return CURL_PREREQFUNC_OK;
}

// Bytes that reached the other side or came from it so far.
int64_t bytesMoved(CURL* easy, curl_socket_t socket) {
  curl_off_t down = 0, up = 0;
  long header = 0;
  curl_easy_getinfo(easy, CURLINFO_SIZE_DOWNLOAD_T, &down);
  curl_easy_getinfo(easy, CURLINFO_SIZE_UPLOAD_T, &up);
  curl_easy_getinfo(easy, CURLINFO_HEADER_SIZE, &header);
  int64_t moved = static_cast<int64_t>(down) + static_cast<int64_t>(header);
  if (up > 0) {
    int queued = 0;
    // If no socket is known or the ioctl fails, the full upload count is used.
    if (socket != CURL_SOCKET_BAD && ::ioctl(socket, SIOCOUTQ, &queued) == 0)
      up = std::max<curl_off_t>(0, up - queued);
    moved += static_cast<int64_t>(up);
  }
  return moved;
}

// A max() deadline means no limit, so it returns the longest wait and never subtracts from max();
// otherwise +1 rounds the truncated count up, so 2.4 ms left gives 3 and the poll does not wake
// just before the limit.
int64_t millisUntil(Clock::TimePoint now, Clock::TimePoint then) {
  if (then == Clock::TimePoint::max()) return kLongestWaitMs;
  return std::chrono::duration_cast<std::chrono::milliseconds>(then - now).count() + 1;
}

}  // namespace

CurlEasy makeCurlEasy() {
  static std::once_flag init;
  // call_once runs the global set-up a single time, even when several threads make handles at
  // once.
  std::call_once(init, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
  return CurlEasy(curl_easy_init());
}

bool appendCurlHeader(CurlList& list, const char* line) {
  // When the list was empty the returned head is a new node, otherwise it is the old head;
  // release() then reset() keeps the unique_ptr from freeing the list it would still point into.
  // On failure the list is left as it was.
  curl_slist* grown = curl_slist_append(list.get(), line);
  if (grown == nullptr) return false;
  (void)list.release();
  list.reset(grown);
  return true;
}

bool setOneShotHttp(CURL* easy, const std::string& url, const std::string& host, int port,
                    const std::string& address, CurlList& resolveList) {
  curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
  curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
  // Only the http scheme is permitted, so any other scheme in the URL makes the transfer fail.
  curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http");
  curl_easy_setopt(easy, CURLOPT_PATH_AS_IS, 1L);
  curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 0L);
  curl_easy_setopt(easy, CURLOPT_NOPROXY, "*");
  curl_easy_setopt(easy, CURLOPT_FORBID_REUSE, 1L);
  curl_easy_setopt(easy, CURLOPT_FRESH_CONNECT, 1L);
  curl_easy_setopt(easy, CURLOPT_TCP_NODELAY, 1L);
  if (address.empty()) return true;
  // A colon marks IPv6 text, which CURLOPT_RESOLVE needs in brackets: host api, port 8080 and
  // address ::1 give "api:8080:[::1]".
  const bool v6 = address.find(':') != std::string::npos;
  const std::string entry =
      host + ":" + std::to_string(port) + ":" + (v6 ? "[" + address + "]" : address);
  if (!appendCurlHeader(resolveList, entry.c_str())) return false;
  curl_easy_setopt(easy, CURLOPT_RESOLVE, resolveList.get());
  return true;
}

CurlResult performWithLimits(CURL* easy, const CurlLimits& limits) {
  Run run;
  run.limits = &limits;
  curl_easy_setopt(easy, CURLOPT_SOCKOPTFUNCTION, recordSocket);
  curl_easy_setopt(easy, CURLOPT_SOCKOPTDATA, &run);
  curl_easy_setopt(easy, CURLOPT_PREREQFUNCTION, beforeRequest);
  curl_easy_setopt(easy, CURLOPT_PREREQDATA, &run);
  curl_easy_setopt(easy, CURLOPT_CLOSESOCKETFUNCTION, closeSocket);
  curl_easy_setopt(easy, CURLOPT_CLOSESOCKETDATA, &run);
  std::unique_ptr<CURLM, MultiDeleter> multi(curl_multi_init());
  // No transfer ran, so this is reported as kFinished with CURLE_OUT_OF_MEMORY.
  if (!multi || curl_multi_add_handle(multi.get(), easy) != CURLM_OK)
    return {CurlEnd::kFinished, CURLE_OUT_OF_MEMORY, 0};
  auto clock = Clock::shared();
  // The clock's dynamic type chooses the waiting strategy: under a VirtualClock each wait is a
  // fixed 5 ms real-time slice.
  const bool virtualTime = std::dynamic_pointer_cast<VirtualClock>(clock) != nullptr;
  const bool stallRule = limits.stallWindow > Clock::Duration::zero();
  Clock::TimePoint windowStart = clock->now();
  int64_t windowBytes = 0;
  CurlResult result;
  while (true) {
    // The deadline is read before the socket is: bytes that arrived once it
    // passed do not carry the transfer past it.
    if (clock->now() >= limits.deadline) {
      result.end = CurlEnd::kDeadline;
      break;
    }
    int running = 0;
    curl_multi_perform(multi.get(), &running);
    int left = 0;
    bool done = false;
    // Drains every queued message; only the DONE message for this easy handle ends the loop.
    while (CURLMsg* message = curl_multi_info_read(multi.get(), &left)) {
      if (message->msg == CURLMSG_DONE && message->easy_handle == easy) {
        result.code = message->data.result;
        done = true;
      }
    }
    if (done) break;

    const auto now = clock->now();
    if (stallRule) {
      const int64_t moved = bytesMoved(easy, run.socket);
      // Example with stallBytes 1000 and a 10 s window: 400 bytes by 3 s keeps the window, 1200 by
      // 6 s starts a new window at 6 s based at 1200, and fewer than 2200 bytes by 16 s ends the
      // transfer as stalled.
      if (moved - windowBytes >= limits.stallBytes) {
        windowStart = now;
        windowBytes = moved;
      } else if (now - windowStart >= limits.stallWindow) {
        result.end = CurlEnd::kStalled;
        break;
      }
    }
    // Tested after the stall check with the same reading, so when both limits are reached at once
    // the result is kStalled.
    if (now >= limits.deadline) {
      result.end = CurlEnd::kDeadline;
      break;
    }
    if (limits.stillWaiting) limits.stillWaiting(now);

    int64_t waitMs = kVirtualSliceMs;
    // On a real clock, waits until the nearer of the deadline and the window's end, clamped to
    // 1–1000 ms so the clock is read at least once a second.
    if (!virtualTime) {
      waitMs = millisUntil(now, limits.deadline);
      if (stallRule) waitMs = std::min(waitMs, millisUntil(now, windowStart + limits.stallWindow));
      waitMs = std::clamp<int64_t>(waitMs, 1, kLongestWaitMs);
    }
    long curlWants = -1;
    curl_multi_timeout(multi.get(), &curlWants);
    // libcurl's own timeout can only shorten the wait; 0 polls without sleeping.
    if (curlWants >= 0) waitMs = std::min<int64_t>(waitMs, std::max<long>(curlWants, 0));
    curl_multi_poll(multi.get(), nullptr, 0, static_cast<int>(waitMs), nullptr);
  }
  // Detached before the multi handle is cleaned up, so the easy handle stays the caller's, still
  // usable.
  curl_multi_remove_handle(multi.get(), easy);
  multi.reset();
  // Nothing of this call may be reached once it returned.
  curl_easy_setopt(easy, CURLOPT_SOCKOPTFUNCTION, nullptr);
  curl_easy_setopt(easy, CURLOPT_PREREQFUNCTION, nullptr);
  curl_easy_setopt(easy, CURLOPT_CLOSESOCKETFUNCTION, nullptr);
  result.wireBytesIn = run.wireBytesIn;
  return result;
}

// Covers only the listed codes; any other status gives "".
const char* httpReasonPhrase(long status) {
  switch (status) {
    case 200: return "OK";
    case 206: return "Partial Content";
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 405: return "Method Not Allowed";
    case 408: return "Request Timeout";
    case 409: return "Conflict";
    case 413: return "Request Entity Too Large";
    case 416: return "Range Not Satisfiable";
    case 500: return "Internal Server Error";
    case 502: return "Bad Gateway";
    case 503: return "Service Unavailable";
    case 504: return "Gateway Timeout";
    default: return "";
  }
}

}  // namespace platform
