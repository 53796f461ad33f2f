/*
 * Keeps uploaded pictures as files in one folder, so that a picture is either wholly on disk under
 * its name or absent. Bytes arrive in a Spool, a file with a random incoming.XXXXXX.spool name
 * that holds a shared pointer to its PictureFolder. keep syncs each spool, renames it to its
 * picture's name and syncs the folder, undoing every rename if any step fails; a spool that is
 * never kept is unlinked when destroyed. A spool whose descriptor was rested reopens its file by
 * name for reads and syncs, and openSpools_ and peakOpenSpools_ count those descriptors. Open
 * clears spools left by a run cut short, and a Temporary folder is deleted with its contents when
 * destroyed.
 */
#include "testpeers/community/PictureFolder.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <system_error>

namespace testpeers {

namespace {

// A spool's name: this prefix, six letters or digits as mkostemps(3) fills
// them in, then this suffix. A kept picture's name never has this form.
constexpr const char* kSpoolPrefix = "incoming.";
// mkostemps replaces exactly these six X's, so isSpoolName expects six characters between prefix
// and suffix.
constexpr const char* kSpoolPattern = "XXXXXX";
constexpr const char* kSpoolSuffix = ".spool";

bool isSpoolName(std::string_view name) {
  const std::string_view prefix(kSpoolPrefix);
  const std::string_view suffix(kSpoolSuffix);
  const size_t random = std::char_traits<char>::length(kSpoolPattern);
  // Example: "incoming.a1B2c3.spool" is 9 + 6 + 6 = 21 characters and passes, while a picture
  // named "incoming.x.spool" fails on its size.
  if (name.size() != prefix.size() + random + suffix.size() || !name.starts_with(prefix) ||
      !name.ends_with(suffix))
    return false;
  for (char c : name.substr(prefix.size(), random))
    if (!std::isalnum(static_cast<unsigned char>(c))) return false;
  return true;
}

int syncFd(int fd) {
  // fsync is retried when interrupted; any other failure returns -1 with errno left for the
  // caller.
  while (::fsync(fd) != 0)
    if (errno != EINTR) return -1;
  return 0;
}

std::string why(int error) {
  return std::generic_category().message(error);
}

// Reads the `n` bytes of `fd` at `offset` into `to` (replacing what it
// held); false when a read failed or the file ended before them.
bool readAt(int fd, size_t offset, size_t n, std::string& to) {
  to.resize(n);
  size_t done = 0;
  while (done < n) {
    // pread leaves the descriptor's offset alone, so reading a spool still being written does not
    // move where append writes next.
    const ssize_t got = ::pread(fd, to.data() + done, n - done, static_cast<off_t>(offset + done));
    if (got < 0 && errno == EINTR) continue;
    // A result of 0 means the file ended first; to stays resized to n on any failure.
    if (got <= 0) return false;
    done += static_cast<size_t>(got);
  }
  return true;
}

// Removes the spools a run cut short left in the folder open as `folder`.
bool removeSpools(int folder, std::string& error) {
  // closedir closes the descriptor fdopendir took, so a duplicate is handed over and folder stays
  // open.
  const int copy = ::dup(folder);
  if (copy < 0) {
    error = why(errno);
    return false;
  }
  DIR* dir = ::fdopendir(copy);
  if (!dir) {
    error = why(errno);
    ::close(copy);
    return false;
  }
  bool removed = false;
  // readdir returns null both at the end and on error; errno, zeroed before each call, tells the
  // two apart.
  errno = 0;
  while (const dirent* entry = ::readdir(dir)) {
    struct stat status {};
    // Only regular files with a spool name are removed; AT_SYMLINK_NOFOLLOW makes a symbolic link
    // of that name report as a link, so it is left alone.
    if (isSpoolName(entry->d_name) &&
        ::fstatat(folder, entry->d_name, &status, AT_SYMLINK_NOFOLLOW) == 0 &&
        S_ISREG(status.st_mode) && ::unlinkat(folder, entry->d_name, 0) == 0)
      removed = true;
    errno = 0;
  }
  const int readError = errno;
  ::closedir(dir);
  if (readError != 0) {
    error = why(readError);
    return false;
  }
  // The folder is synced only when something was unlinked, so that the removals last.
  if (removed && syncFd(folder) != 0) {
    error = why(errno);
    return false;
  }
  return true;
}

}  // namespace

PictureFolder::Spool::~Spool() {
  // rest() runs first, so the descriptor and its count are dropped before the file goes; a spool
  // whose creation failed has no folder_ and no file.
  rest();
  if (!kept_ && folder_) ::unlinkat(folder_->folder_.get(), name_.c_str(), 0);
}

void PictureFolder::Spool::rest() {
  // Closes the write descriptor while the spool waits; read and sync reopen the file by name
  // afterwards, and append then fails.
  if (!fd_) return;
  fd_.reset();
  folder_->spoolClosed();
}

platform::UniqueFd PictureFolder::Spool::reopen() const {
  // Each successful reopen counts as an open spool, and the caller must call spoolClosed once that
  // descriptor goes.
  platform::UniqueFd fd(
      ::openat(folder_->folder_.get(), name_.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
  if (fd) folder_->spoolOpened();
  return fd;
}

bool PictureFolder::Spool::append(const char* data, size_t n) {
  if (failed_ || !fd_) return false;
  // The first kHeadBytes bytes ever appended are also kept in head_, however they were split
  // across calls.
  if (head_.size() < kHeadBytes) head_.append(data, std::min(n, kHeadBytes - head_.size()));
  while (n > 0) {
    const ssize_t written = ::write(fd_.get(), data, n);
    if (written < 0 && errno == EINTR) continue;
    // A write that returns 0 counts as EIO; any failure sets failed_, after which every append,
    // read and sync returns false.
    if (written <= 0) {
      if (written == 0) errno = EIO;
      failed_ = true;
      return false;
    }
    data += written;
    n -= static_cast<size_t>(written);
    size_ += static_cast<size_t>(written);
  }
  synced_ = false;
  return true;
}

bool PictureFolder::Spool::read(size_t offset, size_t n, std::string& to) const {
  if (failed_) return false;
  // An open spool reads through its own descriptor; a rested one opens its file for this read
  // only.
  if (fd_) return readAt(fd_.get(), offset, n, to);
  const platform::UniqueFd fd = reopen();
  const bool read = fd && readAt(fd.get(), offset, n, to);
  if (fd) folder_->spoolClosed();
  return read;
}

bool PictureFolder::Spool::sync() {
  if (failed_) return false;
  // Each append clears synced_, so a spool is synced again only after it gets new bytes.
  if (synced_) return true;
  // A rested spool's bytes are synced through a descriptor of the file's
  // own: fsync(2) puts the file on disk whichever descriptor names it.
  platform::UniqueFd again;
  if (!fd_) again = reopen();
  const int fd = fd_ ? fd_.get() : again.get();
  const bool synced = fd >= 0 && syncFd(fd) == 0;
  if (again) folder_->spoolClosed();
  if (!synced) {
    failed_ = true;
    return false;
  }
  synced_ = true;
  return true;
}

std::shared_ptr<PictureFolder> PictureFolder::Open(const std::string& path, std::string& error) {
  std::shared_ptr<PictureFolder> folder(new PictureFolder());
  folder->path_ = path;
  auto refuse = [&](const std::string& reason) {
    error = path + ": " + reason;
    return nullptr;
  };
  // An existing folder is used as it is; only a newly made one has its parent synced.
  if (::mkdir(path.c_str(), 0755) == 0) {
    // The new folder's entry is on disk before any picture is kept in it.
    const std::filesystem::path parent = std::filesystem::path(path).parent_path();
    platform::UniqueFd above(
        ::open(parent.empty() ? "." : parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!above || syncFd(above.get()) != 0) return refuse(why(errno));
  } else if (errno != EEXIST) {
    return refuse(why(errno));
  }
  // Because of O_NOFOLLOW, a symbolic link at path fails with ELOOP and is refused as not a
  // folder, just like a plain file (ENOTDIR).
  folder->folder_.reset(::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOFOLLOW));
  if (!folder->folder_)
    return refuse(errno == ENOTDIR || errno == ELOOP ? "not a folder" : why(errno));
  std::string reason;
  if (!removeSpools(folder->folder_.get(), reason)) return refuse(reason);
  return folder;
}

std::shared_ptr<PictureFolder> PictureFolder::Temporary(std::string& error) {
  const char* base = std::getenv("TMPDIR");
  // An unset or empty TMPDIR falls back to /tmp; mkdtemp replaces the trailing XXXXXX in place.
  std::string path = std::string(base && *base ? base : "/tmp") + "/community-pictures.XXXXXX";
  if (!::mkdtemp(path.data())) {
    error = path + ": " + why(errno);
    return nullptr;
  }
  auto folder = Open(path, error);
  if (!folder) {
    std::error_code ignored;
    // A folder made here but not opened is removed again, with errors ignored.
    std::filesystem::remove_all(path, ignored);
    return nullptr;
  }
  folder->temporary_ = true;
  return folder;
}

PictureFolder::~PictureFolder() {
  if (!temporary_) return;
  // The folder's descriptor is closed before the tree under path_ is removed; failures are
  // ignored.
  folder_.reset();
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

std::unique_ptr<PictureFolder::Spool> PictureFolder::spool() const {
  std::unique_ptr<Spool> spool(new Spool());
  std::string name = std::string(kSpoolPrefix) + kSpoolPattern + kSpoolSuffix;
  std::string full = path_ + "/" + name;
  // mkostemps is given the suffix length (6 for ".spool"), so it fills the X's before the suffix
  // and writes the chosen name back into full.
  spool->fd_.reset(
      ::mkostemps(full.data(), static_cast<int>(std::strlen(kSpoolSuffix)), O_CLOEXEC));
  if (!spool->fd_) return nullptr;
  spoolOpened();
  // name_ is relative to the folder (full without path_ and the "/") and is used with the folder's
  // descriptor.
  spool->name_ = full.substr(path_.size() + 1);
  // The spool keeps the folder alive, so the folder's descriptor outlasts every spool;
  // shared_from_this needs the folder to be owned by a shared_ptr, as Open makes it.
  spool->folder_ = shared_from_this();
  return spool;
}

void PictureFolder::spoolOpened() const {
  const size_t now = ++openSpools_;
  size_t seen = peakOpenSpools_.load();
  // Raises the peak to now unless another thread already stored one at least as high; a failed
  // compare_exchange_weak reloads seen, so seen 3 with now 4 stores 4, while seen 5 stops the
  // loop.
  while (now > seen && !peakOpenSpools_.compare_exchange_weak(seen, now)) {
  }
}

void PictureFolder::spoolClosed() const {
  --openSpools_;
}

bool PictureFolder::keep(const std::vector<Keeping>& pictures) const {
  size_t renamed = 0;
  // On any failure, the pictures renamed so far are unlinked under their new names, errno is kept
  // for the caller, and false is returned.
  auto undo = [&] {
    const int error = errno;
    for (size_t i = 0; i < renamed; ++i) ::unlinkat(folder_.get(), pictures[i].name.c_str(), 0);
    errno = error;
    return false;
  };
  for (const Keeping& picture : pictures) {
    Spool& spool = *picture.spool;
    // A spool that is already kept, or is given twice in one call, fails the whole call.
    if (spool.kept_ || !spool.sync() ||
        ::renameat(folder_.get(), spool.name_.c_str(), folder_.get(), picture.name.c_str()) != 0)
      return undo();
    spool.kept_ = true;
    ++renamed;
  }
  // Until the folder is synced the renames may not survive a power cut: the
  // pictures count as kept only once it is.
  if (syncFd(folder_.get()) != 0) return undo();
  return true;
}

std::optional<PictureFolder::Picture> PictureFolder::open(const std::string& name) const {
  // O_NOFOLLOW and O_NONBLOCK: a link is not followed and a pipe not waited
  // on; the descriptor's own type decides.
  platform::UniqueFd fd(
      ::openat(folder_.get(), name.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOFOLLOW));
  struct stat status {};
  // Only a regular file counts as a picture: a directory, device, pipe or missing name gives
  // nullopt, and the size is taken once, at opening.
  if (!fd || ::fstat(fd.get(), &status) != 0 || !S_ISREG(status.st_mode)) return std::nullopt;
  return Picture{std::move(fd), static_cast<size_t>(status.st_size)};
}

bool PictureFolder::read(const Picture& picture, size_t offset, size_t n, std::string& to) {
  return readAt(picture.fd.get(), offset, n, to);
}

}  // namespace testpeers
