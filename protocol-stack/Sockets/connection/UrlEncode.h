// UrlEncode: percent-encoding of form values for the navigation request (and
// the call signalling's own navigation).
//
// Letters, digits and the marks - _ . ! ~ * ' ( ) stay as they are; every
// other byte becomes "%" and two upper-case hexadecimal digits.
//
// Thread safety: pure functions.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace lmnet {

// Encodes the NUL-terminated `text` into `destination` of `size` bytes. Before
// each character at least 4 bytes must be free (one encoded character and the
// NUL); when fewer are, encoding stops there. The result is always
// NUL-terminated when size > 0. `length` is not used: the text runs to its NUL.
void UrlEncode(const char* text, size_t length, char* destination, size_t size);

// The whole of `text`, encoded.
std::string UrlEncode(std::string_view text);

}  // namespace lmnet
