/*
 * Clears any earlier result, then keeps the body from its first "<navi>" through the first
 * "</navi>" after it; for example, "x<navi>a</navi>y" gives begin 1, end 8 and 8 + 7 - 1 = 14
 * characters, "<navi>a</navi>".
 */
#include "protocol-stack/Sockets/connection/NavResponse.h"

#include "protocol-stack/lmsdk/VerboseLog.h"

namespace lmnet {

bool CNavResponse::Parse(std::string_view body) {
  body_.reset();
  size_t begin = body.find("<navi>");
  if (begin == std::string_view::npos) {
    LM_DEBUG("Parse error: not found xml data!");
    return false;
  }
  static constexpr std::string_view kEnd = "</navi>";
  size_t end = body.find(kEnd, begin);
  if (end == std::string_view::npos) {
    LM_DEBUG("Parse error: xml data invalid!");
    return false;
  }
  body_ = std::string(body.substr(begin, end + kEnd.size() - begin));
  return true;
}

}  // namespace lmnet
