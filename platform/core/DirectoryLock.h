// DirectoryLock: a directory taken by one process for as long as it lives.
//
// take() creates the directory when missing and takes an exclusive,
// non-blocking flock(2) on the file kLockFileName inside it, then writes the
// taking process's id into that file. The kernel lets go of the lock when the
// holder's descriptor closes: when the DirectoryLock goes away, and when the
// process ends in any way (a crash or SIGKILL leaves no lock behind; the file
// itself stays and is taken again by the next start). A lock taken by another
// descriptor (another process, or another DirectoryLock of this one) makes
// take() fail and report the holder's process id when it wrote one.
//
// takeFile() does the same with a lock file named by its caller, for a
// single file kept by one process (a service's state file, whose folder may
// be shared): the lock is on a file of its own beside it.
//
// Thread safety: none needed; take one at start-up and keep it.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include <sys/types.h>

namespace platform {

class DirectoryLock {
 public:
  static constexpr const char* kLockFileName = "app.lock";

  // What stopped take(): the directory is held by another (holder: its
  // process id when known), or the lock file could not be made (reason).
  struct Refusal {
    bool inUse = false;
    std::optional<pid_t> holder;
    std::string reason;
  };

  DirectoryLock() = default;
  ~DirectoryLock();
  DirectoryLock(DirectoryLock&& other) noexcept;
  DirectoryLock& operator=(DirectoryLock&& other) noexcept;
  DirectoryLock(const DirectoryLock&) = delete;
  DirectoryLock& operator=(const DirectoryLock&) = delete;

  // The lock of `directory`, or why it could not be taken (refusal set).
  static DirectoryLock take(const std::filesystem::path& directory, Refusal& refusal);
  // The lock of the file `lockFile` (made when missing; its folder is not),
  // or why it could not be taken.
  static DirectoryLock takeFile(const std::filesystem::path& lockFile, Refusal& refusal);

  bool held() const { return fd_ >= 0; }

 private:
  explicit DirectoryLock(int fd) : fd_(fd) {}
  int fd_ = -1;
};

}  // namespace platform
