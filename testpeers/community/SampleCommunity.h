// SampleCommunity: the community a peer serves, changeable by the acts.
//
// One SampleData behind one lock: acts read it with read() and change it with
// write() (a reply, a new thread, a follow, a saved profile), so later replies
// show the change. Tests may look at it or change it the same way.
//
// Kept in a state file (a CommunityStore), every write() is committed there
// before it returns, so an act's answer never tells of a change the file
// does not hold. A commit that fails undoes the change: the data goes back
// to what the file holds, and a write whose function answers a PeerReply
// answers a failure instead (writeError() says why).
//
// A picture's bytes are never in the SampleData: they are files of the
// community's picture folder (or rows of an older state file), read as they
// are sent (pictureReply()).
//
// Thread safety: read(), write() and pictureReply() may be called from any
// thread; the function runs under the lock and must not call back into the
// community (pictures() excepted).
#pragma once

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>

#include "testpeers/community/CommunityPeer.h"
#include "testpeers/community/PictureFolder.h"
#include "testpeers/community/SampleData.h"

namespace testpeers {

class CommunityStore;

class SampleCommunity {
 public:
  // The answer of an act whose change could not be kept.
  static constexpr const char* kNotKept = "服务器繁忙，请稍候再试";

  // Serves `data` (pictures in a temporary folder of its own).
  explicit SampleCommunity(SampleData data);
  // Serves `data`, which `store` holds already, and keeps every change there;
  // the pictures it names are in `pictures` (or the store's file), which
  // keeps the pictures taken from then on. `store` may be null (nothing is
  // kept across runs), `pictures` too (no picture can be taken).
  SampleCommunity(SampleData data, std::unique_ptr<CommunityStore> store,
                  std::shared_ptr<PictureFolder> pictures);
  ~SampleCommunity();
  SampleCommunity(const SampleCommunity&) = delete;
  SampleCommunity& operator=(const SampleCommunity&) = delete;

  template <class F>
  auto read(F&& f) const {
    std::lock_guard lock(mutex_);
    return std::forward<F>(f)(static_cast<const SampleData&>(data_));
  }
  template <class F>
  auto write(F&& f) {
    std::lock_guard lock(mutex_);
    using Result = std::invoke_result_t<F, SampleData&>;
    if constexpr (std::is_void_v<Result>) {
      std::forward<F>(f)(data_);
      commitLocked();
    } else {
      Result result = std::forward<F>(f)(data_);
      if constexpr (std::is_same_v<Result, PeerReply>) {
        if (!commitLocked()) return PeerReply::failure(kNotKept);
      } else {
        commitLocked();
      }
      return result;
    }
  }

  // Why the last write's commit failed; empty after one that was kept.
  std::string writeError() const;

  // The folder of the pictures taken (SampleData::uploads); null when there
  // is none. Fixed for the community's life: callable under its lock.
  const std::shared_ptr<PictureFolder>& pictures() const { return pictures_; }
  // The reply to a request of the kept picture at `path`: its bytes, read
  // from disk as they are sent ("image/jpeg"), or 404 when they cannot be
  // read (gone, no longer a file of its own); nullopt when the community
  // keeps no picture there. Opens the picture and reads none of it.
  std::optional<PeerReply> pictureReply(const std::string& path) const;

 private:
  // Commits data_ to the store (when there is one); on failure puts back
  // what the store holds and returns false.
  bool commitLocked();

  mutable std::mutex mutex_;
  SampleData data_;
  std::unique_ptr<CommunityStore> store_;
  const std::string storePath_;  // "" without a store
  const std::shared_ptr<PictureFolder> pictures_;
  std::string writeError_;
};

}  // namespace testpeers
