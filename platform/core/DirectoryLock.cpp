#include "platform/core/DirectoryLock.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace platform {

namespace {

// The process id the holder wrote, if the file holds one.
std::optional<pid_t> holderOf(int fd) {
  char text[32] = {};
  const ssize_t n = pread(fd, text, sizeof text - 1, 0);
  if (n <= 0) return std::nullopt;
  char* end = nullptr;
  const long id = std::strtol(text, &end, 10);
  if (end == text || id <= 0) return std::nullopt;
  return static_cast<pid_t>(id);
}

}  // namespace

DirectoryLock::~DirectoryLock() {
  if (fd_ >= 0) close(fd_);  // closing the last descriptor lets the lock go
}

DirectoryLock::DirectoryLock(DirectoryLock&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}

DirectoryLock& DirectoryLock::operator=(DirectoryLock&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) close(fd_);
    fd_ = std::exchange(other.fd_, -1);
  }
  return *this;
}

DirectoryLock DirectoryLock::take(const std::filesystem::path& directory, Refusal& refusal) {
  refusal = {};
  std::error_code ec;
  std::filesystem::create_directories(directory, ec);
  return takeFile(directory / kLockFileName, refusal);
}

DirectoryLock DirectoryLock::takeFile(const std::filesystem::path& file, Refusal& refusal) {
  refusal = {};
  // O_CLOEXEC: a program the app starts never inherits (and so never keeps)
  // the lock.
  const int fd = open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) {
    refusal.reason = "cannot open " + file.string() + ": " + std::strerror(errno);
    return {};
  }
  if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
    const int error = errno;
    if (error == EWOULDBLOCK) {
      refusal.inUse = true;
      refusal.holder = holderOf(fd);
    } else {
      refusal.reason = "cannot lock " + file.string() + ": " + std::strerror(error);
    }
    close(fd);
    return {};
  }
  // The holder's id, for the message of the next start that finds it held.
  const std::string id = std::to_string(getpid()) + "\n";
  if (ftruncate(fd, 0) != 0 || pwrite(fd, id.data(), id.size(), 0) != static_cast<ssize_t>(id.size())) {
    // The lock stands without the id; a refused start then names no process.
  }
  return DirectoryLock(fd);
}

}  // namespace platform
