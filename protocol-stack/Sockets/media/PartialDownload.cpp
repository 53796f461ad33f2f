/*
 * Keeps and takes back the partial download files of media URLs in one process-wide directory,
 * which is set and read under a mutex. A URL's key plus the MD5 of the whole URL gives the file
 * name. Taking a file renames it to a unique name, reads it whole and deletes it. Its three header
 * lines (magic, total, URL) are then checked before its bytes are returned. Saving writes the same
 * three lines and the bytes in one whole-file write.
 */
#include "protocol-stack/Sockets/media/PartialDownload.h"

#include <errno.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <mutex>

#include "platform/core/Url.h"
#include "protocol-stack/Sockets/media/Updown.h"
#include "protocol-stack/lmsdk/FileUtil.h"
#include "protocol-stack/lmsdk/Md5.h"
#include "protocol-stack/lmsdk/VerboseLog.h"

namespace lmnet {

namespace {

constexpr size_t kMaxKeyLength = 63;
constexpr const char kMagic[] = "LMPART 1";

std::mutex g_pathMutex;
std::string g_localPath;

bool IsNameChar(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
         c == '_' || c == '-';
}

// Appends the file to `out` in 64 KiB reads. A file larger than the biggest media size plus 4096
// bytes cannot be a valid partial file, so reading stops there with false, as it also does on a
// read error.
bool ReadWhole(const std::string& path, std::string& out) {
  FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) return false;
  char buffer[65536];
  size_t n;
  bool ok = true;
  while ((n = std::fread(buffer, 1, sizeof buffer, file)) > 0) {
    out.append(buffer, n);
    if (out.size() > static_cast<size_t>(kMaxMediaBytes) + 4096) {
      ok = false;
      break;
    }
  }
  if (std::ferror(file)) ok = false;
  std::fclose(file);
  return ok;
}

// Reads "<line>\n" at pos; false when there is no line feed.
bool ReadLine(const std::string& data, size_t& pos, std::string& line) {
  size_t end = data.find('\n', pos);
  if (end == std::string::npos) return false;
  line = data.substr(pos, end - pos);
  pos = end + 1;
  return true;
}

}  // namespace

void SetMediaLocalPath(const std::string& path) {
  std::lock_guard lock(g_pathMutex);
  g_localPath = path;
  while (g_localPath.size() > 1 && g_localPath.back() == '/') g_localPath.pop_back();
}

std::string MediaLocalPath() {
  std::lock_guard lock(g_pathMutex);
  return g_localPath;
}

std::optional<std::string> ParseKeyFromUrl(const std::string& url) {
  auto parts = platform::parseUrl(url);
  if (!parts || parts->path.empty()) return std::nullopt;
  const std::string& path = parts->path;
  std::string key;
  // Starts past the leading "/" and stops at 63 characters. For example, "/a%2Fb.mp4" gives
  // "a_b.mp4", with the three-byte "%2F" taking one character of the key.
  for (size_t i = 1; i < path.size() && key.size() < kMaxKeyLength; ++i) {
    if (path.compare(i, 3, "%2F") == 0) {
      key += '_';
      i += 2;
    } else {
      key += path[i];
    }
  }
  return key;
}

std::optional<std::string> PartialFileName(const std::string& url) {
  auto key = ParseKeyFromUrl(url);
  if (!key) return std::nullopt;
  std::string name;
  for (char c : *key) name += IsNameChar(c) ? c : '_';
  // The suffix alone keeps the name off "." and ".." and off the library's
  // own files in the same directory.
  name += '.';
  name += lmsdk::Md5(url.data(), url.size()).HexDigest().substr(0, 16);
  name += ".part";
  return name;
}

std::optional<PartialData> GetCacheDataAndDeleteFile(const std::string& url) {
  std::string dir = MediaLocalPath();
  auto name = PartialFileName(url);
  if (dir.empty() || !name) return std::nullopt;
  std::string path = dir + "/" + *name;
  // Rename the file to a name of our own before reading it: a second download
  // of the same URL then finds nothing instead of the same bytes.
  std::string taken = path + ".XXXXXX";
  // mkstemp creates a unique file that rename then replaces, so the taken name belongs to this
  // caller alone. When rename fails, as when no partial file exists, the empty file is removed.
  int fd = ::mkstemp(taken.data());
  if (fd < 0) return std::nullopt;
  ::close(fd);
  if (std::rename(path.c_str(), taken.c_str()) != 0) {
    ::unlink(taken.c_str());
    return std::nullopt;
  }
  std::string data;
  bool read = ReadWhole(taken, data);
  ::unlink(taken.c_str());
  if (!read) return std::nullopt;

  size_t pos = 0;
  std::string magic, total, owner;
  if (!ReadLine(data, pos, magic) || magic != kMagic || !ReadLine(data, pos, total) ||
      !ReadLine(data, pos, owner) || owner != url)
    return std::nullopt;
  char* end = nullptr;
  errno = 0;
  long long value = std::strtoll(total.c_str(), &end, 10);
  // The total must be a plain decimal from 1 to kMaxMediaBytes with nothing after it, so "" and
  // "12x" are refused.
  if (total.empty() || errno != 0 || end == nullptr || *end != '\0' || value < 1 ||
      value > kMaxMediaBytes)
    return std::nullopt;
  PartialData partial;
  partial.bytes = data.substr(pos);
  partial.total = value;
  // There must be at least one kept byte and fewer than the total; a file holding the whole total
  // is not partial.
  if (partial.bytes.empty() || static_cast<int64_t>(partial.bytes.size()) >= partial.total)
    return std::nullopt;
  return partial;
}

void SaveDataToFile(const std::string& url, const char* bytes, size_t size, int64_t total) {
  std::string dir = MediaLocalPath();
  auto name = PartialFileName(url);
  if (dir.empty() || !name || size == 0 || static_cast<int64_t>(size) >= total) return;
  std::string header =
      std::string(kMagic) + "\n" + std::to_string(total) + "\n" + url + "\n";
  if (!lmsdk::WriteFileWhole(dir + "/" + *name, {header, std::string_view(bytes, size)}))
    LM_DEBUG("partial file not kept, %s", strerror(errno));
}

}  // namespace lmnet
