/*
 * File-system helpers over POSIX calls: existence by access(), directory chains built with one
 * mkdir per slash, whole-file writes through a temporary file renamed into place, and a scan for
 * user directories that hold a storage entry. A failing mkdir is printed through PrintText.
 */
#include "protocol-stack/lmsdk/FileUtil.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

#include "protocol-stack/lmsdk/VerboseLog.h"

namespace lmsdk {

bool PathExists(const std::string& path) { return access(path.c_str(), F_OK) == 0; }

bool MakeDirectories(const std::string& path, mode_t mode) {
  if (path.empty() || path.size() > 1023) return false;
  // Starts at 1 so a leading "/" does not yield an empty prefix; e.g. "/a/b/c" makes "/a", then
  // "/a/b".
  for (size_t i = 1; i < path.size(); ++i) {
    if (path[i] != '/') continue;
    std::string prefix = path.substr(0, i);
    if (PathExists(prefix)) continue;
    // access() left errno set: only a missing prefix (ENOENT, ENOTDIR) is worth creating, and any
    // other error ends the walk.
    if (errno != ENOENT && errno != ENOTDIR) return false;
    if (mkdir(prefix.c_str(), mode) != 0) {
      PrintText(std::string("create directory error,") + std::strerror(errno) + "\n");
      return false;
    }
  }
  return true;
}

bool WriteFileWhole(const std::string& path, std::initializer_list<std::string_view> pieces) {
  std::string temp = path + ".XXXXXX";
  int fd = mkstemp(temp.data());
  if (fd < 0) return false;
  bool written = true;
  for (std::string_view piece : pieces) {
    while (written && !piece.empty()) {
      ssize_t n = write(fd, piece.data(), piece.size());
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        if (n == 0) errno = EIO;
        written = false;
        break;
      }
      piece.remove_prefix(static_cast<size_t>(n));
    }
  }
  if (close(fd) != 0) written = false;
  if (written && std::rename(temp.c_str(), path.c_str()) == 0) return true;
  // errno is saved because unlink may overwrite the error of write, close or rename.
  int error = errno;
  unlink(temp.c_str());
  errno = error;
  return false;
}

bool ListUserDirectories(const std::string& base, std::vector<std::string>& names) {
  // closedir runs on every return path.
  std::unique_ptr<DIR, int (*)(DIR*)> dir(opendir(base.c_str()), closedir);
  if (!dir) return false;
  while (dirent* e = readdir(dir.get())) {
    std::string name = e->d_name;
    if (name == "." || name == "..") continue;
    std::string full = base + "/" + name;
    struct stat st {};
    if (stat(full.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) continue;
    if (PathExists(full + "/storage")) names.push_back(name);
  }
  return true;
}

}  // namespace lmsdk
