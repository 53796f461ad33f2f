// PictureFolder: the folder where the community service keeps the pictures
// it took, one file each, and where a multipart request's parts (an
// upload's pictures, and its plain fields while they may still pass their
// bound) are written as they arrive, so that no picture is ever held whole
// in memory.
//
// A part arrives into a spool ("incoming.XXXXXX.spool", a name only the
// folder gives), written slice by slice as the request body is read. Once
// its bytes are all there the spool rests: its descriptor is let go, and
// each later read or sync opens the file again for that call alone, so a
// request of many parts holds a descriptor only for the part it is
// receiving (peakOpenSpools() counts them). keep()
// then makes an upload's spools kept pictures, each under its own name:
// each spool's bytes are synced and it is renamed to its name, then the
// folder is synced once for them all, so each picture is on disk, under its
// name, before the caller records it anywhere (the state file's row, the
// address answered). A spool that is never kept is removed when its owner
// lets it go; one left by a run that ended in a write is removed when the
// folder is opened again, and nothing else is.
//
// open() gives a kept picture for reading, a descriptor and its size, when
// it is a regular file of its own: a link is never followed, and anything
// else (gone, a folder, a pipe) is no picture. Nothing of it is read until
// the caller reads it.
//
// A folder made by Temporary() (for a service without a state file) is
// removed, with everything in it, when its owner lets it go.
//
// Thread safety: every method may be called from any thread; one Spool
// belongs to one thread at a time.
#pragma once

#include <sys/types.h>

#include <atomic>
#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/Descriptor.h"

namespace testpeers {

class PictureFolder : public std::enable_shared_from_this<PictureFolder> {
 public:
  // Bytes being received, in a file of the folder.
  class Spool {
   public:
    ~Spool();  // removes the file unless it was kept
    Spool(const Spool&) = delete;
    Spool& operator=(const Spool&) = delete;

    // Appends `n` bytes; false (the spool then unusable) when the write
    // failed, or the spool rests.
    [[nodiscard]] bool append(const char* data, size_t n);
    // Every byte has arrived: the descriptor is closed. read() and sync()
    // still work, each on a descriptor of its own that it closes again.
    void rest();
    size_t size() const { return size_; }
    // The first bytes received (up to kHeadBytes): enough to tell a kind of
    // picture by its mark.
    static constexpr size_t kHeadBytes = 16;
    std::string_view head() const { return head_; }
    // Puts the bytes on disk (fsync); kept() may then rename them at once.
    [[nodiscard]] bool sync();
    // Reads the `n` bytes at `offset` into `to` (replacing what it held);
    // false when a read failed or the spool ends before them.
    [[nodiscard]] bool read(size_t offset, size_t n, std::string& to) const;

   private:
    friend class PictureFolder;
    Spool() = default;
    // The descriptor of a call on a rested spool, counted among the open
    // spools (the call uncounts it as it lets it go); an invalid one (errno
    // set) when the file cannot be opened.
    platform::UniqueFd reopen() const;
    std::shared_ptr<const PictureFolder> folder_;
    std::string name_;
    platform::UniqueFd fd_;  // none once rested
    size_t size_ = 0;
    std::string head_;
    bool failed_ = false;
    bool synced_ = false;
    bool kept_ = false;
  };

  struct Picture {
    platform::UniqueFd fd;
    size_t size = 0;
  };

  // The folder at `path`, made when missing (its making synced in its
  // parent), with the spools a run cut short removed. Null with `error` set
  // ("<path>: <why>") when it cannot be made or read.
  static std::shared_ptr<PictureFolder> Open(const std::string& path, std::string& error);
  // A new folder under the system's temporary folder, removed with its
  // files when the last owner lets it go.
  static std::shared_ptr<PictureFolder> Temporary(std::string& error);
  ~PictureFolder();
  PictureFolder(const PictureFolder&) = delete;
  PictureFolder& operator=(const PictureFolder&) = delete;

  const std::string& path() const { return path_; }

  // A new, empty spool; null (errno set) when its file cannot be made.
  std::unique_ptr<Spool> spool() const;
  // A spool to keep, and the plain file name to keep it under.
  struct Keeping {
    Spool* spool = nullptr;
    std::string name;
  };
  // Makes each spool's bytes the kept picture of its name (replacing a file
  // of that name), all on disk when this returns true: each synced and
  // renamed, then the folder synced once for them all. False (errno set)
  // when a step failed: nothing is then kept under any of the names, and a
  // spool not renamed is still removed when it goes.
  [[nodiscard]] bool keep(const std::vector<Keeping>& pictures) const;
  // The kept picture `name` opened for reading; nullopt when there is none
  // (gone, or not a regular file of its own) or it cannot be opened.
  std::optional<Picture> open(const std::string& name) const;

  // Reads the `n` bytes of `picture` at `offset` into `to` (replacing what
  // it held); false when a read failed or the file ended before them.
  static bool read(const Picture& picture, size_t offset, size_t n, std::string& to);

  // The most descriptors of this folder's spools that were open at once:
  // a spool being written holds one until it rests, a call on a rested one
  // holds one while it runs.
  size_t peakOpenSpools() const { return peakOpenSpools_; }

 private:
  PictureFolder() = default;
  // Counts a spool descriptor opened / closed.
  void spoolOpened() const;
  void spoolClosed() const;

  std::string path_;
  platform::UniqueFd folder_;
  bool temporary_ = false;
  mutable std::atomic<size_t> openSpools_{0};
  mutable std::atomic<size_t> peakOpenSpools_{0};
};

}  // namespace testpeers
