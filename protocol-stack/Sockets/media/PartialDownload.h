// Partial downloads: the first bytes of an interrupted download, kept in the
// media local path so that the next download of the same URL asks only for
// the rest.
//
// A partial file is named after the URL's key (ParseKeyFromUrl) with every
// byte outside [A-Za-z0-9._-] turned into "_", followed by "." and sixteen hex
// digits of the MD5 of the whole URL and ".part": URLs that share a key (other
// host, other query) never share a file, and a name from a peer can never
// leave the directory or be "." or "..". The file holds a header ("LMPART 1",
// the file's total size, the URL, each on a line) and then the bytes; it is
// used only for the URL written in it and only while the bytes are fewer than
// the total. Files are written whole (temporary file, rename) and taken by
// renaming them away first, so two downloads of one URL never read the same
// partial file.
//
// Thread safety: any thread; the local path is guarded.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace lmnet {

// The directory of partial downloads (no trailing "/"); "" keeps none.
void SetMediaLocalPath(const std::string& path);
std::string MediaLocalPath();

// The key of a URL: its path without the leading "/" (the query and fragment
// left out), each "%2F" turned into "_"; at most 63 characters. Nothing for
// text platform::parseUrl does not read or a URL without a path.
std::optional<std::string> ParseKeyFromUrl(const std::string& url);

// The partial file's name for `url`, or nothing when the URL has no key.
std::optional<std::string> PartialFileName(const std::string& url);

struct PartialData {
  std::string bytes;  // the first bytes of the file
  int64_t total = 0;  // the whole file's size, as the server announced it
};

// Takes the partial download kept for `url`: the file is gone afterwards.
// Nothing when there is none, no local path, or the file is damaged or was
// kept for another URL.
std::optional<PartialData> GetCacheDataAndDeleteFile(const std::string& url);

// Keeps the first `size` bytes of a file of `total` bytes for `url`, replacing
// what was kept. Does nothing without a local path or key, or when size is 0
// or not below total.
void SaveDataToFile(const std::string& url, const char* bytes, size_t size, int64_t total);

}  // namespace lmnet
