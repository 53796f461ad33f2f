// CommunityStore: the state file of the local community service, an SQLite
// file of its own, so that a service started again over it carries on where
// the last one stopped: accounts and their profiles, forums, threads and
// their posts, the user centre's lists, follows, collects, tips, quick
// replies, the uploaded pictures' paths and sizes, the time the last post
// was stamped with and the port the service listened on (its addresses are
// in what it handed out). A picture's bytes are not in the file: they are
// in the picture folder beside it (PictureFolder), on disk before the row
// that names the picture is committed. A file of the older layout, which
// held its pictures' bytes, keeps them there and serves them from there
// (StoredPicture); reading the file reads their lengths, never their bytes.
//
// One table per kind of record, one row per record, in the order the
// service keeps them (by rowid). save() commits, in one transaction, the
// rows that differ from what the file holds, and only those: a record
// changed or gone has its row deleted, and a changed or new one is written
// (a record of a list without keys, with every one after it, so the order
// holds). An uploaded picture's row is written once, however many follow. Other
// processes may read the file while the service writes it (WAL, which a
// checkpoint copies into the file every few megabytes and which is then cut
// back, so it stays small): the messaging service reads its accounts from
// the table `users` (id INTEGER PRIMARY KEY, im_name, im_token, nike,
// head_img, ...; every column NOT NULL).
//
// One service keeps a file: Open() takes a lock file beside it
// ("<file>.lock", flock) for the store's life, which the kernel lets go
// when the process ends in any way; a file another live service keeps is
// refused, as is one that cannot be read for want of room on the disk.
//
// The file is marked as this service's (an application id and a layout
// version in its header): a file that SQLite cannot read, that another
// program made, of another version, or whose pages are damaged is refused
// when it is opened, never started over. A file of the older layout is
// raised to this one as it is opened (one transaction adds a table; no row
// changes).
//
// Thread safety: none; the owner (SampleCommunity, under its lock, or the
// peer while it starts) serialises every use.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "platform/core/DirectoryLock.h"
#include "protocol-stack/lmsdk/store/SqliteConnection.h"
#include "testpeers/community/SampleData.h"

namespace testpeers {

class CommunityStore {
 public:
  // One row of a table as the store keeps it.
  using Value = std::variant<int64_t, double, std::string>;
  using Row = std::vector<Value>;
  // A row as the file holds it.
  struct SavedRow {
    int64_t rowid = 0;
    Row row;
  };

  // A picture a file of the older layout holds (SamplePicture::storedRow),
  // read slice by slice through a read-only connection of its own, so that
  // it is never held whole. Thread safety: one thread at a time.
  class StoredPicture {
   public:
    // The picture in row `row` of the file at `path`; null when the file
    // cannot be opened for reading.
    static std::unique_ptr<StoredPicture> Open(const std::string& path, int64_t row);
    // Reads the `n` bytes at `offset` into `to` (replacing what it held);
    // false when the row is gone or shorter, or the read failed.
    [[nodiscard]] bool read(size_t offset, size_t n, std::string& to);

   private:
    StoredPicture() = default;
    lmsdk::SqliteConnection db_;
    int64_t row_ = 0;
  };

  // Opens (creating when missing) the state file at `path`. Null with
  // `error` set ("<path>: <why>") when another live service keeps it, when
  // it cannot be opened or read (the disk is full), is not a state file of
  // this service or is damaged.
  static std::unique_ptr<CommunityStore> Open(const std::string& path, std::string& error);
  ~CommunityStore();
  CommunityStore(const CommunityStore&) = delete;
  CommunityStore& operator=(const CommunityStore&) = delete;

  // True until the first save(): the file held no community when opened.
  bool fresh() const { return fresh_; }
  // The community the file holds (as last saved).
  SampleData saved() const;
  const std::string& path() const { return path_; }
  // The port recorded in the file; 0 when none is.
  uint16_t port() const { return port_; }

  // Commits `data`. False, with error() set, when the commit failed: the
  // file then still holds what it held before, as saved() tells.
  [[nodiscard]] bool save(const SampleData& data);
  [[nodiscard]] bool savePort(uint16_t port);
  const std::string& error() const { return error_; }

 private:
  CommunityStore() = default;
  // Adds the table `pictures` to a file of the older layout, and marks it
  // of this one, in one transaction.
  bool upgrade();
  bool readAll();
  bool writeValue(const char* name, std::optional<int64_t> value);

  std::string path_;
  platform::DirectoryLock lock_;  // let go after db_ closes
  lmsdk::SqliteConnection db_;
  bool fresh_ = false;
  uint16_t port_ = 0;
  std::optional<int64_t> lastStamp_;      // ms since the epoch, as saved
  // The pictures of the older layout's table, by path: read once, never
  // written.
  std::vector<std::pair<std::string, SamplePicture>> storedPictures_;
  // What the file holds, table by table, in the community's order.
  std::vector<std::vector<SavedRow>> tables_;
  std::string error_;
};

}  // namespace testpeers
