// TextMetrics: lengths of UTF-8 text as the screens count them.
//
// utf16Length() counts UTF-16 code units (what text fields limit and what
// ranges index); graphemeCount() counts user-perceived characters (an emoji
// with modifiers, or a letter with combining marks, is one). Invalid UTF-8
// bytes count as one replacement character each.
//
// Thread safety: pure functions.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace platform {

size_t utf16Length(std::string_view utf8);
size_t graphemeCount(std::string_view utf8);

}  // namespace platform
