// Text helpers of the messaging client.
//
// Thread safety: free functions without shared state; any thread.
#pragma once

#include <string>
#include <vector>

namespace lmsdk {

// Skips the leading characters of `text` that occur anywhere in `separator`,
// then cuts the rest at each occurrence of the whole separator and appends
// every non-empty piece to `out`, in order. The store splits member lists at
// "\n" with it.
void Split(const std::string& text, std::vector<std::string>& out, const std::string& separator);

// Replaces, in place, every occurrence of `from` by `to`; the scan goes on
// behind each inserted text, which is not searched again. An empty `from`
// changes nothing.
void ReplaceAll(std::string& text, const std::string& from, const std::string& to);

}  // namespace lmsdk
