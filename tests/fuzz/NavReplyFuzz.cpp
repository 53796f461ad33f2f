// Fuzz target: the navigation server's reply body: the "<navi>" part and
// the XML reader behind it.
#include <cstddef>
#include <cstdint>
#include <string>

#include "protocol-stack/Sockets/connection/NavResponse.h"
#include "protocol-stack/Sockets/connection/Navigation.h"
#include "protocol-stack/Sockets/connection/XmlParser.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string reply(reinterpret_cast<const char*>(data), size);
  lmnet::CNavResponse response(200, reply);
  if (response.body()) {
    std::string host;
    uint32_t port = 0;
    (void)lmnet::ParseNavData(*response.body(), host, port);
  }
  // The XML reader also on the whole text, whatever surrounds the navi part.
  lmnet::XmlNode root;
  size_t consumed = lmnet::JabberXmlParse(root, reply.data(), reply.size());
  if (consumed > reply.size()) __builtin_trap();
  return 0;
}
