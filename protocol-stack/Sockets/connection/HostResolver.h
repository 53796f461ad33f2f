// HostResolver: turns a host name into an address text for navigation and
// the media transfers.
//
// The process-wide resolver asks the socket layer (u2ip, IPv4, which tests
// may replace) first and the system for an IPv6 address when that finds
// nothing; tests put a stub in its place with setShared() to play a failing
// name service.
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
  // An address of `host`: dotted IPv4, or IPv6 text (without brackets); or
  // nothing.
  virtual std::optional<std::string> ResolveAddress(const std::string& host) = 0;

  static std::shared_ptr<HostResolver> shared();
  // nullptr restores the system resolver.
  static void setShared(std::shared_ptr<HostResolver> resolver);
};

class SystemHostResolver final : public HostResolver {
 public:
  std::optional<std::string> ResolveAddress(const std::string& host) override;
};

// True when `host` holds only ASCII digits and dots (an address, not a name).
bool IsAddressText(const std::string& host);
// True when `host`, as a URL writes it, is an address: dotted IPv4 or
// bracketed IPv6 ("[::1]").
bool IsAddressLiteral(const std::string& host);

}  // namespace lmnet
