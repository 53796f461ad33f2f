// MBProgress: text utilities; parseQueryString() reads the "key=value&..."
// texts that the thread page's links and script functions hand back.
//
// Thread safety: pure functions.
#pragma once

#include <map>
#include <string>
#include <string_view>

namespace shell {

class MBProgress {
 public:
  MBProgress() = delete;

  // Splits `query` at every "&"; each piece splits at its first "=" into key
  // and value, so a value that itself holds "=" stays whole. Pieces without
  // "=" (the empty piece included) are skipped; a later key replaces an
  // earlier one. Keys and values are kept exactly as they stand: no
  // percent-decoding, no "+" to blank, no trimming.
  static std::map<std::string, std::string> parseQueryString(std::string_view query);
};

}  // namespace shell
