// CNavResponse: the navigation server's HTTP reply, cut down to what
// navigation reads: the status code and the "<navi>" ... "</navi>" body.
//
// Thread safety: none; one owner at a time.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "protocol-stack/Sockets/connection/HeaderList.h"

namespace lmnet {

class CNavResponse {
 public:
  explicit CNavResponse(std::string_view reply) { Parse(reply); }

  // Reads the status (0 when the reply does not begin with "HTTP/" or has no
  // status) and the body from "<navi>" through "</navi>" (none when either is
  // missing). Returns true when both were found.
  bool Parse(std::string_view reply);

  int status() const { return status_; }
  const std::optional<std::string>& body() const { return body_; }
  // Always empty: the reply's header lines are not kept.
  const CHeaderList& headers() const { return headers_; }

 private:
  int status_ = 0;
  std::optional<std::string> body_;
  CHeaderList headers_;
};

}  // namespace lmnet
