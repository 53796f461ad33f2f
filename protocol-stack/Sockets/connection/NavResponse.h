// CNavResponse: the navigation server's reply, cut down to what navigation
// reads: the status code and the "<navi>" ... "</navi>" part of the body.
//
// Thread safety: none; one owner at a time.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace lmnet {

class CNavResponse {
 public:
  CNavResponse(int status, std::string_view body) : status_(status) { Parse(body); }

  // Reads the part of `body` from "<navi>" through "</navi>" (none when
  // either is missing). Returns true when it was found.
  bool Parse(std::string_view body);

  int status() const { return status_; }
  const std::optional<std::string>& body() const { return body_; }

 private:
  int status_ = 0;
  std::optional<std::string> body_;
};

}  // namespace lmnet
