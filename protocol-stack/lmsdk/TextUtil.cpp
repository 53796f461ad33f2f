/*
 * Two string helpers: a splitter that drops empty pieces, and an in-place replacer that resumes
 * after each insertion.
 */
#include "protocol-stack/lmsdk/TextUtil.h"

namespace lmsdk {

void Split(const std::string& text, std::vector<std::string>& out, const std::string& separator) {
  if (text.empty()) return;
  size_t start = text.find_first_not_of(separator);
  if (start == std::string::npos) return;
  // An empty separator would never advance the loop below, so the rest is kept as one piece.
  if (separator.empty()) {
    out.push_back(text.substr(start));
    return;
  }
  while (start <= text.size()) {
    size_t at = text.find(separator, start);
    size_t end = at == std::string::npos ? text.size() : at;
    if (end > start) out.push_back(text.substr(start, end - start));
    if (at == std::string::npos) break;
    start = at + separator.size();
  }
}

void ReplaceAll(std::string& text, const std::string& from, const std::string& to) {
  if (from.empty()) return;
  size_t pos = 0;
  while ((pos = text.find(from, pos)) != std::string::npos) {
    text.replace(pos, from.size(), to);
    // Skipping past `to` stops a `to` that contains `from` from looping; e.g. "a" to "aa" in "a"
    // gives "aa".
    pos += to.size();
  }
}

}  // namespace lmsdk
