// SocketAddress / Ipv4Address: the IPv4 socket address the socket layer
// connects to (the only family it supports).
//
// Thread safety: immutable after construction; copies may go to any thread.
#pragma once

#include <memory>
#include <netinet/in.h>
#include <string>
#include <sys/socket.h>

namespace lmnet {

class SocketAddress {
 public:
  virtual ~SocketAddress() = default;
  virtual const sockaddr* Address() const = 0;
  virtual socklen_t Length() const = 0;
  // Port in host order.
  virtual int GetPort() const = 0;
  // Dotted quad, with ":port" when `includePort`.
  virtual std::string Convert(bool includePort) const = 0;
  virtual int GetFamily() const = 0;
  virtual bool IsValid() const = 0;
  virtual std::shared_ptr<SocketAddress> GetCopy() const = 0;
};

class Ipv4Address : public SocketAddress {
 public:
  // 0.0.0.0:port, valid.
  explicit Ipv4Address(int port = 0);
  // address (network order):port, valid.
  Ipv4Address(in_addr address, int port);
  // Resolves `host` (see u2ip); valid only when that succeeds.
  Ipv4Address(const std::string& host, int port);
  explicit Ipv4Address(const sockaddr_in& sa);

  const sockaddr* Address() const override { return reinterpret_cast<const sockaddr*>(&sa_); }
  socklen_t Length() const override { return sizeof(sa_); }
  int GetPort() const override { return ntohs(sa_.sin_port); }
  std::string Convert(bool includePort) const override;
  int GetFamily() const override { return sa_.sin_family; }
  bool IsValid() const override { return valid_; }
  std::shared_ptr<SocketAddress> GetCopy() const override;

 private:
  sockaddr_in sa_{};
  bool valid_ = false;
};

}  // namespace lmnet
