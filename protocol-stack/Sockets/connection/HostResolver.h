// HostResolver: turns a host name into a dotted IPv4 address for the
// navigation request.
//
// The process-wide resolver is the socket layer's (u2ip, IPv4 only); tests
// put a stub in its place with setShared() to play a failing name service.
//
// Thread safety: every function may be called from any thread; resolvers
// must be safe to call from several threads.
#pragma once

#include <memory>
#include <optional>
#include <string>

namespace lmnet {

class HostResolver {
 public:
  virtual ~HostResolver() = default;
  // The first IPv4 address of `host` in dotted form, or nothing.
  virtual std::optional<std::string> ResolveIpv4(const std::string& host) = 0;

  static std::shared_ptr<HostResolver> shared();
  // nullptr restores the system resolver.
  static void setShared(std::shared_ptr<HostResolver> resolver);
};

class SystemHostResolver final : public HostResolver {
 public:
  std::optional<std::string> ResolveIpv4(const std::string& host) override;
};

// True when `host` holds only ASCII digits and dots (an address, not a name).
bool IsAddressText(const std::string& host);

}  // namespace lmnet
