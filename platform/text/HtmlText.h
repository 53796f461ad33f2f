// The plain text of HTML markup, through libxml2's HTML parser: tags and
// comments dropped, character references decoded, the texts of the
// elements joined in document order (blanks and line breaks kept as they
// are, except before the first text). A text without "<" or "&" is its own
// plain text, unchanged.
//
// Nesting is walked without recursion, however deep the markup is.
//
// Thread safety: may be called from any thread.
#pragma once

#include <string>

namespace platform {

std::string htmlPlainText(const std::string& markup);

}  // namespace platform
