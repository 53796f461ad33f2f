/*
 * Keeps the process-wide resolver behind one mutex, made lazily as a SystemHostResolver. Also
 * provides the system lookup and two tests of address text that decide whether a host needs
 * resolving at all.
 */
#include "protocol-stack/Sockets/connection/HostResolver.h"

#include <arpa/inet.h>
#include <netdb.h>

#include <memory>
#include <mutex>

#include "protocol-stack/Sockets/SocketUtils.h"

namespace lmnet {

namespace {
std::mutex g_mutex;
std::shared_ptr<HostResolver> g_shared;
}  // namespace

std::shared_ptr<HostResolver> HostResolver::shared() {
  std::lock_guard lock(g_mutex);
  // Made on first use and again after setShared(nullptr), so shared() never returns null.
  if (!g_shared) g_shared = std::make_shared<SystemHostResolver>();
  return g_shared;
}

void HostResolver::setShared(std::shared_ptr<HostResolver> resolver) {
  std::lock_guard lock(g_mutex);
  g_shared = std::move(resolver);
}

std::optional<std::string> SystemHostResolver::ResolveAddress(const std::string& host) {
  in_addr address{};
  // A host that u2ip maps to IPv4 comes back as dotted text; the IPv6 lookup runs only when u2ip
  // fails.
  if (u2ip(host, address)) {
    char text[INET_ADDRSTRLEN] = {};
    if (inet_ntop(AF_INET, &address, text, sizeof text) == nullptr) return std::nullopt;
    return std::string(text);
  }
  addrinfo hints{};
  hints.ai_family = AF_INET6;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  if (getaddrinfo(host.c_str(), nullptr, &hints, &found) != 0 || found == nullptr)
    return std::nullopt;
  std::unique_ptr<addrinfo, decltype(&freeaddrinfo)> owner(found, freeaddrinfo);
  char text[INET6_ADDRSTRLEN] = {};
  // The hints ask for AF_INET6, so the first result can be read as sockaddr_in6; later results are
  // not looked at.
  const auto* v6 = reinterpret_cast<const sockaddr_in6*>(found->ai_addr);
  if (inet_ntop(AF_INET6, &v6->sin6_addr, text, sizeof text) == nullptr) return std::nullopt;
  return std::string(text);
}

bool IsAddressText(const std::string& host) {
  if (host.empty()) return false;
  for (char c : host)
    if (!((c >= '0' && c <= '9') || c == '.')) return false;
  return true;
}

bool IsAddressLiteral(const std::string& host) {
  unsigned char bytes[sizeof(in6_addr)];
  if (inet_pton(AF_INET, host.c_str(), bytes) == 1) return true;
  // Brackets are stripped before parsing, so "[::1]" passes while a bare "::1" does not.
  return host.size() > 2 && host.front() == '[' && host.back() == ']' &&
         inet_pton(AF_INET6, host.substr(1, host.size() - 2).c_str(), bytes) == 1;
}

}  // namespace lmnet
