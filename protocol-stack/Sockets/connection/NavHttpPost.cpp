#include "protocol-stack/Sockets/connection/NavHttpPost.h"

#include <arpa/inet.h>
#include <errno.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <string.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>

#include "platform/core/Clock.h"
#include "protocol-stack/lmsdk/VerboseLog.h"

namespace lmnet {

namespace {

// Real-time slice of one poll() while waiting on the Clock's deadline.
constexpr int kPollSliceMs = 20;

class FdCloser {
 public:
  explicit FdCloser(int fd) : fd_(fd) {}
  ~FdCloser() {
    if (fd_ >= 0) ::close(fd_);
  }
  FdCloser(const FdCloser&) = delete;
  FdCloser& operator=(const FdCloser&) = delete;
  int get() const { return fd_; }

 private:
  int fd_;
};

struct UrlParts {
  std::string host;
  int port = 80;
  std::string path;
};

bool SplitUrl(const std::string& url, UrlParts& parts) {
  std::string lower = url;
  for (char& c : lower)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  if (lower.rfind("http://", 0) == 0) lower.erase(0, 7);
  size_t slash = lower.find('/');
  std::string hostPort = lower.substr(0, slash);
  parts.path = slash == std::string::npos ? "" : lower.substr(slash + 1);
  size_t colon = hostPort.find(':');
  parts.host = hostPort.substr(0, colon);
  if (colon != std::string::npos) {
    std::string digits = hostPort.substr(colon + 1);
    if (digits.empty() || digits.size() > 5 ||
        !std::all_of(digits.begin(), digits.end(),
                     [](char c) { return std::isdigit(static_cast<unsigned char>(c)); }))
      return false;
    parts.port = std::atoi(digits.c_str());
    if (parts.port <= 0 || parts.port > 65535) return false;
  }
  return !parts.host.empty();
}

// True when `data` holds a whole reply: the header block and either the
// declared Content-Length of body or the end of the navi element.
bool ReplyComplete(const std::string& data) {
  size_t headerEnd = data.find("\r\n\r\n");
  if (headerEnd == std::string::npos) return false;
  size_t bodyStart = headerEnd + 4;
  std::string head = data.substr(0, headerEnd);
  for (char& c : head) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  size_t cl = head.find("\r\ncontent-length:");
  if (cl != std::string::npos) {
    size_t value = cl + 17;
    while (value < head.size() && head[value] == ' ') ++value;
    size_t length = std::strtoul(head.c_str() + value, nullptr, 10);
    return data.size() - bodyStart >= length;
  }
  return data.find("</navi>", bodyStart) != std::string::npos;
}

}  // namespace

bool WaitFdReady(int fd, short events, platform::Clock::TimePoint deadline,
                 const std::function<void(platform::Clock::TimePoint now)>& stillWaiting,
                 const std::function<bool()>& stop) {
  auto clock = platform::Clock::shared();
  while (true) {
    if (clock->now() >= deadline || (stop && stop())) return false;
    pollfd p{fd, events, 0};
    int n = ::poll(&p, 1, kPollSliceMs);
    if (n > 0) return true;
    if (n < 0 && errno != EINTR) return false;
    auto now = clock->now();
    if (now >= deadline) return false;
    if (stillWaiting) stillWaiting(now);
  }
}

int SimpleNavHttpPost(const std::string& url, const std::string& body, CHeaderList& headers,
                      std::string& reply, std::string& address, const NavHttpOptions& options) {
  auto clock = platform::Clock::shared();
  UrlParts parts;
  if (!SplitUrl(url, parts)) {
    LM_DEBUG("gethostbyname return null, %s", url.c_str());
    return kNavDnsFailed;
  }

  in_addr ip{};
  if (inet_pton(AF_INET, parts.host.c_str(), &ip) != 1) {
    auto resolver = options.resolver ? options.resolver : HostResolver::shared();
    auto resolved = resolver->ResolveIpv4(parts.host);
    if (!resolved || inet_pton(AF_INET, resolved->c_str(), &ip) != 1) {
      LM_DEBUG("gethostbyname return null, %s", parts.host.c_str());
      return kNavDnsFailed;
    }
  }
  char dotted[INET_ADDRSTRLEN] = {};
  inet_ntop(AF_INET, &ip, dotted, sizeof dotted);
  address = dotted;
  LM_DEBUG("%s IP Address : %s", parts.host.c_str(), dotted);

  FdCloser sock(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (sock.get() < 0) return kNavNoSocket;
  fcntl(sock.get(), F_SETFL, fcntl(sock.get(), F_GETFL) | O_NONBLOCK);

  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_port = htons(static_cast<uint16_t>(parts.port));
  to.sin_addr = ip;
  auto deadline = clock->now() + kNavIoTimeout;
  if (::connect(sock.get(), reinterpret_cast<sockaddr*>(&to), sizeof to) != 0) {
    if (errno != EINPROGRESS) return kNavConnectFailed;
    if (!WaitFdReady(sock.get(), POLLOUT, deadline, options.stillWaiting)) return kNavConnectFailed;
    int error = 0;
    socklen_t len = sizeof error;
    if (getsockopt(sock.get(), SOL_SOCKET, SO_ERROR, &error, &len) != 0 || error != 0)
      return kNavConnectFailed;
  }
  LM_DEBUG("connect success ");

  std::string request = "POST /" + parts.path + " HTTP/1.1\r\nHost: " + parts.host +
                        "\r\nConnection: close\r\nAccept: text/html, text/xml, */*;\r\n"
                        "User-Agent: " + options.userAgent + "\r\nContent-Length: " +
                        std::to_string(body.size()) +
                        "\r\nContent-type: application/x-www-form-urlencoded\r\n";
  const char* name = nullptr;
  const char* value = nullptr;
  for (bool more = headers.First(&name, &value); more; more = headers.Next(&name, &value))
    request += std::string(name) + ": " + value + "\r\n";
  request += "\r\n";
  request += body;

  if (options.afterConnect) options.afterConnect(sock.get());

  size_t sent = 0;
  while (sent < request.size()) {
    ssize_t n = ::send(sock.get(), request.data() + sent, request.size() - sent, MSG_NOSIGNAL);
    if (n > 0) {
      sent += static_cast<size_t>(n);
      continue;
    }
    if (n < 0 && (errno == EAGAIN || errno == EINTR) &&
        WaitFdReady(sock.get(), POLLOUT, deadline, options.stillWaiting))
      continue;
    LM_DEBUG("send fail, %s", strerror(errno));
    return kNavNotSent;
  }
  if (options.requestSent) options.requestSent(request);

  std::string data;
  char buffer[4096];
  bool ended = false;  // the whole reply is in, or the server closed
  while (WaitFdReady(sock.get(), POLLIN, deadline, options.stillWaiting)) {
    ssize_t n = ::recv(sock.get(), buffer, sizeof buffer, 0);
    if (n < 0 && (errno == EAGAIN || errno == EINTR)) continue;
    if (n <= 0) {
      ended = true;
      break;
    }
    data.append(buffer, static_cast<size_t>(n));
    if (data.size() > kMaxNavReplyBytes) {
      LM_DEBUG("reply larger than %zu bytes, dropped", kMaxNavReplyBytes);
      return kNavNoData;
    }
    if (ReplyComplete(data)) {
      ended = true;
      break;
    }
  }
  // A reply still arriving when the time is up is no reply.
  if (data.empty() || !ended) {
    LM_DEBUG("recv fail, %s", data.empty() ? strerror(errno) : "time limit passed");
    return kNavNothingReceived;
  }
  LM_DEBUG("len=%ld,data=%s", static_cast<long>(data.size()), data.c_str());
  reply = std::move(data);
  return kNavOk;
}

}  // namespace lmnet
