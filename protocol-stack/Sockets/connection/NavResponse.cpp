#include "protocol-stack/Sockets/connection/NavResponse.h"

#include <cctype>

#include "protocol-stack/lmsdk/VerboseLog.h"

namespace lmnet {

bool CNavResponse::Parse(std::string_view reply) {
  status_ = 0;
  body_.reset();
  if (reply.substr(0, 5) != "HTTP/") {
    LM_DEBUG("Parse error: response formats incorrect!");
    return false;
  }
  size_t space = reply.find(' ');
  if (space == std::string_view::npos) {
    LM_DEBUG("status code not found.");
    return false;
  }
  int status = 0;
  for (size_t i = space + 1;
       i < reply.size() && std::isdigit(static_cast<unsigned char>(reply[i])) && status < 100000;
       ++i)
    status = status * 10 + (reply[i] - '0');
  status_ = status;
  std::string_view rest = reply.substr(space);
  size_t begin = rest.find("<navi>");
  if (begin == std::string_view::npos) {
    LM_DEBUG("Parse error: not found xml data!");
    return false;
  }
  static constexpr std::string_view kEnd = "</navi>";
  size_t end = rest.find(kEnd, begin);
  if (end == std::string_view::npos) {
    LM_DEBUG("Parse error: xml data invalid!");
    return false;
  }
  body_ = std::string(rest.substr(begin, end + kEnd.size() - begin));
  return true;
}

}  // namespace lmnet
