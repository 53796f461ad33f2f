/*
 * The query is scanned from one "&" to the next with string views, and only keys and values are
 * copied into the map.
 */
#include "shell/MBProgress.h"

namespace shell {

std::map<std::string, std::string> MBProgress::parseQueryString(std::string_view query) {
  std::map<std::string, std::string> result;
  size_t start = 0;
  while (true) {
    size_t end = query.find('&', start);
    // The last piece runs to the end: "a=1&&b" yields "a=1", "" and "b", and only "a" is kept.
    std::string_view piece =
        query.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
    if (size_t eq = piece.find('='); eq != std::string_view::npos)
      result[std::string(piece.substr(0, eq))] = std::string(piece.substr(eq + 1));
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
  return result;
}

}  // namespace shell
