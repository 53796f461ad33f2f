#include "protocol-stack/Sockets/connection/HostResolver.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <sys/socket.h>

#include <mutex>

namespace lmnet {

namespace {
std::mutex g_mutex;
std::shared_ptr<HostResolver> g_shared;
}  // namespace

std::shared_ptr<HostResolver> HostResolver::shared() {
  std::lock_guard lock(g_mutex);
  if (!g_shared) g_shared = std::make_shared<SystemHostResolver>();
  return g_shared;
}

void HostResolver::setShared(std::shared_ptr<HostResolver> resolver) {
  std::lock_guard lock(g_mutex);
  g_shared = std::move(resolver);
}

std::optional<std::string> SystemHostResolver::ResolveIpv4(const std::string& host) {
  addrinfo hints{};
  hints.ai_family = AF_INET;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* result = nullptr;
  if (getaddrinfo(host.c_str(), nullptr, &hints, &result) != 0 || result == nullptr)
    return std::nullopt;
  std::unique_ptr<addrinfo, decltype(&freeaddrinfo)> owner(result, &freeaddrinfo);
  char text[INET_ADDRSTRLEN] = {};
  const auto* in = reinterpret_cast<const sockaddr_in*>(result->ai_addr);
  if (inet_ntop(AF_INET, &in->sin_addr, text, sizeof text) == nullptr) return std::nullopt;
  return std::string(text);
}

bool IsAddressText(const std::string& host) {
  if (host.empty()) return false;
  for (char c : host)
    if (!((c >= '0' && c <= '9') || c == '.')) return false;
  return true;
}

}  // namespace lmnet
