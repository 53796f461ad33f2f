/*
 * Ipv4Address wraps a sockaddr_in and a validity flag. Every constructor except the sockaddr_in
 * one starts from the port-only constructor, which sets family and port; Convert prints the
 * address through l2ip, and GetCopy returns a new shared object built from the same sockaddr_in.
 */
#include "protocol-stack/Sockets/SocketAddress.h"

#include "protocol-stack/Sockets/SocketUtils.h"

namespace lmnet {

Ipv4Address::Ipv4Address(int port) {
  sa_.sin_family = AF_INET;
  // The port is cut to 16 bits before htons, so 65536 becomes 0.
  sa_.sin_port = htons(static_cast<uint16_t>(port));
  valid_ = true;
}

Ipv4Address::Ipv4Address(in_addr address, int port) : Ipv4Address(port) { sa_.sin_addr = address; }

Ipv4Address::Ipv4Address(const std::string& host, int port) : Ipv4Address(port) {
  in_addr a{};
  // When u2ip fails the address is left as the port-only constructor set it, and the object is
  // invalid.
  valid_ = u2ip(host, a);
  if (valid_) sa_.sin_addr = a;
}

// Valid only when the given family is AF_INET.
Ipv4Address::Ipv4Address(const sockaddr_in& sa) : sa_(sa), valid_(sa.sin_family == AF_INET) {}

std::string Ipv4Address::Convert(bool includePort) const {
  std::string text;
  l2ip(Address(), Length(), text, true);
  if (includePort) text += ":" + std::to_string(GetPort());
  return text;
}

std::shared_ptr<SocketAddress> Ipv4Address::GetCopy() const {
  return std::make_shared<Ipv4Address>(sa_);
}

}  // namespace lmnet
