// CommunityStore: the state file of the local community service, an SQLite
// file of its own, so that a service started again over it carries on where
// the last one stopped: accounts and their profiles, forums, threads and
// their posts, the user centre's lists, follows, collects, tips, quick
// replies, uploaded pictures, the time the last post was stamped with and
// the port the service listened on (its addresses are in what it handed
// out).
//
// One table per kind of record, one row per record, in the order the
// service keeps them (by rowid). save() commits, in one transaction, every
// table whose rows differ from what the file holds; a table that changed is
// written whole. Other processes may read the file while the service writes
// it (WAL): the messaging service reads its accounts from the table `users`
// (id INTEGER PRIMARY KEY, im_name, im_token, nike, head_img, ...; every
// column NOT NULL).
//
// The file is marked as this service's (an application id and a layout
// version in its header): a file that SQLite cannot read, that another
// program made, or whose pages are damaged is refused when it is opened,
// never started over.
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

#include "protocol-stack/lmsdk/store/SqliteConnection.h"
#include "testpeers/community/SampleData.h"

namespace testpeers {

class CommunityStore {
 public:
  // One row of a table as the store compares and writes it.
  using Value = std::variant<int64_t, double, std::string>;
  using Row = std::vector<Value>;

  // Opens (creating when missing) the state file at `path`. Null with
  // `error` set ("<path>: <why>") when it cannot be opened, is not a state
  // file of this service or is damaged.
  static std::unique_ptr<CommunityStore> Open(const std::string& path, std::string& error);
  ~CommunityStore();
  CommunityStore(const CommunityStore&) = delete;
  CommunityStore& operator=(const CommunityStore&) = delete;

  // True until the first save(): the file held no community when opened.
  bool fresh() const { return fresh_; }
  // The community the file holds (as last saved).
  SampleData saved() const;
  // The port recorded in the file; 0 when none is.
  uint16_t port() const { return port_; }

  // Commits `data`. False, with error() set, when the commit failed: the
  // file then still holds what it held before, as saved() tells.
  [[nodiscard]] bool save(const SampleData& data);
  [[nodiscard]] bool savePort(uint16_t port);
  const std::string& error() const { return error_; }

 private:
  CommunityStore() = default;
  bool readAll();
  bool writeValue(const char* name, std::optional<int64_t> value);

  std::string path_;
  lmsdk::SqliteConnection db_;
  bool fresh_ = false;
  uint16_t port_ = 0;
  std::optional<int64_t> lastStamp_;      // ms since the epoch, as saved
  std::vector<std::vector<Row>> tables_;  // what the file holds, table by table
  std::string error_;
};

}  // namespace testpeers
