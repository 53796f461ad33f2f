/*
 * Sends the navigation request as one HTTP POST through libcurl and maps every way it can end to a
 * navigation result code. The host is resolved first unless it is an address literal, and the
 * resolved address is handed to the transfer setup and reported to the caller. An Exchange on the
 * stack is shared by the three libcurl callbacks. The header and body callbacks grow one reply
 * text, bounded by kMaxNavReplyBytes, and the debug callback records the bytes that were sent.
 */
#include "protocol-stack/Sockets/connection/NavHttpPost.h"

#include <arpa/inet.h>
#include <strings.h>

#include "platform/core/Clock.h"
#include "platform/core/Url.h"
#include "platform/net/CurlTransfer.h"
#include "protocol-stack/lmsdk/VerboseLog.h"

namespace lmnet {

namespace {

// One exchange's reply as it arrives, and the caller's hooks.
struct Exchange {
  CURL* easy = nullptr;
  NavHttpReply reply;
  std::string request;     // header and body as sent
  bool tooLarge = false;
  bool ended = false;      // "</navi>" closed a reply without length or chunks
  bool lengthKnown = false;
  bool connected = false;  // the request phase began
};

bool Grow(Exchange& x, const char* data, size_t n) {
  // Headers and body count against one limit, since both append to reply.text. A false result
  // makes the callbacks return 0, which libcurl treats as a write error and which ends the
  // transfer.
  if (x.reply.text.size() + n > kMaxNavReplyBytes) {
    LM_DEBUG("reply larger than %zu bytes, dropped", kMaxNavReplyBytes);
    x.tooLarge = true;
    return false;
  }
  x.reply.text.append(data, n);
  return true;
}

size_t TakeHeader(char* data, size_t size, size_t count, void* user) {
  auto* x = static_cast<Exchange*>(user);
  const size_t n = size * count;
  if (!Grow(*x, data, n)) return 0;
  // libcurl passes header lines one at a time, and a bare line ends a block. Each block sets
  // lengthKnown again, so the last block decides.
  if (std::string_view(data, n) == "\r\n" || std::string_view(data, n) == "\n") {
    // The end of a header block: does the reply say where its body ends?
    curl_header* header = nullptr;
    x->lengthKnown =
        curl_easy_header(x->easy, "Content-Length", 0, CURLH_HEADER, -1, &header) == CURLHE_OK;
    if (curl_easy_header(x->easy, "Transfer-Encoding", 0, CURLH_HEADER, -1, &header) ==
            CURLHE_OK &&
        strcasecmp(header->value, "chunked") == 0)
      x->lengthKnown = true;
  }
  return n;
}

size_t TakeBody(char* data, size_t size, size_t count, void* user) {
  auto* x = static_cast<Exchange*>(user);
  const size_t n = size * count;
  if (!Grow(*x, data, n)) return 0;
  x->reply.body.append(data, n);
  // The content marks the end of the body only when neither Content-Length nor chunked framing was
  // given. The search covers the whole body so far, so a tag split across two deliveries is still
  // found.
  if (!x->lengthKnown && x->reply.body.find("</navi>") != std::string::npos) {
    // Whole by its content: stop here even while the server keeps the
    // connection open.
    x->ended = true;
    // Returning 0 aborts the transfer with a write error, and x.ended lets the result check below
    // accept that error.
    return 0;
  }
  return n;
}

// The request as it went out, for the caller's requestSent hook.
int Watch(CURL*, curl_infotype type, char* data, size_t size, void* user) {
  auto* x = static_cast<Exchange*>(user);
  // Only outgoing header and data bytes are kept, so the hook sees the request as sent, body
  // included.
  if (type == CURLINFO_HEADER_OUT || type == CURLINFO_DATA_OUT) x->request.append(data, size);
  return 0;
}

}  // namespace

std::string NavUrlWithScheme(const std::string& url) {
  return url.find("://") == std::string::npos ? "http://" + url : url;
}

int SimpleNavHttpPost(const std::string& url, const std::string& body, CHeaderList& headers,
                      NavHttpReply& reply, std::string& address, const NavHttpOptions& options) {
  auto clock = platform::Clock::shared();
  const std::string full = NavUrlWithScheme(url);
  auto parts = platform::parseUrl(full);
  // An unparsable URL and any scheme other than http both return kNavDnsFailed.
  if (!parts || parts->scheme != "http") {
    LM_DEBUG("gethostbyname return null, %s", url.c_str());
    return kNavDnsFailed;
  }
  std::string pinned;  // the address a name is reached at
  // An address literal is reported as written, with IPv6 keeping its brackets, and pinned stays
  // empty. A name is resolved by the resolver from the options, or else by the shared one.
  if (IsAddressLiteral(parts->host)) {
    address = parts->host;
  } else {
    auto resolver = options.resolver ? options.resolver : HostResolver::shared();
    auto resolved = resolver->ResolveAddress(parts->host);
    if (!resolved) {
      LM_DEBUG("gethostbyname return null, %s", parts->host.c_str());
      return kNavDnsFailed;
    }
    address = pinned = *resolved;
  }
  LM_DEBUG("%s IP Address : %s", parts->host.c_str(), address.c_str());

  platform::CurlEasy easy = platform::makeCurlEasy();
  if (!easy) return kNavNoSocket;
  platform::CurlList resolveList;
  // Port 0 from the URL means none was given, so 80 is used.
  if (!platform::setOneShotHttp(easy.get(), full, parts->host, parts->port ? parts->port : 80,
                                pinned, resolveList))
    return kNavOutOfMemory;
  platform::CurlList lines;
  bool built = platform::appendCurlHeader(lines, "Connection: close") &&
               platform::appendCurlHeader(lines, "Accept: text/html, text/xml, */*;") &&
               platform::appendCurlHeader(lines, "Content-type: application/x-www-form-urlencoded") &&
               platform::appendCurlHeader(lines, "Expect:");
  const char* name = nullptr;
  const char* value = nullptr;
  // Caller headers follow the fixed ones in insertion order, and the loop stops at the first
  // header that fails to append.
  for (bool more = headers.First(&name, &value); built && more; more = headers.Next(&name, &value))
    built = platform::appendCurlHeader(lines, (std::string(name) + ": " + value).c_str());
  if (!built) return kNavOutOfMemory;

  Exchange x;
  x.easy = easy.get();
  CURL* e = easy.get();
  curl_easy_setopt(e, CURLOPT_HTTPHEADER, lines.get());
  curl_easy_setopt(e, CURLOPT_USERAGENT, options.userAgent.c_str());
  curl_easy_setopt(e, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
  // libcurl does not copy POSTFIELDS, so body must outlive the perform call; it does, because it
  // is the caller's reference.
  curl_easy_setopt(e, CURLOPT_POSTFIELDS, body.c_str());
  curl_easy_setopt(e, CURLOPT_HEADERFUNCTION, TakeHeader);
  curl_easy_setopt(e, CURLOPT_HEADERDATA, &x);
  curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, TakeBody);
  curl_easy_setopt(e, CURLOPT_WRITEDATA, &x);
  curl_easy_setopt(e, CURLOPT_DEBUGFUNCTION, Watch);
  curl_easy_setopt(e, CURLOPT_DEBUGDATA, &x);
  // libcurl calls the debug function only when VERBOSE is on, so requestSent depends on this
  // setting.
  curl_easy_setopt(e, CURLOPT_VERBOSE, 1L);

  platform::CurlLimits limits;
  limits.deadline = clock->now() + kNavIoTimeout;
  limits.stillWaiting = options.stillWaiting;
  // This runs when the request phase begins. A transfer that never gets that far leaves connected
  // false, and requestSent is then skipped.
  limits.beforeRequest = [&](int descriptor) {
    x.connected = true;
    if (options.afterConnect) options.afterConnect(descriptor);
  };
  const platform::CurlResult result = platform::performWithLimits(e, limits);
  // This runs before any result check, so the caller also sees a request that got no usable
  // answer.
  if (x.connected && options.requestSent && !x.request.empty()) options.requestSent(x.request);
  // A reply over the size limit counts as no data, whatever code libcurl gave for the aborted
  // transfer.
  if (x.tooLarge) return kNavNoData;
  // Reached when the deadline or stillWaiting ended the transfer before libcurl finished.
  if (result.end != platform::CurlEnd::kFinished) {
    LM_DEBUG("recv fail, time limit passed");
    return kNavNothingReceived;
  }
  if (result.code != CURLE_OK && !x.ended) {
    LM_DEBUG("navigation failed, %s", curl_easy_strerror(result.code));
    switch (result.code) {
      case CURLE_COULDNT_CONNECT: return kNavConnectFailed;
      case CURLE_SEND_ERROR: return kNavNotSent;
      case CURLE_OUT_OF_MEMORY: return kNavOutOfMemory;
      case CURLE_GOT_NOTHING:
        // Bytes that are no HTTP reply are a bad reply, silence is none.
        return result.wireBytesIn > 0 ? kNavBadStatus : kNavNothingReceived;
      case CURLE_WEIRD_SERVER_REPLY:
      case CURLE_UNSUPPORTED_PROTOCOL: return kNavBadStatus;
      default: return kNavNothingReceived;
    }
  }
  long status = 0;
  curl_easy_getinfo(e, CURLINFO_RESPONSE_CODE, &status);
  LM_DEBUG("len=%ld,data=%s", static_cast<long>(x.reply.text.size()), x.reply.text.c_str());
  // Any HTTP status, including an error status, returns kNavOk, and the caller judges
  // reply.status.
  x.reply.status = static_cast<int>(status);
  reply = std::move(x.reply);
  return kNavOk;
}

}  // namespace lmnet
